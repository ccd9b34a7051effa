#pragma once

#include <string>

#include "update/base_tables.h"
#include "update/file_base_tables.h"

namespace hintarium {

class TForm1;
namespace mti {
class TMiniTable;
}  // namespace mti

// The viewer's own table objects as the transfers use them: the walkthrough and console lists
// (`tabelle4`, `tabelle5`) read the issue from the issue folder, `tabelle2` the PC cheats;
// `tabelle1`, `tabelle3`, `tabelle6` and `tabelle7` serve the base tables "cheat.mti",
// "new.mti", "walk.mti" and "konsole.mti". Closing the lists closes `Table1` alone or all
// three; reopened lists start at their first record with their search fields cleared, and the
// grids follow them.
class ViewerBaseTables : public BaseTables {
 public:
  // `issue_folder` ends with "/".
  // `edb_password` opens installed .edb bases (the setting InstalledBasePassword).
  ViewerBaseTables(TForm1& viewer, std::string issue_folder, const std::string& edb_password);

  Dataset& Issue(IssueTable table) override;
  // Throws for a table that no object of the viewer serves.
  Dataset& MtiTable(const std::string& path) override;
  void EmptyTable(Dataset& table) override;
  Dataset& EdbTable(const std::string& database_file, const std::string& name) override;
  void ReleaseBase() override;
  std::vector<std::string> CheckEdbDatabase(const std::string& database_file) override;
  std::vector<std::string> CheckIssueTable(IssueTable table) override;
  std::string IssueRebuildCommand(IssueTable table) override;
  void CloseViewerLists(ViewerLists lists) override;
  void ReopenViewerLists(ViewerLists lists) override;

 private:
  // The viewer's object for the base table file `file_name` (lower case), or nullptr.
  mti::TMiniTable* BaseTableObject(const std::string& file_name) const;

  TForm1& viewer_;
  std::string issue_folder_;
  // The .edb tables. The viewer has no .edb objects yet: these fail, so that the base test
  // passes .edb bases by. The viewer's own .edb database and tables replace this member.
  FileBaseTables edb_tables_;
};

}  // namespace hintarium
