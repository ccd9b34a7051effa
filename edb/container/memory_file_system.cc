/*
 * Keeps container files in memory under the lock of the base plain file system. A name exists only
 * while a file of that name is found among the open files, so opening, deleting, renaming and
 * listing all go through FindOpenFile or the files_ list. OpenFile hands back an already open file
 * of the same name instead of making a second one, and CloseFile leaves files alive. Content
 * therefore survives a close and reopen until DeleteFile or the destructor's DestroyFiles frees
 * it.
 */
#include "edb/container/memory_file_system.h"

#include <memory>

#include "edb/container/file_name.h"
#include "edb/container/plain_memory_file.h"

namespace hintarium::edb {

TMemoryPlainFileSystem::TMemoryPlainFileSystem(const std::string& name)
    : TAbstractPlainFileSystem(name, kStoreModeMemory) {}

TMemoryPlainFileSystem::~TMemoryPlainFileSystem() { DestroyFiles(); }

TAbstractFile* TMemoryPlainFileSystem::OpenFile(const std::string& name, bool create,
                                                bool read_only, bool exclusive) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  if (TAbstractFile* open = FindOpenFile(name)) {
    // Reopening with create empties the existing file in place, so earlier holders of the pointer
    // see it emptied.
    if (create) open->SetSize(0);
    open->SetPosition(0);
    open->SetReadOnly(read_only);
    return open;
  }
  auto file = std::make_unique<TMemoryFile>(this, name, exclusive, read_only);
  file->Open(create);
  // If Open throws, the unique_ptr frees the new file; release passes it to Adopt only once it is
  // open, and Adopt's result is what the caller gets.
  return Adopt(file.release());
}

void TMemoryPlainFileSystem::CloseFile(TAbstractFile*) {}

bool TMemoryPlainFileSystem::DeleteFile(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  TAbstractFile* file = FindOpenFile(name);
  // Only a file found among the open ones can be deleted; an unknown name gives false.
  if (file == nullptr) return false;
  delete file;
  return true;
}

bool TMemoryPlainFileSystem::RenameFile(const std::string& old_name, const std::string& new_name) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  TAbstractFile* file = FindOpenFile(old_name);
  if (file == nullptr) return false;
  TAbstractFile* other = FindOpenFile(new_name);
  // Renaming a file to its own name succeeds; renaming onto another file's name fails and changes
  // nothing.
  if (other != nullptr && other != file) return false;
  file->SetFileName(new_name);
  return true;
}

bool TMemoryPlainFileSystem::FileExists(const std::string& name) {
  return FindOpenFile(name) != nullptr;
}

void TMemoryPlainFileSystem::FindFiles(const std::string& extension,
                                       std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  names.clear();
  for (TAbstractFile* file : files_) {
    // The extension is matched with SameFileName, so the comparison follows that function's name
    // rules rather than plain string equality.
    if (SameFileName(FileExtension(file->FileName()), extension)) names.push_back(file->FileName());
  }
}

}  // namespace hintarium::edb
