#pragma once

#include <string>
#include <utility>
#include <vector>

#include "update/base_tables.h"

namespace hintarium {

// The tables of one base as a transfer uses them: hands out the tables of `tables` and notes
// every base table it handed out, so that a transfer stopped by damage can name the table
// that needs a rebuild.
class TablesInUse : public BaseTables {
 public:
  explicit TablesInUse(BaseTables& tables) : tables_(tables) {}

  Dataset& Issue(IssueTable table) override { return tables_.Issue(table); }
  Dataset& MtiTable(const std::string& path) override;
  void EmptyTable(Dataset& table) override { tables_.EmptyTable(table); }
  Dataset& EdbTable(const std::string& database_file, const std::string& name) override;
  void ReleaseBase() override { tables_.ReleaseBase(); }
  std::vector<std::string> CheckMtiTable(const std::string& path) override {
    return tables_.CheckMtiTable(path);
  }
  std::vector<std::string> CheckEdbDatabase(const std::string& file) override {
    return tables_.CheckEdbDatabase(file);
  }
  std::vector<std::string> CheckIssueTable(IssueTable table) override {
    return tables_.CheckIssueTable(table);
  }
  std::string IssueRebuildCommand(IssueTable table) override {
    return tables_.IssueRebuildCommand(table);
  }
  void CloseViewerLists(ViewerLists lists) override { tables_.CloseViewerLists(lists); }
  void ReopenViewerLists(ViewerLists lists) override { tables_.ReopenViewerLists(lists); }

  // The rebuild commands for the damaged base tables among those handed out, once the
  // transfer has closed them: .mti tables that fail their consistency check (else those the
  // message names); the .edb table the message names, else every .edb table handed out.
  std::vector<std::string> RepairCommands(const std::string& message);

  // The .mti tables and .edb database files handed out, in the order of their first use.
  const std::vector<std::string>& MtiPaths() const { return mti_paths_; }
  std::vector<std::string> EdbFiles() const;
  // The base table the message names ("cheat.mti", "cheat"), or "" when it names none.
  std::string TableNamedIn(const std::string& message) const;

 private:
  BaseTables& tables_;
  std::vector<std::string> mti_paths_;
  std::vector<std::pair<std::string, std::string>> edb_tables_;  // database file, table name
};

}  // namespace hintarium
