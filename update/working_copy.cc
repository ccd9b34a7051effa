/*
 * Manages a working folder inside a base folder. WorkingFolderOf names it, and MakeWorkingCopy
 * clears any leftover through RemoveWorkingCopy, creates the folder empty and copies the given
 * files into it by their file names. FileNamesIn lists the regular files it holds. File-system
 * errors are raised as Exception carrying the system's message.
 */
#include "update/working_copy.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "data/exception.h"
#include "platform/file_io.h"
#include "platform/file_sync.h"

namespace fs = std::filesystem;

namespace hintarium {

std::string WorkingFolderOf(const std::string& folder) { return folder + kWorkingFolderName + "/"; }

bool RemoveWorkingCopy(const std::string& folder) {
  std::error_code error;
  std::string working = WorkingFolderOf(folder);
  // When nothing has that name, nothing is touched and false is returned, so the caller learns
  // whether a working folder existed.
  if (!SystemFileIo().NameTaken(working)) return false;
  fs::remove_all(working, error);
  if (error)
    throw Exception("Could not remove the working copy " + working + ": " + error.message());
  return true;
}

std::string MakeWorkingCopy(const std::string& folder, const std::vector<std::string>& paths) {
  // Removing a leftover first lets create_directory below succeed, because it reports false for a
  // name that already exists.
  RemoveWorkingCopy(folder);
  std::string working = WorkingFolderOf(folder);
  std::error_code error;
  // create_directory returns false with no error code when the name already exists, for example as
  // a file, which gives the "name is taken" message.
  if (!fs::create_directory(working, error)) {
    throw Exception("Could not make the working copy " + working + ": " +
                    (error ? error.message() : std::string("the name is taken")));
  }
  try {
    for (const std::string& path : paths)
      CopyFileContents(path, working + fs::path(path).filename().string(), false);
  } catch (...) {
    // A failure of this cleanup only overwrites `error`, and the copy's own exception is what gets
    // rethrown.
    fs::remove_all(working, error);
    throw;
  }
  return working;
}

std::vector<std::string> FileNamesIn(const std::string& working) {
  std::vector<std::string> names;
  std::error_code error;
  // Stepping with an error_code ends the loop at the first read error instead of throwing
  // mid-loop, and the check below turns that error into an Exception.
  for (fs::directory_iterator it(working, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    // An entry whose type can't be read counts as not a regular file and is skipped, as are
    // subfolders.
    if (it->is_regular_file(kind)) names.push_back(it->path().filename().string());
  }
  if (error) throw Exception("Could not read the working copy " + working + ": " + error.message());
  // Sorting makes the result independent of the order in which the file system lists entries.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hintarium
