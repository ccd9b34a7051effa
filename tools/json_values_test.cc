/*
 * Tests the JSON value layer against an in-memory dataset. A load followed by a dump must
 * reproduce the input record, each mismatched JSON kind must raise Exception, and a record that
 * fails part way must be cancelled rather than posted.
 */
#include "tools/json_values.h"

#include <gtest/gtest.h>

#include "data/exception.h"
#include "data/memory_dataset.h"

namespace hintarium::tool {
namespace {

// Every test field gets size 0.
MemoryDataset::FieldDef Def(const char* name, FieldKind kind) { return {name, kind, 0}; }

TEST(JsonValues, DumpAndLoadRoundTrip) {
  MemoryDataset ds({Def("Titel", FieldKind::String), Def("Text", FieldKind::Memo),
                    Def("Date", FieldKind::DateTime), Def("Zahl", FieldKind::Integer),
                    Def("Flag", FieldKind::Boolean), Def("Bild", FieldKind::Blob)});
  ds.Open();
  // The second object leaves most fields out and spells its key "titel", so the expected count of
  // two depends on FieldByName accepting that spelling.
  nlohmann::json records = nlohmann::json::parse(R"([
    {"Titel": "Caf\u00e9 Racer", "Text": "line 1\r\nline 2", "Date": "2006-09-01T12:00:00.000",
     "Zahl": 7, "Flag": true, "Bild": "AAEC/w=="},
    {"titel": "Null fields", "Text": null}
  ])");
  LoadRecords(ds, records);
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.First();
  // The UTF-8 é from the JSON is stored as the single byte 0xE9.
  EXPECT_EQ(ds.FieldByName("Titel").AsString(), "Caf\xE9 Racer");  // stored as Windows-1252
  // The Base64 text must come back as exactly these four raw bytes.
  EXPECT_EQ(ds.FieldByName("Bild").AsString(), std::string("\x00\x01\x02\xFF", 4));

  nlohmann::json dump = DumpDataset("news", ds, [](int) { return "X"; });
  EXPECT_EQ(dump["table"], "news");
  EXPECT_EQ(dump["fields"].size(), 6u);
  // Comparing whole objects proves that the memo's CRLF, the date with milliseconds and the Base64
  // blob survive the round trip unchanged.
  EXPECT_EQ(dump["records"][0], records[0]);
  // Fields the second object never set come back as null.
  EXPECT_TRUE(dump["records"][1]["Date"].is_null());
  EXPECT_TRUE(dump["records"][1]["Flag"].is_null());
}

TEST(JsonValues, WrongValueKindsAreRefused) {
  struct Case {
    const char* json;
    FieldKind kind;
  } cases[] = {{"\"7\"", FieldKind::Integer},
               {"1.5", FieldKind::Integer},
               {"7", FieldKind::String},
               {"\"yesterday\"", FieldKind::DateTime},
               {"1", FieldKind::Boolean},
               {"true", FieldKind::Float},
               {"\"2006-09-01T00:00:00.000\"", FieldKind::Date},
               {"\"1899-12-30T10:30:00.000\"", FieldKind::Time}};
  for (const Case& c : cases) {
    // Five cases fail JsonToValue's own JSON type checks; the three strings for DateTime, Date and
    // Time pass those checks, so the throw has to come from TextValue; streaming c.json names the
    // failing case.
    EXPECT_THROW(JsonToValue(nlohmann::json::parse(c.json), c.kind), Exception) << c.json;
  }
}

TEST(JsonValues, AFailedRecordIsNotPosted) {
  MemoryDataset ds({Def("Zahl", FieldKind::Integer)});
  ds.Open();
  // The first record is posted before the second fails on "x", so one record remains.
  EXPECT_THROW(LoadRecords(ds, nlohmann::json::parse(R"([{"Zahl": 1}, {"Zahl": "x"}])")),
               Exception);
  EXPECT_EQ(ds.RecordCount(), 1);
  // An unknown key fails at the lookup; the Browse state shows the appended record was cancelled,
  // and the unchanged count shows nothing was posted.
  EXPECT_THROW(LoadRecords(ds, nlohmann::json::parse(R"([{"Nope": 1}])")), Exception);
  EXPECT_EQ(ds.State(), DatasetState::Browse);
  EXPECT_EQ(ds.RecordCount(), 1);
}

}  // namespace
}  // namespace hintarium::tool
