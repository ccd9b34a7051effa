#pragma once

#include <cstdint>
#include <functional>

namespace hintarium::edb {

// Now as a directory stamp: the local time cut to a DOS date and time (2-second steps),
// converted to UTC, as a FILETIME (100 ns units since 1601-01-01).
uint64_t NowFileTime();
// Tests pin the stamp; an empty function restores the clock.
void SetFileTimeSourceForTesting(std::function<uint64_t()> source);
// A UTC FILETIME as a local DOS date (high word) and time (low word); 0 when out of range.
int32_t FileTimeToDosDateTime(uint64_t file_time);

}  // namespace hintarium::edb
