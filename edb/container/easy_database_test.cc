/*
 * Tests TEasyDatabase and the TEasyDatabaseManager it connects through. A directory name gives a
 * disk-store manager, the name "memory" a memory-store one, and a database file name a container
 * that Open creates when missing and encrypts only when the password is non-empty. Each test opens
 * databases, works files through the manager's OpenFile, CloseFile and FileExists, and checks that
 * Close detaches datasets. Most tests also check that TEasyDatabaseManager::Count comes back to 0,
 * which shows that closing the last database frees its manager. MessageOf runs a lambda and its
 * result is compared with the expected error text.
 */
#include "edb/container/easy_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edb/container/cipher.h"
#include "edb/container/esfs_plain_file_system.h"
#include "edb/container/pfs_test_util.h"
#include "edb/container/plain_file_system.h"
#include "platform/file_io.h"

namespace hintarium::edb {
namespace {

using namespace pfs_test;

TEST(EasyDatabase, DirectoryDatabaseNeedsItsDirectoryAndServesDiskFiles) {
  ScratchFolder dir;
  TEasyDatabase database("Db");
  // A directory that doesn't exist: Exists is false, and Open throws with the full path and leaves
  // the database unconnected.
  database.SetDatabaseName(dir / "missing");
  EXPECT_FALSE(database.Exists());
  EXPECT_EQ(MessageOf([&] { database.Open(); }),
            "TEasyDatabase.Open - Directory \"" + dir / "missing\" doesn't exist.");
  EXPECT_FALSE(database.Connected());

  database.SetDatabaseName(dir.path());
  database.Open();
  TEasyDatabaseManager* manager = database.Handle();
  ASSERT_NE(manager, nullptr);
  // Location comes back as dir / "" even though the name was given as dir.path(), so the stored
  // location ends with a separator.
  EXPECT_EQ(manager->Location(), dir / "");
  EXPECT_EQ(manager->StoreMode(), kStoreModeDisk);
  EXPECT_TRUE(database.Exists());
  EXPECT_FALSE(database.Encrypted());

  // With the last flag true the file is created; the memory-database test below shows that false
  // refuses to create.
  TAbstractFile* file = manager->OpenFile("Cheat.dat", kStoreModeDefault, false, false, true);
  file->WriteBuffer("disk", 4);
  manager->CloseFile(file);
  EXPECT_EQ(ReadDiskFile(dir / "Cheat.dat"), "disk");
  // Lookup ignores case, so "CHEAT.DAT" finds the file written as "Cheat.dat".
  EXPECT_TRUE(manager->FileExists("CHEAT.DAT", kStoreModeDefault));

  // A memory copy of a persistent file, saved back on request.
  TAbstractFile* copy = manager->OpenFile("cheat.dat", kStoreModeMemory, false, false, false);
  // The memory copy is loaded from the disk file and starts at position 0.
  EXPECT_EQ(copy->GetPosition(), 0);
  EXPECT_EQ(ReadAll(*copy), "disk");
  copy->WriteBuffer("+mem", 4);
  // The write goes only to the copy. ReadAll left the position at the end, so "+mem" is appended,
  // and the disk still holds the 4 bytes "disk" until SaveMemoryFile writes all 8.
  EXPECT_EQ(ReadDiskFile(dir / "Cheat.dat"), "disk");
  manager->SaveMemoryFile("cheat.dat");
  EXPECT_EQ(ReadDiskFile(dir / "Cheat.dat"), "disk+mem");
  // A memory copy needs an existing disk file, and the error names that file's full path.
  EXPECT_EQ(
      MessageOf([&] { manager->OpenFile("none.dat", kStoreModeMemory, false, false, false); }),
      "Cannot open file \"" + dir / "none.dat\"");
  EXPECT_FALSE(manager->FileExists("none.dat", kStoreModeMemory));
  // Temporary files live elsewhere and stay open until the process ends.
  TAbstractFile* temporary = manager->OpenFile("sort.dat", kStoreModeTemporary, false, false, true);
  temporary->WriteBuffer("tmp", 3);
  manager->CloseFile(temporary);
  // The temporary store is not the database directory.
  EXPECT_FALSE(fs::exists(dir / "sort.dat"));
  // Reopened with the create flag false and in another case, the temporary file still holds its 3
  // bytes after CloseFile.
  EXPECT_EQ(ReadAll(*manager->OpenFile("SORT.dat", kStoreModeTemporary, false, false, false)),
            "tmp");
  EXPECT_TRUE(manager->DeleteFile("sort.dat", kStoreModeTemporary));
  database.Close();
  // Closing the only database frees its manager.
  EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
}

TEST(EasyDatabase, MemoryDatabaseByNameInAnyCase) {
  TEasyDatabase database("Mem");
  // This name needs no directory or file: Exists is already true before Open.
  database.SetDatabaseName("memory");
  EXPECT_TRUE(database.Exists());
  database.Open();
  TEasyDatabaseManager* manager = database.Handle();
  EXPECT_EQ(manager->StoreMode(), kStoreModeMemory);
  TAbstractFile* file = manager->OpenFile("t.dat", kStoreModeDefault, false, false, true);
  file->WriteBuffer("abc", 3);
  manager->CloseFile(file);
  EXPECT_TRUE(manager->FileExists("T.DAT", kStoreModeDefault));
  // The memory store refuses to open a file that would have to exist already.
  EXPECT_EQ(MessageOf([&] { manager->OpenFile("u.dat", kStoreModeDefault, false, false, false); }),
            "TMemoryFile.Open - File cannot be open, only creation is available.");
  database.Close();
}

TEST(EasyDatabase, DatasetsFollowTheManagerAndCloseWithTheDatabase) {
  ScratchFolder dir;
  {
    TEasyDatabase database("Db");
    database.SetDatabaseName(dir / "");
    // Read-only is set before Open, so every dataset that opens on the database comes up
    // read-only.
    database.SetReadOnly(true);
    database.Open();
    FakeDataset first(database), second(database);
    first.Open();
    second.Open();
    EXPECT_TRUE(first.read_only_);
    EXPECT_EQ(database.Handle()->DatasetCount(), 2u);
    // Closing the database closes both attached datasets before the manager goes.
    database.Close();
    EXPECT_FALSE(first.active_);
    EXPECT_FALSE(second.active_);
    EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
  }

  // Two databases of one directory share one manager until the last one goes.
  TEasyDatabase a("A"), b("B");
  // dir / "" and dir.path() name one directory, so both databases resolve to the same manager.
  a.SetDatabaseName(dir / "");
  b.SetDatabaseName(dir.path());
  a.Open();
  b.Open();
  EXPECT_EQ(a.Handle(), b.Handle());
  EXPECT_FALSE(b.ReadOnly());
  FakeDataset on_b(b);
  on_b.Open();
  // The manager survives a's Close because b still uses it, and b's dataset stays active.
  a.Close();
  EXPECT_EQ(TEasyDatabaseManager::Count(), 1u);
  EXPECT_TRUE(on_b.active_);
  b.Close();
  EXPECT_FALSE(on_b.active_);
  EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
}

TEST(EasyDatabase, MissingContainerIsCreatedEncryptedExactlyWithAPassword) {
  ScratchFolder dir;
  // One pass with a password and one without; the file name embeds the password length, giving
  // made6.edb and made0.edb.
  for (const std::string password : {"secret", ""}) {
    std::string path = dir / "made" + std::to_string(password.size()) + ".edb";
    TEasyDatabase database("Db");
    database.SetDatabaseName("hintarium");
    database.SetDatabaseFileName(path);
    database.SetPassword(password);
    EXPECT_FALSE(database.Exists());
    // Open creates the missing container file.
    database.Open();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(database.Exists());
    EXPECT_EQ(database.Encrypted(), !password.empty());
    EXPECT_EQ(database.Handle()->StoreMode(), kStoreModeContainer);
    database.Close();
    // Encrypted still answers correctly after Close.
    EXPECT_EQ(database.Encrypted(), !password.empty());
    // Once the last database closes, the container is no longer registered with TPFSManager.
    EXPECT_EQ(TPFSManager::Instance().FindPFS(path, kStoreModeContainer), nullptr);
  }
  // An unencrypted container opened with a password clears it.
  TEasyDatabase database("Db");
  database.SetDatabaseName("hintarium");
  // made0.edb was created unencrypted in the second pass of the loop.
  database.SetDatabaseFileName(dir / "made0.edb");
  database.SetPassword("secret");
  database.Open();
  EXPECT_EQ(database.Password(), "");
}

TEST(EasyDatabase, WrongPasswordOrDamagedContainerLeavesItClosedAndUntouched) {
  ScratchFolder dir;
  std::string path = MakeContainer(dir / "base.edb", "secret");
  std::string before = ReadDiskFile(path);
  // 5000 bytes of 'j': a file that exists but is not a container.
  std::ofstream(dir / "junk.edb") << std::string(5000, 'j');
  const std::pair<std::string, std::string> cases[] = {
      {path, "wrong"}, {path, ""}, {dir / "junk.edb", "secret"}};
  for (const auto& [file, password] : cases) {
    TEasyDatabase database("Db");
    database.SetDatabaseName("hintarium");
    database.SetDatabaseFileName(file);
    database.SetPassword(password);
    EXPECT_EQ(MessageOf([&] { database.Open(); }),
              std::string("TEasyDatabase.Open - Invalid password or corrupted database file.") +
                  kPasswordOrInitialBlockHint);
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
  }
  // A failed open writes to neither file.
  EXPECT_EQ(ReadDiskFile(path), before);
  EXPECT_EQ(ReadDiskFile(dir / "junk.edb"), std::string(5000, 'j'));
}

// What the system won't open is said as such, never as a wrong password or damage, and a
// FIFO in place of the container is refused without waiting for a writer.
TEST(EasyDatabase, AFileTheSystemWontOpenIsNamedWithTheReason) {
  ScratchFolder dir;
  std::string fifo = dir.Fifo("fifo.edb");
  // An empty path means no FIFO could be made, so the test stops here.
  ASSERT_FALSE(fifo.empty());
  std::string locked = MakeContainer(dir / "locked.edb", "secret");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // Checks whether the process can still read a file with no permissions; if it can, the
  // permission case is skipped.
  const int probe = SystemFileIo().Open(locked, O_RDONLY);  // the superuser reads any file
  const bool superuser = probe >= 0;
  if (superuser) SystemFileIo().Close(probe);
  struct Case {
    std::string file;
    std::string reason;
    bool needs_permissions;
  } cases[] = {{fifo, "not a regular file", false}, {locked, "permission denied", true}};
  for (const Case& c : cases) {
    if (c.needs_permissions && superuser) continue;
    TEasyDatabase database("Db");
    database.SetDatabaseName("hintarium");
    database.SetDatabaseFileName(c.file);
    database.SetPassword("secret");
    EXPECT_EQ(MessageOf([&] { database.Open(); }),
              "TEasyDatabase.Open - " + c.file + " cannot be opened: " + c.reason);
    EXPECT_FALSE(database.Connected());
  }
}

TEST(EasyDatabase, TwoDatabasesOfOneFileShareOneManagerUntilTheLastCloses) {
  ScratchFolder dir;
  std::string path = MakeContainer(dir / "base.edb", "secret");
  TEasyDatabase one("One"), two("Two");
  one.SetDatabaseName("first");
  two.SetDatabaseName("second");
  // Different database names, but the same file and password.
  for (TEasyDatabase* database : {&one, &two}) {
    database->SetDatabaseFileName(path);
    database->SetPassword("secret");
    database->Open();
  }
  // One manager serves each container file.
  ASSERT_EQ(one.Handle(), two.Handle());
  TEasyDatabaseManager* manager = one.Handle();
  TESFSPlainFileSystem* container = manager->Container();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(manager->GetPassword(), "secret");
  // Closing one database leaves the container registered and the manager usable by the other.
  one.Close();
  EXPECT_EQ(two.Handle(), manager);
  EXPECT_EQ(TPFSManager::Instance().FindPFS(path, kStoreModeContainer), container);
  TAbstractFile* file = manager->OpenFile("t.dat", kStoreModeDefault, false, false, true);
  file->WriteBuffer("shared", 6);
  manager->CloseFile(file);
  two.Close();
  EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
  // The last Close frees the manager and unregisters the container.
  EXPECT_EQ(TPFSManager::Instance().FindPFS(path, kStoreModeContainer), nullptr);

  // A database with another in-memory mode can't join an open one.
  one.Open();
  // one is open without in-memory mode, so two's in-memory request conflicts with it in
  // ConnectDatabase.
  two.SetInMemory(true);
  EXPECT_EQ(MessageOf([&] { two.Open(); }),
            "TEasyDatabaseManager.ConnectDatabase - database is already open with other "
            "in-memory mode value.");
  EXPECT_FALSE(two.Connected());
  one.Close();
  EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
}

TEST(EasyDatabase, ReadOnlyContainerMakesDatabaseAndDatasetsReadOnly) {
  ScratchFolder dir;
  std::string path = MakeContainer(dir / "base.edb", "secret");
  // Read permission only, so the container can't be written.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  std::string before = ReadDiskFile(path);
  TEasyDatabase database("Db");
  database.SetDatabaseName("hintarium");
  database.SetDatabaseFileName(path);
  database.SetPassword("secret");
  database.Open();
  // Open finds the file unwritable and makes the database and its manager read-only.
  EXPECT_TRUE(database.ReadOnly());
  EXPECT_TRUE(database.Handle()->ReadOnly());
  FakeDataset dataset(database);
  dataset.Open();
  EXPECT_TRUE(dataset.read_only_);
  database.Close();
  // The read-only session left the file byte for byte as it was.
  EXPECT_EQ(ReadDiskFile(path), before);
}

TEST(EasyDatabase, InMemoryContainerKeepsChangesInMemoryAcrossOpens) {
  ScratchFolder dir;
  std::string path = dir / "mem.edb";
  TEasyDatabase database("Db");
  database.SetDatabaseName("hintarium");
  database.SetDatabaseFileName(path);
  database.SetInMemory(true);
  database.Open();
  // An in-memory container never touches the disk path.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(database.Exists());
  TEasyDatabaseManager* manager = database.Handle();
  // Memory files of a container held in memory are its own files.
  TAbstractFile* file = manager->OpenFile("t.dat", kStoreModeMemory, false, false, true);
  file->WriteBuffer("kept", 4);
  manager->CloseFile(file);
  database.Close();
  // The in-memory container outlives Close, so the reopened database reads "kept" in the default
  // mode.
  database.Open();
  file = database.Handle()->OpenFile("t.dat", kStoreModeDefault, false, false, false);
  EXPECT_EQ(ReadAll(*file), "kept");
  database.Handle()->CloseFile(file);
  database.Close();
  EXPECT_FALSE(fs::exists(path));
  // Database Close leaves the in-memory container registered, so it is dropped from TPFSManager
  // here.
  TPFSManager::Instance().ClosePFS(path, true);
}

TEST(EasyDatabase, CreateDatabaseChecksItsPreconditions) {
  ScratchFolder dir;
  TEasyDatabase database("Db");
  database.SetDatabaseName("hintarium");
  // Without an argument, CreateDatabase uses DatabaseFileName, which is blank here.
  EXPECT_EQ(MessageOf([&] { database.CreateDatabase(); }), "DatabaseFileName property is blank.");
  // The parent directory must exist, and the error names both the file and the directory.
  EXPECT_EQ(MessageOf([&] { database.CreateDatabase(dir / "no/base.edb"); }),
            "TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + dir / "" +
                "no/base.edb\" as the directory \"" + dir / "no/\" does not exist");
  database.CreateDatabase(dir / "base.edb");
  EXPECT_TRUE(fs::exists(dir / "base.edb"));
  database.Open();
  // CreateDatabase is refused on a connected database.
  EXPECT_EQ(MessageOf([&] { database.CreateDatabase(); }),
            "CreateDatabase error. Database is connected.");
}

}  // namespace
}  // namespace hintarium::edb
