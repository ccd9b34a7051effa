/*
 * Tests the part-file chain on a scratch folder. It covers part numbering, next names and stored
 * sizes, growth by writing past the end and shrinking by SetSize, the prefix search, and where a
 * chain stops. It also covers case-blind part lookup, the memory image, short reads and writes
 * through a faulty io, and how the disk file's share modes let holders of one container meet.
 */
#include "edb/container/huge_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <vector>

#include "data/little_endian.h"
#include "edb/container/container_error.h"
#include "edb/container/esfs_disk_file.h"
#include "edb/container/esfs_memory_file.h"
#include "edb/container/sfs_test_util.h"
#include "platform/faulty_file_io.h"

namespace hintarium::edb {
namespace {

using sfs_test::ReadBytes;
using sfs_test::WriteBytes;

// Each byte is i*7 + i/251 cut to 8 bits; the i/251 term keeps the pattern from repeating every
// 256 bytes.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

std::string NextName(const std::string& part_bytes) { return std::string(part_bytes.c_str() + 16); }

// Reads the system hands back a few bytes at a time still fill the buffer, across part
// boundaries; a write the full disk cuts short is reported, never taken as done.
TEST(TESFSHugeFile, ShortReadsFillTheBufferAndAFullDiskFailsTheWrite) {
  ScratchFolder dir;
  std::string name = dir / "base.edb";
  auto data = Pattern(3000);
  FaultyFileIo io;
  {
    // Parts of 1000 bytes hold 720 logical bytes each, so 3000 bytes span five parts.
    TESFSHugeFile file(name, 1000, false, false, false);
    file.SetFileIo(io);
    ASSERT_TRUE(file.Open(true));
    file.WriteBuffer(data.data(), 3000);
    file.Close();
  }
  io.read_chunk = 7;
  // With a part size of -1, the chain's own header supplies 1000.
  TESFSHugeFile file(name, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  file.SetFileIo(io);  // the parts already open take it too
  std::vector<uint8_t> back(3000);
  file.ReadBuffer(back.data(), 3000);
  EXPECT_EQ(back, data);
  // Position 500 lies in part 0 with 220 bytes left there, so the first part write already exceeds
  // the 100 bytes of space; Write stops short and WriteBuffer raises.
  io.space_left = 100;
  file.Seek(0, 500);
  try {
    file.WriteBuffer(data.data(), 1000);
    FAIL() << "the short write passed for a whole one";
  } catch (const EContainerError& e) {
    EXPECT_STREQ(e.what(), "TESFSHugeFile.WriteBuffer - Stream write error");
  }
}

TEST(TESFSHugeFile, SplitsIntoNumberedPartsThatNameEachOther) {
  ScratchFolder dir;
  std::string name = dir / "base.edb";
  auto data = Pattern(3000);
  {
    TESFSHugeFile file(name, 1000, false, false, false);
    ASSERT_TRUE(file.Open(true));
    file.WriteBuffer(data.data(), 3000);
    EXPECT_EQ(file.GetSize(), 3000);
    EXPECT_EQ(file.PartCount(), 5u);  // 720 logical bytes per part
    file.Close();
  }
  for (int k = 0; k < 5; ++k) {
    // Part 0 keeps the base name, and part k is named base name plus k.
    std::string part = ReadBytes(k == 0 ? name : name + std::to_string(k));
    ASSERT_GE(part.size(), 280u) << k;
    EXPECT_EQ(part.substr(0, 8), "AAMVHFSS");
    EXPECT_EQ(LoadI64(reinterpret_cast<const uint8_t*>(part.data()) + 8), 1000);
    EXPECT_EQ(NextName(part), k < 4 ? "base.edb" + std::to_string(k + 1) : "") << k;
    // Full parts are exactly 1000 bytes; the last part holds 3000 - 4*720 = 120 data bytes behind
    // its header, 400 bytes in all.
    EXPECT_EQ(part.size(), k < 4 ? 1000u : 280u + 3000 - 4 * 720);
  }
  TESFSHugeFile file(name, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.PartSize(), 1000);
  EXPECT_EQ(file.GetSize(), 3000);
  std::vector<uint8_t> back(3000);
  file.ReadBuffer(back.data(), 3000);
  EXPECT_EQ(back, data);
  // Shrinking below a part boundary drops the trailing parts and clears the next name.
  file.SetSize(800);
  // The new size of 800 lies 80 bytes into part 1, so parts 2 to 4 are removed.
  EXPECT_EQ(file.PartCount(), 2u);
  file.Close();
  EXPECT_FALSE(std::filesystem::exists(name + "2"));
  EXPECT_EQ(NextName(ReadBytes(name + "1")), "");
  EXPECT_EQ(ReadBytes(name + "1").size(), 280u + 80);
}

TEST(TESFSHugeFile, PartSizeLimitAndGrowthByWritingBeyondTheEnd) {
  ScratchFolder dir;
  try {
    TESFSHugeFile refused(dir / "a", 379, false, false, false);
    FAIL();
  } catch (const EContainerError& e) {
    EXPECT_STREQ(e.what(), "File part size is too small. Minimal part size is 380");
  }
  // 380 is the smallest accepted size and leaves 100 logical bytes per part.
  TESFSHugeFile file(dir / "a", 380, false, false, false);
  ASSERT_TRUE(file.Open(true));
  EXPECT_THROW(file.Open(false), EContainerError);  // "File is already open."
  file.Seek(0, 250);
  file.WriteBuffer("xyz", 3);  // parts of 100 logical bytes: grows through three parts first
  // SetSize fills parts 0 and 1 to 380 bytes, adds part 2 and cuts it at 330; the three bytes then
  // land 50 bytes into part 2.
  EXPECT_EQ(file.GetSize(), 253);
  file.Close();
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.GetSize(), 253);
  std::vector<uint8_t> back(253);
  file.ReadBuffer(back.data(), 253);
  // The gap made by seeking past the end reads back as zeros.
  EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 250, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::string(back.begin() + 250, back.end()), "xyz");
  try {
    file.Seek(0, -1);
    FAIL();
  } catch (const EContainerError& e) {
    EXPECT_STREQ(e.what(), "TESFSHugeFile.Seek - Offset < 0 from file beginning.");
  }
}

TEST(TESFSHugeFile, FindsTheHeaderBehindForeignBytes) {
  ScratchFolder dir;
  std::string name = dir / "c.edb";
  {
    TESFSHugeFile file(name, -1, false, false, false);
    ASSERT_TRUE(file.Open(true));
    // Logical byte 0 gets the container signature that FindPrefix checks after the header.
    file.WriteBuffer("AASFSSGN-logical-zero", 21);
  }
  // Writes 1000 foreign bytes, then a decoy whose first four bytes match the signature but whose
  // eight don't, so the scan moves on to the real header at 1004.
  WriteBytes(name, std::string(1000, 'F') + "AAMV" + ReadBytes(name));
  TESFSHugeFile file(name, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.Prefix(), 1004);
  // The size is the file's bytes behind the header minus the prefix: 1305 - 280 - 1004 = 21.
  EXPECT_EQ(file.GetSize(), 21);
  char back[21];
  file.ReadBuffer(back, 21);
  EXPECT_EQ(std::string(back, 21), "AASFSSGN-logical-zero");
}

TEST(TESFSHugeFile, AChainWithAMissingOrForeignPartStopsThere) {
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "sub");
  std::string name = dir / "sub/d.edb";
  {
    TESFSHugeFile file(name, 1000, false, false, false);
    ASSERT_TRUE(file.Open(true));
    auto data = Pattern(2000);
    file.WriteBuffer(data.data(), 2000);
  }
  // Part 0 is full and still names the removed part, so the chain ends after part 0 with its 720
  // bytes.
  std::filesystem::remove(name + "1");
  TESFSHugeFile file(name, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.PartCount(), 1u);
  EXPECT_EQ(file.GetSize(), 720);
  file.Close();
  // A next name that leaves the directory is never followed.
  std::string first = ReadBytes(name);
  std::string escaped = first;
  // Overwrites the next name with a zero-terminated path into the parent directory.
  escaped.replace(16, 10, std::string("../d.edb2") + '\0');
  WriteBytes(name, escaped);
  // A valid part is placed where that path leads, so only the refusal to follow it keeps the count
  // at one.
  WriteBytes(dir / "d.edb2", first);  // what "../d.edb2" would reach
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.PartCount(), 1u);
}

// A chain copied from Windows: the headers name "base.edb1", the disk holds "BASE.EDB1".
TEST(TESFSHugeFile, PartsAreFoundWithoutRegardToCase) {
  ScratchFolder dir;
  std::string name = dir / "base.edb";
  auto data = Pattern(2000);
  {
    TESFSHugeFile file(name, 1000, false, false, false);
    ASSERT_TRUE(file.Open(true));
    file.WriteBuffer(data.data(), 2000);
  }
  std::filesystem::rename(name + "1", dir / "BASE.EDB1");
  std::filesystem::rename(name + "2", dir / "Base.Edb2");
  TESFSHugeFile file(name, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.PartCount(), 3u);
  std::vector<uint8_t> back(2000);
  file.ReadBuffer(back.data(), 2000);
  EXPECT_EQ(back, data);
  // Growing adds the next part and makes no second copy of a renamed one.
  file.SetSize(2000 + 720);
  file.Close();
  EXPECT_TRUE(std::filesystem::exists(name + "3"));
  // The renamed part is written through its open file and is not recreated under the spelling its
  // header uses.
  EXPECT_FALSE(std::filesystem::exists(name + "1"));
}

TEST(TESFSHugeFile, MemoryImageStartsAsACopyAndNeverTouchesTheDisk) {
  ScratchFolder dir;
  std::string name = dir / "m.edb";
  {
    TESFSHugeFile file(name, 1000, false, false, false);
    ASSERT_TRUE(file.Open(true));
    file.WriteBuffer("disk", 4);
  }
  const std::string before = ReadBytes(name);
  TESFSHugeFile memory(name, -1, true, false, false);
  // Opening copies the single disk part into memory, and its header sets 720 logical bytes per
  // part.
  ASSERT_TRUE(memory.Open(false));
  memory.Seek(0, 0);
  auto data = Pattern(2500);
  // 2500 bytes need four memory parts: 3 * 720 = 2160, with the rest in a fourth.
  memory.WriteBuffer(data.data(), 2500);
  memory.Close();
  ASSERT_TRUE(memory.Open(false));  // the image outlives Close
  EXPECT_EQ(memory.GetSize(), 2500);
  EXPECT_EQ(memory.PartCount(), 4u);
  EXPECT_EQ(ReadBytes(name), before);
  EXPECT_FALSE(std::filesystem::exists(name + "1"));
  TESFSMemoryFile only_created(name, false, false);
  try {
    only_created.Open(false);
    FAIL();
  } catch (const EContainerError& e) {
    EXPECT_STREQ(e.what(),
                 "TESFSMemoryFile.Open - File cannot be open, only creation is available.");
  }
}

TEST(TESFSDiskFile, ShareModesRefuseASecondWriterAndLetReadersShare) {
  ScratchFolder dir;
  std::string name = dir / "locked";
  WriteBytes(name, "x");
  TESFSDiskFile writer(name, false, false);
  ASSERT_TRUE(writer.Open(false));
  TESFSDiskFile second(name, false, false);
  // The first writer's lock refuses a second writer, which reports this through LockRefused.
  EXPECT_FALSE(second.Open(false));
  EXPECT_TRUE(second.LockRefused());
  TESFSDiskFile reader(name, false, true);
  EXPECT_TRUE(reader.Open(false));
  TESFSDiskFile exclusive(name, true, false);
  EXPECT_FALSE(exclusive.Open(true));  // refused before anything is replaced
  EXPECT_EQ(ReadBytes(name), "x");
  writer.Close();
  reader.Close();
  // With both closed the exclusive open succeeds, and it then shuts out readers as well.
  EXPECT_TRUE(exclusive.Open(false));
  EXPECT_FALSE(reader.Open(false));
}

// Every pair of the ways a container file is held: a writer, a reader, an exclusive open and
// the update's hold that keeps writers out while it copies the file.
TEST(TESFSDiskFile, EachWayOfHoldingAContainerMeetsTheOthersAsItsShareModeSays) {
  // kRefusal stands for the update's WriterRefusal hold rather than a file open.
  enum Kind { kWriter, kReader, kExclusive, kRefusal };
  struct Holder {
    std::unique_ptr<TESFSDiskFile> file;
    std::unique_ptr<WriterRefusal> refusal;
  };
  auto hold = [](Kind kind, const std::string& name, Holder& holder) {
    if (kind == kRefusal) {
      holder.refusal = std::make_unique<WriterRefusal>();
      return holder.refusal->Hold(name);
    }
    holder.file = std::make_unique<TESFSDiskFile>(name, kind == kExclusive, kind == kReader);
    return holder.file->Open(false);
  };
  // The row is the first holder and the column the second; an entry is true when the second may
  // hold as well. Readers meet every holder except an exclusive open, and the update's hold admits
  // only readers and holds of its own kind.
  const bool allowed[4][4] = {
      // second: writer, reader, exclusive, refusal
      {false, true, false, false},   // after a writer
      {true, true, false, true},     // after a reader
      {false, false, false, false},  // after an exclusive open
      {false, true, false, true},    // after the update's hold
  };
  ScratchFolder dir;
  const std::string name = dir / "base.edb";
  WriteBytes(name, "x");
  for (int first = 0; first < 4; ++first) {
    for (int second = 0; second < 4; ++second) {
      Holder a, b;
      ASSERT_TRUE(hold(Kind(first), name, a)) << first;
      EXPECT_EQ(hold(Kind(second), name, b), allowed[first][second]) << first << " then " << second;
    }
  }
}

}  // namespace
}  // namespace hintarium::edb
