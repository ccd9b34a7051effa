#include "update/issue_table_access.h"

#include <filesystem>
#include <system_error>

#include "data/text_codec.h"
#include "mti/mini_table.h"

namespace hintarium {

using mti::TMiniTable;

bool TableFilesWritable(const std::string& definition_path, const WritableCheck& can_write) {
  if (!can_write(definition_path)) return false;
  namespace fs = std::filesystem;
  fs::path definition(definition_path);
  fs::path folder = definition.has_parent_path() ? definition.parent_path() : fs::path(".");
  std::string stem = AsciiLowerCase(definition.stem().string());
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (AsciiLowerCase(it->path().stem().string()) != stem) continue;
    if (!can_write(it->path().string())) return false;
  }
  return true;
}

void ChooseIssueTableAccess(TMiniTable& table, const WritableCheck& /*can_write*/) {
  // Always read-only (shared): nothing in the issue folder is written, and the tool's readers
  // (count, info, check) work on the issue while the program runs.
  table.SetReadOnly(true);
}

}  // namespace hintarium
