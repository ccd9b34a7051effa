#include "edb/tables/system_info.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace hintarium::edb {

namespace {

std::function<uint32_t()>& TickSource() {
  static std::function<uint32_t()> source;
  return source;
}

std::function<uint64_t()>& MemorySource() {
  static std::function<uint64_t()> source;
  return source;
}

uint64_t ReadMemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    uint64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return uint64_t{256} << 20;
}

}  // namespace

uint32_t aaGetTickCount() {
  if (TickSource()) return TickSource()();
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint64_t aaAvailablePhysicalMemory() {
  if (MemorySource()) return MemorySource()();
  // Asked after every record change: read the system figure at most once a second.
  static std::atomic<uint64_t> cached{0};
  static std::atomic<uint32_t> read_at{0};
  uint32_t now = aaGetTickCount();
  if (cached.load() == 0 || now - read_at.load() > 1000) {
    cached = ReadMemAvailable();
    read_at = now;
  }
  return cached.load();
}

void SetTickCountSourceForTesting(std::function<uint32_t()> source) {
  TickSource() = std::move(source);
}

void SetAvailableMemorySourceForTesting(std::function<uint64_t()> source) {
  MemorySource() = std::move(source);
}

}  // namespace hintarium::edb
