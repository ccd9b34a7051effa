/*
 * Throws an Exception for the first of a create command's target paths that exists or is a
 * symbolic link; --force means callers skip this check.
 */
#include "tools/replace_guard.h"

#include <filesystem>
#include <system_error>

#include "data/exception.h"

namespace hintarium::tool {

void RefuseToReplace(const std::vector<std::string>& paths, bool links_only) {
  for (const std::string& path : paths) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    // symlink_status does not follow links, so even a dangling link is caught; a path that can't
    // be examined is passed over.
    if (error || !std::filesystem::exists(status)) continue;
    if (std::filesystem::is_symlink(status)) {
      throw Exception(path + " is a symbolic link; give --force to write through it");
    }
    if (!links_only) throw Exception(path + " exists already; give --force to replace the table");
  }
}

}  // namespace hintarium::tool
