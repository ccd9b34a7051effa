/*
 * Resolves the database and table passwords for the commands. Sources are tried in a fixed order:
 * the option, the password file, then an environment variable. Only the database password can then
 * fall back to a prompt, and only when stdin is a terminal and the container is an encrypted
 * regular file. Results are converted from UTF-8 to Windows-1252. The prompt turns echo off and
 * installs signal handlers that restore the terminal from the shared saved_terminal.
 */
#include "tools/password_source.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "data/text_codec.h"
#include "edb/container/single_file_system.h"
#include "tools/exit_codes.h"

namespace hintarium::tool {

using edb::TESingleFileSystem;

namespace {

// The first line of a password file, without its line end.
std::string ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable password file raises CannotOpen.
  if (!in) throw CannotOpen("Cannot read the password file " + path);
  std::string line;
  std::getline(in, line);
  // Dropping a trailing CR handles CRLF files, so "secret\r\n" gives "secret"; an empty file gives
  // "".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The password from the option, its file or the environment variable; nullopt when none.
std::optional<std::string> GivenPassword(const std::string& value, const std::string& file,
                                         const char* variable) {
  // An empty --password counts as not given; an environment variable that is set but empty still
  // counts and yields an empty password, which rules out the prompt.
  if (!value.empty()) return value;
  if (!file.empty()) return ReadPasswordFile(file);
  if (const char* environment = std::getenv(variable)) return std::string(environment);
  return std::nullopt;
}

// The terminal's settings while echo is off, put back should the prompt be interrupted.
termios saved_terminal{};

void RestoreTerminalAndStop(int signal_number) {
  // The handler turns echo back on, restores the default action and raises the signal again, so
  // the process still ends the way that signal would end it.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Asks on the terminal with echo off; the typed line without its end.
std::string Prompt(const std::string& question) {
  // tcgetattr fails when stdin is not a terminal; echo and signal handlers are then left alone and
  // the line is read from the piped input.
  const bool terminal = tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
  if (terminal) {
    // The handlers go in before echo is turned off, so there is no moment with echo off and no
    // handler.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, RestoreTerminalAndStop);
    termios quiet = saved_terminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards any input typed before the change.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // The question goes to stderr, keeping stdout for the command's own output.
  std::cerr << question << std::flush;
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, SIG_DFL);
  }
  // The newline stands in for the Enter that was not echoed.
  std::cerr << "\n";
  return line;
}

}  // namespace

void AddPasswordOptions(CLI::App& command, PasswordOptions& options, bool tables) {
  auto* password =
      command.add_option("--password", options.password,
                         "Database password (seen by other users; prefer --password-file)");
  auto* file = command.add_option("--password-file", options.password_file,
                                  "File whose first line is the database password");
  // excludes makes giving both options a usage error.
  password->type_name("PASSWORD")->excludes(file);
  file->type_name("FILE");
  // Commands without tables get only the database password options.
  if (!tables) return;
  auto* table = command.add_option(
      "--table-password", options.table_password,
      "Password of encrypted tables (seen by other users; prefer --table-password-file)");
  auto* table_file =
      command.add_option("--table-password-file", options.table_password_file,
                         "File whose first line is the password of encrypted tables");
  table->type_name("PASSWORD")->excludes(table_file);
  table_file->type_name("FILE");
}

std::string DatabasePassword(const PasswordOptions& options, const std::string& container) {
  if (auto given = GivenPassword(options.password, options.password_file, "HINTARIUM_PASSWORD")) {
    return Utf8ToCp1252(*given);
  }
  std::error_code error;
  // The error_code overload makes a missing path give false instead of throwing; without a
  // terminal on stdin there is no prompt.
  if (isatty(STDIN_FILENO) == 1 && std::filesystem::is_regular_file(container, error) &&
      TESingleFileSystem::IsContainerEncrypted(container)) {
    return Utf8ToCp1252(Prompt("Password of " + container + ": "));
  }
  // With no source and no prompt the password is empty.
  return "";
}

std::string TablePassword(const PasswordOptions& options) {
  // The table password never prompts; when no source gives one it is "".
  return Utf8ToCp1252(
      GivenPassword(options.table_password, options.table_password_file, "HINTARIUM_TABLE_PASSWORD")
          .value_or(""));
}

}  // namespace hintarium::tool
