/*
 * Tests the field encodings on a record image that holds one field, checking both the bytes
 * written and the Value read back, and which inputs turn into NULL.
 */
#include "edb/tables/record_fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "edb/tables/field_types.h"

namespace hintarium::edb {
namespace {

// One field at layout version 4.5. Clear(1) leaves it NULL with RecordID 1, so each test starts
// from a null field.
struct OneFieldRecord {
  explicit OneFieldRecord(TFieldHeader h) : header(std::move(h)), layout({header}, 4.5) {
    image.assign(static_cast<size_t>(layout.RecordSize()), 0);
    TRecordImage(layout, image.data()).Clear(1);
  }
  void Set(const Value& v) { SetFieldValue(layout, header, 0, image.data(), v); }
  Value Get() const { return GetFieldValue(layout, header, 0, image.data()); }
  bool IsNull() const { return TRecordImage(layout, const_cast<uint8_t*>(image.data())).IsNull(0); }

  TFieldHeader header;
  TRecordLayout layout;
  std::vector<uint8_t> image;
};

TEST(RecordFields, StringKeepsItsTerminatorAndEmptyMeansNull) {
  OneFieldRecord r({"Titel", eftString, StoredFieldSize(eftString, 40), false});
  // StoredFieldSize adds the terminator byte to the 40 characters.
  ASSERT_EQ(r.header.Size, 41);
  std::string forty(40, 'x');
  r.Set(Value::Text(forty + "overflow"));
  EXPECT_EQ(r.image[40], 0);
  EXPECT_EQ(r.Get(), Value::Text(forty));
  r.Set(Value::Text("ab"));
  EXPECT_EQ(r.image[2], 0);  // bytes behind the terminator are zero
  EXPECT_EQ(r.Get(), Value::Text("ab"));
  r.Set(Value::Text(""));
  EXPECT_TRUE(r.IsNull());
  EXPECT_TRUE(r.Get().IsNull());
  EXPECT_EQ(r.image[0], 'a');  // a NULL leaves the bytes as they were
}

TEST(RecordFields, EveryFixedTypeRoundTrips) {
  struct Case {
    uint8_t type;
    Value value;
  };
  const double when = 38990.5;  // 2006-09-30 12:00
  for (const Case& c :
       {Case{eftSmallint, Value::Integer(-1234)}, Case{eftInteger, Value::Integer(-7)},
        Case{eftWord, Value::Integer(65535)}, Case{eftBoolean, Value::Boolean(true)},
        Case{eftFloat, Value::Float(2.5)}, Case{eftCurrency, Value::Float(-3.25)},
        Case{eftLargeint, Value::Integer(int64_t{1} << 40)}, Case{eftDate, Value::DateTime(38990)},
        Case{eftTime, Value::DateTime(0.75)}, Case{eftDateTime, Value::DateTime(when)},
        Case{eftWideString, Value::Text("Gr\xFC\xDF"
                                        "e")}}) {
    OneFieldRecord r({"f", c.type, StoredFieldSize(c.type, 10), false});
    r.Set(c.value);
    EXPECT_FALSE(r.IsNull()) << int(c.type);
    // The read-back Value must equal the written one exactly, so no type's encoding may lose
    // anything at these values.
    EXPECT_EQ(r.Get(), c.value) << int(c.type);
  }
}

TEST(RecordFields, DateEncodings) {
  OneFieldRecord date({"d", eftDate, 8, false});
  date.Set(Value::DateTime(1.0));  // 1899-12-31
  // 1.0 is stored as 1 + kDateDelta = 693595; three bytes are enough to hold it.
  EXPECT_EQ(date.image[0] | date.image[1] << 8 | date.image[2] << 16, 693595);
  EXPECT_EQ(date.image[4], 0);
  // -693594 is the host day that maps to stored day 0, the Date value that is stored as NULL.
  date.Set(Value::DateTime(-693594.0));  // day number 0
  EXPECT_TRUE(date.IsNull());

  OneFieldRecord time({"t", eftTime, 8, false});
  time.Set(Value::DateTime(0.5));
  EXPECT_EQ(time.image[0] | time.image[1] << 8 | time.image[2] << 16 | time.image[3] << 24,
            43200000);

  OneFieldRecord stamp({"s", eftDateTime, 8, false});
  stamp.Set(Value::DateTime(1.5));
  double stored;
  std::memcpy(&stored, stamp.image.data(), 8);
  // 1.5 splits into day 693595 and half a day, 43200000 ms, stored together as one double of
  // milliseconds.
  EXPECT_EQ(stored, 693595.0 * 86400000.0 + 43200000.0);
}

}  // namespace
}  // namespace hintarium::edb
