#pragma once

// The dataset contract as one typed test suite, run against every engine's dataset and the
// in-memory fake. An engine instantiates it with a factory type:
//
//   struct MyFactory {
//     // A closed dataset over a fresh table with the fields "Titel" (text, 80 characters),
//     // "Flag" (integer) and "Date" (date-time) holding `records` in the given order.
//     std::unique_ptr<Dataset> Make(const std::vector<ContractRecord>& records);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, DatasetContractTest, ::testing::Types<MyFactory>);
//
// The factory object lives as long as the test; datasets it made are destroyed first.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/exception.h"

namespace hintarium {

// One record of the contract table; an empty title is stored as NULL/empty.
struct ContractRecord {
  std::string titel;
  int64_t flag = 0;
  double date = 0;
};

template <class Factory>
class DatasetContractTest : public ::testing::Test {
 protected:
  // Records in ascending title order, so that insertion order and a title order agree.
  static std::vector<ContractRecord> Sample() {
    return {{"Abc", 1, 38961.5}, {"Abd", 2, 38962}, {"Bcd", 2, 38963.25}};
  }
  std::unique_ptr<Dataset> OpenWith(const std::vector<ContractRecord>& records) {
    std::unique_ptr<Dataset> ds = factory_.Make(records);
    ds->Open();
    return ds;
  }
  Factory factory_;
};

TYPED_TEST_SUITE_P(DatasetContractTest);

TYPED_TEST_P(DatasetContractTest, FirstNextEofOnEmptyAndFilledTables) {
  auto empty = this->OpenWith({});
  empty->First();
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(empty->RecNo(), 0);

  auto ds = this->OpenWith(this->Sample());
  ds->First();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 3);
  std::vector<std::string> seen;
  while (!ds->Eof()) {
    seen.push_back(ds->FieldByName("Titel").AsString());
    ds->Next();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Abc", "Abd", "Bcd"}));
  // Next from the last record leaves it current.
  EXPECT_EQ(ds->FieldByName("titel").AsString(), "Bcd");
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_THROW(ds->FieldByName("NoSuchField"), Exception);
}

TYPED_TEST_P(DatasetContractTest, LocateExactPartialAndCaseInsensitive) {
  auto ds = this->OpenWith(this->Sample());
  struct Case {
    std::string fields;
    std::string value;
    unsigned options;
    bool found;
    std::string current;  // the title current afterwards
  };
  const Case cases[] = {
      {"Titel", "Abd", 0, true, "Abd"},
      {"Titel", "abd", 0, false, "Abd"},  // case counts; not found leaves the record
      {"Titel", "Ab", 0, false, "Abd"},   // whole value without the partial option
      {"titel", "BCD", kLocateCaseInsensitive, true, "Bcd"},
      {"TITEL", "ab", kLocateCaseInsensitive | kLocatePartialKey, true, "Abc"},  // first in order
      {"Titel", "Zzz", kLocateCaseInsensitive | kLocatePartialKey, false, "Abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ds->Locate(c.fields, {Value::Text(c.value)}, c.options), c.found);
    EXPECT_EQ(ds->FieldByName("Titel").AsString(), c.current);
  }
  EXPECT_TRUE(ds->Locate("Titel;Flag", {Value::Text("Bcd"), Value::Integer(2)}, 0));
  EXPECT_FALSE(ds->Locate("Titel;Flag", {Value::Text("Abc"), Value::Integer(2)}, 0));
  EXPECT_EQ(ds->FieldByName("Titel").AsString(), "Bcd");
}

TYPED_TEST_P(DatasetContractTest, FieldConversions) {
  auto ds = this->OpenWith({{"Abc", 2, 38961.5}, {"", 0, 0}});
  ds->First();
  EXPECT_EQ(ds->FieldByName("Flag").AsString(), "2");
  EXPECT_EQ(ds->FieldByName("Flag").AsInteger(), 2);
  EXPECT_DOUBLE_EQ(ds->FieldByName("Flag").AsFloat(), 2.0);
  EXPECT_DOUBLE_EQ(ds->FieldByName("Date").AsFloat(), 38961.5);
  EXPECT_DOUBLE_EQ(ds->FieldByName("Date").AsDateTime(), 38961.5);
  ds->Last();
  // Null reads as the empty text, 0 and false.
  EXPECT_EQ(ds->FieldByName("Titel").AsString(), "");
  EXPECT_EQ(ds->FieldByName("Date").AsFloat(), 0);
  EXPECT_FALSE(ds->FieldByName("Titel").AsBoolean());
  ds->Edit();
  ds->FieldByName("Flag").SetAsString("7");
  ds->FieldByName("Date").SetAsFloat(38970.25);
  EXPECT_THROW(ds->FieldByName("Flag").SetAsString("seven"), Exception);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Flag").AsInteger(), 7);
  EXPECT_DOUBLE_EQ(ds->FieldByName("Date").AsDateTime(), 38970.25);
}

TYPED_TEST_P(DatasetContractTest, EditAppendPostAndCloseDropsUnpostedEdit) {
  auto ds = this->OpenWith(this->Sample());
  ds->First();
  ds->Edit();
  ds->FieldByName("Flag").SetAsInteger(5);
  ds->Append();  // posts the pending edit first
  EXPECT_EQ(ds->State(), DatasetState::Insert);
  ds->FieldByName("Titel").SetAsString("Zeta");
  ds->FieldByName("Flag").SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(ds->State(), DatasetState::Browse);
  EXPECT_EQ(ds->FieldByName("Titel").AsString(), "Zeta");  // post keeps it current
  EXPECT_EQ(ds->RecordCount(), 4);
  ASSERT_TRUE(ds->Locate("Titel", {Value::Text("Abc")}, 0));
  EXPECT_EQ(ds->FieldByName("Flag").AsInteger(), 5);
  ds->Edit();
  ds->FieldByName("Flag").SetAsInteger(99);
  ds->Close();  // drops the edit
  EXPECT_FALSE(ds->Active());
  ds->Open();
  ASSERT_TRUE(ds->Locate("Titel", {Value::Text("Abc")}, 0));
  EXPECT_EQ(ds->FieldByName("Flag").AsInteger(), 5);
  EXPECT_TRUE(ds->Locate("Titel", {Value::Text("Zeta")}, 0));
  EXPECT_EQ(ds->RecordCount(), 4);
}

REGISTER_TYPED_TEST_SUITE_P(DatasetContractTest, FirstNextEofOnEmptyAndFilledTables,
                            LocateExactPartialAndCaseInsensitive, FieldConversions,
                            EditAppendPostAndCloseDropsUnpostedEdit);

}  // namespace hintarium
