#include "update/file_base_tables.h"

#include <algorithm>

#include "data/exception.h"
#include "edb/container/disk_path.h"
#include "update/base_file_name.h"

namespace hintarium {

FileBaseTables::FileBaseTables(std::string issue_folder, std::string edb_password)
    : issue_folder_(issue_folder.empty() ? issue_folder : WithTrailingSlash(issue_folder)),
      edb_password_(std::move(edb_password)) {}

FileBaseTables::~FileBaseTables() {
  edb_.reset();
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

Dataset& FileBaseTables::EdbTable(const std::string& database_file, const std::string& name) {
  if (!edb_) edb_ = std::make_unique<EdbBaseDatabase>(edb_password_);
  return edb_->Table(database_file, name);
}

}  // namespace hintarium
