#pragma once

#include <map>
#include <memory>
#include <string>

#include "data/dataset.h"

namespace hintarium {

namespace edb {
class TEasyDatabase;
class TEasyTable;
}  // namespace edb

// The .edb database component the bases are opened through: database "hintarium" in
// session "Default", not held in memory, with the installed-base password, and its tables
// "cheat", "walk", "konsole" and "update" (each made on first use).
class EdbBaseDatabase {
 public:
  // `password` is a secret: it is handed to the database only and wiped at the end.
  explicit EdbBaseDatabase(std::string password);
  // Closes the tables in their transfer order, then the database.
  ~EdbBaseDatabase();
  EdbBaseDatabase(const EdbBaseDatabase&) = delete;
  EdbBaseDatabase& operator=(const EdbBaseDatabase&) = delete;

  // Closes the tables in their transfer order and the database; the next Table connects anew.
  // Close failures are thrown.
  void Disconnect();

  // The table `name` of the database in `database_file`; another file than before closes
  // the database (and its tables) first.
  Dataset& Table(const std::string& database_file, const std::string& name);

 private:
  std::string password_;
  std::unique_ptr<edb::TEasyDatabase> database_;
  std::map<std::string, std::unique_ptr<edb::TEasyTable>> tables_;
};

}  // namespace hintarium
