#pragma once

#include <exception>
#include <string>

#include "data/exception.h"

namespace hintarium::tool {

// The exit codes of hintarium-tool, the same for every command.
enum ExitStatus : int {
  kExitOk = 0,      // done
  kExitFailed = 1,  // the operation failed: damage found, a transfer failed, no hit
  kExitUsage = 2,   // the command line is wrong
  kExitCannotOpen =
      3,  // a file, database or table could not be opened: missing, locked, wrong password
};

// The tool could not look at a file or database at all (exit code 3).
class CannotOpen : public Exception {
 public:
  using Exception::Exception;
};

// The arguments make no sense together, found after parsing (exit code 2).
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// The exit code for an error that ended a command: 3 for CannotOpen, 2 for UsageError, else 1.
int ExitCodeOf(const std::exception& error);

// Runs `open`, which opens files or databases; any error it raises becomes CannotOpen with the
// same message.
template <typename Open>
auto Opening(Open&& open) -> decltype(open()) {
  try {
    return open();
  } catch (const CannotOpen&) {
    throw;
  } catch (const std::exception& e) {
    throw CannotOpen(e.what());
  }
}

// Raises CannotOpen unless the .mti table's definition file exists and no writer holds it.
void RequireMtiTable(const std::string& definition);

// Raises CannotOpen unless the .edb file exists, no other program holds it exclusively, and
// `password` opens it.
void RequireEdbDatabase(const std::string& container, const std::string& password);

}  // namespace hintarium::tool
