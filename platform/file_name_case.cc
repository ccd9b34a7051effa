/*
 * Resolves the last name of a path against the entries its folder actually holds. Names are
 * compared by their uppercased Cp1252 form, so a request in other letter case finds the file that
 * exists. Only the last name is matched; the folder part is used as given.
 */
#include "platform/file_name_case.h"

#include <algorithm>

#include "data/exception.h"
#include "data/text_codec.h"
#include "platform/file_io.h"

namespace hintarium {
namespace {

// Where the last name of `path` starts: after its last separator.
size_t NameStart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // For example, "bases/cheat.MTD" gives 6 and "cheat.MTD" gives 0.
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string CaseKey(const std::string& utf8_name) { return UpperCase1252(Utf8ToCp1252(utf8_name)); }

}  // namespace

std::vector<std::string> EntriesNamedLike(const std::string& folder, const std::string& name) {
  std::vector<std::string> names;
  const std::string wanted = CaseKey(name);
  for (std::string& entry : SystemFileIo().FolderEntries(folder)) {
    if (CaseKey(entry) == wanted) names.push_back(std::move(entry));
  }
  // FolderEntries comes back in the system's order. Sorting makes the result independent of that
  // order, so the exception names the same two entries every time.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExistingPathIgnoringCase(const std::string& path) {
  size_t start = NameStart(path);
  const std::string folder = path.substr(0, start);
  const std::string name = path.substr(start);
  // A path that ends in a separator has no last name to match.
  if (name.empty()) return path;
  std::vector<std::string> entries = EntriesNamedLike(folder, name);
  if (entries.empty()) return path;
  if (entries.size() > 1) {
    throw Exception("The files " + folder + entries[0] + " and " + folder + entries[1] +
                    " differ only in letter case; keep one of them");
  }
  // The folder part keeps its trailing separator, so the parts rejoin directly: "bases/cheat.MTD"
  // becomes "bases/CHEAT.MTD".
  return folder + entries[0];
}

}  // namespace hintarium
