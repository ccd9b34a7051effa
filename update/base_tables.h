#pragma once

#include <string>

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

  virtual void CloseViewerLists(ViewerLists lists) = 0;
  // The lists start again at their first record.
  virtual void ReopenViewerLists(ViewerLists lists) = 0;
};

}  // namespace hintarium
