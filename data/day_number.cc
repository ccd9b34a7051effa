#include "data/day_number.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace hintarium {
namespace {

constexpr int64_t kMsPerDay = 86400000;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  int64_t days = 0;
  int64_t py = y - 1;
  days = py * 365 + py / 4 - py / 100 + py / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d - 1;
}

const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

void CivilFromDays(int64_t days, int& y, int& m, int& d) {
  // Days since 0001-01-01 to a date; 400-year cycles have 146097 days.
  int64_t cycles = days / 146097;
  int64_t rest = days % 146097;
  if (rest < 0) {
    rest += 146097;
    --cycles;
  }
  y = static_cast<int>(cycles * 400) + 1;
  while (true) {
    int len = IsLeap(y) ? 366 : 365;
    if (rest < len) break;
    rest -= len;
    ++y;
  }
  m = 1;
  while (rest >= DaysInMonth(y, m)) {
    rest -= DaysInMonth(y, m);
    ++m;
  }
  d = static_cast<int>(rest) + 1;
}

}  // namespace

std::optional<double> EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
}

std::optional<double> EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return std::nullopt;
  }
  int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(ms) / kMsPerDay;
}

CivilDateTime DecodeDayNumber(double day_number) {
  // Before the epoch the fraction still counts forward in time: -1.25 is 1899-12-29 06:00.
  double whole = std::trunc(day_number);
  double fraction = std::fabs(day_number - whole);
  int64_t ms = std::llround(fraction * kMsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += day_number < 0 ? -1 : 1;
  }
  CivilDateTime dt;
  CivilFromDays(days + kEpoch, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(ms / 3600000);
  dt.minute = static_cast<int>(ms / 60000 % 60);
  dt.second = static_cast<int>(ms / 1000 % 60);
  dt.millisecond = static_cast<int>(ms % 1000);
  return dt;
}

double EncodeDayNumber(const CivilDateTime& dt) {
  double date = EncodeDate(dt.year, dt.month, dt.day).value_or(0);
  double time = EncodeTime(dt.hour, dt.minute, dt.second, dt.millisecond).value_or(0);
  return date < 0 ? date - time : date + time;
}

std::string DayNumberToText(double day_number, DayNumberForm form) {
  CivilDateTime dt = DecodeDayNumber(day_number);
  char buf[40];
  switch (form) {
    case DayNumberForm::kDate:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
      break;
    case DayNumberForm::kTime:
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", dt.hour, dt.minute, dt.second, dt.millisecond);
      break;
    case DayNumberForm::kDateTime:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", dt.year, dt.month, dt.day, dt.hour,
                    dt.minute, dt.second, dt.millisecond);
      break;
  }
  return buf;
}

namespace {

// Reads `digits` decimal digits at `at` into `value`; false when any is not a digit.
bool Digits(const std::string& text, size_t at, size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "YYYY-MM-DD" at `at`.
bool ReadDate(const std::string& text, size_t at, CivilDateTime& dt) {
  return Digits(text, at, 4, dt.year) && text[at + 4] == '-' && Digits(text, at + 5, 2, dt.month) &&
         text[at + 7] == '-' && Digits(text, at + 8, 2, dt.day);
}

// "HH:MM:SS" or "HH:MM:SS.mmm" from `at` to the end of the text.
bool ReadTime(const std::string& text, size_t at, CivilDateTime& dt) {
  const size_t length = text.size() - at;
  if (length != 8 && length != 12) return false;
  if (!Digits(text, at, 2, dt.hour) || text[at + 2] != ':' || !Digits(text, at + 3, 2, dt.minute) ||
      text[at + 5] != ':' || !Digits(text, at + 6, 2, dt.second)) {
    return false;
  }
  return length == 8 || (text[at + 8] == '.' && Digits(text, at + 9, 3, dt.millisecond));
}

}  // namespace

std::optional<double> TextToDayNumber(const std::string& text, DayNumberForm form) {
  CivilDateTime dt;
  bool read = false;
  switch (form) {
    case DayNumberForm::kDate:
      read = text.size() == 10 && ReadDate(text, 0, dt);
      break;
    case DayNumberForm::kTime:
      read = ReadTime(text, 0, dt);
      if (read) return EncodeTime(dt.hour, dt.minute, dt.second, dt.millisecond);
      break;
    case DayNumberForm::kDateTime:
      read = text.size() >= 10 && ReadDate(text, 0, dt) &&
             (text.size() == 10 || ((text[10] == 'T' || text[10] == ' ') && ReadTime(text, 11, dt)));
      break;
  }
  if (!read) return std::nullopt;
  auto date = EncodeDate(dt.year, dt.month, dt.day);
  auto time = EncodeTime(dt.hour, dt.minute, dt.second, dt.millisecond);
  if (!date || !time) return std::nullopt;
  return *date < 0 ? *date - *time : *date + *time;
}

double NowDayNumber() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  CivilDateTime dt{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
  return EncodeDayNumber(dt);
}

}  // namespace hintarium
