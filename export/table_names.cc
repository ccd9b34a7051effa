#include "export/table_names.h"

#include <filesystem>

#include "data/exception.h"
#include "data/text_codec.h"
#include "export/mti_source.h"

namespace hintarium::exporting {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::unique_ptr<TableSource> OpenTables(const std::string& argument, const EdbOpenOptions& options) {
  if (EndsWith(argument, ".edb")) return EdbTables(argument, "", options);
  size_t colon = argument.rfind(':');
  if (colon != std::string::npos && EndsWith(argument.substr(0, colon), ".edb")) {
    if (colon + 1 == argument.size()) throw Exception("No table name after \"" + argument + "\"");
    return EdbTables(argument.substr(0, colon), argument.substr(colon + 1), options);
  }
  std::error_code error;
  if (EndsWith(argument, ".mti") || std::filesystem::is_directory(argument, error)) {
    return MtiTables(argument, options.filter);
  }
  throw Exception("\"" + argument + "\" names no table: give TABLE.mti, a folder of .mti tables, DB.edb or DB.edb:TABLE");
}

}  // namespace hintarium::exporting
