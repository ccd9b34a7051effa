#pragma once

// The one temporary folder of a fuzz target's process, for the fixtures it writes: under
// /dev/shm when there (fixtures are rewritten on every run), else the temporary folder, named
// "hintarium-fuzz-PID-XXXXXX". It is removed when the process exits. libFuzzer ends jobs
// without exit handlers (a crash, a time-out, fork mode stopping its jobs), so every target
// also removes, when it makes its own, the folders of processes that no longer run.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace hintarium::fuzz {

inline std::filesystem::path FixtureRoot() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// True when `name` is "hintarium-fuzz-PID-..." of a process that has ended.
inline bool LeftByEndedProcess(const std::string& name) {
  const std::string prefix = "hintarium-fuzz-";
  if (!name.starts_with(prefix)) return false;
  size_t end = name.find('-', prefix.size());
  if (end == std::string::npos || end == prefix.size()) return false;
  pid_t pid = 0;
  for (size_t i = prefix.size(); i < end; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

inline void RemoveFixtureFolder();

inline const std::string& FixtureFolder() {
  // Never destroyed: the exit handler below still needs the name after static destructors ran.
  static const std::string* folder = [] {
    const std::filesystem::path root = FixtureRoot();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
      if (LeftByEndedProcess(entry.path().filename().string()))
        std::filesystem::remove_all(entry.path(), error);
    }
    std::string pattern =
        (root / ("hintarium-fuzz-" + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    atexit(RemoveFixtureFolder);
    return new std::string(pattern);
  }();
  return *folder;
}

inline void RemoveFixtureFolder() {
  std::error_code error;
  std::filesystem::remove_all(FixtureFolder(), error);
}

// A new folder inside FixtureFolder() for one fixture.
inline std::string NewFixtureFolder(const std::string& name) {
  std::string folder = FixtureFolder() + "/" + name;
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace hintarium::fuzz
