/*
 * Adapts the viewer window's own table objects to the `BaseTables` interface that the update run
 * uses. The issue tables and the four base `.mti` tables are repointed by file name to whatever
 * path the run asks for. `.edb` requests are forwarded unchanged to a `FileBaseTables`. The
 * viewer's lists are closed before transfers and reopened afterwards, each reopened list starting
 * at its first record. `Repoint` closes a table before renaming it, so no object stays open on a
 * file other than its current name.
 */
#include "viewer/viewer_base_tables.h"

#include <filesystem>
#include <vector>

#include "data/exception.h"
#include "data/text_codec.h"
#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "update/base_file_name.h"
#include "update/issue_table_access.h"
#include "update/repair_hint.h"
#include "viewer/content_page.h"
#include "viewer/viewer_window.h"

namespace hintarium {

using mti::TMiniTable;

namespace {

// Points a table object at `path`, closing it first when it had another name. Datasets that
// are no .mti tables (the tests' memory tables) stay as they are.
Dataset& Repoint(Dataset& table, const std::string& path) {
  // Only `TMiniTable` objects can be renamed. Any other `Dataset` is handed back untouched.
  auto* mini = dynamic_cast<TMiniTable*>(&table);
  // A table that already has this exact name keeps its state, open or closed. That is why an issue
  // list already showing `walks.mti` stays open.
  if (mini == nullptr || mini->TableName() == path) return table;
  mini->Close();
  mini->SetTableName(path);
  return table;
}

// For example, "/base/Cheat.MTI" gives "cheat.mti". The base table lookup therefore ignores the
// case of the path it is given.
std::string LowerFileName(const std::string& path) {
  return AsciiLowerCase(std::filesystem::path(path).filename().string());
}

}  // namespace

ViewerBaseTables::ViewerBaseTables(TForm1& viewer, std::string issue_folder,
                                   const std::string& edb_password)
    : viewer_(viewer),
      issue_folder_(std::move(issue_folder)),
      edb_tables_(issue_folder_, edb_password) {}

Dataset& ViewerBaseTables::Issue(IssueTable table) {
  // News goes to `tabelle2`, walks to `tabelle4` and kons to `tabelle5`. The tests expect the
  // resulting name to be the file as it is named on disk (e.g. "News.mti").
  Dataset& issue = table == IssueTable::kNews
                       ? Repoint(viewer_.tabelle2(), BaseFileName(issue_folder_, "news.mti"))
                   : table == IssueTable::kWalks
                       ? Repoint(viewer_.tabelle4(), BaseFileName(issue_folder_, "walks.mti"))
                       : Repoint(viewer_.tabelle5(), BaseFileName(issue_folder_, "kons.mti"));
  auto* mini = dynamic_cast<TMiniTable*>(&issue);
  // The issue is only ever read: nothing in the issue folder is written.
  if (mini != nullptr && !issue.Active()) mini->SetReadOnly(true);
  return issue;
}

void ViewerBaseTables::ReleaseBase() {
  // Closes all four base table objects before the `.edb` side releases its base, so no viewer
  // object holds a base file open.
  for (TMiniTable* table :
       {&viewer_.tabelle1(), &viewer_.tabelle3(), &viewer_.tabelle6(), &viewer_.tabelle7()}) {
    table->Close();
  }
  edb_tables_.ReleaseBase();
}

std::vector<std::string> ViewerBaseTables::CheckEdbDatabase(const std::string& database_file) {
  return edb_tables_.CheckEdbDatabase(database_file);
}

std::vector<std::string> ViewerBaseTables::CheckIssueTable(IssueTable table) {
  return edb_tables_.CheckIssueTable(table);
}

std::string ViewerBaseTables::IssueRebuildCommand(IssueTable table) {
  return edb_tables_.IssueRebuildCommand(table);
}

TMiniTable* ViewerBaseTables::BaseTableObject(const std::string& file_name) const {
  if (file_name == "cheat.mti") return &viewer_.tabelle1();
  if (file_name == "new.mti") return &viewer_.tabelle3();
  if (file_name == "walk.mti") return &viewer_.tabelle6();
  if (file_name == "konsole.mti") return &viewer_.tabelle7();
  return nullptr;
}

// An unknown file such as "other.mti" throws an `Exception` naming the full path. A known one is
// repointed and returned.
Dataset& ViewerBaseTables::MtiTable(const std::string& path) {
  TMiniTable* table = BaseTableObject(LowerFileName(path));
  if (table == nullptr) throw Exception("No table object for " + path);
  return Repoint(*table, path);
}

void ViewerBaseTables::EmptyTable(Dataset& table) {
  auto* mini = dynamic_cast<TMiniTable*>(&table);
  // Only a real `.mti` table can be emptied. The tests' memory datasets throw here.
  if (mini == nullptr) throw Exception("EmptyTable needs an .mti table");
  mini->EmptyTable();
}

Dataset& ViewerBaseTables::EdbTable(const std::string& database_file, const std::string& name) {
  return edb_tables_.EdbTable(database_file, name);
}

void ViewerBaseTables::CloseViewerLists(ViewerLists lists) {
  // `Table1` is closed for every value. `kPcCheats` stops there; any other value also closes the
  // walkthrough and console lists.
  viewer_.Table1().Close();
  if (lists == ViewerLists::kPcCheats) return;
  viewer_.tabelle4().Close();
  viewer_.tabelle5().Close();
}

void ViewerBaseTables::ReopenViewerLists(ViewerLists lists) {
  // The PC cheats page is always reopened. Only `kAll` adds the walkthrough and console pages.
  std::vector<ContentPage*> reopen{&viewer_.PcCheatsPage()};
  if (lists == ViewerLists::kAll)
    reopen.insert(reopen.end(), {&viewer_.WalkthroughPage(), &viewer_.ConsolePage()});
  for (ContentPage* page : reopen) {
    // Only a closed dataset is opened. Every listed page is reset, open or not.
    if (!page->dataset().Active()) page->dataset().Open();
    // The first record, and a search field that no longer names another title.
    page->ResetClick();
  }
}

}  // namespace hintarium
