/*
 * Parses how commands name a table, as one argument (TABLE.mti, DB.edb:TABLE) or as DB.edb plus a
 * separate TABLE. It turns that pair into the joined form the export commands read, or into a
 * database and table pair, raising UsageError when the two don't fit together.
 */
#include "tools/table_argument.h"

#include "export/table_names.h"
#include "tools/exit_codes.h"

namespace hintarium::tool {

void AddTableArgument(CLI::App& command, TableArgument& argument, const std::string& name,
                      const std::string& help) {
  argument = TableArgument();  // nothing carries over from an earlier command line
  command.add_option(name, argument.first, help)
      ->required()
      ->type_name(name == "FILE" ? "" : "FILE");
  command.add_option("TABLE", argument.table, "The table of DB.edb (or name it as DB.edb:TABLE)")
      ->type_name("");
}

std::string JoinedTableArgument(const TableArgument& argument) {
  if (argument.table.empty()) return argument.first;
  // A second argument only makes sense after an .edb name; for example "x.mti T" is refused.
  if (!exporting::IsEdbName(argument.first)) {
    throw UsageError("A second argument (\"" + argument.table +
                     "\") names a table of DB.edb, not of \"" + argument.first + "\"");
  }
  return argument.first + ":" + argument.table;
}

EdbTableName EdbTableOf(const TableArgument& argument) {
  if (!argument.table.empty()) return {argument.first, argument.table};
  auto split = exporting::SplitEdbTable(argument.first);
  // Both DB.edb alone and DB.edb: with nothing after the colon are refused.
  if (!split || split->second.empty()) {
    throw UsageError("Name a table: DB.edb TABLE or DB.edb:TABLE (\"" + argument.first +
                     "\" names none)");
  }
  return {split->first, split->second};
}

}  // namespace hintarium::tool
