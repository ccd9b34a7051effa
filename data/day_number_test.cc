#include "data/day_number.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace hintarium {
namespace {

TEST(DayNumber, KnownDates) {
  struct Case {
    int y, m, d;
    double day;
  } cases[] = {{1899, 12, 30, 0},  {1899, 12, 31, 1},      {1900, 1, 1, 2},
               {1900, 3, 1, 61},   {2000, 1, 1, 36526},    {2006, 9, 1, 38961},
               {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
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

TEST(DayNumber, EdgeDatesAndTimes) {
  // Leap days of the century rules, the first and last representable days, and negative day
  // numbers whose fraction still counts forward from midnight.
  struct Case {
    double day;
    const char* text;
  } cases[] = {
      {0, "1899-12-30T00:00:00.000"},           {0.5, "1899-12-30T12:00:00.000"},
      {60, "1900-02-28T00:00:00.000"},          {61, "1900-03-01T00:00:00.000"},
      {62, "1900-03-02T00:00:00.000"},          {36585, "2000-02-29T00:00:00.000"},
      {38046.75, "2004-02-29T18:00:00.000"},    {73109, "2100-02-28T00:00:00.000"},
      {73110, "2100-03-01T00:00:00.000"},       {-109512, "1600-02-29T00:00:00.000"},
      {-693593, "0001-01-01T00:00:00.000"},     {-693593.5, "0001-01-01T12:00:00.000"},
      {-693592.999, "0001-01-02T23:58:33.600"}, {-2.75, "1899-12-28T18:00:00.000"},
      {-36522.5, "1800-01-01T12:00:00.000"},    {2958465.999, "9999-12-31T23:58:33.600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumberToText(c.day), c.text) << c.day;
    EXPECT_EQ(TextToDayNumber(c.text), c.day) << c.text;
  }
  // Values a damaged field may hold decode to a text no date has, and nothing overflows.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e19, 1e9 + 1}) {
    EXPECT_EQ(DayNumberToText(bad), "0000-00-00T00:00:00.000") << bad;
  }
  EXPECT_NE(DayNumberToText(-1e9, DayNumberForm::kDate), "0000-00-00");
  // Day 0 has no negative side: -0.5 is the same moment as 0.5.
  EXPECT_EQ(DayNumberToText(-0.5), "1899-12-30T12:00:00.000");
  for (auto [y, m, d] : {std::array{1900, 2, 29},
                         {2100, 2, 29},
                         {2006, 4, 31},
                         {0, 12, 31},
                         {10000, 1, 1},
                         {2006, 1, 0},
                         {2006, 1, 32},
                         {2006, 0, 1}}) {
    EXPECT_FALSE(EncodeDate(y, m, d)) << y << "-" << m << "-" << d;
  }
}

TEST(DayNumber, EveryDayFollowsTheDayBefore) {
  // Each of the 3.65 million representable days decodes to the calendar successor of the day
  // before it and encodes back to its own number.
  auto days_in_month = [](int y, int m) {
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap ? 29 : kDays[m - 1];
  };
  CivilDateTime expected{1, 1, 1};
  for (int64_t day = -693593; day <= 2958465; ++day) {
    CivilDateTime dt = DecodeDayNumber(static_cast<double>(day));
    ASSERT_TRUE(dt.year == expected.year && dt.month == expected.month && dt.day == expected.day)
        << day << ": " << dt.year << "-" << dt.month << "-" << dt.day;
    ASSERT_EQ(EncodeDate(dt.year, dt.month, dt.day), static_cast<double>(day));
    if (++expected.day > days_in_month(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(DayNumber, TimeOfDayBeforeAndAfterTheEpoch) {
  // Before the epoch the fraction still counts forward: -1.25 is 1899-12-29 06:00.
  EXPECT_EQ(DayNumberToText(-1.25), "1899-12-29T06:00:00.000");
  EXPECT_EQ(DayNumberToText(38961.5), "2006-09-01T12:00:00.000");
  EXPECT_EQ(DayNumberToText(38961.999999999), "2006-09-02T00:00:00.000");
}

TEST(DayNumber, TextRoundTrip) {
  for (const char* text :
       {"2006-09-01T13:45:07.250", "1899-12-29T06:00:00.000", "0001-01-01T00:00:00.000"}) {
    auto day = TextToDayNumber(text);
    ASSERT_TRUE(day) << text;
    EXPECT_EQ(DayNumberToText(*day), text);
  }
  EXPECT_EQ(TextToDayNumber("2006-09-01"), 38961);
  for (const char* bad :
       {"", "2006-9-1", "2006-02-30", "2006-09-01T25:00:00.000", "2006-09-01 junk", "x",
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
