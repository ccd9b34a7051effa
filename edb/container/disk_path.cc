/*
 * Helpers for disk paths of directory databases: a name lookup inside one folder that ignores
 * letter case, a listing of the folder's regular files, and small path edits.
 */
#include "edb/container/disk_path.h"

#include "edb/container/file_name.h"
#include "platform/file_io.h"

namespace hintarium::edb {

std::string ResolveDiskPath(const std::string& directory, const std::string& name) {
  std::string exact = directory + name;
  // A name already on disk, or one holding a "/", is returned as it is without scanning the
  // folder, because the scan only compares single file names.
  if (SystemFileIo().NameTaken(exact) || name.find('/') != std::string::npos) return exact;
  for (const std::string& entry : DiskFileNames(directory)) {
    if (SameFileName(entry, name)) return directory + entry;
  }
  return exact;
}

std::vector<std::string> DiskFileNames(const std::string& directory) {
  FileIo& io = SystemFileIo();
  std::vector<std::string> names;
  for (std::string& name : io.FolderEntries(directory)) {
    // Subfolders and other entries that aren't files are left out of the list.
    if (io.IsFile(directory + name)) names.push_back(std::move(name));
  }
  return names;
}

bool DiskFileExists(const std::string& path) {
  return SystemFileIo().Exists(path) && !SystemFileIo().IsFolder(path);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithTrailingSlash(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

}  // namespace hintarium::edb
