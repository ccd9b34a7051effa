#pragma once

#include <string>
#include <vector>

namespace hintarium::edb {

// Disk file names of directory databases match without regard to letter case: the path of
// the entry of directory whose name matches (the exact name first), else directory + name.
// directory ends with "/".
std::string ResolveDiskPath(const std::string& directory, const std::string& name);
// Names of the regular files of directory (not recursive); empty when it can't be read.
std::vector<std::string> DiskFileNames(const std::string& directory);
// Something other than a folder has the name `path`.
bool DiskFileExists(const std::string& path);
// "/a/b/" of "/a/b/c.edb"; "" when there is no directory part.
std::string DirectoryOf(const std::string& path);
// path with a trailing "/".
std::string WithTrailingSlash(const std::string& path);

}  // namespace hintarium::edb
