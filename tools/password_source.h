#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace hintarium::tool {

// Where the passwords of one command come from. The first that gives one wins:
//   --password / --table-password      (seen by other users in the process list)
//   --password-file / --table-password-file FILE   (its first line)
//   the environment: HINTARIUM_PASSWORD / HINTARIUM_TABLE_PASSWORD
//   for an encrypted database, a prompt without echo when standard input is a terminal.
// Each source gives UTF-8 text; the databases compare the password's Windows-1252 bytes, as they
// store every text, so the password is converted before it is used.
struct PasswordOptions {
  std::string password, password_file;
  std::string table_password, table_password_file;
};

// Adds --password and --password-file, and with `tables` also --table-password and
// --table-password-file.
void AddPasswordOptions(CLI::App& command, PasswordOptions& options, bool tables);

// The password of the database `container`; empty when no source gives one and no prompt is
// due (the database is missing, not encrypted, or standard input is no terminal).
std::string DatabasePassword(const PasswordOptions& options, const std::string& container);

// The password of encrypted tables; empty when no source gives one.
std::string TablePassword(const PasswordOptions& options);

}  // namespace hintarium::tool
