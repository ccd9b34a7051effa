/*
 * Tests ClaimShareMode through SystemFileIo on one scratch file. A table of first and second
 * claims is checked against Windows share rules. Further tests show that claims end when their
 * file closes, that refused claims leave nothing behind, and that a claim holds against an open
 * made in a forked process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

// Each open of the file makes its own claim, as a second program's open would.
class ShareModeTest : public ::testing::Test {
 protected:
  int Open() {
    // Every open is read-write, so any access can be claimed, and each is a new open file
    // description, which is what the lock-based claims are tied to.
    int fd = open(file_.c_str(), O_RDWR | O_CLOEXEC);
    fds_.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : fds_) close(fd);
  }

  ScratchFolder folder_;
  // folder_ is declared before file_, so the folder exists when the file is written into it.
  std::string file_ = folder_.Write("table.mtd", "data");
  std::vector<int> fds_;
};

TEST_F(ShareModeTest, SecondOpensFollowWindowsShareRules) {
  using A = FileAccess;
  using S = FileShare;
  struct Case {
    A first_access;
    S first_share;
    A second_access;
    S second_share;
    bool allowed;
  };
  // A second claim is allowed only if neither share mode refuses the other's access. For example,
  // a reader that denies writers is refused while a read-write open exists, because that open
  // already writes.
  const Case cases[] = {
      // A writable table refuses writers: readers that refuse writers stay out too.
      {A::kReadWrite, S::kDenyWrite, A::kRead, S::kDenyWrite, false},
      {A::kReadWrite, S::kDenyWrite, A::kReadWrite, S::kDenyWrite, false},
      {A::kReadWrite, S::kDenyWrite, A::kRead, S::kDenyNone, true},
      {A::kRead, S::kDenyWrite, A::kRead, S::kDenyWrite, true},
      {A::kRead, S::kDenyWrite, A::kReadWrite, S::kDenyWrite, false},
      {A::kRead, S::kDenyNone, A::kReadWrite, S::kDenyWrite, true},
      {A::kReadWrite, S::kDenyNone, A::kReadWrite, S::kDenyNone, true},
      {A::kReadWrite, S::kExclusive, A::kRead, S::kDenyNone, false},
      {A::kRead, S::kDenyNone, A::kReadWrite, S::kExclusive, false},
      {A::kWrite, S::kDenyRead, A::kWrite, S::kDenyNone, true},
      {A::kWrite, S::kDenyRead, A::kRead, S::kDenyNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases);
    int first = Open();
    int second = Open();
    ASSERT_TRUE(SystemFileIo().ClaimShareMode(first, c.first_access, c.first_share));
    EXPECT_EQ(SystemFileIo().ClaimShareMode(second, c.second_access, c.second_share), c.allowed);
    // Closing ends both claims before the next row starts, and clearing fds_ keeps TearDown from
    // closing these numbers a second time.
    close(first);
    close(second);
    fds_.clear();
  }
}

TEST_F(ShareModeTest, ClaimsEndWithTheFileAndFailedClaimsLeaveNothing) {
  int writer = Open();
  ASSERT_TRUE(SystemFileIo().ClaimShareMode(writer, FileAccess::kReadWrite, FileShare::kDenyWrite));
  int reader = Open();
  EXPECT_FALSE(SystemFileIo().ClaimShareMode(reader, FileAccess::kRead, FileShare::kDenyWrite));
  close(writer);
  // The writer was the first descriptor pushed, so erasing the front keeps TearDown from closing
  // it twice.
  fds_.erase(fds_.begin());
  EXPECT_TRUE(SystemFileIo().ClaimShareMode(reader, FileAccess::kRead, FileShare::kDenyWrite));
  int second_reader = Open();
  EXPECT_TRUE(
      SystemFileIo().ClaimShareMode(second_reader, FileAccess::kRead, FileShare::kDenyWrite));
  close(reader);
  close(second_reader);
  fds_.clear();
  // Every earlier open is closed by now, so an exclusive claim that succeeds shows that no claim,
  // granted or refused, outlived its file.
  EXPECT_TRUE(SystemFileIo().ClaimShareMode(Open(), FileAccess::kReadWrite, FileShare::kExclusive))
      << "the failed claim left nothing";
}

TEST_F(ShareModeTest, ClaimsHoldAcrossProcesses) {
  int writer = Open();
  ASSERT_TRUE(SystemFileIo().ClaimShareMode(writer, FileAccess::kReadWrite, FileShare::kDenyWrite));
  pid_t child = fork();
  // The child makes its own open, as another program would, and reports through its exit code: 1
  // when its claim was granted and 0 when it was refused. _exit skips the test framework's exit
  // handlers.
  if (child == 0) {
    int fd = open(file_.c_str(), O_RDONLY);
    _exit(SystemFileIo().ClaimShareMode(fd, FileAccess::kRead, FileShare::kDenyWrite) ? 1 : 0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process was refused";
}

}  // namespace
}  // namespace hintarium
