/*
 * Tests CheckContainer on containers built by the engine and on byte-level forgeries of them. The
 * first tests create containers in each geometry, with and without a password and as several part
 * files, fill them through TESingleFileSystem, and expect no faults and unchanged bytes. Open
 * failures must come back as the engine's one message. The forgery test writes a small unencrypted
 * normal-page container, finds its pages through the engine, applies each Forge edit to a copy of
 * the good bytes and expects a fault containing the given text.
 */
#include "edb/container/container_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/little_endian.h"
#include "edb/container/cipher.h"
#include "edb/container/dir_manager.h"
#include "edb/container/free_space_manager.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/sfs_test_util.h"
#include "edb/container/single_file_system.h"

namespace hintarium::edb {
namespace {

using sfs_test::ReadBytes;
using sfs_test::WriteBytes;

constexpr uint16_t kReadWrite = fmOpenReadWrite | fmShareDenyWrite;
constexpr uint16_t kReadOnly = fmOpenRead | fmShareDenyNone;
constexpr size_t kPart = 280;  // part header in front of logical offset 0

struct Geometry {
  int32_t page_size, per_extent;
};
constexpr Geometry kGeometries[] = {{kCompactPageSize, kCompactPagesPerExtent},
                                    {kNormalPageSize, kNormalPagesPerExtent},
                                    {kLargePageSize, kLargePagesPerExtent}};

// Normal pages by default; callers scope the result so the container is closed before a check
// opens the file.
std::unique_ptr<TESingleFileSystem> Create(const std::string& path, const std::string& password,
                                           Geometry g = {kNormalPageSize, kNormalPagesPerExtent}) {
  return std::make_unique<TESingleFileSystem>(path, -1, g.per_extent, g.page_size, "", "", password,
                                              false, fmCreate);
}

std::unique_ptr<TESingleFileSystem> Open(const std::string& path, const std::string& password,
                                         uint16_t mode = kReadWrite) {
  return std::make_unique<TESingleFileSystem>(path, -1, 0, 0, "", "", password, false, mode);
}

// Deterministic filler: byte i is seed + i % 29 + i / 1000, wrapping as char, so the content
// varies with position and between seeds.
std::string Text(size_t n, char seed) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(seed + i % 29 + i / 1000);
  return text;
}

// Opens name for writing, creating it when absent, and writes bytes at offset at. A failed ASSERT
// ends only this helper, not the calling test.
void WriteAt(TESingleFileSystem& sfs, const std::string& name, int64_t at,
             const std::string& bytes) {
  int32_t h = sfs.FileOpen(name, sfs.FileExists(name) ? kReadWrite : fmCreate);
  ASSERT_GE(h, 0) << name;
  sfs.FileSeek(h, 0, at);
  ASSERT_EQ(sfs.FileWrite(h, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size())) << name;
  sfs.FileClose(h);
}

// Same opening as WriteAt, then sets the size; used both to shrink and to grow files.
void SetSize(TESingleFileSystem& sfs, const std::string& name, int64_t size) {
  int32_t h = sfs.FileOpen(name, sfs.FileExists(name) ? kReadWrite : fmCreate);
  ASSERT_GE(h, 0) << name;
  ASSERT_EQ(sfs.FileSetSize(h, size), size) << name;
  sfs.FileClose(h);
}

// A container of every kind of content: many directory pages, a subdirectory, files of one
// page, of many extents and of more than one map page, a file with its own password, files
// shrunk, deleted and re-created.
void Fill(TESingleFileSystem& sfs, int32_t page_size) {
  // Payload per page: the page size less the 32-byte page header.
  int32_t data_size = page_size - 32;
  int64_t two_maps = int64_t{data_size / 4} * data_size + 100;  // needs a second map page
  // data_size / 4 data pages fill one map page, so 100 more bytes need a second one; the
  // 5,000,000-byte cap applies only when that figure is larger.
  WriteAt(sfs, "big", 0, Text(size_t(std::min<int64_t>(two_maps, 5'000'000)), 'b'));
  for (int i = 0; i < 20; ++i)
    WriteAt(sfs, "file" + std::to_string(i), 0, Text(size_t(700 * i + 1), char('a' + i)));
  ASSERT_TRUE(sfs.DirManager().CreateDir("sub"));
  WriteAt(sfs, "sub\\inner", 9000, Text(3000, 'i'));
  // Deletes file0, file3 and so on up to file18, seven files, leaving free slots and pages for the
  // later writes to reuse.
  for (int i = 0; i < 20; i += 3) ASSERT_TRUE(sfs.FileDelete("file" + std::to_string(i)));
  SetSize(sfs, "file5", 10);
  SetSize(sfs, "file7", 0);
  SetSize(sfs, "big", 3 * int64_t{data_size} + 1);
  WriteAt(sfs, "file3", 50000, Text(100, 'r'));  // re-created in a reused slot
  WriteAt(sfs, "late", 0, Text(60000, 'l'));
  int32_t own = sfs.FileOpen("own", fmCreate, "its-own");  // a file with its own password
  ASSERT_GE(own, 0);
  std::string secret = Text(10000, 's');
  ASSERT_EQ(sfs.FileWrite(own, secret.data(), int32_t(secret.size())), int32_t(secret.size()));
  sfs.FileClose(own);
  // A random mix of growth, truncation and deletion.
  uint32_t seed = 4711;
  // The fixed seed makes the mix the same on every run; next(n) takes a linear congruential step
  // and reduces its bits from 8 upward mod n.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % n;
  };
  // 60 steps over the six names mix0 to mix5, each a delete, a resize below 40000 bytes or a write
  // of up to 20000 bytes at an offset below 30000.
  for (int step = 0; step < 60; ++step) {
    std::string name = "mix" + std::to_string(next(6));
    switch (next(3)) {
      case 0:
        sfs.FileDelete(name);
        break;
      case 1:
        SetSize(sfs, name, next(40000));
        break;
      default:
        WriteAt(sfs, name, next(30000), Text(next(20000) + 1, 'm'));
    }
  }
}

// For each geometry and password, a fresh container, a filled one and one changed after reopening
// must all check clean, and the check must leave the file's bytes as they were.
TEST(CheckContainer, ContainersMadeByTheEngineAreCleanAndUntouched) {
  ScratchFolder dir;
  for (const Geometry& g : kGeometries) {
    for (const std::string password : {"", "secret"}) {
      std::string path = dir / "c" + std::to_string(g.page_size) + password + ".edb";
      { Create(path, password, g); }
      EXPECT_EQ(CheckContainer(path, password), std::vector<std::string>()) << "fresh";
      {
        auto sfs = Open(path, password);
        Fill(*sfs, g.page_size);
      }
      std::string before = ReadBytes(path);
      EXPECT_EQ(CheckContainer(path, password), std::vector<std::string>()) << path;
      EXPECT_TRUE(ReadBytes(path) == before) << path;
      {
        auto sfs = Open(path, password);
        WriteAt(*sfs, "after-reopen", 0, Text(20000, 'o'));
        EXPECT_TRUE(sfs->FileDelete("late"));
      }
      EXPECT_EQ(CheckContainer(path, password), std::vector<std::string>()) << path;
    }
  }
}

// A part size of 1457664 bytes makes the engine continue into a second file, path + "2"; the check
// reads across parts and leaves the last part unchanged.
TEST(CheckContainer, AContainerOfSeveralPartFilesIsClean) {
  ScratchFolder dir;
  std::string path = dir / "parts.edb";
  {
    TESingleFileSystem sfs(path, 1457664, kNormalPagesPerExtent, kNormalPageSize, "", "", "secret",
                           false, fmCreate);
    Fill(sfs, kNormalPageSize);
  }
  ASSERT_TRUE(std::filesystem::exists(path + "2"));
  std::string last = ReadBytes(path + "2");
  EXPECT_EQ(CheckContainer(path, "secret"), std::vector<std::string>());
  EXPECT_TRUE(ReadBytes(path + "2") == last);
}

// A wrong or empty password, a header byte flipped under the header checksum and a missing file
// each give exactly one fault with the engine's text, and the damaged file is left as written.
TEST(CheckContainer, AnOpenFailureIsOneFaultWithTheEnginesMessage) {
  ScratchFolder dir;
  std::string path = dir / "open.edb";
  { Create(path, "secret"); }
  const std::string good = ReadBytes(path);
  EXPECT_EQ(CheckContainer(path, "wrong"),
            std::vector<std::string>{
                "TESingleFileSystem.Create - invalid password specified, file name = \"" + path +
                "\"" + kPasswordOrInitialBlockHint});
  EXPECT_EQ(CheckContainer(path, "").size(), 1u);
  std::string damaged = good;
  damaged[kPart + 20] ^= 1;  // pages per extent, under the header checksum
  WriteBytes(path, damaged);
  EXPECT_EQ(CheckContainer(path, "secret"),
            std::vector<std::string>{
                "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted."});
  EXPECT_TRUE(ReadBytes(path) == damaged);
  EXPECT_EQ(CheckContainer(dir / "none.edb", ""),
            std::vector<std::string>{"File '" + dir / "none.edb" + "' not found"});
}

// The pages of a file, as the engine finds them.
struct FilePages {
  std::vector<int32_t> maps, data;
};

// Opens with an empty password, so it serves only unencrypted containers; the engine's page map
// manager lists the file's map and data pages.
FilePages PagesOf(const std::string& path, const std::string& name) {
  auto sfs = Open(path, "", kReadOnly);
  FilePages pages;
  TDIRManager& dir = sfs->DirManager();
  sfs->PageMapManager().GetMaps(dir.ReadItem(dir.FindItem(name)), pages.maps, pages.data);
  return pages;
}

// Byte edits of a container file of dfmNormal pages, keeping page checksums right where asked.
struct Forge {
  std::string bytes;
  // Only for normal pages: page p starts kPart + p * kNormalPageSize bytes into the file.
  size_t At(int32_t page, size_t offset) const {
    return kPart + size_t(page) * kNormalPageSize + offset;
  }
  // Writes a little-endian 32-bit value; the cases use header offset 0 as the next-page link and
  // offsets from 32 as payload.
  void Word(int32_t page, size_t offset, int32_t value) {
    StoreI32(reinterpret_cast<uint8_t*>(bytes.data()) + At(page, offset), value);
  }
  // Sets or clears one bit of the payload, which starts at offset 32, laid out as map bits are.
  void Bit(int32_t page, int32_t bit, bool value) {
    char& byte = bytes.at(At(page, 32 + size_t(bit) / 8));
    byte = char(value ? byte | (1 << (bit % 8)) : byte & ~(1 << (bit % 8)));
  }
  // Recomputes the XOR checksum over `size` data bytes of the page.
  void Reseal(int32_t page, size_t size) {
    // Cases that edit only header fields, such as the next-page link or the page type, don't
    // reseal; payload edits must, or the fault would be a checksum mismatch.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data()) + At(page, 32);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= size; i += 4) sum ^= LoadU32(data + i);
    Word(page, 4, int32_t(sum));
  }
};

bool HasFault(const std::vector<std::string>& faults, const std::string& part) {
  for (const std::string& fault : faults) {
    if (fault.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  return all;
}

// a: 9000 bytes on 3 data pages; seven one-byte files push the directory onto a second page; long:
// 1016 * 4064 + 10 bytes on 1017 data pages, which need two map pages.
TEST(CheckContainer, EachForgedDamageIsNamed) {
  ScratchFolder dir;
  std::string path = dir / "forged.edb";
  {
    auto sfs = Create(path, "");
    WriteAt(*sfs, "a", 0, Text(9000, 'a'));
    WriteAt(*sfs, "b", 0, Text(5000, 'b'));
    for (int i = 0; i < 7; ++i)
      WriteAt(*sfs, "f" + std::to_string(i), 0, "x");       // a second directory page
    WriteAt(*sfs, "long", 0, Text(1016 * 4064 + 10, 'l'));  // two map pages
  }
  const std::string good = ReadBytes(path);
  ASSERT_EQ(CheckContainer(path, ""), std::vector<std::string>());
  FilePages a = PagesOf(path, "a"), b = PagesOf(path, "b"), big = PagesOf(path, "long");
  ASSERT_EQ(big.maps.size(), 2u);
  // The highest page the engine reports free, for the case that marks a free page used.
  int32_t free_page = 0;
  {
    auto sfs = Open(path, "", kReadOnly);
    for (int32_t p = sfs->PageManager().PageCount() - 1; p > 0 && free_page == 0; --p) {
      if (sfs->FreeSpaceManager().IsPageFree(p)) free_page = p;
    }
  }
  ASSERT_GT(free_page, 0);
  const size_t pfs_bytes = 4064 * 8 / 8;  // D / 8 with D = 32512
  const size_t gam_bytes = 32512 / 8;

  struct Case {
    const char* what;
    std::function<void(Forge&)> forge;
    std::string fault;
  } cases[] = {
      {"flipped data byte", [&](Forge& f) { f.bytes[f.At(a.data[1], 100)] ^= 4; },
       "page " + std::to_string(a.data[1]) + " (the data of \"a\"): checksum mismatch"},
      {"used page marked free",
       [&](Forge& f) {
         // Setting bit page - 1 of PFS page 1 marks the page free.
         f.Bit(1, a.data[0] - 1, true);
         f.Reseal(1, pfs_bytes);
       },
       "page " + std::to_string(a.data[0]) + ": used by the data of \"a\" but marked free"},
      {"free page marked used",
       [&](Forge& f) {
         f.Bit(1, free_page - 1, false);
         f.Reseal(1, pfs_bytes);
       },
       "page " + std::to_string(free_page) + ": marked used but used by nothing"},
      {"page used by two maps",
       [&](Forge& f) {
         // b's first map entry now names a's first data page; a sits in slot 0 and is checked
         // first, so it owns the page and b's claim is reported.
         f.Word(b.maps[0], 32, a.data[0]);
         f.Reseal(b.maps[0], 4064);
       },
       "page " + std::to_string(a.data[0]) +
           " is used twice: by the data of \"a\" and by the data of \"b\""},
      {"directory chain loop", [&](Forge& f) { f.Word(4, 0, 4); },
       "directory chain: page 1 of 2 comes back to page 4, a loop"},
      {"map page pointing outside",
       [&](Forge& f) {
         // Offset 36 is the map's second entry.
         f.Word(a.maps[0], 36, 99999);
         f.Reseal(a.maps[0], 4064);
       },
       "the data of \"a\" names page 99999, outside the container"},
      {"map chain loop", [&](Forge& f) { f.Word(big.maps[0], 0, big.maps[0]); },
       "file \"long\": its page map comes back to page " + std::to_string(big.maps[0])},
      {"map chain cut short", [&](Forge& f) { f.Word(big.maps[0], 0, -1); },
       "file \"long\": its page map ends after 1 of 2 pages"},
      {"extent marked wholly free",
       [&](Forge& f) {
         // Bit 0 of GAM page 2 marks extent 0 wholly free, though it holds pages in use.
         f.Bit(2, 0, true);
         f.Reseal(2, gam_bytes);
       },
       "extent 0: marked wholly free but holds pages in use"},
      {"name without terminator",
       [&](Forge& f) {
         // Fills entry 0's 260-byte name at payload offset 224; the checksum is resealed over the
         // 7 whole 512-byte entries the directory read covers.
         for (size_t i = 0; i < 260; ++i) f.bytes[f.At(4, 32 + 224 + i)] = 'n';
         f.Reseal(4, 7 * 512);
       },
       "the name has no terminator"},
      {"page count beyond the file", [&](Forge& f) { f.bytes.resize(f.At(big.data.back(), 100)); },
       "(the data of \"long\"): its data reach beyond the end of the file"},
      {"entry that is its own directory",
       [&](Forge& f) {
         // Payload offset 40 of entry 0 is its ParentID; 0 makes the entry its own parent.
         f.Word(4, 32 + 40, 0);
         f.Reseal(4, 7 * 512);
       },
       "entry 0 \"a\": its chain of directories loops"},
      {"map page of the wrong type", [&](Forge& f) { f.bytes[f.At(a.maps[0], 8)] = 6; },
       "(the page map of \"a\"): page type 6, not 5"},
      {"data page of the wrong type amid its file's run of pages",
       [&](Forge& f) { f.bytes[f.At(a.data[1], 8)] = 5; },
       "page " + std::to_string(a.data[1]) + " (the data of \"a\"): page type 5, not 6"},
  };
  // Each case starts from the good bytes, so edits don't accumulate, and the check must leave the
  // forged file as written.
  for (const Case& c : cases) {
    Forge forge{good};
    c.forge(forge);
    WriteBytes(path, forge.bytes);
    std::vector<std::string> faults = CheckContainer(path, "");
    EXPECT_TRUE(HasFault(faults, c.fault)) << c.what << ":\n" << Joined(faults);
    EXPECT_TRUE(ReadBytes(path) == forge.bytes) << c.what;
  }
}

}  // namespace
}  // namespace hintarium::edb
