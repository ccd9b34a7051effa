#pragma once

#include <optional>
#include <string>

namespace hintarium {

// Day numbers: days since 1899-12-30, the fraction being the time of day.
struct CivilDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Day number of a calendar date (no time); std::nullopt for an impossible date.
std::optional<double> EncodeDate(int year, int month, int day);
// Fraction of a day for a time of day; std::nullopt when out of range.
std::optional<double> EncodeTime(int hour, int minute, int second, int millisecond);
// Calendar date and time of a day number, rounded to the millisecond; all fields zero for
// a value no day can have (not a number, or beyond a billion days from the epoch).
CivilDateTime DecodeDayNumber(double day_number);
double EncodeDayNumber(const CivilDateTime& dt);

// Which part of a day number a text shows: a Date field, a Time field or a date-time.
enum class DayNumberForm {
  kDate,      // "YYYY-MM-DD"
  kTime,      // "HH:MM:SS.mmm"
  kDateTime,  // "YYYY-MM-DDTHH:MM:SS.mmm"
};

// The fixed text form of a day number.
std::string DayNumberToText(double day_number, DayNumberForm form = DayNumberForm::kDateTime);
// Accepts the fixed form; a time may leave out the milliseconds, a date-time may also be a
// date alone or have a blank for the "T". std::nullopt otherwise.
std::optional<double> TextToDayNumber(const std::string& text,
                                      DayNumberForm form = DayNumberForm::kDateTime);

// Local time now, as a day number.
double NowDayNumber();

}  // namespace hintarium
