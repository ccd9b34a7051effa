#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hintarium {

// Starts the program `argv[0]` (looked up in PATH) with the arguments `argv` directly, without
// a shell in between, so no argument is ever interpreted. Returns the child's id, or -1 when
// the program could not be started.
pid_t SpawnProgram(const std::vector<std::string>& argv);

// Waits for a started program; its exit code, or -1 when it did not exit normally.
int WaitForProgram(pid_t pid);

// Starts a program and lets it run on its own; its end is collected in the background.
// Returns false when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace hintarium
