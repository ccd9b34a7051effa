/*
 * Tests the system FileIo against real files in a scratch folder: which paths count as writable,
 * how a share-mode claim held by one open stops a replacing open from emptying the file, and how a
 * rename that must not replace behaves. Each test makes its own folder.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

TEST(FileIoTest, CanWriteFileAnswersForFilesThatAreThereOnly) {
  ScratchFolder folder;
  struct Case {
    std::string path;
    bool writable;
  } cases[] = {
      {folder.Write("table.mti", "bytes"), true},
      {folder / "missing.mti", false},
      {folder / "gone/table.mti", false},
  };
  // A file inside a folder that is not there is not writable, just like a missing file.
  for (const Case& c : cases) EXPECT_EQ(CanWriteFile(c.path), c.writable) << c.path;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A replacing open that another open's share mode refuses must not have emptied the file.
TEST(FileIoTest, ARefusedReplaceLeavesTheFileAsItWas) {
  ScratchFolder folder;
  const std::string path = folder.Write("base.edb", "the user's bytes");
  FileIo& io = SystemFileIo();
  // This reading open refuses writers, so the read-write open below must fail its claim.
  int holder = io.OpenShared(path, FileAccess::kRead, FileShare::kDenyWrite, false);
  ASSERT_GE(holder, 0);
  EXPECT_TRUE(io.InUse(path));
  EXPECT_EQ(io.OpenShared(path, FileAccess::kReadWrite, FileShare::kDenyNone, true),
            FileIo::kShareRefused);
  // The bytes are intact, which shows that a replacing open empties the file only after its claim
  // holds.
  EXPECT_EQ(Contents(path), "the user's bytes");
  io.Close(holder);
  EXPECT_FALSE(io.InUse(path));
  // Once the holder is closed, the same replacing open succeeds and empties the file to size 0.
  int writer = io.OpenShared(path, FileAccess::kReadWrite, FileShare::kDenyWrite, true);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(io.Size(writer), 0);
  io.Close(writer);
}

TEST(FileIoTest, RenameNoReplaceKeepsAnExistingTarget) {
  ScratchFolder folder;
  const std::string from = folder.Write("new.csv", "new");
  const std::string to = folder.Write("old.csv", "old");
  EXPECT_NE(SystemFileIo().RenameNoReplace(from, to), 0);
  // The refused rename left the target's bytes in place.
  EXPECT_EQ(Contents(to), "old");
  EXPECT_EQ(SystemFileIo().RenameNoReplace(from, folder / "free.csv"), 0);
  EXPECT_EQ(Contents(folder / "free.csv"), "new");
}

}  // namespace
}  // namespace hintarium
