/*
 * Builds containers through TESingleFileSystem with the password "pw", damages chosen bytes of the
 * raw file, then opens them with TContainerSalvage and checks what is lost. The first test flips
 * one data page of one file. The fixture writes ten files laid out so that the directory spans two
 * pages and one file needs two page map pages. Its table test then spoils free-space, directory
 * and map pages or rewrites chain links, and checks which slots and inner pages are lost. Each
 * case also confirms that the file bytes are unchanged after the salvage reads them.
 */
#include "edb/container/container_salvage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "data/little_endian.h"
#include "edb/container/dir_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/sfs_test_util.h"
#include "edb/container/single_file_system.h"

namespace hintarium::edb {
namespace {

using sfs_test::ReadBytes;

// These are the file bytes per page, the page size less 32 bytes that carry no file data; it is
// used as the salvage's PageDataSize.
constexpr int32_t kData = kNormalPageSize - 32;

// The whole file in one read (the container of the damage cases is a few megabytes).
std::string Contents(const std::string& path) {
  // The stream is opened at the end so that tellg gives the size before seeking back to read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string Text(size_t n, char seed) {
  std::string text(n, '\0');
  // The bytes cycle through 31 values from the seed, so files made with different seeds hold
  // different bytes.
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(seed + i % 31);
  return text;
}

// A container with "three" (three pages and a bit) and "one" (less than a page).
void Make(const std::string& path, const std::string& three, const std::string& one) {
  // Both files go into the root of a new container in the order three, one, which is the order
  // FileNames is expected to report.
  TESingleFileSystem sfs(path, -1, kNormalPagesPerExtent, kNormalPageSize, "", "", "pw", false,
                         fmCreate);
  for (const auto& [name, bytes] : {std::pair{"three", three}, std::pair{"one", one}}) {
    const int32_t handle = sfs.FileOpen(name, fmCreate);
    ASSERT_EQ(sfs.FileWrite(handle, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    sfs.FileClose(handle);
  }
}

// The container page that holds page `index` of an inner file.
int32_t PageOf(const std::string& path, const std::string& name, int32_t index) {
  TESingleFileSystem sfs(path, -1, 0, 0, "", "", "pw", false, fmOpenRead | fmShareDenyNone);
  TDIREntry entry = sfs.DirManager().ReadItem(sfs.DirManager().FindItem(name));
  std::vector<int32_t> pages;
  // One page is asked for at byte offset index * kData, the start of that inner page, so the first
  // entry returned is its container page.
  sfs.PageMapManager().GetFilePages(entry, false, pages, 1, int64_t{index} * kData);
  return pages.at(0);
}

TEST(ContainerSalvage, ADamagedPageCostsOnlyItsOwnBytes) {
  ScratchFolder dir;
  const std::string path = dir / "c.edb";
  const std::string three = Text(3 * kData + 100, 'a'), one = Text(700, 'A');
  Make(path, three, one);
  const int32_t page = PageOf(path, "three", 1);
  std::string raw = ReadBytes(path);
  // The test places container page n at raw byte 280 + n * page size; one bit flipped past the
  // page's first 32 bytes makes the page fail to read.
  raw.at(280 + size_t(page) * kNormalPageSize + 32 + 5) ^= 0x01;
  sfs_test::WriteBytes(path, raw);

  TContainerSalvage salvage(path, "pw");
  EXPECT_EQ(salvage.FileNames(), (std::vector<std::string>{"three", "one"}));
  TSalvagedFile damaged = salvage.Read("three");
  EXPECT_FALSE(damaged.Complete());
  // Only inner page 1 fails, so pages 0, 2 and 3 come back as written and page 1 reads as kData
  // zeros.
  EXPECT_EQ(damaged.BadPages, std::vector<int64_t>{1});
  EXPECT_EQ(damaged.Damage(), "page 1 of the file can't be read");
  ASSERT_EQ(damaged.Bytes.size(), three.size());
  EXPECT_EQ(damaged.Bytes.substr(0, kData), three.substr(0, kData));
  EXPECT_EQ(damaged.Bytes.substr(kData, kData), std::string(kData, '\0'));
  EXPECT_EQ(damaged.Bytes.substr(2 * kData), three.substr(2 * kData));
  EXPECT_TRUE(damaged.Readable(0, kData));
  EXPECT_FALSE(damaged.Readable(kData - 1, 2));  // reaches into the bad page
  // 2 * kData + kData + 100 is exactly the file's size of 3 * kData + 100, so this range ends at
  // the last byte.
  EXPECT_TRUE(damaged.Readable(2 * kData, kData + 100));
  EXPECT_FALSE(damaged.Readable(2 * kData, kData + 101));  // past the end

  TSalvagedFile sound = salvage.Read("one");
  EXPECT_TRUE(sound.Complete());
  EXPECT_EQ(sound.Bytes, one);
  EXPECT_FALSE(salvage.Read("none").Fault.empty());
  EXPECT_EQ(ReadBytes(path), raw);  // read-only: not a byte changed
}

// Ten files, so that the directory takes two pages (7 entries and 3), and "big", whose page
// map takes two map pages.
class DamagedContainerTest : public ::testing::Test {
 public:
  // One map page holds a 4-byte page number for each data page in its kData bytes.
  static constexpr int32_t kPerMap = kData / 4;  // data pages named by one map page

  void SetUp() override {
    for (int i = 0; i < 9; ++i) contents["f" + std::to_string(i)] = Text(100 + 2000 * i, 'a' + i);
    // big holds kPerMap + 2 full pages and 10 bytes, so it has kPerMap + 3 data pages: kPerMap
    // named by the first map page and 3 by the second.
    contents["big"] = Text((kPerMap + 2) * size_t(kData) + 10, '0');
    TESingleFileSystem sfs(path, -1, kNormalPagesPerExtent, kNormalPageSize, "", "", "pw", false,
                           fmCreate);
    for (int i = 0; i < 10; ++i) {
      const std::string& name = Name(i);
      // Files are created in Name order, which is why directory slot i holds Name(i).
      const int32_t handle = sfs.FileOpen(name, fmCreate);
      const std::string& bytes = contents[name];
      ASSERT_EQ(sfs.FileWrite(handle, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
      sfs.FileClose(handle);
    }
    dir_pages = sfs.DirManager().Pages();
    sfs.PageMapManager().GetMaps(sfs.DirManager().ReadItem(sfs.DirManager().FindItem("big")),
                                 map_pages, data_pages);
    // These two checks guard the layout that the damage cases rely on: two directory pages and two
    // map pages.
    ASSERT_EQ(dir_pages.size(), 2u);
    ASSERT_EQ(map_pages.size(), 2u);
  }

  // "f0" ... "f8" and, in slot 5, "big".
  static std::string Name(int slot) {
    // Slots 0 to 4 are f0 to f4, slot 5 is big, and slots 6 to 9 are f5 to f8.
    return slot == 5 ? "big" : "f" + std::to_string(slot < 5 ? slot : slot - 1);
  }

  static size_t At(int32_t page, size_t offset) {
    return 280 + size_t(page) * kNormalPageSize + offset;
  }

  void Overwrite(size_t at, const uint8_t* bytes, size_t n) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
  }

  // Spoils the checksum of a page.
  void Spoil(int32_t page) {
    // XOR with 0x5A changes four bits of the byte that lies 5 bytes past the page's first 32.
    const uint8_t byte = static_cast<uint8_t>(Contents(path).at(At(page, 32 + 5)) ^ 0x5A);
    Overwrite(At(page, 32 + 5), &byte, 1);
  }

  // Points the page's chain link elsewhere.
  void Link(int32_t page, int32_t next) {
    uint8_t link[4];
    StoreI32(link, next);
    Overwrite(At(page, 0), link, 4);
  }

  ScratchFolder dir;
  const std::string path = dir / "c.edb";
  std::map<std::string, std::string> contents;
  std::vector<int32_t> dir_pages;
  std::vector<int32_t> map_pages;
  std::vector<int32_t> data_pages;  // of "big"
};

TEST_F(DamagedContainerTest, OnlyWhatTheDamagedPageNamesIsLost) {
  struct Case {
    const char* what;
    std::function<void(DamagedContainerTest&)> damage;
    std::vector<int> lost_slots;         // entries that can't be read
    std::vector<int64_t> big_bad_pages;  // of "big": {first, end}
    const char* fault;                   // in DirectoryFaults; "" for none
  };
  // This is used as the end of the range named by the second map page, kPerMap up to kPerMap + 3.
  const int64_t last = kPerMap + 3;  // data pages of "big"
  // Spoiling pages 1 to 3, the free-space maps, costs nothing. A broken first directory page or
  // link loses slots 7 to 9 or 0 to 6. A spoiled map page, a map loop or a link to a data page
  // loses the data pages that the affected map page names.
  const std::vector<Case> cases = {
      {"sound", [](auto&) {}, {}, {}, ""},
      {"PFS page", [](auto& t) { t.Spoil(1); }, {}, {}, ""},
      {"GAM page", [](auto& t) { t.Spoil(2); }, {}, {}, ""},
      {"SGAM page", [](auto& t) { t.Spoil(3); }, {}, {}, ""},
      {"second directory page",
       [](auto& t) { t.Spoil(t.dir_pages[1]); },
       {7, 8, 9},
       {},
       "entries 7 to 9 are lost, among them f6, f7, f8"},
      {"first directory page, its link sound",
       [](auto& t) { t.Spoil(t.dir_pages[0]); },
       {0, 1, 2, 3, 4, 5, 6},
       {},
       "entries 0 to 6 are lost, among them f0, f1, f2, f3, f4, big, f5"},
      {"first directory page's link",
       [](auto& t) { t.Link(t.dir_pages[0], 1 << 30); },
       {7, 8, 9},
       {},
       "breaks off"},
      {"link to a page that is no directory page",
       [](auto& t) { t.Link(t.dir_pages[0], 1); },
       {7, 8, 9},
       {},
       "breaks off at page 1: entries 7 to 9 are lost"},
      {"directory chain that loops",
       [](auto& t) { t.Link(t.dir_pages[0], t.dir_pages[0]); },
       {7, 8, 9},
       {},
       "breaks off"},
      {"first map page", [](auto& t) { t.Spoil(t.map_pages[0]); }, {}, {0, kPerMap}, ""},
      {"second map page", [](auto& t) { t.Spoil(t.map_pages[1]); }, {}, {kPerMap, last}, ""},
      {"map chain that loops",
       [](auto& t) { t.Link(t.map_pages[0], t.map_pages[0]); },
       {},
       {kPerMap, last},
       ""},
      {"map link to a data page",
       [](auto& t) { t.Link(t.map_pages[0], t.data_pages[5]); },
       {},
       {kPerMap, last},
       ""},
  };
  // Every case starts from the undamaged bytes, so the damage of one case does not pile onto the
  // next.
  const std::string pristine = Contents(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sfs_test::WriteBytes(path, pristine);
    c.damage(*this);
    const std::string damaged = Contents(path);

    TContainerSalvage salvage(path, "pw");
    std::vector<std::string> names;
    for (int slot = 0; slot < 10; ++slot) {
      const std::string name = Name(slot);
      // A lost slot must be absent from FileExists and FileNames and must read with a fault. Any
      // other file must read with exactly the expected bad pages and bytes.
      const bool lost = std::count(c.lost_slots.begin(), c.lost_slots.end(), slot) > 0;
      if (!lost) names.push_back(name);
      EXPECT_EQ(salvage.FileExists(name), !lost) << name;
      const TSalvagedFile file = salvage.Read(name);
      if (lost) {
        EXPECT_FALSE(file.Fault.empty()) << name;
        continue;
      }
      std::string expected = contents[name];
      std::vector<int64_t> bad;
      if (name == "big" && !c.big_bad_pages.empty()) {
        for (int64_t p = c.big_bad_pages[0]; p < c.big_bad_pages[1]; ++p) {
          bad.push_back(p);
          // Each bad page of big becomes kData zeros, or fewer for its short last page, so the
          // expected length stays the file's length.
          const size_t from = size_t(p) * kData;
          expected.replace(from, std::min<size_t>(kData, expected.size() - from),
                           std::min<size_t>(kData, expected.size() - from), '\0');
        }
      }
      EXPECT_TRUE(file.Fault.empty()) << name << ": " << file.Fault;
      EXPECT_EQ(file.BadPages, bad) << name;
      EXPECT_TRUE(file.Bytes == expected) << name;
    }
    EXPECT_EQ(salvage.FileNames(), names);
    const std::vector<std::string>& faults = salvage.DirectoryFaults();
    if (*c.fault == '\0') {
      EXPECT_TRUE(faults.empty()) << faults[0];
    } else {
      ASSERT_EQ(faults.size(), 1u);
      // Only a substring is checked, so each case names just the part of the directory message it
      // depends on.
      EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
    EXPECT_TRUE(Contents(path) == damaged);  // read-only: not a byte changed
  }
}

TEST(ContainerSalvage, AContainerThatCannotBeOpenedRaisesTheEnginesMessage) {
  ScratchFolder dir;
  const std::string path = dir / "c.edb";
  Make(path, "x", "y");
  const std::string sound = ReadBytes(path);
  std::string header_damaged = sound;
  // Byte 280 + 40 is FirstDIRPageNo in the header; after the flip the stored checksum no longer
  // matches.
  header_damaged.at(280 + 40) ^= 0x01;  // the first directory page's number
  for (const auto& [bytes, password, expected] :
       {std::tuple{sound, "wrong", "invalid password"},
        std::tuple{header_damaged, "pw", "header is corrupted"}}) {
    SCOPED_TRACE(expected);
    sfs_test::WriteBytes(path, bytes);
    std::string message;
    try {
      // The constructor is expected to throw; if it does not, message stays empty and the check
      // below fails.
      TContainerSalvage salvage(path, password);
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(expected), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace hintarium::edb
