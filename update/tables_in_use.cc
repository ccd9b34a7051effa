/*
 * Forwards every request to the wrapped BaseTables, and records each .mti path and each (.edb
 * file, table) pair it hands out. Each is recorded once, in first-use order. After a failed
 * transfer, that record lets it name the table a message points at, or build the rebuild commands
 * for the tables in use.
 */
#include "update/tables_in_use.h"

#include <algorithm>

#include "mti/table_check.h"
#include "update/repair_hint.h"

namespace hintarium {

using mti::MtiRebuildCommand;

namespace {

template <typename T>
void AddOnce(std::vector<T>& list, T item) {
  // A linear search skips duplicates, so a table asked for twice keeps the place of its first
  // request.
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// Whether the message names the .edb table: "TableName = cheat", "table \"cheat\"".
bool NamesEdbTable(const std::string& message, const std::string& table) {
  return message.find("TableName = " + table) != std::string::npos ||
         message.find("\"" + table + "\"") != std::string::npos;
}

}  // namespace

Dataset& TablesInUse::MtiTable(const std::string& path) {
  AddOnce(mti_paths_, path);
  return tables_.MtiTable(path);
}

Dataset& TablesInUse::EdbTable(const std::string& database_file, const std::string& name) {
  AddOnce(edb_tables_, {database_file, name});
  return tables_.EdbTable(database_file, name);
}

std::vector<std::string> TablesInUse::EdbFiles() const {
  std::vector<std::string> files;
  // Each file appears once, in the order of the first table that came from it.
  for (const auto& [file, table] : edb_tables_) AddOnce(files, file);
  return files;
}

std::string TablesInUse::TableNamedIn(const std::string& message) const {
  for (const std::string& path : mti_paths_) {
    // .mti paths are tried first and win over .edb names. The result is the part after the last
    // '/', so "/b/cheat.mti" gives "cheat.mti"; a path with no '/' gives npos + 1 = 0, which is
    // the whole path.
    if (message.find(path) != std::string::npos) return path.substr(path.find_last_of('/') + 1);
  }
  for (const auto& [file, table] : edb_tables_) {
    if (NamesEdbTable(message, table)) return table;
  }
  return "";
}

std::vector<std::string> TablesInUse::RepairCommands(const std::string& message) {
  std::vector<std::string> commands;
  for (const std::string& path : mti_paths_) {
    // A non-empty list from the check means the table is damaged.
    if (!tables_.CheckMtiTable(path).empty()) commands.push_back(MtiRebuildCommand(path));
  }
  // Only when no .mti table failed its check do the paths named in the message get rebuilt.
  if (commands.empty()) {
    for (const std::string& path : mti_paths_) {
      if (message.find(path) != std::string::npos) commands.push_back(MtiRebuildCommand(path));
    }
  }
  std::vector<std::string> edb;
  for (const auto& [file, table] : edb_tables_) {
    if (NamesEdbTable(message, table)) edb.push_back(EdbRebuildCommand(file, table));
  }
  if (edb.empty()) {
    for (const auto& [file, table] : edb_tables_) edb.push_back(EdbRebuildCommand(file, table));
  }
  // The .mti commands come first, then the .edb ones.
  commands.insert(commands.end(), edb.begin(), edb.end());
  return commands;
}

}  // namespace hintarium
