/*
 * Opens the base and issue tables straight from their files. Each .mti path gets one TMiniTable,
 * made on its first request and reused until this object is destroyed. The .edb tables all come
 * from one database object, made on first use with the stored password. Issue paths are
 * remembered, so ReleaseBase closes only the base tables and leaves the issue open. Checks and
 * rebuild commands for the issue go to the mti and edb check functions.
 */
#include "update/file_base_tables.h"

#include <algorithm>

#include "data/exception.h"
#include "edb/container/disk_path.h"
#include "mti/table_check.h"
#include "update/base_file_name.h"
#include "update/edb_base_check.h"
#include "update/repair_hint.h"

namespace hintarium {

using edb::WithTrailingSlash;
using mti::CheckTable;
using mti::MtiRebuildCommand;
using mti::TMiniTable;

FileBaseTables::FileBaseTables(std::string issue_folder, std::string edb_password)
    : issue_folder_(issue_folder.empty() ? issue_folder : WithTrailingSlash(issue_folder)),
      edb_password_(std::move(edb_password)) {}

FileBaseTables::~FileBaseTables() {
  edb_.reset();
  // The database is dropped first; then the password's characters are overwritten with zeros, so
  // the string's buffer no longer holds it.
  std::fill(edb_password_.begin(), edb_password_.end(), '\0');
}

std::string FileBaseTables::IssuePath(IssueTable table) const {
  const char* name = table == IssueTable::kNews    ? "news.mti"
                     : table == IssueTable::kWalks ? "walks.mti"
                                                   : "kons.mti";
  return BaseFileName(issue_folder_, name);
}

Dataset& FileBaseTables::Issue(IssueTable table) {
  std::string path = IssuePath(table);
  Dataset& issue = MtiTable(path);
  issues_.insert(path);
  // The issue is only read, shared with the program and the tool's readers.
  if (!issue.Active()) static_cast<TMiniTable&>(issue).SetReadOnly(true);
  return issue;
}

void FileBaseTables::ReleaseBase() {
  for (auto& [path, table] : tables_) {
    // Issue tables stay open across a release, because the issue is read-only and is needed for
    // the whole run.
    if (!issues_.contains(path)) table->Close();
  }
  if (edb_) edb_->Disconnect();
}

std::vector<std::string> FileBaseTables::CheckEdbDatabase(const std::string& database_file) {
  return CheckEdbBase(database_file, edb_password_);
}

std::vector<std::string> FileBaseTables::CheckIssueTable(IssueTable table) {
  return CheckTable(IssuePath(table));
}

std::string FileBaseTables::IssueRebuildCommand(IssueTable table) {
  return MtiRebuildCommand(IssuePath(table));
}

Dataset& FileBaseTables::MtiTable(const std::string& path) {
  // operator[] inserts an empty pointer for a new path. The table is then made once, and later
  // calls with the same path string get the same object.
  std::unique_ptr<TMiniTable>& table = tables_[path];
  if (!table) {
    table = std::make_unique<TMiniTable>();
    table->SetTableName(path);
  }
  return *table;
}

void FileBaseTables::EmptyTable(Dataset& table) {
  auto* mini = dynamic_cast<TMiniTable*>(&table);
  // Only a TMiniTable can be emptied here; a table of any other kind, such as an .edb table,
  // throws.
  if (mini == nullptr) throw Exception("EmptyTable needs an .mti table");
  mini->EmptyTable();
}

Dataset& FileBaseTables::EdbTable(const std::string& database_file, const std::string& name) {
  if (!edb_) edb_ = std::make_unique<EdbBaseDatabase>(edb_password_);
  return edb_->Table(database_file, name);
}

}  // namespace hintarium
