/*
 * Supplies the engine's millisecond tick and its available-memory figure; each comes from a test
 * function when one is set in its function-local static slot, otherwise from the platform, and the
 * memory figure is cached by tick time.
 */
#include "edb/tables/system_info.h"

#include <atomic>

#include "platform/system_services.h"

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
  uint64_t bytes = AvailablePhysicalMemoryBytes();
  // A platform answer of 0 is taken as unknown and becomes 256 MB.
  return bytes != 0 ? bytes : uint64_t{256} << 20;
}

}  // namespace

uint32_t aaGetTickCount() {
  if (TickSource()) return TickSource()();
  return static_cast<uint32_t>(MonotonicMilliseconds());
}

uint64_t aaAvailablePhysicalMemory() {
  if (MemorySource()) return MemorySource()();
  // Asked after every record change: read the system figure at most once a second.
  static std::atomic<uint64_t> cached{0};
  static std::atomic<uint32_t> read_at{0};
  uint32_t now = aaGetTickCount();
  // Unsigned subtraction keeps the age right across the 32-bit wrap; a cached 0 forces the first
  // read.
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
