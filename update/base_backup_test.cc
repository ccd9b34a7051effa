/*
 * Tests which files form a base of each version, the time-stamped backup copy and how it fails,
 * the default and the accepted values of the backup setting, and the letter-case lookup of base
 * file names.
 */
#include "update/base_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/day_number.h"
#include "data/exception.h"
#include "platform/file_io.h"
#include "platform/scratch_folder.h"
#include "update/backup_setting.h"
#include "update/base_file_name.h"

namespace hintarium {
namespace {

// Reads the whole file as bytes; a file that can't be opened gives an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Half a day after the start of 2006-09-01 is noon, which a backup folder name shows as
// "backup-2006-09-01-120000".
double Noon() { return *EncodeDate(2006, 9, 1) + 0.5; }

TEST(BaseBackupTest, TakesTheTableFamiliesOfTheVersionLetterCaseAside) {
  ScratchFolder folder;
  for (const char* name :
       {"cheat.mti", "CHEAT.MTD", "cheat.blb", "Cheat.ma1", "cheat.ma2", "walk.mti", "KONSOLE.mti",
        "new.mti", "hintarium.edb", "cheater.mti", "readme.txt"}) {
    folder.Write(name, name);
  }
  // A folder named like a table family must not be taken for a base file.
  std::filesystem::create_directory(folder / "cheat");
  std::string base = folder.path() + "/";
  auto names = [&](BaseVersion version) {
    std::vector<std::string> found;
    for (const std::string& file : BaseFiles(version, base))
      found.push_back(file.substr(base.size()));
    return found;
  };
  // The order is plain byte order; "walk.mti" and "KONSOLE.mti" belong only to the later versions,
  // and "cheater.mti" and "readme.txt" belong to none.
  EXPECT_EQ(names(BaseVersion::k2001),
            (std::vector<std::string>{"CHEAT.MTD", "Cheat.ma1", "cheat.blb", "cheat.ma2",
                                      "cheat.mti", "new.mti"}));
  EXPECT_EQ(names(BaseVersion::k2002v1),
            (std::vector<std::string>{"CHEAT.MTD", "Cheat.ma1", "KONSOLE.mti", "cheat.blb",
                                      "cheat.ma2", "cheat.mti", "walk.mti"}));
  // An EDB version takes only the database file.
  EXPECT_EQ(names(BaseVersion::k2004), std::vector<std::string>{"hintarium.edb"});
}

TEST(BaseBackupTest, CopiesIntoATimestampedFolderBesideTheBase) {
  ScratchFolder folder;
  folder.Write("hintarium.edb", "pages");
  folder.Write("other.txt", "not the base");
  std::string base = folder.path() + "/";

  std::string first = BackupBase(BaseVersion::k2005, base, Noon());
  EXPECT_EQ(first, base + "backup-2006-09-01-120000/");
  EXPECT_EQ(Contents(first + "hintarium.edb"), "pages");
  EXPECT_FALSE(std::filesystem::exists(first + "other.txt"));

  // The same time makes the first name taken, so this folder gets the suffix "-2".
  std::string second = BackupBase(BaseVersion::k2005, base, Noon());  // the same second
  EXPECT_EQ(second, base + "backup-2006-09-01-120000-2/");
  // The backups are not part of the base.
  EXPECT_EQ(BaseFiles(BaseVersion::k2005, base), std::vector<std::string>{base + "hintarium.edb"});
}

TEST(BaseBackupTest, AFolderThatCannotTakeTheCopyFails) {
  ScratchFolder folder;
  // The folder can't be listed, so BaseFiles throws before any backup folder is made.
  EXPECT_THROW(BackupBase(BaseVersion::k2001, folder.path() + "/missing/", Noon()), Exception);
  folder.Write("cheat.mti", "x");
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  if (!CanWriteFile(folder.path())) {  // not when the tests run with every right
    // Without the write right on the base folder, the backup folder can't be created.
    EXPECT_THROW(BackupBase(BaseVersion::k2001, folder.path() + "/", Noon()), Exception);
  }
  // Gives back the owner's write right that was taken away above.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(BackupSettingTest, OnUnlessTurnedOff) {
  ScratchFolder folder;
  // A settings file that doesn't exist leaves the setting on.
  EXPECT_TRUE(BackupBeforeUpdateSetting(folder / "none.ini"));
  for (auto [value, on] : {std::pair{"0", false},
                           {"false", false},
                           {"No", false},
                           {"OFF", false},
                           {"1", true},
                           {"yes", true}}) {
    // Each value is written in turn to the same file; as "No" and "OFF" show, letter case doesn't
    // matter.
    std::string file =
        folder.Write("user.ini", std::string("[General]\nBackupBeforeUpdate=") + value + "\n");
    EXPECT_EQ(BackupBeforeUpdateSetting(file), on) << value;
  }
}

TEST(BaseFileNameTest, FindsTheFileLetterCaseAside) {
  ScratchFolder folder;
  folder.Write("News.mti", "");
  std::string base = folder.path() + "/";
  EXPECT_EQ(BaseFileName(base, "news.mti"), base + "News.mti");
  EXPECT_EQ(BaseFileName(base, "News.mti"), base + "News.mti");
  // With no matching entry, the name is joined to the folder unchanged, even when the folder is
  // missing.
  EXPECT_EQ(BaseFileName(base, "kons.mti"), base + "kons.mti");
  EXPECT_EQ(BaseFileName(base + "missing/", "kons.mti"), base + "missing/kons.mti");
}

}  // namespace
}  // namespace hintarium
