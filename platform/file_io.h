#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hintarium {

// What an open file is used for.
enum class FileAccess { kRead, kWrite, kReadWrite };

// What an open file lets other opens of the same file do at the same time.
enum class FileShare { kDenyNone, kDenyRead, kDenyWrite, kExclusive };

// The files and folders of the system, as the table engines, the update and the exports reach
// them: descriptors in, system results out (-1 with errno on failure). One object serves many
// files. The system's is SystemFileIo(); a test hands an engine its own, derived from this one,
// to make a read come back short, a write fail or the disk run full.
class FileIo {
 public:
  virtual ~FileIo() = default;

  // Open files.

  // Opens `path` with open(2) flags, only when it is (or, with O_CREAT, becomes) a regular
  // file: a FIFO, device, socket or directory is refused with ENXIO without waiting for a
  // peer. O_CLOEXEC is always added.
  virtual int Open(const std::string& path, int flags, mode_t mode = 0666);
  virtual ssize_t PRead(int fd, void* buffer, size_t count, off_t offset);
  // One system call that fills `buffers` in turn from `offset`.
  virtual ssize_t PReadV(int fd, const iovec* buffers, int count, off_t offset);
  virtual ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset);
  virtual int Truncate(int fd, off_t length);
  virtual int Sync(int fd);
  virtual int Close(int fd);
  // The file's size in bytes; -1 on failure.
  virtual int64_t Size(int fd);

  // Whole transfers: loop over short and interrupted calls; the bytes moved (fewer than asked
  // on a failure or at the end of the file).
  int64_t ReadFully(int fd, void* buffer, int64_t count, int64_t offset);
  int64_t WriteFully(int fd, const void* buffer, int64_t count, int64_t offset);

  // Share modes, as Windows keeps them between the opens of one file (in this process or
  // another): a claim fails when another open's share mode refuses this access, or this share
  // mode refuses another open's access. A failed claim leaves nothing behind; a claim ends when
  // the file is closed. `fd` need only be open for reading, whatever `access`. The claims are
  // advisory locks (open-file-description locks), so only opens that claim are checked; on a
  // file system without such locks every claim succeeds.
  bool ClaimShareMode(int fd, FileAccess access, FileShare share);
  // Opens `path` for `access` (read-only for kRead, else read and write) and claims `share`;
  // with `replace` the file is made when missing and emptied once the claim holds. -1 (errno
  // set) when the system refuses the open, kShareRefused (errno EWOULDBLOCK) when another
  // open's share mode does.
  static constexpr int kShareRefused = -2;
  int OpenShared(const std::string& path, FileAccess access, FileShare share, bool replace);
  // Whether another open of `path` claims any share mode: the system would refuse to delete
  // or rename the file.
  bool InUse(const std::string& path);
  // The file is read at scattered places: no read-ahead.
  void AdviseRandomAccess(int fd);

  // Names.

  // Renames, replacing a file of the new name; 0 or -1 with errno.
  virtual int Rename(const std::string& from, const std::string& to);
  // Renames only when no file of the new name exists (errno EEXIST otherwise).
  int RenameNoReplace(const std::string& from, const std::string& to);
  // Removes a file (not a folder); 0 or -1 with errno.
  virtual int Remove(const std::string& path);
  // Whether `path` names something (links followed).
  bool Exists(const std::string& path);
  // Whether the name `path` is taken, by a dangling link too.
  bool NameTaken(const std::string& path);
  bool IsFile(const std::string& path);    // a regular file (links followed)
  bool IsFolder(const std::string& path);  // a folder (links followed)
  // Nobody may write the file, whatever this process's rights are: no write permission bit.
  bool HasReadOnlyAttribute(const std::string& path);
  // Writes the permission bits back unchanged: false where the system won't let this process
  // change them.
  bool CanChangeAttributes(const std::string& path);
  // The names in `folder` ("" for the current folder), "." and ".." left out, in the system's
  // order; empty when it can't be read.
  std::vector<std::string> FolderEntries(const std::string& folder);
  // Makes a new folder named `prefix` followed by six characters of its own; "" on failure.
  std::string MakeUniqueFolder(const std::string& prefix);
  // Makes the folder `path` and every missing folder on the way; true when the folder is there
  // afterwards.
  bool CreateFolders(const std::string& path);
  // Removes an empty folder; 0 or -1 with errno.
  int RemoveFolder(const std::string& folder);
};

// The operating system's files.
FileIo& SystemFileIo();

// Whether this process may write the file at `path`: the system's answer (access with write
// permission); false for a missing file.
bool CanWriteFile(const std::string& path);

// What a failed open means for the user: "permission denied", "not a regular file", ...
std::string OpenFailureText(int error);

// The system's message for errno `error`, as "No space left on device".
std::string SystemMessage(int error);

}  // namespace hintarium
