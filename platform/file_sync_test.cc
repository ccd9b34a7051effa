/*
 * Tests CopyFileContents, SyncFile and SyncFolder on scratch files. A copy must keep every byte
 * and the permissions whether or not it syncs, a refused copy must leave no target, and each
 * failure must carry the expected message. ErrorOf turns a throw into its text so each case
 * compares strings.
 */
#include "platform/file_sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  // Empty text means nothing was thrown.
  return "";
}

TEST(FileSyncTest, CopiesEveryByteAndThePermissionsSyncedOrNot) {
  ScratchFolder folder;
  std::string bytes;
  // 200000 bytes is more than three times the 64 KiB read buffer, so a copy through the read loop
  // takes several rounds; i * 7 wraps in char, which varies the bytes.
  for (int i = 0; i < 200000; ++i) bytes += char(i * 7);
  std::string from = folder.Write("from.dat", bytes);
  // Mode 0640 differs from a default mode, so copied permissions become visible.
  fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (bool sync : {false, true}) {
    std::string to = folder / (sync ? "synced.dat" : "unsynced.dat");
    CopyFileContents(from, to, sync);
    EXPECT_EQ(Contents(to), bytes) << sync;
    EXPECT_EQ(fs::status(to).permissions(), fs::status(from).permissions()) << sync;
  }
  // An empty source ends the copy loops at once and still leaves an empty file.
  CopyFileContents(folder.Write("empty.dat", ""), folder / "empty copy.dat", true);
  EXPECT_EQ(Contents(folder / "empty copy.dat"), "");
}

TEST(FileSyncTest, RefusesWhatItMustNotCopyAndLeavesNothingBehind) {
  ScratchFolder folder;
  std::string from = folder.Write("from.dat", "new");
  std::string taken = folder.Write("taken.dat", "kept");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink(from, folder / "link.dat");
  struct Case {
    std::string from, to, error;
  } cases[] = {
      {from, taken, "Could not create " + taken},
      {folder / "fifo", folder / "fifo copy", "it is not a regular file"},
      {folder / "link.dat", folder / "link copy", "Could not read " + (folder / "link.dat")},
      {folder / "missing.dat", folder / "missing copy",
       "Could not read " + (folder / "missing.dat")},
  };
  for (const Case& c : cases) {
    // The cases are an existing target (refused by O_EXCL), a FIFO (not regular), a link (refused
    // by O_NOFOLLOW) and a missing source.
    EXPECT_NE(ErrorOf([&] { CopyFileContents(c.from, c.to, true); }).find(c.error),
              std::string::npos)
        << c.from;
    if (c.to != taken) {
      // symlink_status is used so that even a dangling link left at the target would be caught.
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.to))) << c.to;
    }
  }
  // Creating the target fails before the cleanup block is entered, so the existing file is not
  // unlinked.
  EXPECT_EQ(Contents(taken), "kept");
}

TEST(FileSyncTest, SyncsFilesAndFoldersAndNamesWhatItCannot) {
  ScratchFolder folder;
  std::string file = folder.Write("a.dat", "bytes");
  EXPECT_EQ(ErrorOf([&] { SyncFile(file); }), "");
  // A folder path with a trailing separator opens as well.
  EXPECT_EQ(ErrorOf([&] { SyncFolder(folder.path() + "/"); }), "");
  std::string missing = folder / "missing.dat";
  EXPECT_EQ(ErrorOf([&] { SyncFile(missing); }),
            "Could not open the file " + missing + ": " + SystemMessage(ENOENT));
  // A regular file is not a folder, so the O_DIRECTORY open fails.
  EXPECT_NE(ErrorOf([&] { SyncFolder(file); }).find("Could not open the folder " + file),
            std::string::npos);
}

}  // namespace
}  // namespace hintarium
