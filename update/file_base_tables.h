#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "mti/mini_table.h"
#include "update/base_tables.h"
#include "update/edb_base_database.h"

namespace hintarium {

// Table objects of their own over the files, for runs without the viewer's lists (the
// command-line tool, tests, and the viewer for the .edb bases): TMiniTable objects for the
// issue (read-only) and the .mti bases, and one .edb database "hintarium" with its four
// tables. There are no viewer lists to close. The .edb database carries the program's
// database name, so one object at a time in a process uses the .edb bases.
class FileBaseTables : public BaseTables {
 public:
  // `issue_folder` is the folder of the issue tables, with or without its trailing "/" ("" for
  // the current folder). `edb_password` is the
  // installed-base password (a secret) the .edb bases are opened with; without it they
  // cannot be opened and a run passes them by.
  explicit FileBaseTables(std::string issue_folder, std::string edb_password = "");
  ~FileBaseTables() override;

  Dataset& Issue(IssueTable table) override;
  Dataset& MtiTable(const std::string& path) override;
  void EmptyTable(Dataset& table) override;
  Dataset& EdbTable(const std::string& database_file, const std::string& name) override;
  // Closes the .mti tables of the bases and disconnects the .edb database.
  void ReleaseBase() override;
  std::vector<std::string> CheckEdbDatabase(const std::string& database_file) override;
  std::vector<std::string> CheckIssueTable(IssueTable table) override;
  std::string IssueRebuildCommand(IssueTable table) override;
  // The path of the issue table's definition file.
  std::string IssuePath(IssueTable table) const;
  void CloseViewerLists(ViewerLists) override {}
  void ReopenViewerLists(ViewerLists) override {}

 private:
  std::string issue_folder_;
  std::string edb_password_;
  std::map<std::string, std::unique_ptr<mti::TMiniTable>> tables_;
  std::set<std::string> issues_;          // the paths of tables_ that are issue tables
  std::unique_ptr<EdbBaseDatabase> edb_;  // made on first use
};

}  // namespace hintarium
