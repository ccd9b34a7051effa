#pragma once

#include <string>
#include <vector>

#include "data/dataset.h"

namespace hintarium {

// The three tables of the issue, in the issue folder.
enum class IssueTable {
  kNews,   // "news.mti", PC cheats
  kWalks,  // "walks.mti", walkthroughs
  kKons,   // "kons.mti", console cheats
};

// The viewer's title lists a transfer closes while it runs and reopens at its end.
enum class ViewerLists {
  kPcCheats,  // the PC-cheat list only
  kAll,       // the PC-cheat, walkthrough and console lists
};

// The table objects the transfers work with. The viewer hands out its own objects (the
// walkthrough and console issue tables are its list tables, pointed at the issue folder); the
// command-line tool and the tests have objects of their own. A returned table is owned by the
// provider, is closed when handed out for a new name, and is opened and closed by the transfer.
class BaseTables {
 public:
  virtual ~BaseTables() = default;

  // An issue table in the issue folder.
  virtual Dataset& Issue(IssueTable table) = 0;
  // The .mti table whose definition file is `path`.
  virtual Dataset& MtiTable(const std::string& path) = 0;
  // Removes every record of an open table handed out by MtiTable; it stays open.
  virtual void EmptyTable(Dataset& table) = 0;
  // The table `name` ("cheat", "walk", "konsole", "update") of the .edb database in the file
  // `database_file`, opened with the installed-base password. Naming another file than
  // before disconnects the database first.
  virtual Dataset& EdbTable(const std::string& database_file, const std::string& name) = 0;

  // Closes every table and the .edb database handed out for a base, so that no file of the
  // base stays open (its working copy is checked and swapped next). Close failures are thrown.
  virtual void ReleaseBase() {}
  // The faults `hintarium-tool mti check` finds in the closed .mti table `path`; empty when sound.
  virtual std::vector<std::string> CheckMtiTable(const std::string& path);
  // The faults `hintarium-tool edb check` finds in the closed .edb database `database_file`,
  // opened with the installed-base password; empty when sound.
  virtual std::vector<std::string> CheckEdbDatabase(const std::string& /*database_file*/) {
    return {};
  }
  // The faults of the table check in an issue table (read-only); empty when sound, and for
  // tables that are no .mti files.
  virtual std::vector<std::string> CheckIssueTable(IssueTable /*table*/) { return {}; }
  // The command that rebuilds the issue table (for the message that names its damage).
  virtual std::string IssueRebuildCommand(IssueTable /*table*/) { return ""; }

  virtual void CloseViewerLists(ViewerLists lists) = 0;
  // The lists start again at their first record.
  virtual void ReopenViewerLists(ViewerLists lists) = 0;
};

}  // namespace hintarium
