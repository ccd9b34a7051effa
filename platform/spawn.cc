/*
 * Starts programs with posix_spawnp from an argument list and collects their end. WaitForProgram
 * turns a wait status into an exit code, and SpawnDetached pairs both on a detached thread.
 */
#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace hintarium {

pid_t SpawnProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The pointers stay valid only while `argv` lives, which covers the spawn call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

int WaitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  pid_t pid = SpawnProgram(argv);
  if (pid < 0) return false;
  // The thread reaps the child so that no zombie stays; its exit code is dropped.
  std::thread([pid] { WaitForProgram(pid); }).detach();
  return true;
}

}  // namespace hintarium
