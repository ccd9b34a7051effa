// hintarium-tool update on the demo bases: what it says and its exit code when a base can't be
// updated, is gone, or the issue is damaged.

#include "tools/update_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/scratch_folder.h"
#include "tools/demo_command.h"
#include "tools/mti_commands.h"

namespace hintarium::tool {
namespace {

namespace fs = std::filesystem;

// Resolves paths against HINTARIUM_SOURCE_DIR, so the test reads its resources from the source
// tree whatever the working directory.
std::string Source(const std::string& relative) {
  return std::string(HINTARIUM_SOURCE_DIR) + "/" + relative;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders map to a marker, so comparing two trees catches added, removed or changed files and
    // folders alike.
    files[entry.path().string()] = entry.is_regular_file() ? Bytes(entry.path()) : "<folder>";
  }
  return files;
}

// Makes a folder unwritable for this process: its permissions, or for root (whom permissions
// don't stop) the file system's immutable flag. False when neither works here.
bool MakeUnwritable(const fs::path& folder, bool on) {
  // Read and execute without write still lets the folder be listed, but this process can no longer
  // create, rename or remove entries in it.
  if (geteuid() != 0) {
    fs::permissions(folder,
                    on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return true;
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The flags are read first so that only the immutable bit changes; if reading fails, nothing is
  // set and false is returned.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// The demo set-up: the sample issue, a 2001, a 2002 v2 and a 2004 base, and the settings.
class UpdateCommandTest : public ::testing::Test {
 protected:
  UpdateCommandTest() {
    fs::create_directories(issue_);
    // News.mti and walks.mti share the list schema; kons.mti has its own.
    CreateMtiTable(issue_ + "News.mti", ReadJsonFile(Source("resources/issue/list.schema.json")),
                   ReadJsonFile(Source("resources/issue/news.json")));
    CreateMtiTable(issue_ + "walks.mti", ReadJsonFile(Source("resources/issue/list.schema.json")),
                   ReadJsonFile(Source("resources/issue/walks.json")));
    CreateMtiTable(issue_ + "kons.mti", ReadJsonFile(Source("resources/issue/kons.schema.json")),
                   ReadJsonFile(Source("resources/issue/kons.json")));
    PrepareDemo(demo_, issue_);
    // The run's settings, including registry, password and backup choices, come from the demo's
    // hintarium.ini; the last argument 1 replaces any value already in the environment.
    setenv("HINTARIUM_CONFIG", (demo_ + "/hintarium.ini").c_str(), 1);
  }
  // Unset so that later tests in the same process don't read this test's demo settings.
  ~UpdateCommandTest() override { unsetenv("HINTARIUM_CONFIG"); }

  int Run() {
    out_.str("");
    err_.str("");
    // An empty registry file makes the run use the registry named in the settings.
    return RunUpdateCommand("", issue_, "direct", out_, err_);
  }
  std::string Base(const char* version) const { return demo_ + "/bases/" + version + "/"; }

  ScratchFolder folder_;
  std::string issue_ = folder_.path() + "/issue/";
  std::string demo_ = folder_.path() + "/demo";
  std::ostringstream out_, err_;
};

TEST_F(UpdateCommandTest, AReadOnlyBaseIsNamedTheOthersAreUpdatedAndTheExitCodeIsOne) {
  // Taken before locking, so the test can show the failed update left the base unchanged byte for
  // byte.
  auto before = Tree(Base("2002v2"));
  if (!MakeUnwritable(Base("2002v2"), true))
    GTEST_SKIP() << "no way to make a folder unwritable here";
  int code = Run();
  // Unlocked before the checks, so a failing expectation still leaves the scratch folder
  // removable.
  MakeUnwritable(Base("2002v2"), false);

  // Exit 1, because one existing base could not be updated while 2001 and 2004 still were.
  EXPECT_EQ(code, 1) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find("2001 updated"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("2004 updated"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("2002v2 updated"), std::string::npos) << out_.str();
  std::string named = "Hintarium-Database 2002 v2.0 in " + Base("2002v2") +
                      ": not updated - stopped while copying the base into its working copy: ";
  EXPECT_NE(out_.str().find(named), std::string::npos) << out_.str();
  EXPECT_NE(
      out_.str().find("The base folder " + Base("2002v2") + " or its files can't be written."),
      std::string::npos)
      << out_.str();
  // The locked base holds no working copy, backup or changed file afterwards.
  EXPECT_EQ(Tree(Base("2002v2")), before);
}

TEST_F(UpdateCommandTest, AMissingBaseFolderIsListedAndTheExitCodeStaysZero) {
  // With 2001's folder gone the registry still names it, so the run meets a missing base.
  fs::remove_all(Base("2001"));
  // A vanished folder is only listed: the exit code stays 0 and the remaining bases are still
  // updated.
  EXPECT_EQ(Run(), 0) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find("Hintarium-Database 2001 in " + Base("2001") +
                            ": not found - the folder " + Base("2001") + " no longer exists"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("2002v2 updated"), std::string::npos) << out_.str();
}

TEST_F(UpdateCommandTest, AnIssueDataFileOfRandomBytesStopsTheRunBeforeAnyBaseIsTouched) {
  fs::path data;
  for (const auto& entry : fs::directory_iterator(issue_)) {
    std::string name = entry.path().filename().string();
    // Either spelling of the data file's extension is accepted.
    if (name == "News.mtd" || name == "News.MTD") data = entry.path();
  }
  ASSERT_FALSE(data.empty());
  // The fixed seed makes the noise the same on every run.
  std::mt19937 random(17);
  // 300 bytes longer than the file it replaces, so its length changes along with its contents.
  std::string noise(size_t(fs::file_size(data)) + 300, '\0');
  for (char& c : noise) c = char(random());
  std::ofstream(data, std::ios::binary | std::ios::trunc) << noise;
  auto bases = Tree(demo_ + "/bases");

  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err_.str().find("The issue table news.mti is damaged: "), std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("hintarium-tool mti rebuild "), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("The update stopped before any base was touched."), std::string::npos)
      << err_.str();
  // The damage is found before the transfer starts: the bases' trees are exactly as before the
  // run.
  EXPECT_EQ(Tree(demo_ + "/bases"), bases);
}

TEST_F(UpdateCommandTest, ATruncatedIssueBlobFileStopsTheRunBeforeAnyBaseIsTouched) {
  fs::path blob = fs::path(issue_) / "News.blb";
  ASSERT_TRUE(fs::exists(blob));
  // Cuts the blob file to half its size, dropping its second half.
  fs::resize_file(blob, fs::file_size(blob) / 2);
  auto bases = Tree(demo_ + "/bases");

  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err_.str().find("The issue table news.mti is damaged: "), std::string::npos)
      << err_.str();
  EXPECT_EQ(Tree(demo_ + "/bases"), bases);
}

TEST_F(UpdateCommandTest, NothingInTheIssueFolderIsWritten) {
  auto issue = Tree(issue_);
  std::map<std::string, fs::file_time_type> times;
  // Write times are compared as well, because rewriting identical bytes would pass the content
  // check.
  for (const auto& entry : fs::directory_iterator(issue_))
    times[entry.path().string()] = entry.last_write_time();
  ASSERT_EQ(Run(), 0) << out_.str() << err_.str();
  EXPECT_EQ(Tree(issue_), issue);
  for (const auto& entry : fs::directory_iterator(issue_)) {
    EXPECT_EQ(entry.last_write_time(), times[entry.path().string()]) << entry.path();
  }
}

TEST_F(UpdateCommandTest, ALeftoverWorkingCopyIsRemovedAndSaidSo) {
  // Stands in for what an interrupted update leaves in a base; the run must remove it and still
  // exit 0.
  fs::create_directories(Base("2001") + "hintarium-update-work");
  std::ofstream(Base("2001") + "hintarium-update-work/cheat.mti") << "half a copy";
  EXPECT_EQ(Run(), 0) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find("Hintarium-Database 2001 in " + Base("2001") +
                            ": the working copy of an interrupted update was removed"),
            std::string::npos)
      << out_.str();
  EXPECT_FALSE(fs::exists(Base("2001") + "hintarium-update-work"));
}

TEST_F(UpdateCommandTest, BackupsArePrunedToTheSetting) {
  // Appends to the ini the fixture pointed HINTARIUM_CONFIG at, so the runs below read
  // BackupsKept=2.
  std::ofstream(demo_ + "/hintarium.ini", std::ios::app) << "BackupsKept=2\n";
  // Four successful runs in a row, more than the two backups kept, so pruning has extras to
  // remove.
  for (int run = 0; run < 4; ++run) {
    ASSERT_EQ(Run(), 0) << out_.str() << err_.str();
  }
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(Base("2004"))) {
    // Backups are counted as entries of the 2004 base folder whose names start with backup-.
    if (entry.path().filename().string().starts_with("backup-")) ++backups;
  }
  EXPECT_EQ(backups, 2);
}

}  // namespace
}  // namespace hintarium::tool
