/*
 * Finds and kills processes by the file name of their executable, by walking a /proc-style folder.
 * FindProcessesByName keeps only entries whose names are positive decimal numbers and whose folder
 * belongs to `uid_`. It collects up to two names for each: the target of the "exe" link and the
 * first NUL-ended word of "cmdline". It tests each name with ExecutableMatches and returns the ids
 * in ascending order. TerminateProcessesByName sends SIGKILL to each id found, except this
 * process's own.
 */
#include "platform/proc_process_control.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "data/text_codec.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

// At most 9 digits keeps std::stoi within int range (999999999 < 2^31), so it cannot throw. Names
// such as "self" or "12x" are rejected, and "0" fails the final check.
bool ParsePid(const std::string& name, pid_t* pid) {
  if (name.empty() || name.size() > 9 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  *pid = static_cast<pid_t>(std::stoi(name));
  return *pid > 0;
}

// The executable names a process shows: the target of its "exe" link and its argv[0].
std::vector<std::string> ExecutableNames(const fs::path& process) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload does not throw; on failure it yields an empty path, which the check
  // below drops.
  std::string exe = fs::read_symlink(process / "exe", error).string();
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux appends " (deleted)" to the link target once the executable has been removed, so
  // "/opt/base2002.exe (deleted)" still matches as "/opt/base2002.exe".
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  if (!error && !exe.empty()) names.push_back(exe);
  std::ifstream cmdline(process / "cmdline", std::ios::binary);
  std::string argv0;
  // Reading up to the first NUL gives argv[0] alone, so later arguments never match; a missing or
  // empty file leaves it empty.
  std::getline(cmdline, argv0, '\0');
  if (!argv0.empty()) names.push_back(argv0);
  return names;
}

}  // namespace

bool ExecutableMatches(const std::string& executable, const std::string& file_name) {
  std::string wanted = UpperCase1252(file_name);
  // The executable name is converted from UTF-8 to Windows-1252 before upper-casing, so it
  // compares with `file_name`, which is taken to be Windows-1252 already.
  std::string whole = UpperCase1252(Utf8ToCp1252(executable));
  // Either separator counts, so Unix paths and Wine's "C:\...\NAME.exe" both split;
  // "/opt/Hdb0401.exe/wine" gives the base "WINE" and does not match.
  size_t separator = whole.find_last_of("/\\");
  std::string base = separator == std::string::npos ? whole : whole.substr(separator + 1);
  return base == wanted || whole == wanted;
}

ProcProcessControl::ProcProcessControl(std::string proc_root, uid_t uid)
    : proc_root_(std::move(proc_root)), uid_(uid) {}

std::vector<pid_t> ProcProcessControl::FindProcessesByName(const std::string& file_name) const {
  std::vector<pid_t> found;
  std::error_code error;
  // A missing root or a failed step sets `error` and ends the walk, keeping what was found so far.
  for (fs::directory_iterator it(proc_root_, error), end; !error && it != end;
       it.increment(error)) {
    pid_t pid = 0;
    if (!ParsePid(it->path().filename().string(), &pid)) continue;
    struct stat owner {};
    // The owner of /proc/<pid> is the owner of the process; a failed stat, for example because the
    // process has just exited, skips the entry.
    if (::stat(it->path().c_str(), &owner) != 0 || owner.st_uid != uid_) continue;
    std::vector<std::string> names = ExecutableNames(it->path());
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string& name) { return ExecutableMatches(name, file_name); })) {
      found.push_back(pid);
    }
  }
  // Directory order is unspecified, so sorting gives the ascending order the header promises.
  std::sort(found.begin(), found.end());
  return found;
}

void ProcProcessControl::TerminateProcessesByName(const std::string& file_name) {
  for (pid_t pid : FindProcessesByName(file_name)) {
    // The result of kill is ignored, so processes that cannot be ended are passed over.
    if (pid != getpid()) kill(pid, SIGKILL);
  }
}

}  // namespace hintarium
