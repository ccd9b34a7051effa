/*
 * Exercises the disk, memory and temporary plain file systems, and the shared TAbstractFile
 * helpers, only through their public calls. It checks case-insensitive names, the exact messages
 * of failed opens and creates, and the read-only fallback. It also checks how two openers of one
 * directory refuse each other and that temporary files vanish. Each error text is compared with
 * the message MessageOf reports for the lambda it runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "edb/container/abstract_file.h"
#include "edb/container/disk_file_system.h"
#include "edb/container/memory_file_system.h"
#include "edb/container/pfs_test_util.h"
#include "edb/container/plain_disk_file.h"
#include "edb/container/temporary_file_system.h"

namespace hintarium::edb {
namespace {

using namespace pfs_test;

void WriteDiskFile(const std::string& path, const std::string& bytes) {
  // The unnamed stream is closed at the end of the statement, so the bytes are on disk before the
  // next call.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DiskPlainFileSystem, CreatesWritesAndReopensFilesWhateverTheLetterCase) {
  ScratchFolder dir;
  TDiskPlainFileSystem pfs(dir.path());  // no trailing "/"
  // The constructor got the bare path, yet Directory() must equal the folder joined with an empty
  // name.
  EXPECT_EQ(pfs.Directory(), dir / "");

  TAbstractFile* file = pfs.OpenFile("Cheat.dat", true, false, false);
  file->WriteBuffer("hello", 5);
  EXPECT_EQ(file->GetPosition(), 5);
  EXPECT_EQ(file->GetSize(), 5);
  pfs.CloseFile(file);
  // On disk, CloseFile destroys the object. The memory and temporary systems below keep theirs.
  EXPECT_EQ(pfs.OpenFileCount(), 0u);

  EXPECT_TRUE(pfs.FileExists("CHEAT.DAT"));
  file = pfs.OpenFile("cheat.DAT", false, false, false);
  EXPECT_EQ(ReadAll(*file), "hello");
  // Write with count 0 cuts the file at the position.
  file->SetPosition(2);
  // The null buffer is fine because nothing is copied; size drops from 5 to 2.
  EXPECT_EQ(file->Write(nullptr, 0), 0);
  EXPECT_EQ(file->GetSize(), 2);
  pfs.CloseFile(file);

  EXPECT_TRUE(pfs.RenameFile("CHEAT.dat", "walk.dat"));
  EXPECT_FALSE(pfs.FileExists("cheat.dat"));
  // These files and the directory are made outside the file system. FindFiles must skip the .idx
  // file and the directory, strip ".dat", keep the case and discard "stale".
  WriteDiskFile(dir / "Konsole.DAT", "x");
  WriteDiskFile(dir / "update.idx", "x");
  fs::create_directory(dir / "folder.dat");
  std::vector<std::string> names{"stale"};
  pfs.FindFiles(".dat", names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Konsole", "walk"}));
  EXPECT_FALSE(pfs.RenameFile("walk.dat", "KONSOLE.dat"));  // the target exists
  EXPECT_TRUE(pfs.DeleteFile("WALK.DAT"));
  EXPECT_FALSE(pfs.DeleteFile("walk.dat"));
}

TEST(DiskPlainFileSystem, OpenFailuresAndDoubleOpensGiveTheirMessages) {
  ScratchFolder dir;
  TDiskPlainFileSystem pfs(dir / "");
  TAbstractFile* file = pfs.OpenFile("cheat.dat", true, false, false);
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("CHEAT.dat", false, false, false); }),
            "TDiskPlainFileSystem.OpenFile - File \"" + dir / "CHEAT.dat\" is already open.");
  // An open file can be neither deleted nor renamed, here or through another opener.
  TDiskPlainFileSystem other(dir / "");
  EXPECT_FALSE(pfs.DeleteFile("cheat.dat"));
  EXPECT_FALSE(other.DeleteFile("cheat.dat"));
  EXPECT_FALSE(other.RenameFile("cheat.dat", "walk.dat"));
  pfs.CloseFile(file);

  // A missing file fails with the same message whether it was asked for read-write (where the
  // read-only retry also fails) or read-only.
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("missing.dat", false, false, false); }),
            "Cannot open file \"" + dir / "missing.dat\"");
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("missing.dat", false, true, false); }),
            "Cannot open file \"" + dir / "missing.dat\"");
  // Creating inside a subdirectory that does not exist fails.
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("no/such/dir.dat", true, false, false); }),
            "Cannot create file \"" + dir / "no/such/dir.dat\"");
  // A FIFO in place of a table file is refused, not waited on.
  ASSERT_FALSE(dir.Fifo("fifo.dat").empty());
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("fifo.dat", false, false, false); }),
            "Cannot open file \"" + dir / "fifo.dat\"");
  // No failed open leaves an object behind.
  EXPECT_EQ(pfs.OpenFileCount(), 0u);
}

TEST(DiskPlainFileSystem, FileWithTheReadOnlyAttributeComesBackReadOnly) {
  ScratchFolder dir;
  WriteDiskFile(dir / "cheat.dat", "data");
  // Clearing every write bit makes a read-write open fail, so the read-only fallback runs.
  std::filesystem::permissions(dir / "cheat.dat", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  TDiskPlainFileSystem pfs(dir / "");
  TAbstractFile* file = pfs.OpenFile("cheat.dat", false, false, false);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(ReadAll(*file), "data");
  // Write returns 0 rather than raising. WriteBuffer turns that short write into an error.
  EXPECT_EQ(file->Write("zz", 2), 0);
  EXPECT_EQ(MessageOf([&] { file->WriteBuffer("zz", 2); }),
            "TAbstractFile.WriteBuffer - Stream write error");
  pfs.CloseFile(file);
  // Creating over the read-only file fails, and the read below shows its bytes are untouched.
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("cheat.dat", true, false, false); }),
            "Cannot create file \"" + dir / "cheat.dat\"");
  std::ifstream in(dir / "cheat.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "data");
}

TEST(DiskPlainFileSystem, ExclusiveOpenAndOtherOpensRefuseEachOther) {
  ScratchFolder dir;
  TDiskPlainFileSystem first(dir / "");
  TDiskPlainFileSystem second(dir / "");  // as another process would
  TAbstractFile* shared = first.OpenFile("cheat.dat", true, false, false);
  TAbstractFile* also_shared = second.OpenFile("cheat.dat", false, false, false);
  // Two non-exclusive opens coexist, both writable.
  EXPECT_FALSE(also_shared->ReadOnly());
  second.CloseFile(also_shared);
  // The exclusive open is refused because the first opener still holds the file.
  EXPECT_EQ(MessageOf([&] { second.OpenFile("cheat.dat", false, false, true); }),
            "Cannot open file \"" + dir / "cheat.dat\"");
  // A refused create leaves the bytes of the open file alone.
  shared->WriteBuffer("keep", 4);
  first.CloseFile(shared);
  TAbstractFile* exclusive = first.OpenFile("cheat.dat", false, false, true);
  // While the first opener holds it exclusively, even a create through the second is refused.
  EXPECT_EQ(MessageOf([&] { second.OpenFile("cheat.dat", true, false, false); }),
            "Cannot create file \"" + dir / "cheat.dat\"");
  EXPECT_EQ(ReadAll(*exclusive), "keep");
  // Giving up exclusivity reopens the file where it was.
  exclusive->SetPosition(3);
  exclusive->SetExclusive(false);
  EXPECT_EQ(exclusive->GetPosition(), 3);
  // Once exclusivity is given up, the second opener can open the file read-only.
  second.CloseFile(second.OpenFile("cheat.dat", false, true, false));
  first.CloseFile(exclusive);
}

TEST(AbstractFile, ShortReadsRaiseAndCopyFromTakesTheWholeSource) {
  TMemoryPlainFileSystem pfs;
  TAbstractFile* source = pfs.OpenFile("source.bdf", true, false, false);
  std::string bytes(150000, '\0');
  // The i * 7 pattern makes any misplaced or dropped chunk show up in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  source->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  TAbstractFile* target = pfs.OpenFile("target.bdf", true, false, false);
  // A count of 0 copies the whole source, as the equality below checks.
  target->CopyFrom(*source, 0);
  EXPECT_EQ(ReadAll(*target), bytes);

  char buffer[10];
  target->SetPosition(static_cast<int32_t>(bytes.size()) - 5);
  // Only 5 of the 10 requested bytes remain past the position, so ReadBuffer raises.
  EXPECT_EQ(MessageOf([&] { target->ReadBuffer(buffer, 10); }),
            "TAbstractFile.ReadBuffer - Stream read error");
  target->ReadBuffer(buffer, 0);  // nothing to do
}

TEST(MemoryPlainFileSystem, ReopenedFilesAreSharedAndEmptiedOnlyByCreate) {
  TMemoryPlainFileSystem pfs;
  // A memory file that was never created cannot be opened.
  EXPECT_EQ(MessageOf([&] { pfs.OpenFile("cheat.dat", false, false, false); }),
            "TMemoryFile.Open - File cannot be open, only creation is available.");
  EXPECT_FALSE(pfs.FileExists("cheat.dat"));

  TAbstractFile* file = pfs.OpenFile("cheat.dat", true, false, false);
  file->WriteBuffer("abcdef", 6);
  pfs.CloseFile(file);  // stays
  TAbstractFile* again = pfs.OpenFile("CHEAT.DAT", false, true, false);
  // Reopening returns the same object, rewound to 0, with the read-only flag of this open.
  EXPECT_EQ(again, file);
  EXPECT_EQ(again->GetPosition(), 0);
  EXPECT_TRUE(again->ReadOnly());
  EXPECT_EQ(ReadAll(*again), "abcdef");
  again = pfs.OpenFile("cheat.dat", true, false, false);
  // Create on an existing memory file empties it.
  EXPECT_EQ(again->GetSize(), 0);

  pfs.OpenFile("cheat.idx", true, false, false);
  pfs.OpenFile(
      "\xFC"
      "bung.bdf",
      true, false, false);  // Windows-1252 letters fold too
  EXPECT_TRUE(
      pfs.FileExists("\xDC"
                     "BUNG.BDF"));
  EXPECT_TRUE(
      pfs.DeleteFile("\xDC"
                     "bung.bdf"));
  std::vector<std::string> names;
  pfs.FindFiles(".DAT", names);
  // Matching the extension ignores case. Unlike the disk system, the name comes back with its
  // extension.
  EXPECT_EQ(names, std::vector<std::string>{"cheat.dat"});
  // Renaming onto another file's name, differing only in case, is refused.
  EXPECT_FALSE(pfs.RenameFile("cheat.dat", "CHEAT.IDX"));
  EXPECT_TRUE(pfs.RenameFile("cheat.dat", "walk.dat"));
  EXPECT_TRUE(pfs.FileExists("WALK.dat"));
  EXPECT_TRUE(pfs.DeleteFile("walk.dat"));
  EXPECT_FALSE(pfs.DeleteFile("walk.dat"));
  // Only cheat.idx is left: deleting a memory file also drops its object.
  EXPECT_EQ(pfs.OpenFileCount(), 1u);
}

TEST(MemoryFile, SeekBeyondTheEndAndWriteGrowsWithZeros) {
  TMemoryPlainFileSystem pfs;
  TAbstractFile* file = pfs.OpenFile("blob.bdf", true, false, false);
  file->SetPosition(4);
  file->WriteBuffer("x", 1);
  // Seeking 4 past the end and writing fills the gap with zeros.
  EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0x", 5));
  char c;
  // At the end, Read returns 0 rather than raising.
  EXPECT_EQ(file->Read(&c, 1), 0);
  file->SetSize(2);
  EXPECT_EQ(file->GetSize(), 2);
}

TEST(TemporaryPlainFileSystem, FilesStayOpenAreReusedAndVanish) {
  ScratchFolder dir;
  std::string directory;
  {
    TTemporaryPlainFileSystem pfs("temp-key", dir / "");
    EXPECT_EQ(pfs.Name(), "temp-key");
    directory = pfs.Directory();
    // The temporary directory is made under the given folder.
    EXPECT_EQ(directory.rfind(dir / "", 0), 0u);
    TAbstractFile* file = pfs.OpenFile("sort.dat", true, false, false);
    file->WriteBuffer("12345", 5);
    pfs.CloseFile(file);  // stays open
    TAbstractFile* again = pfs.OpenFile("SORT.dat", false, false, false);
    EXPECT_EQ(again, file);
    EXPECT_EQ(again->GetPosition(), 0);
    EXPECT_EQ(ReadAll(*again), "12345");
    // Create reuses the held object and empties it.
    EXPECT_EQ(pfs.OpenFile("sort.dat", true, false, false)->GetSize(), 0);

    pfs.OpenFile("gone.dat", true, false, false);
    EXPECT_TRUE(pfs.FileExists("gone.dat"));
    EXPECT_TRUE(pfs.DeleteFile("gone.dat"));
    EXPECT_FALSE(pfs.FileExists("gone.dat"));
    // The bytes live on disk inside the temporary directory while the system exists.
    EXPECT_TRUE(fs::exists(directory + "sort.dat"));
  }
  // Destroying the system removes its directory and leaves the scratch folder empty.
  EXPECT_FALSE(fs::exists(directory));
  EXPECT_TRUE(fs::is_empty(dir / ""));
}

}  // namespace
}  // namespace hintarium::edb
