/*
 * Checks which names count as backup folders, and that pruning removes only the oldest backup
 * folders and leaves every other entry in place.
 */
#include "update/backup_pruning.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

TEST(BackupPruningTest, NamesOfBackupFolders) {
  EXPECT_TRUE(IsBackupFolderName("backup-2006-09-01-120000"));
  EXPECT_TRUE(IsBackupFolderName("backup-2006-09-01-120000-2"));
  EXPECT_TRUE(IsBackupFolderName("backup-2006-09-01-120000-17"));
  // One digit short of the six-digit time.
  EXPECT_FALSE(IsBackupFolderName("backup-2006-09-01-12000"));
  EXPECT_FALSE(IsBackupFolderName("backup-2006-09-01-120000-"));
  EXPECT_FALSE(IsBackupFolderName("backup-2006-09-01-120000-x"));
  EXPECT_FALSE(IsBackupFolderName("backup-2006-09-01-120000.old"));
  EXPECT_FALSE(IsBackupFolderName("my-backup-2006-09-01-120000"));
  EXPECT_FALSE(IsBackupFolderName("backup-2006_09-01-120000"));
}

TEST(BackupPruningTest, KeepsTheNewestAndTouchesNothingElse) {
  ScratchFolder folder;
  for (const char* name :
       {"backup-2006-09-01-120000", "backup-2006-09-01-120000-2", "backup-2006-09-01-120000-10",
        "backup-2005-12-31-235959", "backup-2006-10-01-080000", "backup-notes", "mine"}) {
    folder.Write(std::string(name) + "/cheat.mti", name);
  }
  // A file with a backup name is not a folder, so pruning leaves it.
  folder.Write("backup-2001-01-01-000000", "a file, not a folder");
  std::string base = folder.path() + "/";

  std::vector<std::string> removed = PruneBackups(base, 3);

  // Five backups and keep 3 remove the 2005 one and the 120000 one without a suffix; "-10"
  // outlives "-2" because the suffix compares as a number.
  EXPECT_EQ(removed, (std::vector<std::string>{base + "backup-2005-12-31-235959/",
                                               base + "backup-2006-09-01-120000/"}));
  for (const char* kept :
       {"backup-2006-09-01-120000-2", "backup-2006-09-01-120000-10", "backup-2006-10-01-080000",
        "backup-notes", "mine", "backup-2001-01-01-000000"}) {
    EXPECT_TRUE(std::filesystem::exists(base + kept)) << kept;
  }
  // Only three backups remain, so the same keep removes nothing; keep 0 then removes all three.
  EXPECT_TRUE(PruneBackups(base, 3).empty());
  EXPECT_EQ(PruneBackups(base, 0).size(), 3u);
  // The folder that is not a backup keeps its contents.
  EXPECT_TRUE(std::filesystem::exists(base + "mine/cheat.mti"));
}

}  // namespace
}  // namespace hintarium
