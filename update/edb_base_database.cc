/*
 * Keeps one .edb database component and one table object per name, all in the same session and
 * database name. Table switches the database to a new file when asked for another one and makes
 * each table object on first use. Disconnect closes the tables and the database and clears the
 * file name, so the next Table connects anew.
 */
#include "update/edb_base_database.h"

#include <algorithm>

#include "edb/container/easy_database.h"
#include "edb/tables/easy_table.h"

namespace hintarium {

using edb::TEasyDatabase;
using edb::TEasyTable;

namespace {

constexpr const char kDatabaseName[] = "hintarium";
constexpr const char kSessionName[] = "Default";

}  // namespace

EdbBaseDatabase::EdbBaseDatabase(std::string password) : password_(std::move(password)) {
  database_ = std::make_unique<TEasyDatabase>("EasyDatabase1");
  database_->SetSessionName(kSessionName);
  database_->SetDatabaseName(kDatabaseName);
  database_->SetInMemory(false);
  database_->SetPassword(password_);
}

EdbBaseDatabase::~EdbBaseDatabase() {
  // The table objects go first, in the transfer order, while the database still exists; then the
  // database goes, and the password copy is overwritten with zeros.
  for (const char* name : {"cheat", "walk", "konsole", "update"}) {
    auto table = tables_.find(name);
    if (table != tables_.end()) table->second.reset();
  }
  tables_.clear();
  database_.reset();
  std::fill(password_.begin(), password_.end(), '\0');
}

void EdbBaseDatabase::Disconnect() {
  for (const char* name : {"cheat", "walk", "konsole", "update"}) {
    auto table = tables_.find(name);
    if (table != tables_.end()) table->second->Close();
  }
  database_->Close();
  // Clearing the file name makes the next Table see a changed file and set the password again.
  database_->SetDatabaseFileName("");
}

Dataset& EdbBaseDatabase::Table(const std::string& database_file, const std::string& name) {
  if (database_->DatabaseFileName() != database_file) {
    // Opening a base without a password clears the database's one, so it is set again for
    // each file.
    database_->SetDatabaseFileName(database_file);
    database_->SetPassword(password_);
  }
  std::unique_ptr<TEasyTable>& table = tables_[name];
  if (!table) {
    table = std::make_unique<TEasyTable>();
    table->SetSessionName(kSessionName);
    table->SetDatabaseName(kDatabaseName);
    table->SetTableName(name);
    table->SetAutoIndexes(false);
    table->SetCacheEnabled(true);
  }
  return *table;
}

}  // namespace hintarium
