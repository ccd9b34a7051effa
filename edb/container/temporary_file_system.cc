/*
 * Keeps temporary files in a freshly made unique directory under the given one. Files stay open in
 * the parent's list until they are deleted or renamed, or the file system is destroyed.
 * Destruction destroys the files, removes any files still on disk in the directory, and then
 * removes the directory itself.
 */
#include "edb/container/temporary_file_system.h"

#include <memory>

#include "edb/container/disk_path.h"
#include "edb/container/plain_disk_file.h"
#include "platform/file_io.h"

namespace hintarium::edb {

namespace {

// MakeUniqueFolder adds a unique suffix to the prefix and returns an empty string on failure. The
// error message shows the prefix with a placeholder suffix.
std::string MakePrivateDirectory(const std::string& base_directory) {
  std::string prefix = WithTrailingSlash(base_directory) + "hintarium-";
  std::string directory = SystemFileIo().MakeUniqueFolder(prefix);
  if (directory.empty()) throw EPlainFileError("Cannot create file \"" + prefix + "XXXXXX\"");
  return directory;
}

}  // namespace

TTemporaryPlainFileSystem::TTemporaryPlainFileSystem(const std::string& name,
                                                     const std::string& base_directory)
    : TDiskPlainFileSystem(MakePrivateDirectory(base_directory), kStoreModeTemporary) {
  name_ = name;
}

TTemporaryPlainFileSystem::~TTemporaryPlainFileSystem() {
  DestroyFiles();
  // The files on disk are removed before RemoveFolder is called on the directory itself.
  for (const std::string& file : DiskFileNames(directory_)) io_->Remove(directory_ + file);
  io_->RemoveFolder(directory_);
}

TAbstractFile* TTemporaryPlainFileSystem::OpenFile(const std::string& name, bool create,
                                                   bool read_only, bool exclusive) {
  // The lock is held from the lookup to Adopt, so two openers of the same name get the same file
  // object.
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  if (TAbstractFile* open = FindOpenFile(name)) {
    // Opening an already open name with create empties the existing file rather than opening a
    // second handle.
    if (create) open->SetSize(0);
    open->SetPosition(0);
    return open;
  }
  auto file = std::make_unique<TDiskFile>(this, directory_, name, exclusive, read_only, true, *io_);
  file->Open(create);
  // The unique_ptr owns the file until Open has succeeded, so an Open that throws still frees it.
  // After that, Adopt takes ownership.
  return Adopt(file.release());
}

// Files are left open here. They close when deleted, renamed, or destroyed with the file system.
void TTemporaryPlainFileSystem::CloseFile(TAbstractFile*) {}

bool TTemporaryPlainFileSystem::DeleteFile(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  TAbstractFile* open = FindOpenFile(name);
  bool was_open = open != nullptr;
  delete open;  // a temporary file is deleted when it is closed
  // Deleting the open file object already removed it from disk, so the base call may find nothing.
  // was_open still reports success in that case.
  return TDiskPlainFileSystem::DeleteFile(name) || was_open;
}

bool TTemporaryPlainFileSystem::RenameFile(const std::string& old_name,
                                           const std::string& new_name) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  // This deletes an open file of the old name before the rename. When no file of that name is
  // open, the pointer is null and the delete does nothing.
  delete FindOpenFile(old_name);
  return TDiskPlainFileSystem::RenameFile(old_name, new_name);
}

}  // namespace hintarium::edb
