/*
 * Maps a command-line argument to a TableSource by its form. An .edb name opens every table of
 * that database, and DB.edb:TABLE opens just one. A .mti name or a folder goes to MtiTables with
 * the options' filter.
 */
#include "export/table_names.h"

#include "data/exception.h"
#include "data/text_codec.h"
#include "export/mti_source.h"
#include "platform/file_io.h"

namespace hintarium::exporting {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool IsEdbName(const std::string& name) { return EndsWith(name, ".edb"); }

std::optional<std::pair<std::string, std::string>> SplitEdbTable(const std::string& argument) {
  size_t colon = argument.rfind(':');
  if (colon == std::string::npos || !IsEdbName(argument.substr(0, colon))) return std::nullopt;
  return std::make_pair(argument.substr(0, colon), argument.substr(colon + 1));
}

std::unique_ptr<TableSource> OpenTables(const std::string& argument,
                                        const EdbOpenOptions& options) {
  if (IsEdbName(argument)) return EdbTables(argument, "", options);
  if (auto edb = SplitEdbTable(argument)) {
    // A trailing colon leaves an empty table name, which is refused here.
    if (edb->second.empty()) throw Exception("No table name after \"" + argument + "\"");
    return EdbTables(edb->first, edb->second, options);
  }
  if (EndsWith(argument, ".mti") || SystemFileIo().IsFolder(argument)) {
    return MtiTables(argument, options.filter);
  }
  throw Exception(
      "\"" + argument +
      "\" names no table: give TABLE.mti, a folder of .mti tables, DB.edb or DB.edb:TABLE");
}

}  // namespace hintarium::exporting
