#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process_control.h"

namespace hintarium {

// Whether a process's executable name, a path with "/" or "\" separators or a bare name,
// stands for `file_name`: its file-name part or the whole name equals it, both upper-cased.
bool ExecutableMatches(const std::string& executable, const std::string& file_name);

// ProcessControl over a /proc file system. A process's executable names are the target of its
// "exe" link and the first word of its "cmdline" (Windows programs under Wine show
// "C:\...\NAME.exe" there). Only processes of user `uid` (the owner of their /proc folder) are
// found, so a run never ends another user's programs. Ending is SIGKILL; this process itself
// is never ended.
class ProcProcessControl : public ProcessControl {
 public:
  explicit ProcProcessControl(std::string proc_root = "/proc", uid_t uid = getuid());

  void TerminateProcessesByName(const std::string& file_name) override;

  // The ids of the processes whose executable matches `file_name`, in ascending order.
  std::vector<pid_t> FindProcessesByName(const std::string& file_name) const;

 private:
  std::string proc_root_;
  uid_t uid_;
};

}  // namespace hintarium
