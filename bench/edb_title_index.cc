/*
 * Opens the "cheat" table of the .edb base in a folder as a TEasyTable, adds the ByTitle index on
 * Titel, and closes it again.
 */
#include "bench/edb_title_index.h"

#include "edb/tables/easy_table.h"
#include "update/edb_base_database.h"
#include "update/edb_transfer.h"

namespace hintarium::bench {

using edb::TEasyTable;

void AddEdbTitleIndex(const std::string& folder, const std::string& password) {
  EdbBaseDatabase database(password);
  auto& cheat = dynamic_cast<TEasyTable&>(database.Table(EdbDatabaseFile(folder), "cheat"));
  cheat.Open();
  cheat.AddIndex("ByTitle", "Titel", 0);
  cheat.Close();
}

}  // namespace hintarium::bench
