/*
 * Checks that a held FolderLock refuses a forked child and a second lock in the same process, that
 * it ends with its scope, and that a missing folder can't be locked.
 */
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

// flock locks belong to open files: another process is refused while the lock is held.
bool OtherProcessCanLock(const std::string& folder) {
  pid_t child = fork();
  if (child == 0) {
    FolderLock lock;
    // _exit skips the parent's destructors and exit handlers; only the exit status reports the
    // answer.
    _exit(lock.TryLock(folder) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderLockTest, OneProcessAtATimeHoldsAFolder) {
  ScratchFolder folder;
  std::string base = folder.path() + "/";
  EXPECT_TRUE(OtherProcessCanLock(base));
  {
    FolderLock lock;
    ASSERT_TRUE(lock.TryLock(base));
    EXPECT_FALSE(OtherProcessCanLock(base));
    FolderLock second;
    // Each TryLock opens the folder anew, and flock locks belong to the open, so the two conflict.
    EXPECT_FALSE(second.TryLock(base)) << "a second lock in the same process is refused as well";
  }
  EXPECT_TRUE(OtherProcessCanLock(base));
  FolderLock missing;
  EXPECT_FALSE(missing.TryLock(base + "gone/"));
}

}  // namespace
}  // namespace hintarium
