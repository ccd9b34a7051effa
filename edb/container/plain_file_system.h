#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "edb/container/abstract_file.h"

namespace hintarium::edb {

// Store modes of plain file systems (one byte); 0 asks for the database's own.
constexpr uint8_t kStoreModeDefault = 0;
constexpr uint8_t kStoreModeDisk = 1;
constexpr uint8_t kStoreModeContainer = 2;
constexpr uint8_t kStoreModeMemory = 3;
constexpr uint8_t kStoreModeTemporary = 4;

// Hands out the files of one database location: a directory, a container, memory or
// temporary disk files. Owns the file objects it opened; destroying it destroys them first.
// Names compare case-insensitively.
class TAbstractPlainFileSystem {
 public:
  TAbstractPlainFileSystem(const std::string& name, uint8_t store_mode);
  virtual ~TAbstractPlainFileSystem();
  TAbstractPlainFileSystem(const TAbstractPlainFileSystem&) = delete;
  TAbstractPlainFileSystem& operator=(const TAbstractPlainFileSystem&) = delete;

  // Raises EPlainFileError when the file is already open (where that is refused) or can't
  // be opened.
  virtual TAbstractFile* OpenFile(const std::string& name, bool create, bool read_only,
                                  bool exclusive) = 0;
  virtual void CloseFile(TAbstractFile* file) = 0;
  virtual bool DeleteFile(const std::string& name) = 0;
  virtual bool RenameFile(const std::string& old_name, const std::string& new_name) = 0;
  virtual bool FileExists(const std::string& name) = 0;
  // Clears names, then lists the files with that extension (".dat").
  virtual void FindFiles(const std::string& extension, std::vector<std::string>& names) = 0;

  // Directory path, container path or the memory store's name.
  const std::string& Name() const { return name_; }
  uint8_t StoreMode() const { return store_mode_; }
  size_t OpenFileCount() const;

 protected:
  friend class TAbstractFile;

  // The open file object of that name, or nullptr.
  TAbstractFile* FindOpenFile(const std::string& name) const;
  // Takes ownership of an opened file object.
  TAbstractFile* Adopt(TAbstractFile* file);
  // Destroys every file object; descendants call it first in their destructor, while what
  // the files need is still there.
  void DestroyFiles();
  // Called by a file object that is being destroyed.
  void Forget(TAbstractFile* file);

  std::string name_;
  uint8_t store_mode_;
  mutable std::recursive_mutex files_lock_;
  std::vector<TAbstractFile*> files_;
};

}  // namespace hintarium::edb
