#pragma once

#include <cstdint>
#include <functional>

namespace hintarium::edb {

// Milliseconds of a monotonic clock (wraps like a 32-bit tick count).
uint32_t aaGetTickCount();
// Available physical memory in bytes (the system's figure; 256 MB when unknown).
uint64_t aaAvailablePhysicalMemory();

// Tests replace the clock and the memory figure; an empty function restores the system's.
void SetTickCountSourceForTesting(std::function<uint32_t()> source);
void SetAvailableMemorySourceForTesting(std::function<uint64_t()> source);

}  // namespace hintarium::edb
