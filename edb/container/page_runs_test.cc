// Runs of consecutive pages move in one read or write of the container; these tests hold
// them to the bytes, checks and write order of the same pages moved one at a time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edb/container/dir_manager.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/sfs_test_util.h"
#include "edb/container/single_file_system.h"
#include "platform/faulty_file_io.h"

namespace hintarium::edb {
namespace {

using sfs_test::FlipByte;
using sfs_test::ReadBytes;

constexpr size_t kPart = 280;  // part header in front of logical offset 0
constexpr uint16_t kReadWrite = fmOpenReadWrite | fmShareDenyWrite;

std::unique_ptr<TESingleFileSystem> Create(const std::string& path, const std::string& password) {
  return std::make_unique<TESingleFileSystem>(path, -1, kNormalPagesPerExtent, kNormalPageSize, "",
                                              "", password, false, fmCreate);
}

std::unique_ptr<TESingleFileSystem> Open(const std::string& path, const std::string& password) {
  return std::make_unique<TESingleFileSystem>(path, -1, 0, 0, "", "", password, false, kReadWrite);
}

std::string Pattern(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// The data pages of `name`.
std::vector<int32_t> DataPages(TESingleFileSystem& sfs, const std::string& name) {
  std::vector<int32_t> maps, data;
  int32_t slot = sfs.DirManager().FindItem(name);
  sfs.PageMapManager().GetMaps(sfs.DirManager().ReadItem(slot), maps, data);
  return data;
}

// A file of 40 pages written in one step lies in consecutive pages from `first` on.
struct RunFixture {
  explicit RunFixture(const std::string& password) {
    sfs = Create(dir / "runs.edb", password);
    int32_t h = sfs->FileOpen("run", fmCreate);
    EXPECT_EQ(sfs->FileWrite(h, text.data(), int32_t(text.size())), int32_t(text.size()));
    sfs->FileClose(h);
    pages = DataPages(*sfs, "run");
    first = pages[8];  // past the first extent's pages, whose run the map page breaks
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(pages[size_t(8 + i)], first + i);
  }
  TPageFileManager& pm() { return sfs->PageManager(); }

  ScratchFolder dir;
  std::string text = Pattern(40 * 4064, 7);
  std::unique_ptr<TESingleFileSystem> sfs;
  std::vector<int32_t> pages;
  int32_t first = 0;
};

TEST(PageRuns, AReadOfARunGivesTheBytesOfThePagesReadOneByOne) {
  for (const char* password : {"", "pw"}) {
    RunFixture f(password);
    const int32_t ds = f.pm().DataSize();
    std::string single;
    for (int32_t i = 0; i < 20; ++i) {
      std::string page(size_t(ds), '\0');
      TPageHeader header;
      ASSERT_TRUE(f.pm().ReadPage(header, f.first + i, reinterpret_cast<uint8_t*>(page.data())));
      single += page;
    }
    ASSERT_EQ(single, f.text.substr(8 * size_t(ds), 20 * size_t(ds)));
    const std::pair<int64_t, int64_t> slices[] = {
        {0, 20 * ds}, {1, 1}, {ds - 1, 2}, {100, 5 * ds}, {3 * ds, 17 * ds}};
    for (auto [skip, size] : slices) {
      std::string got(size_t(size), '\0');
      int32_t pages = int32_t((skip + size + ds - 1) / ds);
      EXPECT_EQ(
          f.pm().ReadPages(f.first, pages, skip, size, reinterpret_cast<uint8_t*>(got.data())),
          pages);
      EXPECT_EQ(got, single.substr(size_t(skip), size_t(size)))
          << password << " " << skip << "+" << size;
    }
    // A run reaching past the container reads the pages inside it and stops as ReadPage does.
    int32_t last = f.pm().PageCount() - 2;
    std::string two(3 * size_t(ds), '\0');
    EXPECT_EQ(f.pm().ReadPages(last, 3, 0, 3 * ds, reinterpret_cast<uint8_t*>(two.data())), 2);
    EXPECT_EQ(f.pm().LastError(), kEsfsHeaderReadShort);
  }
}

// A system may hand back part of a run; the pages still arrive whole and checked.
TEST(PageRuns, ARunTheSystemHandsBackInPiecesGivesTheSameBytes) {
  FaultyFileIo io;  // outlives the container that reads through it
  RunFixture f("pw");
  const int32_t ds = f.pm().DataSize();
  io.read_chunk = 1000;
  f.pm().File().SetFileIo(io);
  std::string got(20 * size_t(ds), '\0');
  EXPECT_EQ(f.pm().ReadPages(f.first, 20, 0, 20 * ds, reinterpret_cast<uint8_t*>(got.data())), 20);
  EXPECT_EQ(got, f.text.substr(8 * size_t(ds), 20 * size_t(ds)));
}

TEST(PageRuns, AWriteOfARunStoresTheBytesAndOrderOfPagesWrittenOneByOne) {
  RunFixture f("pw");
  const int32_t ds = f.pm().DataSize();
  std::string data = Pattern(12 * size_t(ds), 99);
  std::vector<const uint8_t*> pointers;
  for (int32_t i = 0; i < 12; ++i)
    pointers.push_back(reinterpret_cast<const uint8_t*>(data.data()) + i * ds);
  auto headers = [] {
    std::vector<TPageHeader> h(12);
    for (size_t i = 0; i < h.size(); ++i)
      h[i].PageType = kPageData, h[i].Encryption = 1, h[i].NextPageNo = int32_t(i);
    return h;
  };
  std::vector<std::pair<int32_t, int32_t>> order;  // page, checksum
  f.pm().OnPageWritten = [&order](int32_t page, const TPageHeader& h) {
    order.emplace_back(page, h.Checksum);
  };

  std::vector<TPageHeader> one = headers();
  for (int32_t i = 0; i < 12; ++i)
    ASSERT_TRUE(f.pm().WritePage(one[size_t(i)], f.first + i, pointers[size_t(i)]));
  f.sfs->Flush();
  std::string by_page = ReadBytes(f.dir / "runs.edb");
  auto order_by_page = std::move(order);
  order.clear();

  std::string other = Pattern(12 * size_t(ds), 5);
  for (int32_t i = 0; i < 12; ++i) {
    TPageHeader h;
    ASSERT_TRUE(
        f.pm().WritePage(h, f.first + i, reinterpret_cast<const uint8_t*>(other.data()) + i * ds));
  }
  order.clear();
  std::vector<TPageHeader> run = headers();
  ASSERT_EQ(f.pm().WritePages(run.data(), f.first, 12, pointers.data()), 12);
  f.sfs->Flush();
  EXPECT_EQ(ReadBytes(f.dir / "runs.edb"), by_page);
  EXPECT_EQ(order, order_by_page);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(run[i].Checksum, one[i].Checksum);
}

TEST(PageRuns, ADamagedPageStopsARunAfterThePagesBeforeIt) {
  RunFixture f("pw");
  const int32_t ds = f.pm().DataSize();
  const int32_t bad = f.first + 3;
  f.sfs.reset();
  FlipByte(f.dir / "runs.edb", kPart + size_t(bad) * 4096 + 32 + 10);
  auto sfs = Open(f.dir / "runs.edb", "pw");
  std::string got(6 * size_t(ds), '\0');
  EXPECT_EQ(
      sfs->PageManager().ReadPages(f.first, 6, 0, 6 * ds, reinterpret_cast<uint8_t*>(got.data())),
      3);
  EXPECT_EQ(sfs->PageManager().LastError(), kEsfsChecksum);
  EXPECT_EQ(got.substr(0, 3 * size_t(ds)), f.text.substr(8 * size_t(ds), 3 * size_t(ds)));

  // A read from the middle of the file's 9th page gets up to the damaged page.
  int32_t h = sfs->FileOpen("run", kReadWrite);
  int64_t from = 8 * int64_t{ds} + 100;
  sfs->FileSeek(h, 0, from);
  std::string read(5 * size_t(ds), '\0');
  EXPECT_EQ(sfs->FileRead(h, read.data(), int32_t(read.size())), 3 * ds - 100);
  EXPECT_EQ(sfs->LastError(), kEsfsChecksum);
  // A write ending inside the damaged page stores the pages before it and stops there.
  std::string patch = Pattern(size_t(2 * ds + 200), 3);
  sfs->FileSeek(h, 0, from + ds);
  EXPECT_EQ(sfs->FileWrite(h, patch.data(), int32_t(patch.size())), 2 * ds - 100);
  EXPECT_EQ(sfs->LastError(), kEsfsChecksum);
  sfs->FileSeek(h, 0, from + ds);
  std::string back(size_t(2 * ds - 100), '\0');
  EXPECT_EQ(sfs->FileRead(h, back.data(), int32_t(back.size())), int32_t(back.size()));
  EXPECT_EQ(back, patch.substr(0, back.size()));
  sfs->FileClose(h);
}

// Two files grown in turns get interleaved pages: runs of every length, broken runs and
// partial pages at both ends, checked against a plain copy of the bytes, also after reopening.
TEST(PageRuns, FilesWrittenAndReadInOddStepsMatchTheirBytes) {
  for (const char* password : {"", "pw"}) {
    ScratchFolder dir;
    std::string model[2];
    {
      auto sfs = Create(dir / "odd.edb", password);
      int32_t h[2] = {sfs->FileOpen("a", fmCreate), sfs->FileOpen("b", fmCreate)};
      const int32_t steps[] = {1, 4063, 4064, 4065, 10000, 3, 70000, 8128, 123457};
      uint32_t seed = 1;
      for (int round = 0; round < 3; ++round) {
        for (int32_t step : steps) {
          for (int f = 0; f < 2; ++f) {
            std::string bytes = Pattern(size_t(step), seed++);
            ASSERT_EQ(sfs->FileWrite(h[f], bytes.data(), step), step);
            model[f] += bytes;
          }
        }
      }
      // Overwrites at odd places, one reaching past the end.
      for (int f = 0; f < 2; ++f) {
        for (int64_t at : {int64_t{5}, int64_t{4064 * 7 - 1}, int64_t(model[f].size()) - 9000}) {
          std::string bytes = Pattern(20000, seed++);
          sfs->FileSeek(h[f], 0, at);
          ASSERT_EQ(sfs->FileWrite(h[f], bytes.data(), 20000), 20000);
          model[f].resize(std::max(model[f].size(), size_t(at) + bytes.size()));
          model[f].replace(size_t(at), bytes.size(), bytes);
        }
        sfs->FileClose(h[f]);
      }
    }
    auto sfs = Open(dir / "odd.edb", password);
    for (int f = 0; f < 2; ++f) {
      for (int32_t step : {1000, 4064, 4096, 65536, 1 << 20}) {
        int32_t h = sfs->FileOpen(f == 0 ? "a" : "b", kReadWrite);
        std::string got;
        std::string chunk(size_t(step), '\0');
        for (int32_t n; (n = sfs->FileRead(h, chunk.data(), step)) > 0;)
          got.append(chunk, 0, size_t(n));
        sfs->FileClose(h);
        EXPECT_TRUE(got == model[f]) << password << " file " << f << " step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace hintarium::edb
