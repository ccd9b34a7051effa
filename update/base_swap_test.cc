#include "update/base_swap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/scratch_folder.h"
#include "update/working_copy.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Every entry below `folder` (relative name, bytes or "<folder>").
Files Tree(const std::string& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().string().substr(folder.size());
    if (entry.is_directory()) {
      files[name] = "<folder>";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  return files;
}

// Thrown by the step hook: the swap stops there as a kill would stop it (nothing after it runs).
struct Killed {};

// A base folder with its files and a checked working copy beside them, ready to be swapped.
class BaseSwapTest : public ::testing::TestWithParam<bool> {
 protected:
  BaseSwapTest() {
    folder_.Write("cheat.mti", "old definition");
    folder_.Write("cheat.MTD", "old data");
    folder_.Write("cheat.blb", "old blobs");
    folder_.Write("readme.txt", "not the base's");
    before_ = Tree(Folder());
    MakeWorkingCopy(Folder(),
                    {Folder() + "cheat.mti", Folder() + "cheat.MTD", Folder() + "cheat.blb"});
    // The transfer's work: new bytes, and a file the old base did not have.
    folder_.Write(std::string(kWorkingFolderName) + "/cheat.MTD", "new data");
    folder_.Write(std::string(kWorkingFolderName) + "/cheat.blb", "new blobs");
    folder_.Write(std::string(kWorkingFolderName) + "/cheat.ma1", "new index");
    plan_.folder = Folder();
    plan_.working = WorkingFolderOf(Folder());
    plan_.backup = Folder() + "backup-2006-09-01-120000/";
    plan_.old_files = {"cheat.MTD", "cheat.blb", "cheat.mti"};
    plan_.new_files = FileNamesIn(plan_.working);
    plan_.keep_backup = GetParam();
    after_ = before_;
    after_["cheat.MTD"] = "new data";
    after_["cheat.blb"] = "new blobs";
    after_["cheat.ma1"] = "new index";
    if (plan_.keep_backup) {
      after_["backup-2006-09-01-120000"] = "<folder>";
      for (const char* name : {"cheat.mti", "cheat.MTD", "cheat.blb"}) {
        after_[std::string("backup-2006-09-01-120000/") + name] = before_[name];  // byte for byte
      }
    }
  }

  std::string Folder() const { return folder_.path() + "/"; }

  ScratchFolder folder_;
  SwapPlan plan_;
  Files before_, after_;
};

TEST_P(BaseSwapTest, ASwapPutsTheWorkingCopyInPlaceAndKeepsOrDeletesTheOldFiles) {
  std::vector<std::string> steps;
  SwapInWorkingCopy(plan_, [&](const std::string& step) { steps.push_back(step); });
  EXPECT_EQ(Tree(Folder()), after_);
  std::vector<std::string> expected = {"journal",
                                       "backup folder",
                                       "move old cheat.MTD",
                                       "move old cheat.blb",
                                       "move old cheat.mti",
                                       "move new cheat.MTD",
                                       "move new cheat.blb",
                                       "move new cheat.ma1",
                                       "move new cheat.mti"};
  if (!GetParam()) expected.push_back("delete old files");
  expected.insert(expected.end(), {"remove working folder", "remove journal"});
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(RecoverSwap(Folder()), SwapRecovery::kNothing);
}

// A kill before any step of the swap: the next run finds the journal (or only the working copy)
// and leaves the base either exactly as it was or exactly as the swap would have, with nothing
// of the swap left over.
TEST_P(BaseSwapTest, AKillBeforeAnyStepIsRolledBackOrCompletedByTheNextRun) {
  std::vector<std::string> steps;
  SwapInWorkingCopy(plan_, [&](const std::string& step) { steps.push_back(step); });
  for (size_t kill = 0; kill < steps.size(); ++kill) {
    SCOPED_TRACE("killed before step " + std::to_string(kill) + ": " + steps[kill]);
    fs::remove_all(folder_.path());
    fs::create_directories(folder_.path());
    for (const auto& [name, bytes] : before_) folder_.Write(name, bytes);
    MakeWorkingCopy(Folder(),
                    {Folder() + "cheat.mti", Folder() + "cheat.MTD", Folder() + "cheat.blb"});
    folder_.Write(std::string(kWorkingFolderName) + "/cheat.MTD", "new data");
    folder_.Write(std::string(kWorkingFolderName) + "/cheat.blb", "new blobs");
    folder_.Write(std::string(kWorkingFolderName) + "/cheat.ma1", "new index");

    size_t step = 0;
    EXPECT_THROW(SwapInWorkingCopy(plan_,
                                   [&](const std::string&) {
                                     if (step++ == kill) throw Killed{};
                                   }),
                 Killed);
    SwapRecovery recovery = RecoverSwap(Folder());
    // Steps 0-5: journal, backup folder, three old files out, up to the first new file in.
    bool first_new_file_in = kill > 5;
    if (kill == 0) {
      EXPECT_EQ(recovery, SwapRecovery::kWorkingCopyRemoved);
      EXPECT_EQ(Tree(Folder()), before_);
    } else if (first_new_file_in) {
      EXPECT_EQ(recovery, SwapRecovery::kCompleted);
      EXPECT_EQ(Tree(Folder()), after_);
    } else {
      EXPECT_EQ(recovery, SwapRecovery::kRolledBack);
      EXPECT_EQ(Tree(Folder()), before_);
    }
    EXPECT_EQ(RecoverSwap(Folder()), SwapRecovery::kNothing);
  }
}

TEST_P(BaseSwapTest, AJournalWrittenOnlyAsideIsNoSwap) {
  folder_.Write(std::string(kSwapJournalName) + ".tmp", "hintarium update journal 1\nworking=");
  EXPECT_EQ(RecoverSwap(Folder()), SwapRecovery::kWorkingCopyRemoved);
  EXPECT_EQ(Tree(Folder()), before_);
}

TEST_P(BaseSwapTest, ADamagedJournalIsLeftAloneAndSaidSo) {
  folder_.Write(kSwapJournalName, "hintarium update journal 1\nworking=../../etc\n");
  EXPECT_THROW(RecoverSwap(Folder()), std::exception);
  EXPECT_TRUE(fs::exists(Folder() + kSwapJournalName));
  EXPECT_TRUE(fs::exists(WorkingFolderOf(Folder())));
}

INSTANTIATE_TEST_SUITE_P(BackupKept, BaseSwapTest, ::testing::Bool());

}  // namespace
}  // namespace hintarium
