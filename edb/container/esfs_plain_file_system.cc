/*
 * Presents the named files of one single-file container as a plain file system. The constructor
 * builds the container with the geometry of the database file mode. OpenFile wraps each name in a
 * TESFSFile bound to this object and to the container. Delete, rename, exists and search go
 * straight to the container. Open files are tracked under a recursive mutex, so a name is open at
 * most once at a time.
 */
#include "edb/container/esfs_plain_file_system.h"

#include <algorithm>

#include "edb/container/file_name.h"
#include "edb/container/plain_esfs_file.h"
#include "edb/container/single_file_system.h"

namespace hintarium::edb {

namespace {

constexpr int64_t kDefaultPartSize = -1;

// Creating uses fmCreate alone. Otherwise read-only opens share with everyone and read-write opens
// refuse other writers, like the disk file's share modes.
uint16_t OpenModeFor(bool create, bool read_only) {
  if (create) return fmCreate;
  return read_only ? static_cast<uint16_t>(fmOpenRead | fmShareDenyNone)
                   : static_cast<uint16_t>(fmOpenReadWrite | fmShareDenyWrite);
}

std::unique_ptr<TESingleFileSystem> OpenContainer(const std::string& path, bool create,
                                                  bool in_memory, bool read_only,
                                                  TDatabaseFileMode mode,
                                                  const std::string& password) {
  TDatabaseGeometry geometry = GeometryOf(mode);
  // The threshold is set before the container is constructed, so the new container already sees
  // this mode's pages per extent.
  SetESFSPagesPerExtentThreshold(geometry.PagesPerExtent);
  return std::make_unique<TESingleFileSystem>(path, kDefaultPartSize, geometry.PagesPerExtent,
                                              geometry.PageSize, "", "", password, in_memory,
                                              OpenModeFor(create, read_only));
}

}  // namespace

// read_only is ignored when create is set, so a created container is writable. For example, create
// true with read_only true opens with fmCreate, and ReadOnly() reports false.
TESFSPlainFileSystem::TESFSPlainFileSystem(const std::string& path, bool create, bool in_memory,
                                           bool read_only, TDatabaseFileMode mode,
                                           const std::string& password)
    : TAbstractPlainFileSystem(path, kStoreModeContainer),
      container_(OpenContainer(path, create, in_memory, read_only && !create, mode, password)),
      in_memory_(in_memory),
      read_only_(read_only && !create) {}

// DestroyFiles runs in the body, before the container_ member is destroyed; each file was given
// container_.get().
TESFSPlainFileSystem::~TESFSPlainFileSystem() { DestroyFiles(); }

bool TESFSPlainFileSystem::IsEncrypted() const { return container_->IsEncrypted(); }

TAbstractFile* TESFSPlainFileSystem::OpenFile(const std::string& name, bool create, bool read_only,
                                              bool exclusive) {
  // The lock covers both the check and Adopt, so two threads cannot open the same name. Being
  // recursive, it also allows the same thread to lock it again.
  std::lock_guard<std::recursive_mutex> guard(files_lock_);
  if (FindOpenFile(name) != nullptr) {
    throw EPlainFileError("TESFSPlainFileSystem.OpenFile - File \"" + name + "\" is already open.");
  }
  auto file = std::make_unique<TESFSFile>(this, container_.get(), name, exclusive, read_only);
  // If Open throws, the unique_ptr frees the file and it is never adopted.
  file->Open(create);
  return Adopt(file.release());
}

void TESFSPlainFileSystem::CloseFile(TAbstractFile* file) { delete file; }

bool TESFSPlainFileSystem::DeleteFile(const std::string& name) {
  return container_->FileDelete(name);
}

bool TESFSPlainFileSystem::RenameFile(const std::string& old_name, const std::string& new_name) {
  return container_->FileRename(old_name, new_name);
}

bool TESFSPlainFileSystem::FileExists(const std::string& name) {
  return container_->FileExists(name);
}

void TESFSPlainFileSystem::FindFiles(const std::string& extension,
                                     std::vector<std::string>& names) {
  names.clear();
  TESFSSearchRec search;
  // The search runs while FindFirst or FindNext returns 0 and stops at the first nonzero result.
  // FindClose runs after the loop.
  for (int found = container_->FindFirst("\\*" + extension, faAnyFile, search); found == 0;
       found = container_->FindNext(search)) {
    if ((search.Attr & faDirectory) != 0) continue;
    // Names that differ only in letter case count once, and the first spelling found is kept.
    std::string name = WithoutExtension(search.Name);
    bool known = std::any_of(names.begin(), names.end(),
                             [&](const std::string& other) { return SameFileName(other, name); });
    if (!known) names.push_back(name);
  }
  container_->FindClose(search);
}

}  // namespace hintarium::edb
