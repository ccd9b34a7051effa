/*
 * Keeps the list of file objects a plain file system has handed out, guarded by a recursive mutex.
 * Descendants add files with Adopt and find them with FindOpenFile. Each file removes itself
 * through Forget as it is destroyed.
 */
#include "edb/container/plain_file_system.h"

#include <algorithm>

#include "edb/container/file_name.h"

namespace hintarium::edb {

TAbstractPlainFileSystem::TAbstractPlainFileSystem(const std::string& name, uint8_t store_mode)
    : name_(name), store_mode_(store_mode) {}

TAbstractPlainFileSystem::~TAbstractPlainFileSystem() { DestroyFiles(); }

size_t TAbstractPlainFileSystem::OpenFileCount() const {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  return files_.size();
}

TAbstractFile* TAbstractPlainFileSystem::FindOpenFile(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  for (TAbstractFile* file : files_) {
    // The match uses SameFileName rather than ==, so names differing only in letter case find the
    // same object.
    if (SameFileName(file->FileName(), name)) return file;
  }
  return nullptr;
}

TAbstractFile* TAbstractPlainFileSystem::Adopt(TAbstractFile* file) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  files_.push_back(file);
  return file;
}

void TAbstractPlainFileSystem::DestroyFiles() {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  while (!files_.empty()) {
    // The loop only ends because each deletion re-enters Forget. That re-entry takes files_lock_
    // again on the same thread, which is why the mutex is recursive.
    delete files_.back();  // the file takes itself off the list
  }
}

void TAbstractPlainFileSystem::Forget(TAbstractFile* file) {
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  // Erase-remove drops every copy of the pointer; a file not in the list is a no-op.
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
}

}  // namespace hintarium::edb
