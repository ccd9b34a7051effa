#include "data/day_number.h"

#include <gtest/gtest.h>

namespace hintarium {
namespace {

TEST(DayNumber, KnownDates) {
  struct Case {
    int y, m, d;
    double day;
  } cases[] = {{1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
               {2000, 1, 1, 36526}, {2006, 9, 1, 38961}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
    CivilDateTime dt = DecodeDayNumber(c.day);
    EXPECT_EQ(dt.year, c.y);
    EXPECT_EQ(dt.month, c.m);
    EXPECT_EQ(dt.day, c.d);
  }
  EXPECT_FALSE(EncodeDate(2006, 2, 29));
  EXPECT_FALSE(EncodeDate(2006, 13, 1));
  EXPECT_TRUE(EncodeDate(2004, 2, 29));
}

TEST(DayNumber, TimeOfDayBeforeAndAfterTheEpoch) {
  // Before the epoch the fraction still counts forward: -1.25 is 1899-12-29 06:00.
  EXPECT_EQ(DayNumberToText(-1.25), "1899-12-29T06:00:00.000");
  EXPECT_EQ(DayNumberToText(38961.5), "2006-09-01T12:00:00.000");
  EXPECT_EQ(DayNumberToText(38961.999999999), "2006-09-02T00:00:00.000");
}

TEST(DayNumber, TextRoundTrip) {
  for (const char* text : {"2006-09-01T13:45:07.250", "1899-12-29T06:00:00.000", "0001-01-01T00:00:00.000"}) {
    auto day = TextToDayNumber(text);
    ASSERT_TRUE(day) << text;
    EXPECT_EQ(DayNumberToText(*day), text);
  }
  EXPECT_EQ(TextToDayNumber("2006-09-01"), 38961);
  for (const char* bad : {"", "2006-9-1", "2006-02-30", "2006-09-01T25:00:00.000", "2006-09-01 junk", "x",
                          "2006-09-01T12:00", "2006-09-01T12:00:00.5", "2006-09-01X12:00:00"}) {
    EXPECT_FALSE(TextToDayNumber(bad)) << bad;
  }
}

// Each field type has its own form; date-times may leave out the milliseconds or use a blank
// for the "T", times the milliseconds.
TEST(DayNumber, FormsByFieldType) {
  const double moment = *TextToDayNumber("2006-09-01T17:38:53.371");
  EXPECT_EQ(DayNumberToText(moment, DayNumberForm::kDate), "2006-09-01");
  EXPECT_EQ(DayNumberToText(*EncodeTime(17, 38, 53, 371), DayNumberForm::kTime), "17:38:53.371");
  EXPECT_EQ(TextToDayNumber("2006-09-01 17:38:53.371"), moment);
  EXPECT_EQ(TextToDayNumber("2006-09-01T17:38:53"), *TextToDayNumber("2006-09-01T17:38:53.000"));
  EXPECT_EQ(TextToDayNumber("17:38:53.371", DayNumberForm::kTime), *EncodeTime(17, 38, 53, 371));
  EXPECT_EQ(TextToDayNumber("17:38:53", DayNumberForm::kTime), *EncodeTime(17, 38, 53, 0));
  EXPECT_EQ(TextToDayNumber("2006-09-01", DayNumberForm::kDate), 38961);
  for (const char* bad : {"2006-09-01T00:00:00.000", "17:38:53.371"}) {
    EXPECT_FALSE(TextToDayNumber(bad, DayNumberForm::kDate)) << bad;
  }
  for (const char* bad : {"2006-09-01", "1899-12-30T17:38:53.371", "24:00:00", "17:38"}) {
    EXPECT_FALSE(TextToDayNumber(bad, DayNumberForm::kTime)) << bad;
  }
}

}  // namespace
}  // namespace hintarium
