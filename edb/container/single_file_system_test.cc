/*
 * Exercises the container end to end through its public calls and, where the stored layout
 * matters, by reading or patching the container's bytes directly. The helpers create or open a
 * container, write and read whole files through a handle, capture the message of a thrown
 * Exception, and pick 32-bit words or page type bytes out of a raw copy in which page N starts
 * kPart + N * page size bytes in. The tests cover the header and page layout, the order in which
 * pages are stored, write batches, directories and search, container and file passwords, damaged
 * or patched input, read-only and shared opens, memory mode, and whether the free-space maps agree
 * with the pages that files hold.
 */
#include "edb/container/single_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/little_endian.h"
#include "edb/container/cipher.h"
#include "edb/container/container_header.h"
#include "edb/container/dir_manager.h"
#include "edb/container/file_time.h"
#include "edb/container/free_space_manager.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/password_block.h"
#include "edb/container/sfs_test_util.h"

namespace hintarium::edb {
namespace {

using sfs_test::FlipByte;
using sfs_test::ReadBytes;
using sfs_test::WriteBytes;

// These are passed as open_mode to the constructor and as FileOpen modes; the sums match the 34
// (read/write) and 64 (read-only) named in the constructor's comment.
constexpr uint16_t kReadWrite = fmOpenReadWrite | fmShareDenyWrite;  // 34
constexpr uint16_t kReadOnly = fmOpenRead | fmShareDenyNone;         // 64
// Every raw offset into a stored container adds this, so page N's bytes start at kPart + N * page
// size, as Word and PageType assume.
constexpr size_t kPart = 280;  // part header in front of logical offset 0

// Part size -1 takes the volume default, and question and answer stay empty, which the header test
// shows leaves the recovery field zeroed. The geometry defaults to 4096-byte pages with 8 pages
// per extent.
std::unique_ptr<TESingleFileSystem> Create(const std::string& path,
                                           const std::string& password = "",
                                           int32_t page_size = kNormalPageSize,
                                           int32_t per_extent = kNormalPagesPerExtent) {
  return std::make_unique<TESingleFileSystem>(path, -1, per_extent, page_size, "", "", password,
                                              false, fmCreate);
}

// Pages per extent and page size are passed as 0 because on open the geometry comes from the
// stored header, as the geometry test checks through PageSize after reopening.
std::unique_ptr<TESingleFileSystem> Open(const std::string& path, const std::string& password = "",
                                         uint16_t mode = kReadWrite) {
  return std::make_unique<TESingleFileSystem>(path, -1, 0, 0, "", "", password, false, mode);
}

// Each byte is seed + i % 23 + i / 4096. For seed 'a', byte 4097 is 'a' + 3 + 1. Equal offsets in
// different 4096-byte blocks therefore differ, so a page stored in the wrong place shows up in a
// comparison.
std::string Text(size_t n, char seed) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(seed + i % 23 + i / 4096);
  return text;
}

// fmCreate replaces any file of that name, so afterwards the file holds exactly these bytes. An
// ASSERT failing inside this void helper only returns from the helper; the calling test records
// the failure and goes on.
void WriteFile(TESingleFileSystem& sfs, const std::string& name, const std::string& bytes) {
  int32_t h = sfs.FileOpen(name, fmCreate);
  ASSERT_GE(h, 0) << name;
  ASSERT_EQ(sfs.FileWrite(h, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size())) << name;
  sfs.FileClose(h);
}

// A failed open returns a marker text, so a comparison with real content fails visibly. A short
// read shrinks the result to the bytes actually got, and a negative count empties it.
std::string ReadFile(TESingleFileSystem& sfs, const std::string& name) {
  // kReadWrite is used even on read-only containers; the read-only test shows this open still
  // succeeds there and only writes are refused.
  int32_t h = sfs.FileOpen(name, kReadWrite);
  if (h < 0) return "<open failed>";
  std::string bytes(size_t(sfs.FileSize(h)), '\0');
  int32_t got = sfs.FileRead(h, bytes.data(), int32_t(bytes.size()));
  sfs.FileClose(h);
  bytes.resize(size_t(std::max(got, 0)));
  return bytes;
}

// Returns the text of an Exception thrown by action, or an empty string when nothing is thrown;
// other exception types pass through to the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Reads a little-endian signed 32-bit value at a raw byte offset of the stored copy.
int32_t Word(const std::string& bytes, size_t at) {
  return LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// The page type sits at byte 8 of each stored page; this offset only fits containers with
// 4096-byte pages.
uint8_t PageType(const std::string& bytes, int page) {
  return uint8_t(bytes.at(kPart + size_t(page) * kNormalPageSize + 8));
}

TEST(TESingleFileSystem, FreshContainerHeaderLayout) {
  ScratchFolder dir;
  std::string path = dir / "hintarium.edb";
  Create(path).reset();
  std::string b = ReadBytes(path);
  // Creation stores only the part header and the 256-byte container header; no page beyond it
  // exists yet.
  ASSERT_EQ(b.size(), kPart + 256);
  EXPECT_EQ(b.substr(0, 8), "AAMVHFSS");
  // The part header holds a C string at offset 16; an empty one means no further part follows.
  EXPECT_EQ(std::string(b.c_str() + 16), "");  // no next part
  EXPECT_EQ(b.substr(kPart, 8), "AASFSSGN");
  // The word at header offset 8 must equal the checksum recomputed over the stored header.
  EXPECT_EQ(uint32_t(Word(b, kPart + 8)),
            TESFSHeader::Checksum(reinterpret_cast<const uint8_t*>(b.data()) + kPart));
  EXPECT_EQ(uint32_t(Word(b, kPart + 12)), 0x400851ECu);
  // Words from offset 16: page size 4096, 8 pages per extent, a 1 at offset 24, zero GAM pairs
  // (28), PFS pages (32), directory pages (36), first directory page (40) and entries (44), and a
  // page count of 1 at offset 48, the header page alone.
  const int32_t expected[] = {4096, 8, 1, 0, 0, 0, 0, 0, 1};  // offsets 16 .. 48
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Word(b, kPart + 16 + 4 * i), expected[i]) << 16 + 4 * i;
  // Without a password the 172 bytes from offset 52 stay zero. With one, the first 32 of them
  // become nonzero, and the next 32 stay zero when no question is given.
  EXPECT_EQ(b.substr(kPart + 52, 172), std::string(172, '\0'));
  // Byte 224 is 0 for this unencrypted container and becomes 1 once it is created with a password
  // below.
  EXPECT_EQ(b[kPart + 224], 0);
  EXPECT_EQ(b.substr(kPart + 225, 31), std::string(31, '\0'));

  // Creating again at the same path replaces the container, this time under a password.
  Create(path, "secret").reset();
  b = ReadBytes(path);
  EXPECT_EQ(b[kPart + 224], 1);
  EXPECT_NE(b.substr(kPart + 52, 32), std::string(32, '\0'));       // R encrypted
  EXPECT_EQ(b.substr(kPart + 52 + 32, 32), std::string(32, '\0'));  // no question: no recovery
  EXPECT_TRUE(TESingleFileSystem::IsContainerEncrypted(path));
  EXPECT_TRUE(TESingleFileSystem::CheckContainerPassword(path, "secret"));
  // The password check is case-sensitive: "Secret" fails where "secret" passes.
  EXPECT_FALSE(TESingleFileSystem::CheckContainerPassword(path, "Secret"));
}

TEST(TESingleFileSystem, AllocationWalkOfAFreshNormalContainer) {
  ScratchFolder dir;
  std::string path = dir / "walk.edb";
  auto sfs = Create(path);
  int32_t h = sfs->FileOpen("cheat.dat", fmCreate);
  // The first handle of a container is 0. Creating even an empty file already allocates extent 0
  // and its bookkeeping pages, so the stored file has grown before any write.
  ASSERT_EQ(h, 0);
  std::string b = ReadBytes(path);
  // Pages 1-8 form extent 0; with the header page that makes 9.
  EXPECT_EQ(Word(b, kPart + 48), 9);  // page count: extent 0 (pages 1-8) + header page
  EXPECT_EQ(Word(b, kPart + 40), 4);  // first directory page
  EXPECT_EQ(Word(b, kPart + 36), 1);
  EXPECT_EQ(Word(b, kPart + 44), 1);
  EXPECT_EQ(Word(b, kPart + 28), 1);  // one GAM/SGAM pair
  EXPECT_EQ(Word(b, kPart + 32), 1);  // one PFS page
  // Pages 1-4 carry types 4, 2, 3 and 1: the PFS, GAM, SGAM and directory pages, matching the
  // letter table of the ordering test.
  EXPECT_EQ(PageType(b, 1), 4);
  EXPECT_EQ(PageType(b, 2), 2);
  EXPECT_EQ(PageType(b, 3), 3);
  EXPECT_EQ(PageType(b, 4), 1);
  // The first write takes page 5 as the file's map page and page 6 as its data page.
  ASSERT_EQ(sfs->FileWrite(h, "hello", 5), 5);
  b = ReadBytes(path);
  EXPECT_EQ(PageType(b, 5), 5);
  EXPECT_EQ(PageType(b, 6), 6);
  // Map entries begin 32 bytes into the page. Offset 0 of the page links the next map page, and -1
  // ends the chain.
  EXPECT_EQ(Word(b, kPart + 5 * 4096 + 32), 6);  // the map's first entry
  EXPECT_EQ(Word(b, kPart + 5 * 4096), -1);      // the map chain ends there
  // The directory entry: first map page 5, size 5, name at 224.
  size_t entry = kPart + 4 * 4096 + 32;
  // Entry word 0 is the first map page and word 4 the size. Offset 40 holds -1 here, and the name
  // is a C string from entry offset 224.
  EXPECT_EQ(Word(b, entry), 5);
  EXPECT_EQ(Word(b, entry + 4), 5);
  EXPECT_EQ(Word(b, entry + 40), -1);
  EXPECT_EQ(std::string(b.c_str() + entry + 224), "cheat.dat");
  // PFS bits: pages 1-6 used (relative 0-5), 7 and 8 free.
  EXPECT_EQ(uint8_t(b[kPart + 4096 + 32]), 0xC0);
  sfs->FileClose(h);
}

TEST(TESingleFileSystem, AGrowingFileIsWrittenInTheSafeOrder) {
  ScratchFolder dir;
  auto sfs = Create(dir / "order.edb", "pw");
  WriteFile(*sfs, "first", "x");
  int32_t h = sfs->FileOpen("grown", fmCreate);
  ASSERT_EQ(sfs->FileWrite(h, "start", 5), 5);
  std::string order;  // one letter per stored page
  // The hook sees each page as it is stored. Page 0, the header, becomes 'H'; any other page
  // becomes the letter for its type byte.
  sfs->PageManager().OnPageWritten = [&order](int32_t page, const TPageHeader& header) {
    static const char kLetters[] =
        "H"
        "DGSPMd";  // header, directory, GAM, SGAM, PFS, map, data
    // Index 0 of kLetters is never picked by a type, since page 0 is handled apart; types 1-6 are
    // the codes seen in the layout test.
    order += page == 0 ? 'H' : kLetters[header.PageType];
  };
  // At 4064 data bytes a page, bytes 0-300004 span 74 pages. One of them already exists, which
  // gives the 73 new pages counted below.
  std::string text = Text(300000, 'g');  // 74 pages: fresh extents, the map page rewritten
  ASSERT_EQ(sfs->FileWrite(h, text.data(), int32_t(text.size())), int32_t(text.size()));
  sfs->PageManager().OnPageWritten = nullptr;
  // Free-space pages (and the header as the container grows), then the map pages, then the
  // new data pages zeroed, then the data, and the directory entry last.
  size_t maps = order.find('M');
  // The file stays consistent if the writes stop midway: maps and free space describe the pages
  // before data lands in them, and the entry carrying the new size is stored only after every page
  // it counts.
  ASSERT_NE(maps, std::string::npos);
  // Before the first map page, only header and free-space letters may appear.
  EXPECT_EQ(order.find_first_not_of("HGSP"), maps) << order;
  size_t data = order.find('d');
  EXPECT_EQ(order.find_first_not_of("M", maps), data) << order;
  // From the first data page on, only data pages follow, up to the single directory page at the
  // very end.
  EXPECT_EQ(order.find_first_not_of("d", data), order.size() - 1) << order;
  EXPECT_EQ(order.back(), 'D');
  EXPECT_EQ(std::count(order.begin(), order.end(), 'd'),
            73 + 74);  // 73 new pages zeroed, 74 written
  sfs->FileClose(h);
}

// A run of writes as the write-behind log makes them: two files growing side by side in
// small steps, a step across a page end, rewrites in place, a read back in between.
void WriteLikeTheLog(TESingleFileSystem& sfs, int32_t records, int32_t blocks) {
  std::string step = Text(120, 'r');
  std::string block = Text(512, 'b');
  // Ninety rounds grow the block file by 512 bytes and the record file by 120. Record 33 spans
  // bytes 3960-4079 and so crosses the 4064-byte page end.
  for (int i = 0; i < 90; ++i) {
    // The first byte carries the round number, so each record and block can be told apart when
    // read back.
    step[0] = char(i);
    block[0] = char(i);
    ASSERT_EQ(sfs.FileSeek(blocks, 0, int64_t{i} * 512), int64_t{i} * 512);
    ASSERT_EQ(sfs.FileWrite(blocks, block.data(), 512), 512);
    ASSERT_EQ(sfs.FileSeek(records, 0, i * 120), i * 120);
    ASSERT_EQ(sfs.FileWrite(records, step.data(), 120), 120);
    if (i % 10 == 9) {  // now and then a record edited in place
      // At i = 9, 19, 29 ... record i / 3 (3, 6, 9 ...) is rewritten. It is always an earlier
      // record, so a page already written is changed again.
      ASSERT_EQ(sfs.FileSeek(records, 0, (i / 3) * 120), (i / 3) * 120);
      ASSERT_EQ(sfs.FileWrite(records, step.data(), 120), 120);
    }
    // Reading record 48 during round 50 checks that a read sees an earlier write of the same run,
    // batched or not.
    if (i == 50) {
      char back[120];
      ASSERT_EQ(sfs.FileSeek(records, 0, 48 * 120), 48 * 120);
      ASSERT_EQ(sfs.FileRead(records, back, 120), 120);
      ASSERT_EQ(uint8_t(back[0]), 48);
    }
  }
  // A long run of edits in place, more pages than a batch keeps waiting.
  for (int i = 0; i < 400; ++i) {
    step[1] = char(i);
    // i * 37 % 90 scatters the edits over the 90 existing records (i = 1, 2, 3 give 37, 74, 21).
    // They jump across pages, and the highest start, 89 * 120, never grows the file.
    int64_t at = (i * 37 % 90) * 120;
    ASSERT_EQ(sfs.FileSeek(records, 0, at), at);
    ASSERT_EQ(sfs.FileWrite(records, step.data(), 120), 120);
  }
}

// Pages written in a batch reach the file as the same writes in the same order as without:
// the same pages, the same stored bytes; the container reads the same afterwards.
TEST(TESingleFileSystem, ABatchStoresTheWritesOfSingleWritesInTheirOrder) {
  // A fixed clock and random source make both runs store identical bytes, so the two containers
  // can be compared byte for byte. Each time reading advances the clock by 20000000.
  uint64_t clock = 127000000000000000;
  SetFileTimeSourceForTesting([&clock] { return clock += 20000000; });
  // Every random byte comes out as 7, pinning whatever random bytes container creation draws.
  SetRandomSourceForTesting([](uint8_t* p, size_t size) { std::fill(p, p + size, uint8_t{7}); });
  ScratchFolder dir;
  std::vector<std::string> orders, containers, records;
  for (bool batched : {false, true}) {
    // The clock restarts for each run, so both containers record the same times.
    clock = 127000000000000000;
    std::string path = dir / (batched ? "batched.edb" : "single.edb");
    auto sfs = Create(path, "pw");
    WriteFile(*sfs, "first", "x");
    int32_t dat = sfs->FileOpen("t.dat", fmCreate), bdf = sfs->FileOpen("t.bdf", fmCreate);
    std::string order;
    // Page number and checksum together show both which page was stored and what bytes it held, in
    // storing order.
    sfs->PageManager().OnPageWritten = [&order](int32_t page, const TPageHeader& header) {
      order += std::to_string(page) + ":" + std::to_string(header.Checksum) + " ";
    };
    if (batched) sfs->BeginWriteBatch();
    WriteLikeTheLog(*sfs, dat, bdf);
    if (batched) {
      EXPECT_TRUE(sfs->EndWriteBatch());
    }
    sfs->PageManager().OnPageWritten = nullptr;
    sfs->FileClose(dat);
    sfs->FileClose(bdf);
    records.push_back(ReadFile(*sfs, "t.dat"));
    sfs.reset();
    orders.push_back(order);
    containers.push_back(ReadBytes(path));
    // Reopening proves that the stored file, not only the open container, reads back the same.
    EXPECT_EQ(ReadFile(*Open(path, "pw"), "t.dat"), records.back());
  }
  // Empty functions restore the normal time and random sources for the tests that follow.
  SetFileTimeSourceForTesting({});
  SetRandomSourceForTesting({});
  EXPECT_EQ(orders[0], orders[1]);
  // EXPECT_TRUE on == keeps a failure from printing two whole containers.
  EXPECT_TRUE(containers[0] == containers[1]);
  EXPECT_EQ(records[0].size(), 90u * 120);
}

// A page of a batch that can't be stored (here past the process's file size limit) stops the
// batch there: the pages before it are stored, none after, and the container describes what
// is in the file; it goes on working and reopens as it describes.
TEST(TESingleFileSystem, ABatchThatCannotStoreAPageLeavesTheContainerAsStored) {
  ScratchFolder dir;
  std::string path = dir / "limit.edb";
  auto sfs = Create(path, "pw");
  int32_t h = sfs->FileOpen("grown", fmCreate);
  std::string start = Text(10000, 's');
  ASSERT_EQ(sfs->FileWrite(h, start.data(), int32_t(start.size())), int32_t(start.size()));
  // The container's size before the batch becomes the file-size limit. A page stored within the
  // old end fits, and the first page past it fails.
  int64_t file_end = int64_t(std::filesystem::file_size(path));
  sfs->BeginWriteBatch();
  ASSERT_EQ(sfs->FileSeek(h, 0, 0), 0);
  // This rewrite lies inside the file's existing pages, so it is stored before the failing page
  // and must survive.
  ASSERT_EQ(sfs->FileWrite(h, "early", 5), 5);
  std::string more = Text(40000, 'm');  // new pages, the first one past the limit below
  ASSERT_EQ(sfs->FileSeek(h, 0, int64_t(start.size())), int64_t(start.size()));
  ASSERT_EQ(sfs->FileWrite(h, more.data(), int32_t(more.size())), int32_t(more.size()));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limit = old;
  limit.rlim_cur = rlim_t(file_end);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  sighandler_t was = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool stored = sfs->EndWriteBatch();
  // The old limit and handler are restored right after the batch, so the rest of the test and
  // later tests can grow files again.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, was);
  EXPECT_FALSE(stored);
  EXPECT_EQ(sfs->FileSize(h), int64_t(start.size()));  // the entry that counts `more` never went
  sfs->FileClose(h);
  // The in-place rewrite reached the file. Bytes from 5 on are the original start, since the new
  // pages never did.
  EXPECT_EQ(ReadFile(*sfs, "grown"), "early" + start.substr(5));
  WriteFile(*sfs, "after", "still writable");
  sfs.reset();
  auto again = Open(path, "pw");
  EXPECT_EQ(ReadFile(*again, "grown"), "early" + start.substr(5));
  EXPECT_EQ(ReadFile(*again, "after"), "still writable");
}

TEST(TESingleFileSystem, EncryptedRoundTripOfManyFilesAcrossReopen) {
  ScratchFolder dir;
  std::string path = dir / "many.edb";
  // The sizes sit around 4064, the bytes one page holds, plus sizes spanning many pages.
  const size_t sizes[] = {0, 1, 4063, 4064, 4065, 70000, 200000};
  {
    auto sfs = Create(path, "864208642");
    // Twenty entries at seven a page need three directory pages (7 + 7 + 6).
    for (int i = 0; i < 20; ++i) {
      WriteFile(*sfs, "File" + std::to_string(i) + ".dat", Text(sizes[i % 7], char('a' + i)));
    }
    EXPECT_EQ(sfs->PageManager().Header().DIRPageCount, 3);  // 7 entries a page
  }
  std::string bytes = ReadBytes(path);
  // Text(200, 'f') is the start of File5.dat's content. Neither content nor names may appear in
  // the stored bytes.
  EXPECT_EQ(bytes.find(Text(200, 'f')), std::string::npos);  // nothing stored in the clear
  EXPECT_EQ(bytes.find("File1.dat"), std::string::npos);
  auto sfs = Open(path, "864208642");
  for (int i = 0; i < 20; ++i) {
    // Names are looked up regardless of letter case.
    EXPECT_EQ(ReadFile(*sfs, "FILE" + std::to_string(i) + ".DAT"),
              Text(sizes[i % 7], char('a' + i)))
        << i;
  }
  TESFSSearchRec search;
  std::vector<std::string> found;
  // A leading backslash names the root. Results come in slot order, so File0.dat is first.
  for (int r = sfs->FindFirst("\\*.dat", faAnyFile, search); r == 0; r = sfs->FindNext(search)) {
    found.push_back(search.Name);
  }
  EXPECT_EQ(found.size(), 20u);
  EXPECT_EQ(found.front(), "File0.dat");
  EXPECT_NE(sfs->FindFirst("*.idx", faAnyFile, search), 0);
}

TEST(TESingleFileSystem, EighthEntryLinksASecondDirectoryPageAndDeletedSlotsAreReused) {
  ScratchFolder dir;
  std::string path = dir / "dir.edb";
  auto sfs = Create(path);
  // Seven one-byte files fill the first directory page exactly.
  for (int i = 0; i < 7; ++i) WriteFile(*sfs, "t" + std::to_string(i), "x");
  EXPECT_EQ(sfs->PageManager().Header().DIRPageCount, 1);
  WriteFile(*sfs, "t7", "x");
  const TESFSHeader& header = sfs->PageManager().Header();
  EXPECT_EQ(header.DIRPageCount, 2);
  const auto& pages = sfs->DirManager().Pages();
  std::string b = ReadBytes(path);
  // Offset 0 of a directory page holds the number of the next directory page.
  EXPECT_EQ(Word(b, kPart + size_t(pages[0]) * 4096), pages[1]);  // next field of the first page

  // header refers to the live header, so header.DIREntryCount below sees later changes.
  int32_t page_count = header.PageCount;
  WriteFile(*sfs, "big", Text(50000, 'q'));
  int32_t after_big = sfs->PageManager().Header().PageCount;
  EXPECT_GT(after_big, page_count);
  // Deletion matches names case-insensitively; a second delete of the same name fails because it
  // no longer exists.
  ASSERT_TRUE(sfs->FileDelete("BIG"));
  EXPECT_FALSE(sfs->FileExists("big"));
  EXPECT_FALSE(sfs->FileDelete("big"));
  WriteFile(*sfs, "again", Text(50000, 'r'));
  // Nine entries are t0-t7 plus one slot that big freed and again took, so no tenth slot was
  // added.
  EXPECT_EQ(header.DIREntryCount, 9);                           // the deleted slot was reused
  // again needs as many pages as big did and takes exactly the freed ones, so the page count does
  // not grow.
  EXPECT_EQ(sfs->PageManager().Header().PageCount, after_big);  // and so were its pages
  EXPECT_EQ(ReadFile(*sfs, "again"), Text(50000, 'r'));
}

TEST(TESingleFileSystem, SparseWritesReadsAtTheEndAndSetSize) {
  ScratchFolder dir;
  auto sfs = Create(dir / "s.edb", "pw");
  int32_t h = sfs->FileOpen("f", fmCreate);
  // Seeking past the end is allowed; the write there leaves bytes 0-4999 reading as zeros.
  sfs->FileSeek(h, 0, 5000);
  ASSERT_EQ(sfs->FileWrite(h, "0123456789", 10), 10);
  EXPECT_EQ(sfs->FileSize(h), 5010);
  std::string back(6000, '?');
  sfs->FileSeek(h, 0, 0);
  // A read asking for 6000 bytes returns only the 5010 up to the end.
  ASSERT_EQ(sfs->FileRead(h, back.data(), 6000), 5010);  // up to the end only
  EXPECT_EQ(back.substr(0, 5000), std::string(5000, '\0'));
  EXPECT_EQ(back.substr(5000, 10), "0123456789");
  EXPECT_EQ(sfs->FileRead(h, back.data(), 10), 0);  // at the end
  // Origin 2 counts from the end, so the position becomes 5110.
  sfs->FileSeek(h, 2, 100);
  EXPECT_EQ(sfs->FileRead(h, back.data(), 10), 0);  // past the end

  // Cutting to 5003 drops "3456789". Growing to 9000 then reads zeros past 5003, not the old
  // bytes, as the 30-byte read from 4990 shows.
  EXPECT_EQ(sfs->FileSetSize(h, 5003), 5003);
  EXPECT_EQ(sfs->FileSetSize(h, 9000), 9000);  // grows with zeros
  sfs->FileSeek(h, 0, 4990);
  ASSERT_EQ(sfs->FileRead(h, back.data(), 30), 30);
  EXPECT_EQ(back.substr(0, 30), std::string(10, '\0') + "012" + std::string(17, '\0'));
  // Size 0 releases every page, so the entry keeps no map page (-1).
  EXPECT_EQ(sfs->FileSetSize(h, 0), 0);
  EXPECT_EQ(sfs->DirManager().ReadItem(0).FirstMapPageNo, -1);
  // Handle 77 was never handed out, so the invalid-handle code comes back.
  EXPECT_EQ(sfs->FileSetSize(77, 10), kEsfsInvalidHandle);
  sfs->FileClose(h);
}

TEST(TESingleFileSystem, FreeingTheHighestPagesCutsTheFileButKeepsThePageCount) {
  ScratchFolder dir;
  std::string path = dir / "cut.edb";
  auto sfs = Create(path);
  // Creating the empty file allocates extent 0, leaving page count 9.
  sfs->FileClose(sfs->FileOpen("first", fmCreate));  // pages 1-4 used, page count 9
  TFreeSpaceManager& fsm = sfs->FreeSpaceManager();
  // Freeing 8, 9 and 7 frees the top three pages, so the stored file ends after page 6 (7 pages).
  // Freeing 7 and 9 leaves 8 in use, so the file still holds pages 0-8 (9 pages).
  struct Case {
    std::vector<int32_t> freed;
    int32_t pages_left;
  } cases[] = {{{8, 9, 7}, 7}, {{7, 9}, 9}};
  for (const Case& c : cases) {
    std::vector<int32_t> got;
    // The five pages come out as 5-9, and the count jumps to 17: the header plus two whole extents
    // of 8.
    ASSERT_TRUE(fsm.GetPages(5, 5, got, false));
    EXPECT_EQ(got, (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(sfs->PageManager().PageCount(), 17);
    std::vector<int32_t> freed = c.freed;
    fsm.FreePages(freed);
    EXPECT_EQ(std::filesystem::file_size(path), kPart + size_t(c.pages_left) * 4096);
    // The page count stays 17 although the stored file got shorter.
    EXPECT_EQ(sfs->PageManager().PageCount(), 17);
    std::vector<int32_t> rest;
    for (int32_t p = 5; p <= 9; ++p) {
      if (!fsm.IsPageFree(p)) rest.push_back(p);
    }
    // Freeing whatever is still in use among 5-9 restores the state for the next case.
    fsm.FreePages(rest);
  }
  // The next growth writes at the old positions again.
  WriteFile(*sfs, "second", Text(9000, 'z'));
  EXPECT_EQ(ReadFile(*sfs, "second"), Text(9000, 'z'));
  // The 9000 bytes take three data pages and a map page from the freed region, so the count stays
  // 17.
  EXPECT_EQ(sfs->PageManager().PageCount(), 17);
}

TEST(TESingleFileSystem, RenameAndCaseInsensitiveNames) {
  ScratchFolder dir;
  auto sfs = Create(dir / "r.edb");
  WriteFile(*sfs, "Cheat.DAT", "one");
  WriteFile(*sfs, "walk.dat", "two");
  EXPECT_TRUE(sfs->FileExists("cheat.dat"));
  EXPECT_FALSE(sfs->FileRename("cheat.dat", "WALK.DAT"));         // the target exists
  EXPECT_TRUE(sfs->FileRename("cheat.dat", "CHEAT.dat"));         // letter case only
  EXPECT_TRUE(sfs->FileRename("CHEAT.dat", "sub\\konsole.dat"));  // makes the directory
  EXPECT_FALSE(sfs->FileExists("cheat.dat"));
  EXPECT_EQ(ReadFile(*sfs, "/SUB/Konsole.dat"), "one");
  EXPECT_TRUE(sfs->DirManager().DirectoryExists("sub"));
  // A doubled separator yields the bad-path code rather than not-found.
  EXPECT_EQ(sfs->DirManager().FindItem("sub\\\\konsole.dat"), kEsfsBadPath);
  EXPECT_EQ(sfs->DirManager().FindItem("nothing"), kEsfsNotFound);
  int32_t h = sfs->FileOpen("walk.dat", kReadWrite);
  EXPECT_FALSE(sfs->FileRename("walk.dat", "other.dat"));  // open
  EXPECT_FALSE(sfs->FileDelete("walk.dat"));
  // fmCreate on an open file is refused, even when the name is written in another letter case.
  EXPECT_EQ(sfs->FileOpen("WALK.dat", fmCreate), kEsfsFileIsOpen);
  sfs->FileClose(h);
  int32_t replaced = sfs->FileOpen("WALK.dat", fmCreate);  // closed: replaced
  EXPECT_EQ(sfs->FileSize(replaced), 0);
}

TEST(TESingleFileSystem, WrongPasswordAndDamageGiveTheErrorAndChangeNoByte) {
  ScratchFolder dir;
  std::string path = dir / "bad.edb";
  {
    auto sfs = Create(path, "right");
    WriteFile(*sfs, "data", Text(9000, 'd'));
  }
  // A wrong password and an empty one give the same message, and neither changes the stored bytes.
  const std::string invalid =
      "TESingleFileSystem.Create - invalid password specified, file name = \"" + path + "\"" +
      kPasswordOrInitialBlockHint;
  const std::string good = ReadBytes(path);
  EXPECT_EQ(ErrorOf([&] { Open(path, "wrong"); }), invalid);
  EXPECT_EQ(ErrorOf([&] { Open(path, ""); }), invalid);
  EXPECT_EQ(ReadBytes(path), good);

  // A flipped byte in a data page: the read stops with the checksum error.
  auto sfs = Open(path, "right");
  // The first data page directly follows the file's map page.
  int32_t data_page = sfs->DirManager().ReadItem(0).FirstMapPageNo + 1;
  sfs.reset();
  FlipByte(path, kPart + size_t(data_page) * 4096 + 100);
  std::string flipped = ReadBytes(path);
  // A read-only open writes nothing back, so the byte comparison below proves the failing read
  // changed nothing.
  sfs = Open(path, "right", kReadOnly);
  int32_t h = sfs->FileOpen("data", kReadOnly);
  std::string back(9000, '\0');
  // The first page fails its checksum, so the read returns 0 rather than any partial bytes.
  EXPECT_EQ(sfs->FileRead(h, back.data(), 9000), 0);
  EXPECT_EQ(sfs->LastError(), kEsfsChecksum);
  sfs.reset();
  EXPECT_EQ(ReadBytes(path), flipped);

  const std::string corrupted =
      "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.";
  // Each damage is applied to a fresh copy of the good bytes, so only one fault is present at a
  // time.
  struct Damage {
    size_t offset;
    std::string message;
  } damages[] = {
      {kPart + 20, corrupted},                                                      // header
      {kPart + 4 * 4096 + 40, "TDIRManager.Load - can not load page, pageNo = 4"},  // directory
      {kPart + 1 * 4096 + 40, "TFreeSpaceManager.LoadPFS - can not load page, pageNo = 1"},
  };
  // Each open must fail with the given message and leave the damaged bytes as they were.
  for (const Damage& d : damages) {
    WriteBytes(path, good);
    FlipByte(path, d.offset);
    std::string damaged = ReadBytes(path);
    EXPECT_EQ(ErrorOf([&] { Open(path, "right"); }), d.message);
    EXPECT_EQ(ReadBytes(path), damaged);
  }
  // Truncating to pages 0-2 makes loading the free-space maps fail.
  WriteBytes(path, good.substr(0, kPart + 3 * 4096));  // truncated inside the maps
  EXPECT_EQ(ErrorOf([&] { Open(path, "right"); }),
            "TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = 2");
  // A cut 100 bytes into page 6, the first data page, leaves maps and directory whole, so the open
  // works, but the read gets nothing and the short-read code.
  WriteBytes(path, good.substr(0, kPart + 6 * 4096 + 100));  // truncated inside the data
  sfs = Open(path, "right", kReadOnly);
  EXPECT_EQ(ReadFile(*sfs, "data"), "");
  EXPECT_EQ(sfs->LastError(), kEsfsDataReadShort);
  sfs.reset();
  // 300 bytes hold the part header and just 20 bytes of the container header.
  WriteBytes(path, good.substr(0, 300));
  EXPECT_EQ(ErrorOf([&] { Open(path, "right"); }), corrupted);
  EXPECT_EQ(ReadBytes(path).size(), 300u);
  std::filesystem::remove(path);
  EXPECT_EQ(ErrorOf([&] { Open(path, "right"); }), "File '" + path + "' not found");
}

TEST(TESingleFileSystem, ReadOnlyOpenWritesNothing) {
  ScratchFolder dir;
  std::string path = dir / "ro.edb";
  {
    auto sfs = Create(path);
    WriteFile(*sfs, "a", "alpha");
  }
  const std::string before = ReadBytes(path);
  {
    auto sfs = Open(path, "", kReadOnly);
    EXPECT_TRUE(sfs->ReadOnly());
    int32_t h = sfs->FileOpen("a", kReadOnly);
    EXPECT_EQ(ReadFile(*sfs, "a"), "alpha");
    // On a read-only container, writes return 0 and size changes give a negative code; create,
    // delete and rename fail.
    EXPECT_EQ(sfs->FileWrite(h, "x", 1), 0);
    EXPECT_LT(sfs->FileSetSize(h, 0), 0);
    EXPECT_LT(sfs->FileOpen("b", fmCreate), 0);
    EXPECT_FALSE(sfs->FileDelete("a"));
    sfs->FileClose(h);
    EXPECT_FALSE(sfs->FileRename("a", "b"));
  }
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(TESingleFileSystem, ASecondWriterIsRefusedReadersShare) {
  ScratchFolder dir;
  std::string path = dir / "two.edb";
  Create(path).reset();
  auto writer = Open(path);
  const std::string in_use = "File two.edb is in use by another program.";
  // A second read/write open of a container already open for writing is refused.
  EXPECT_EQ(ErrorOf([&] { Open(path); }), in_use);
  // A read-only open shares the container with the writer.
  auto reader = Open(path, "", kReadOnly);
  // Creating over the path is refused while anyone holds it open.
  EXPECT_EQ(ErrorOf([&] { Create(path); }), in_use);
  WriteFile(*writer, "seen", "by the reader");
  writer.reset();
  reader.reset();
  // After both close, a new writer sees what the first one wrote.
  EXPECT_EQ(ReadFile(*Open(path), "seen"), "by the reader");
}

TEST(TESingleFileSystem, MemoryModeLoadsAnExistingContainerAndKeepsChangesInMemory) {
  ScratchFolder dir;
  std::string path = dir / "mem.edb";
  {
    auto sfs = Create(path, "pw");
    WriteFile(*sfs, "kept", "on disk");
  }
  const std::string before = ReadBytes(path);
  {
    // in_memory with fmCreate over an existing path loads that container instead of replacing it;
    // every change stays in memory.
    TESingleFileSystem sfs(path, -1, 8, 4096, "", "", "pw", true, fmCreate);
    EXPECT_EQ(ReadFile(sfs, "kept"), "on disk");
    WriteFile(sfs, "new", Text(20000, 'm'));
    EXPECT_EQ(ReadFile(sfs, "new"), Text(20000, 'm'));
  }
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(TESingleFileSystem, CompactAndLargeGeometriesRoundTrip) {
  ScratchFolder dir;
  struct Geometry {
    int32_t page_size, per_extent;
  } geometries[] = {{kCompactPageSize, kCompactPagesPerExtent},
                    {kLargePageSize, kLargePagesPerExtent}};
  for (const Geometry& g : geometries) {
    std::string path = dir / "g" + std::to_string(g.page_size) + ".edb";
    {
      auto sfs = Create(path, "pw", g.page_size, g.per_extent);
      // Sizes run from 0 to 33000 in steps of 3000. Deleting and recreating f3 reuses freed pages
      // in each geometry.
      for (int i = 0; i < 12; ++i)
        WriteFile(*sfs, "f" + std::to_string(i), Text(size_t(i) * 3000, 'c'));
      ASSERT_TRUE(sfs->FileDelete("f3"));
      WriteFile(*sfs, "f3", Text(100, 'n'));
    }
    auto sfs = Open(path, "pw");
    EXPECT_EQ(sfs->PageManager().PageSize(), g.page_size);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(ReadFile(*sfs, "f" + std::to_string(i)),
                i == 3 ? Text(100, 'n') : Text(size_t(i) * 3000, 'c'))
          << g.page_size << " " << i;
    }
  }
}

TEST(TESingleFileSystem, FilesWithTheirOwnPassword) {
  ScratchFolder dir;
  std::string path = dir / "own.edb";
  {
    auto sfs = Create(path);
    // A file password encrypts this file's pages even though the container has no password.
    int32_t h = sfs->FileOpen("locked.dat", fmCreate, "inner");
    ASSERT_GE(h, 0);
    ASSERT_EQ(sfs->FileWrite(h, "hidden text", 11), 11);
    sfs->FileClose(h);
  }
  EXPECT_EQ(ReadBytes(path).find("hidden text"), std::string::npos);  // its pages are encrypted
  auto sfs = Open(path);
  // With no OnPasswordQuery handler set, the open fails with the no-password code.
  EXPECT_EQ(sfs->FileOpen("locked.dat", kReadWrite), kEsfsNoPassword);  // no prompt: cancelled
  int asked = 0;
  sfs->OnPasswordQuery = [&](const std::string& name, std::string& password) {
    EXPECT_EQ(name, "locked.dat");
    password = ++asked == 1 ? "guess" : "inner";
    return true;
  };
  // The given "wrong" fails, and the handler is then asked until it gives the right one: "guess"
  // fails, "inner" opens, two calls in all.
  int32_t h = sfs->FileOpen("locked.dat", kReadWrite, "wrong");
  ASSERT_GE(h, 0);
  EXPECT_EQ(asked, 2);
  char back[11];
  ASSERT_EQ(sfs->FileRead(h, back, 11), 11);
  EXPECT_EQ(std::string(back, 11), "hidden text");
}

TEST(TESingleFileSystem, DirectoriesAndSearchAttributes) {
  ScratchFolder dir;
  auto sfs = Create(dir / "d.edb");
  TDIRManager& dirs = sfs->DirManager();
  // ForceDirectories creates every missing level. CreateDir on a level that already exists fails.
  EXPECT_TRUE(dirs.ForceDirectories("one\\two"));
  EXPECT_TRUE(dirs.DirectoryExists("ONE/Two"));
  // The root counts as an existing directory.
  EXPECT_TRUE(dirs.DirectoryExists("\\"));
  EXPECT_FALSE(dirs.CreateDir("one"));
  WriteFile(*sfs, "one\\two\\inner.dat", "deep");
  WriteFile(*sfs, "top.dat", "top");
  // ".." steps back out of two before the path goes into it again.
  EXPECT_EQ(ReadFile(*sfs, "one\\two\\..\\two\\INNER.DAT"), "deep");
  EXPECT_LT(sfs->FileOpen("one", kReadWrite), 0);  // a directory is no file
  TESFSSearchRec search;
  std::vector<std::string> names;
  for (int r = sfs->FindFirst("\\*", 0, search); r == 0; r = sfs->FindNext(search))
    names.push_back(search.Name);
  // Without faDirectory, the root search returns files only.
  EXPECT_EQ(names, std::vector<std::string>{"top.dat"});  // directories only when asked
  names.clear();
  for (int r = sfs->FindFirst("*", faDirectory, search); r == 0; r = sfs->FindNext(search))
    names.push_back(search.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "top.dat"}));
  // Forward slashes work as separators in a mask. The record found carries the name, the size and
  // a nonzero time.
  ASSERT_EQ(sfs->FindFirst("one/two/*.DAT", 0, search), 0);
  EXPECT_EQ(search.Name, "inner.dat");
  EXPECT_EQ(search.Size, 4);
  EXPECT_NE(search.Time, 0);
  EXPECT_NE(sfs->FindFirst("missing\\*", faAnyFile, search), 0);
}

// Stores a word in a page's data and keeps the page's XOR checksum right, as a careful
// forger would: only the structure is wrong then.
void PatchPageWord(std::string& b, int32_t page, size_t data_offset, int32_t value) {
  // The patched word lies past the page header; the page's checksum word sits at page offset 4.
  size_t at = kPart + size_t(page) * kNormalPageSize + kPageHeaderSize + data_offset;
  int32_t old = Word(b, at);
  StoreI32(reinterpret_cast<uint8_t*>(b.data()) + at, value);
  size_t sum = kPart + size_t(page) * kNormalPageSize + 4;
  // Because the checksum is an XOR, swapping old for value changes it by old ^ value, so the
  // patched page still passes its checksum.
  StoreI32(reinterpret_cast<uint8_t*>(b.data()) + sum, Word(b, sum) ^ old ^ value);
}

void PatchHeaderWord(std::string& b, size_t offset, int32_t value) {
  // The header checksum at offset 8 is recomputed over the whole patched header, so the open gets
  // past the checksum test.
  StoreI32(reinterpret_cast<uint8_t*>(b.data()) + kPart + offset, value);
  StoreU32(reinterpret_cast<uint8_t*>(b.data()) + kPart + 8,
           TESFSHeader::Checksum(reinterpret_cast<const uint8_t*>(b.data()) + kPart));
}

TEST(TESingleFileSystem, ForgedStructuresGiveErrorsNotCrashes) {
  ScratchFolder dir;
  std::string path = dir / "forged.edb";
  {
    auto sfs = Create(path);
    WriteFile(*sfs, "data", Text(9000, 'd'));  // map page 5, data pages 6-8
  }
  const std::string good = ReadBytes(path);
  std::string b = good;
  // Data offset 4 of the map page is its second entry; 99999 points far past the stored file.
  PatchPageWord(b, 5, 4, 99999);  // the second data page lies outside the container
  WriteBytes(path, b);
  {
    auto sfs = Open(path, "", kReadOnly);
    int32_t h = sfs->FileOpen("data", kReadOnly);
    std::string back(9000, '\0');
    // The first data page reads its 4064 bytes. The read then stops at the bad entry with the
    // short header-read code.
    EXPECT_EQ(sfs->FileRead(h, back.data(), 9000), 4064);
    EXPECT_EQ(sfs->LastError(), kEsfsHeaderReadShort);
  }
  b = good;
  // Data offset 4 of the directory page is the first entry's size. 0x7FFFFFF0 needs far more map
  // entries than the chain holds, so the read throws.
  PatchPageWord(b, 4, 4, 0x7FFFFFF0);  // a size that needs more pages than exist
  WriteBytes(path, b);
  {
    auto sfs = Open(path, "", kReadOnly);
    int32_t h = sfs->FileOpen("data", kReadOnly);
    char c;
    EXPECT_EQ(ErrorOf([&] { sfs->FileRead(h, &c, 1); }),
              "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
  }
  b = good;
  // Offset 36 is the directory page count. Storing 4 in page 4's next field makes the chain loop
  // back to itself.
  PatchHeaderWord(b, 36, 2);  // two directory pages, the chain coming back to the first
  StoreI32(reinterpret_cast<uint8_t*>(b.data()) + kPart + 4 * kNormalPageSize, 4);
  WriteBytes(path, b);
  EXPECT_EQ(ErrorOf([&] { Open(path, "", kReadOnly); }),
            "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
  b = good;
  PatchHeaderWord(b, 44,
                  0);  // no directory entries beside a directory page: not an empty container
  WriteBytes(path, b);
  EXPECT_EQ(ErrorOf([&] { Open(path, "", kReadOnly); }),
            "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
  b = good;
  PatchHeaderWord(b, 32, 0);  // no PFS page for the extent
  WriteBytes(path, b);
  EXPECT_EQ(ErrorOf([&] { Open(path, "", kReadOnly); }),
            "TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  b = good;
  PatchHeaderWord(b, 16, 100);  // page size
  WriteBytes(path, b);
  EXPECT_EQ(ErrorOf([&] { Open(path, "", kReadOnly); }),
            "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
  b = good;
  // 65 words from offset 224 fill 260 name bytes with no zero among them; the search still returns
  // a name of exactly 260 characters.
  for (size_t i = 0; i < 65; ++i) PatchPageWord(b, 4, 224 + 4 * i, 0x6E6E6E6E);  // no terminator
  WriteBytes(path, b);
  auto sfs = Open(path, "", kReadOnly);
  TESFSSearchRec search;
  ASSERT_EQ(sfs->FindFirst("*", faAnyFile, search), 0);
  EXPECT_EQ(search.Name, std::string(260, 'n'));
}

// Every page is either in use (maps of the free space, directory, a file's map or data) or
// marked free, never both, after any mix of growth, truncation and deletion, and after reopen.
void ExpectMapsMatchPagesInUse(TESingleFileSystem& sfs, bool check_gam) {
  TFreeSpaceManager& fsm = sfs.FreeSpaceManager();
  std::set<int32_t> used;
  // Each GAM page has its SGAM page directly after it, as at pages 2 and 3 of a fresh container.
  for (int32_t p : fsm.PFSPages()) used.insert(p);
  for (int32_t p : fsm.GAMPages()) used.insert({p, p + 1});
  for (int32_t p : sfs.DirManager().Pages()) used.insert(p);
  for (int32_t slot = 0; slot < sfs.DirManager().EntryCount(); ++slot) {
    const TDIREntry& entry = sfs.DirManager().ReadItem(slot);
    if (entry.Deleted || entry.FirstMapPageNo == -1) continue;
    std::vector<int32_t> maps, data;
    sfs.PageMapManager().GetMaps(entry, maps, data);
    // An insert that fails means the page was already claimed by the free-space maps, the
    // directory or another file.
    for (int32_t p : maps) EXPECT_TRUE(used.insert(p).second) << "page " << p << " used twice";
    for (int32_t p : data) EXPECT_TRUE(used.insert(p).second) << "page " << p << " used twice";
  }
  int32_t page_count = sfs.PageManager().PageCount();
  // Page 0 is the header and is skipped. Every other page must be free exactly when nothing claims
  // it.
  for (int32_t p = 1; p < page_count; ++p) EXPECT_NE(fsm.IsPageFree(p), used.count(p) > 0) << p;
  int32_t per_extent = sfs.PageManager().PagesPerExtent();
  // ExtentFree must be true only for extents whose every page is free. Extent e starts at page 1 +
  // e * per_extent, so extent 1 of a normal container starts at page 9.
  for (int32_t e = 0; check_gam && e < fsm.ExtentCount(); ++e) {
    bool all_free = true;
    for (int32_t i = 0; i < per_extent; ++i)
      all_free = all_free && fsm.IsPageFree(1 + e * per_extent + i);
    EXPECT_EQ(fsm.ExtentFree(e), all_free) << "extent " << e;
  }
}

TEST(TESingleFileSystem, FreeSpaceMapsMatchThePagesInUse) {
  ScratchFolder dir;
  struct Geometry {
    int32_t page_size, per_extent;
  } geometries[] = {{kCompactPageSize, kCompactPagesPerExtent},
                    {kNormalPageSize, kNormalPagesPerExtent}};
  for (const Geometry& g : geometries) {
    std::string path = dir / "maps" + std::to_string(g.page_size) + ".edb";
    std::map<std::string, std::string> model;  // what every file must hold
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed makes every run take the same 300 steps.
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245 + 12345;
      return (seed >> 8) % n;
    };
    {
      auto sfs = Create(path, "", g.page_size, g.per_extent);
      for (int step = 0; step < 300; ++step) {
        std::string name = "file" + std::to_string(next(12));
        // One step in four deletes, one resizes, and two write.
        switch (next(4)) {
          case 0:
            EXPECT_EQ(sfs->FileDelete(name), model.erase(name) == 1);
            break;
          case 1: {
            // Existing files are opened read/write so their content is kept; fmCreate would empty
            // them.
            int32_t h = sfs->FileOpen(name, sfs->FileExists(name) ? kReadWrite : fmCreate);
            ASSERT_GE(h, 0);
            int64_t size = next(60000);
            EXPECT_EQ(sfs->FileSetSize(h, size), size);
            EXPECT_EQ(sfs->FileSize(h), size);
            model[name].resize(size_t(size), '\0');
            sfs->FileClose(h);
            break;
          }
          default: {
            int32_t h = sfs->FileOpen(name, sfs->FileExists(name) ? kReadWrite : fmCreate);
            ASSERT_GE(h, 0);
            std::string text = Text(next(30000), char('a' + next(20)));
            size_t at = next(40000);
            sfs->FileSeek(h, 0, int64_t(at));
            EXPECT_EQ(sfs->FileWrite(h, text.data(), int32_t(text.size())), int32_t(text.size()));
            sfs->FileClose(h);
            std::string& expected = model[name];
            // An empty write changes neither size nor content, so the model is left alone.
            // Otherwise the model grows with zeros up to the write's end.
            if (!text.empty() && expected.size() < at + text.size())
              expected.resize(at + text.size(), '\0');
            if (!text.empty()) expected.replace(at, text.size(), text);
          }
        }
      }
      // The GAM consistency check runs only for the normal geometry.
      ExpectMapsMatchPagesInUse(*sfs, g.page_size == kNormalPageSize);
    }
    auto sfs = Open(path);
    ExpectMapsMatchPagesInUse(*sfs, g.page_size == kNormalPageSize);
    for (const auto& [name, bytes] : model) EXPECT_TRUE(ReadFile(*sfs, name) == bytes) << name;
    // The number of live slots must match the modelled files, so every delete really released its
    // slot.
    int live = 0;
    for (int32_t slot = 0; slot < sfs->DirManager().EntryCount(); ++slot)
      live += !sfs->DirManager().ReadItem(slot).Deleted;
    EXPECT_EQ(live, int(model.size()));
  }
}

}  // namespace
}  // namespace hintarium::edb
