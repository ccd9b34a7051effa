#include "update/file_base_tables.h"

#include <algorithm>

#include "data/exception.h"
#include "update/base_file_name.h"

namespace hintarium {

namespace {

// The database component every .edb base is opened through, and the session it lives in.
constexpr const char kDatabaseName[] = "hintarium";
constexpr const char kSessionName[] = "Default";

}  // namespace

FileBaseTables::FileBaseTables(std::string issue_folder, std::string edb_password)
    : issue_folder_(std::move(issue_folder)), edb_password_(std::move(edb_password)) {}

FileBaseTables::~FileBaseTables() {
  // The base tables close in their transfer order before the database goes.
  for (const char* name : {"cheat", "walk", "konsole", "update"}) {
    auto table = edb_tables_.find(name);
    if (table != edb_tables_.end()) table->second.reset();
  }
  edb_tables_.clear();
  database_.reset();
  std::fill(edb_password_.begin(), edb_password_.end(), '\0');
}

Dataset& FileBaseTables::Issue(IssueTable table) {
  const char* name = table == IssueTable::kNews ? "news.mti" : table == IssueTable::kWalks ? "walks.mti" : "kons.mti";
  Dataset& issue = MtiTable(BaseFileName(issue_folder_, name));
  // The transfers only read the issue; a copy of the program may hold it open for writing.
  if (!issue.Active()) static_cast<TMiniTable&>(issue).SetReadOnly(true);
  return issue;
}

Dataset& FileBaseTables::MtiTable(const std::string& path) {
  std::unique_ptr<TMiniTable>& table = tables_[path];
  if (!table) {
    table = std::make_unique<TMiniTable>();
    table->SetTableName(path);
  }
  return *table;
}

void FileBaseTables::EmptyTable(Dataset& table) {
  auto* mini = dynamic_cast<TMiniTable*>(&table);
  if (mini == nullptr) throw Exception("EmptyTable needs an .mti table");
  mini->EmptyTable();
}

TEasyDatabase& FileBaseTables::Database() {
  if (!database_) {
    database_ = std::make_unique<TEasyDatabase>("EasyDatabase1");
    database_->SetSessionName(kSessionName);
    database_->SetDatabaseName(kDatabaseName);
    database_->SetInMemory(false);
    database_->SetPassword(edb_password_);
  }
  return *database_;
}

Dataset& FileBaseTables::EdbTable(const std::string& database_file, const std::string& name) {
  TEasyDatabase& database = Database();
  if (database.DatabaseFileName() != database_file) {
    // Another file closes the database, and with it every table of the old one. An open
    // base without a password clears the database's one, so it is set again for each file.
    database.SetDatabaseFileName(database_file);
    database.SetPassword(edb_password_);
  }
  std::unique_ptr<TEasyTable>& table = edb_tables_[name];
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
