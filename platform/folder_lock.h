#pragma once

#include <string>

namespace hintarium {

// An exclusive advisory lock (flock) on a folder: one process at a time holds it. The update of
// a base holds its folder from the working copy to the end of the swap, and so does the recovery
// of an interrupted update. A killed process's lock goes with it.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // One attempt, without waiting; false when another process holds the folder (or it can't be
  // opened).
  bool TryLock(const std::string& folder);

 private:
  int fd_ = -1;
};

}  // namespace hintarium
