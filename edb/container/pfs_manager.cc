/*
 * Keeps a process-wide list of owned plain file systems and hands out raw pointers to them.
 * GetPFSHandle reuses an entry matching name and store mode, or else builds one through MakePFS
 * and registers it. CreatePFS writes a new container and keeps it only when in memory; ClosePFS
 * removes a container entry and destroys it. All of them take one recursive mutex, which lets
 * CreatePFS call ClosePFS and GetPFSHandle call FindPFS while holding it. A returned pointer stays
 * valid until its entry is closed or the manager is destroyed.
 */
#include "edb/container/pfs_manager.h"

#include <algorithm>
#include <filesystem>

#include "edb/container/disk_file_system.h"
#include "edb/container/disk_path.h"
#include "edb/container/esfs_disk_file.h"
#include "edb/container/esfs_plain_file_system.h"
#include "edb/container/file_name.h"
#include "edb/container/memory_file_system.h"
#include "edb/container/temporary_file_system.h"
#include "platform/file_io.h"

namespace hintarium::edb {

TPFSManager& TPFSManager::Instance() {
  static TPFSManager instance;
  return instance;
}

TPFSManager::~TPFSManager() {
  // Entries are destroyed newest first.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  while (!list_.empty()) list_.pop_back();
}

TAbstractPlainFileSystem* TPFSManager::FindPFS(const std::string& name, uint8_t store_mode) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto& pfs : list_) {
    // Linear search; the first entry of that store mode whose name matches wins.
    if (pfs->StoreMode() == store_mode && SameFileName(pfs->Name(), name)) return pfs.get();
  }
  return nullptr;
}

bool ContainerNeedsReadOnly(const std::string& path) {
  if (SystemFileIo().HasReadOnlyAttribute(path) || !SystemFileIo().CanChangeAttributes(path))
    return true;
  // The probe is closed before returning so it holds nothing on the file; a failed open means the
  // file must be used read-only.
  TESFSDiskFile probe(path, false, false);
  bool opened = probe.Open(false);
  probe.Close();
  return !opened;
}

std::unique_ptr<TAbstractPlainFileSystem> TPFSManager::MakePFS(const std::string& name,
                                                               const std::string& password,
                                                               bool in_memory, bool& read_only,
                                                               uint8_t store_mode) {
  switch (store_mode) {
    case kStoreModeDisk:
      return std::make_unique<TDiskPlainFileSystem>(name);
    case kStoreModeMemory:
      return std::make_unique<TMemoryPlainFileSystem>(name);
    case kStoreModeTemporary:
      return std::make_unique<TTemporaryPlainFileSystem>(
          name, std::filesystem::temp_directory_path().string());
    case kStoreModeContainer:
      if (!DiskFileExists(name)) return nullptr;
      // read_only is only ever raised here, never cleared.
      if (!read_only) read_only = ContainerNeedsReadOnly(name);
      // An existing container keeps its own geometry.
      return std::make_unique<TESFSPlainFileSystem>(name, false, in_memory, read_only, dfmNormal,
                                                    password);
    default:
      throw EPlainFileError("TPFSManager.GetPFSHandle - Unsuuported file store mode.");
  }
}

TAbstractPlainFileSystem* TPFSManager::GetPFSHandle(const std::string& name,
                                                    const std::string& password, TDatabaseFileMode,
                                                    bool in_memory, bool& read_only,
                                                    uint8_t store_mode) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // An open entry is returned as it is, whatever password was passed.
  if (TAbstractPlainFileSystem* open = FindPFS(name, store_mode)) {
    if (store_mode == kStoreModeContainer) {
      // Relies on each registered container-mode entry being a TESFSPlainFileSystem, as MakePFS
      // and CreatePFS make them.
      read_only = static_cast<TESFSPlainFileSystem*>(open)->ReadOnly();
    }
    return open;
  }
  try {
    std::unique_ptr<TAbstractPlainFileSystem> pfs =
        MakePFS(name, password, in_memory, read_only, store_mode);
    if (pfs == nullptr) return nullptr;
    list_.push_back(std::move(pfs));
    return list_.back().get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool TPFSManager::CreatePFS(const std::string& name, const std::string& password,
                            TDatabaseFileMode mode, bool in_memory) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ClosePFS(name, in_memory);
  try {
    auto pfs = std::make_unique<TESFSPlainFileSystem>(name, true, in_memory, false, mode, password);
    // A disk container's object is destroyed when pfs leaves this scope.
    if (in_memory) list_.push_back(std::move(pfs));  // a memory container exists while open
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TPFSManager::ClosePFS(const std::string& name, bool) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = std::find_if(list_.begin(), list_.end(), [&](const auto& pfs) {
    return pfs->StoreMode() == kStoreModeContainer && SameFileName(pfs->Name(), name);
  });
  if (found == list_.end()) return;
  // Moved out before erasing, so the entry leaves the list first and is destroyed when closing
  // goes out of scope, still under the lock.
  std::unique_ptr<TAbstractPlainFileSystem> closing = std::move(*found);
  list_.erase(found);
}

}  // namespace hintarium::edb
