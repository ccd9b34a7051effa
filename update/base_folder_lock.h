#pragma once

#include <string>

namespace hintarium {

// An exclusive advisory lock (flock) on a base folder, held by the update of that base from the
// working copy to the end of the swap, and by the recovery of an interrupted update: one
// process at a time works on a base, and a program started meanwhile never takes a running
// update's journal or working copy for leftovers. A killed process's lock goes with it.
class BaseFolderLock {
 public:
  BaseFolderLock() = default;
  ~BaseFolderLock();
  BaseFolderLock(const BaseFolderLock&) = delete;
  BaseFolderLock& operator=(const BaseFolderLock&) = delete;

  // One attempt, without waiting; false when another process holds the folder (or it can't be
  // opened).
  bool TryLock(const std::string& folder);

 private:
  int fd_ = -1;
};

}  // namespace hintarium
