#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace hintarium {

// The system's clocks, memory figure, process id, random source and volume types, for the
// code below the windows (files and folders are FileIo's).

// Milliseconds of a monotonic clock.
uint64_t MonotonicMilliseconds();
// Seconds since 1970-01-01 UTC.
int64_t UnixSecondsNow();
// `unix_seconds` as local calendar time; false when the system can't convert it.
bool LocalCalendarTime(int64_t unix_seconds, std::tm* local);

// Physical memory available to programs, in bytes; 0 when the system doesn't say.
uint64_t AvailablePhysicalMemoryBytes();

// The user's collation locale as the environment names it (LC_ALL, else LC_COLLATE, else LANG),
// such as "de_DE.UTF-8"; "" when none is set.
std::string CollationLocaleSetting();

// This process's id.
long ProcessId();

// Fills `size` bytes from the system's random source; false when it fails.
bool SystemRandomBytes(uint8_t* bytes, size_t size);

// The file system of the volume that holds `folder`.
enum class VolumeKind { kUnknown, kFat, kOther };
VolumeKind VolumeKindOf(const std::string& folder);

}  // namespace hintarium
