#pragma once

#include <memory>
#include <string>

#include "export/source_table.h"

namespace hintarium::exporting {

// How an .edb database and its tables open. Passwords are secrets: never shown.
struct EdbOpenOptions {
  std::string password;        // the database's
  std::string table_password;  // of encrypted tables
  std::string filter;          // an .edb filter expression (UTF-8); empty: every record
};

// The tables of an .edb database, opened read-only: all of them, or only `table` when it is
// not empty. A missing database file is an error, never a new empty database.
std::unique_ptr<TableSource> EdbTables(const std::string& database, const std::string& table,
                                       const EdbOpenOptions& options);

}  // namespace hintarium::exporting
