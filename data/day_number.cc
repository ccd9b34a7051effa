#include "data/day_number.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace hintarium {
namespace {

namespace chr = std::chrono;

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kDaysPer400Years = 146097;  // the Gregorian calendar repeats after them
constexpr double kMaxDays = 1e9;
constexpr chr::sys_days kEpoch{chr::year{1899} / chr::December / 30};
constexpr chr::sys_days kYearOne{chr::year{1} / chr::January / 1};

// Calendar date of a count of days since the epoch (proleptic Gregorian). Whole 400-year
// cycles are taken off first, so <chrono> converts only days of the cycle that starts on
// 0001-01-01 and any count maps to a date.
void CivilFromDays(int64_t days_since_epoch, CivilDateTime& dt) {
  int64_t days = days_since_epoch + (kEpoch - kYearOne).count();
  int64_t cycles = days / kDaysPer400Years;
  int64_t rest = days % kDaysPer400Years;
  if (rest < 0) {
    rest += kDaysPer400Years;
    --cycles;
  }
  chr::year_month_day date{kYearOne + chr::days{rest}};
  dt.year = static_cast<int>(cycles * 400) + static_cast<int>(date.year());
  dt.month = static_cast<int>(static_cast<unsigned>(date.month()));
  dt.day = static_cast<int>(static_cast<unsigned>(date.day()));
}

}  // namespace

std::optional<double> EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                           chr::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;  // 31 April, 29 February of a common year
  return static_cast<double>((chr::sys_days{date} - kEpoch).count());
}

std::optional<double> EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return std::nullopt;
  }
  int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(ms) / kMsPerDay;
}

CivilDateTime DecodeDayNumber(double day_number) {
  // A damaged field can hold any double: what no calendar day can be (not a number, or
  // beyond a billion days either way) decodes to all zeros, a text no date can have.
  if (!(std::fabs(day_number) <= kMaxDays)) return CivilDateTime{0, 0, 0};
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
  CivilFromDays(days, dt);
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
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", dt.hour, dt.minute, dt.second,
                    dt.millisecond);
      break;
    case DayNumberForm::kDateTime:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", dt.year, dt.month,
                    dt.day, dt.hour, dt.minute, dt.second, dt.millisecond);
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
      read =
          text.size() >= 10 && ReadDate(text, 0, dt) &&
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
  CivilDateTime dt{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   local.tm_sec,
                   static_cast<int>(ts.tv_nsec / 1000000)};
  return EncodeDayNumber(dt);
}

}  // namespace hintarium
