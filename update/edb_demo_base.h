#pragma once

#include <string>
#include <vector>

namespace hintarium {

// A record a made-up .edb base holds, to meet a title of the issue.
struct EdbBaseRecord {
  std::string table;       // "cheat", "walk" or "konsole"
  std::string title;       // "Titel"; "Text" becomes the title followed by " base"
  std::string system;      // "System", for "konsole"
  double date = 0;         // "ADate" (day number; "Datum" too for "konsole")
  double update_date = 0;  // "UDate"; 0 leaves it empty
};

// Creates the database "hintarium.edb" in `folder` (made when missing) as an installed
// 2003-2006 base has it, encrypted with `password`: the tables "cheat", "walk", "konsole" and
// "update" with their fields, `invented_records` made-up records in each of the first
// three, then `records`; "update" lists the issue "Hintarium 08/2006". Throws when the folder
// already holds a "hintarium.edb", which stays as it was.
void CreateEdbBase(const std::string& folder, const std::string& password, int invented_records,
                   const std::vector<EdbBaseRecord>& records);

}  // namespace hintarium
