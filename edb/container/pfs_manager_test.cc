/*
 * Exercises the registry on real container files in a scratch folder: sharing an open container
 * across letter case, files inside it, closing, and the refusals for a wrong password, a missing
 * file and an unknown store mode. Two more tests show a container opening read-only when another
 * writer holds it or when its write permissions are removed, and that such an open leaves the
 * file's bytes unchanged.
 */
#include "edb/container/pfs_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edb/container/esfs_disk_file.h"
#include "edb/container/esfs_plain_file_system.h"
#include "edb/container/pfs_test_util.h"

namespace hintarium::edb {
namespace {

using namespace pfs_test;

TEST(PFSManager, SharesOpenContainersAndRefusesWhatItCannotOpen) {
  ScratchFolder dir;
  TPFSManager& manager = TPFSManager::Instance();
  std::string path = MakeContainer(dir / "base.edb", "secret");
  bool read_only = false;
  TAbstractPlainFileSystem* first =
      manager.GetPFSHandle(path, "secret", dfmNormal, false, read_only, kStoreModeContainer);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(read_only);
  // The differently cased name finds the open container, so the empty password is never checked.
  EXPECT_EQ(
      manager.GetPFSHandle(dir / "BASE.EDB", "", dfmNormal, false, read_only, kStoreModeContainer),
      first);
  EXPECT_EQ(manager.FindPFS(path, kStoreModeContainer), first);

  // Files inside: created, written, found, refused when opened twice.
  TAbstractFile* file = first->OpenFile("Cheat.dat", true, false, false);
  file->WriteBuffer("inside", 6);
  // A second open of a file already open is refused, the name compared without letter case.
  EXPECT_EQ(MessageOf([&] { first->OpenFile("cheat.DAT", false, false, false); }),
            "TESFSPlainFileSystem.OpenFile - File \"cheat.DAT\" is already open.");
  first->CloseFile(file);
  first->CloseFile(first->OpenFile("cheat.idx", true, false, false));
  first->CloseFile(first->OpenFile("walk.DAT", true, false, false));
  std::vector<std::string> names;
  // Only the .dat files come back, without extension and in the letter case they were created
  // with.
  first->FindFiles(".dat", names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Cheat", "walk"}));
  file = first->OpenFile("CHEAT.DAT", false, false, false);
  EXPECT_EQ(ReadAll(*file), "inside");
  file->SetSize(2);
  EXPECT_EQ(file->GetSize(), 2);
  first->CloseFile(file);
  EXPECT_EQ(MessageOf([&] { first->OpenFile("none.dat", false, false, false); }),
            "Cannot open file \"none.dat\"");
  manager.ClosePFS(path, false);
  EXPECT_EQ(manager.FindPFS(path, kStoreModeContainer), nullptr);

  // Once closed, the container is opened afresh, so the wrong password now counts and gives
  // nullptr.
  EXPECT_EQ(manager.GetPFSHandle(path, "wrong", dfmNormal, false, read_only, kStoreModeContainer),
            nullptr);
  EXPECT_EQ(
      manager.GetPFSHandle(dir / "none.edb", "", dfmNormal, false, read_only, kStoreModeContainer),
      nullptr);
  // GetPFSHandle turns the unknown store mode into nullptr, while MakePFS itself raises.
  EXPECT_EQ(manager.GetPFSHandle(dir / "", "", dfmNormal, false, read_only, 5), nullptr);
  EXPECT_EQ(MessageOf([&] { TPFSManager::MakePFS(dir / "", "", false, read_only, 5); }),
            "TPFSManager.GetPFSHandle - Unsuuported file store mode.");
  EXPECT_EQ(manager.FindPFS(path, kStoreModeContainer), nullptr);
}

TEST(PFSManager, ContainerWithAnotherWriterOpensReadOnly) {
  ScratchFolder dir;
  std::string path = MakeContainer(dir / "base.edb", "");
  EXPECT_FALSE(ContainerNeedsReadOnly(path));
  // Holding this open makes the container need read-only; GetPFSHandle then reports read_only as
  // true.
  TESFSDiskFile writer(path, false, false);  // as another process's open for writing
  ASSERT_TRUE(writer.Open(false));
  EXPECT_TRUE(ContainerNeedsReadOnly(path));
  bool read_only = false;
  TAbstractPlainFileSystem* pfs = TPFSManager::Instance().GetPFSHandle(
      path, "", dfmNormal, false, read_only, kStoreModeContainer);
  ASSERT_NE(pfs, nullptr);
  EXPECT_TRUE(read_only);
  TPFSManager::Instance().ClosePFS(path, false);
}

TEST(PFSManager, ContainerWithTheReadOnlyAttributeOpensReadOnly) {
  ScratchFolder dir;
  std::string path = MakeContainer(dir / "base.edb", "");
  {
    TESFSPlainFileSystem pfs(path, false, false, false, dfmNormal, "");
    pfs.CloseFile(pfs.OpenFile("t.dat", true, false, false));
  }
  // Removing every write permission makes the container open read-only.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  std::string before = ReadDiskFile(path);
  bool read_only = false;
  TAbstractPlainFileSystem* pfs = TPFSManager::Instance().GetPFSHandle(
      path, "", dfmNormal, false, read_only, kStoreModeContainer);
  ASSERT_NE(pfs, nullptr);
  EXPECT_TRUE(read_only);
  TAbstractFile* file = pfs->OpenFile("t.dat", false, false, false);
  EXPECT_EQ(MessageOf([&] { file->WriteBuffer("x", 1); }),
            "TAbstractFile.WriteBuffer - Stream write error");
  pfs->CloseFile(file);
  TPFSManager::Instance().ClosePFS(path, false);
  // The refused write and the close leave the container's bytes as they were.
  EXPECT_EQ(ReadDiskFile(path), before);
}

}  // namespace
}  // namespace hintarium::edb
