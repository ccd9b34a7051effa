#pragma once

#include <map>
#include <memory>
#include <string>

#include "mti/mini_table.h"
#include "update/base_tables.h"

namespace hintarium {

// Table objects of their own over the files, for runs without the viewer (the command-line
// tool, tests): TMiniTable objects for the issue (read-only) and the .mti bases. There are no viewer
// lists to close. The .edb tables are not available yet: EdbTable throws, so that the base
// test of an .edb base fails and the run passes the base by.
class FileBaseTables : public BaseTables {
 public:
  // `issue_folder` ends with "/" (or is "" for the current folder).
  explicit FileBaseTables(std::string issue_folder);
  ~FileBaseTables() override;

  Dataset& Issue(IssueTable table) override;
  Dataset& MtiTable(const std::string& path) override;
  void EmptyTable(Dataset& table) override;
  Dataset& EdbTable(const std::string& database_file, const std::string& name) override;
  void CloseViewerLists(ViewerLists) override {}
  void ReopenViewerLists(ViewerLists) override {}

 private:
  std::string issue_folder_;
  std::map<std::string, std::unique_ptr<TMiniTable>> tables_;
};

}  // namespace hintarium
