/*
 * Maps the file operations of a directory database onto ordinary files in one folder. Each name is
 * looked up among the folder's entries without regard to letter case. The open files are tracked,
 * so delete and rename refuse a name that is still open. Each file is a TDiskFile handed to Adopt
 * once it has opened, and its system calls, like those of delete and rename, go through io_.
 */
#include "edb/container/disk_file_system.h"

#include <memory>

#include "edb/container/disk_path.h"
#include "edb/container/file_name.h"
#include "edb/container/plain_disk_file.h"
#include "platform/file_io.h"

namespace hintarium::edb {

TDiskPlainFileSystem::TDiskPlainFileSystem(const std::string& directory, uint8_t store_mode)
    : TAbstractPlainFileSystem(directory, store_mode), directory_(WithTrailingSlash(directory)) {}

TDiskPlainFileSystem::~TDiskPlainFileSystem() { DestroyFiles(); }

TAbstractFile* TDiskPlainFileSystem::OpenFile(const std::string& name, bool create, bool read_only,
                                              bool exclusive) {
  // The guard covers both the check for an open file and the adoption of the new one, so two
  // callers can't open the same name between them.
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  if (FindOpenFile(name) != nullptr) {
    throw EPlainFileError("TDiskPlainFileSystem.OpenFile - File \"" + directory_ + name +
                          "\" is already open.");
  }
  // If Open throws, the unique_ptr frees the half-made file object; the raw pointer reaches Adopt
  // only after Open succeeded.
  auto file =
      std::make_unique<TDiskFile>(this, directory_, name, exclusive, read_only, false, *io_);
  file->Open(create);
  return Adopt(file.release());
}

void TDiskPlainFileSystem::CloseFile(TAbstractFile* file) { delete file; }

bool TDiskPlainFileSystem::DeleteFile(const std::string& name) {
  std::string path = ResolveDiskPath(directory_, name);
  // An open file can't be deleted, as the share modes of its opener demand.
  if (FindOpenFile(name) != nullptr || io_->InUse(path)) return false;
  // A Remove result of 0 counts as success.
  return DiskFileExists(path) && io_->Remove(path) == 0;
}

bool TDiskPlainFileSystem::RenameFile(const std::string& old_name, const std::string& new_name) {
  std::string from = ResolveDiskPath(directory_, old_name);
  if (!DiskFileExists(from) || FindOpenFile(old_name) != nullptr || io_->InUse(from)) {
    return false;
  }
  std::string to = ResolveDiskPath(directory_, new_name);
  // The to != from test lets a change of letter case alone go through. For example, renaming
  // "A.dat" to "a.dat" resolves both names to directory_ + "A.dat".
  if (DiskFileExists(to) && to != from) return false;
  // The target is directory_ + new_name as given, not the resolved path, so the file takes the new
  // name's letter case.
  return io_->Rename(from, directory_ + new_name) == 0;
}

bool TDiskPlainFileSystem::FileExists(const std::string& name) {
  return DiskFileExists(ResolveDiskPath(directory_, name));
}

void TDiskPlainFileSystem::FindFiles(const std::string& extension,
                                     std::vector<std::string>& names) {
  names.clear();
  for (const std::string& name : DiskFileNames(directory_)) {
    if (SameFileName(FileExtension(name), extension)) names.push_back(WithoutExtension(name));
  }
}

}  // namespace hintarium::edb
