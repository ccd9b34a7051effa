/*
 * Wraps Linux calls for the clocks, local time, available memory, the collation locale, the
 * process id, random bytes and volume type. Each function stands alone and reports failure as 0,
 * an empty string, false or kUnknown.
 */
#include "platform/system_services.h"

#include <sys/random.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hintarium {

uint64_t MonotonicMilliseconds() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int64_t UnixSecondsNow() { return static_cast<int64_t>(::time(nullptr)); }

bool LocalCalendarTime(int64_t unix_seconds, std::tm* local) {
  time_t t = static_cast<time_t>(unix_seconds);
  return ::localtime_r(&t, local) != nullptr;
}

uint64_t AvailablePhysicalMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    // Only the line that starts with the 13-character label "MemAvailable:" counts; the label is
    // skipped, and the kB figure that follows is multiplied by 1024.
    std::istringstream fields(line.substr(13));
    uint64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return 0;
}

std::string CollationLocaleSetting() {
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(var);
    // An empty variable counts as unset, so the next one in the order is tried.
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool SystemRandomBytes(uint8_t* bytes, size_t size) {
  while (size > 0) {
    // getrandom may return fewer bytes than asked for, so the loop advances and asks for the rest;
    // EINTR only retries.
    ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

VolumeKind VolumeKindOf(const std::string& folder) {
  constexpr long kMsdosSuperMagic = 0x4d44;  // vfat and msdos
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return VolumeKind::kUnknown;
  return static_cast<long>(info.f_type) == kMsdosSuperMagic ? VolumeKind::kFat : VolumeKind::kOther;
}

}  // namespace hintarium
