#include "edb/container/file_time.h"

#include <ctime>
#include <utility>

#include "platform/system_services.h"

namespace hintarium::edb {

namespace {

constexpr int64_t kUnixEpochInFileTime = 11644473600LL;  // seconds from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000;

std::function<uint64_t()>& TimeSource() {
  static std::function<uint64_t()> source;
  return source;
}

}  // namespace

// The cut to an even local second moves the instant back by the local seconds' parity, so
// the stamp needs no conversion back from local time (mktime reads the time zone file on
// every call; the local time conversion reads it once per process).
uint64_t NowFileTime() {
  if (TimeSource()) return TimeSource()();
  int64_t now = UnixSecondsNow();
  std::tm local{};
  int64_t cut = now;
  if (LocalCalendarTime(now, &local)) cut -= local.tm_sec % 2;
  return static_cast<uint64_t>((static_cast<int64_t>(cut) + kUnixEpochInFileTime) *
                               kTicksPerSecond);
}

void SetFileTimeSourceForTesting(std::function<uint64_t()> source) {
  TimeSource() = std::move(source);
}

int32_t FileTimeToDosDateTime(uint64_t file_time) {
  int64_t seconds = static_cast<int64_t>(file_time / kTicksPerSecond) - kUnixEpochInFileTime;
  std::tm local{};
  if (!LocalCalendarTime(seconds, &local)) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  uint32_t date =
      static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  uint32_t time_of_day =
      static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return static_cast<int32_t>(date << 16 | time_of_day);
}

}  // namespace hintarium::edb
