#include "mti/blob_file.h"

#include <gtest/gtest.h>

#include <map>

#include "mti/mti_errors.h"
#include "mti/table_test_support.h"

namespace hintarium::mti {
namespace {

using table_test::I32At;
using table_test::ReadBytes;

constexpr int32_t B = 64;          // block size of the fixtures
constexpr int32_t kArea = B - 24;  // value bytes per block

class BlobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "t.blb";
    std::string header(B, '\0');
    StoreI32(reinterpret_cast<uint8_t*>(header.data()), B);
    StoreI32(reinterpret_cast<uint8_t*>(header.data()) + 4, -1);
    table_test::WriteBytes(path_, header);
  }

  std::vector<int32_t> Header(int32_t offset) {
    std::string bytes = ReadBytes(path_);
    std::vector<int32_t> h;
    for (int i = 0; i < 6; ++i) h.push_back(I32At(bytes, size_t(offset + 4 * i)));
    return h;
  }

  ScratchFolder dir_;
  std::string path_;
};

TEST_F(BlobFileTest, WriterAppendsFiveFreeBlocksLinkedInOrder) {
  TBlobFile blob;
  ASSERT_TRUE(blob.Open(path_, true));
  EXPECT_EQ(blob.FreeList(), (std::vector<int32_t>{64, 128, 192, 256, 320}));
  std::string bytes = ReadBytes(path_);
  ASSERT_EQ(bytes.size(), 6u * B);
  EXPECT_EQ(I32At(bytes, 4), 64);
  EXPECT_EQ(Header(64), (std::vector<int32_t>{-1, -1, -1, -1, 128, -1}));
  EXPECT_EQ(Header(320), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
  blob.Close(nullptr);
  // A read-only open appends nothing.
  TBlobFile reader;
  ASSERT_TRUE(reader.Open(path_, false));
  EXPECT_EQ(reader.FreeList().size(), 5u);
}

TEST_F(BlobFileTest, ChainsAndTheirBlockHeaders) {
  TBlobFile blob;
  ASSERT_TRUE(blob.Open(path_, true));
  std::string one(kArea, 'a');  // exactly one block
  std::string two = one + "b";  // one byte more: two blocks, the second with 1 byte
  int32_t p1 = blob.WriteNew(one, 3, 1);
  int32_t p2 = blob.WriteNew(two, 4, 2);
  EXPECT_EQ(blob.WriteNew("", 5, 1), -1);
  EXPECT_EQ(Header(p1), (std::vector<int32_t>{-1, -1, kArea, 3, kArea, 1}));
  std::vector<int32_t> h2 = Header(p2);
  EXPECT_EQ(h2[1], -1);
  EXPECT_EQ(h2[2], kArea);
  EXPECT_EQ(h2[3], 4);
  EXPECT_EQ(h2[4], kArea + 1);
  EXPECT_EQ(Header(h2[0]), (std::vector<int32_t>{-1, p2, 1, -1, kArea + 1, 2}));
  std::string bytes = ReadBytes(path_);
  EXPECT_EQ(bytes[size_t(h2[0] + 24)], 'b');
  for (int i = 25; i < B; ++i) ASSERT_EQ(bytes[size_t(h2[0] + i)], 0) << i;  // zero after the value
  EXPECT_EQ(blob.ReadValue(p1), one);
  EXPECT_EQ(blob.ReadValue(p2), two);
  EXPECT_EQ(I32At(bytes, 4), blob.FreeList().front());
}

TEST_F(BlobFileTest, RewriteInPlaceShrinksAndGrows) {
  TBlobFile blob;
  ASSERT_TRUE(blob.Open(path_, true));
  std::string three(3 * kArea, 'x');
  int32_t p = blob.WriteNew(three, 7, 0);
  size_t free_before = blob.FreeList().size();
  EXPECT_EQ(blob.Rewrite(p, "short"), p);  // 3 blocks -> 1: two freed
  EXPECT_EQ(blob.FreeList().size(), free_before + 2);
  EXPECT_EQ(blob.ReadValue(p), "short");
  EXPECT_EQ(Header(p), (std::vector<int32_t>{-1, -1, 5, 7, 5, 0}));
  std::string grown(3 * kArea - 3, 'y');
  EXPECT_EQ(blob.Rewrite(p, grown), p);  // 1 block -> 3: keeps the first, chains two new ones
  EXPECT_EQ(blob.ReadValue(p), grown);
  std::vector<int32_t> h = Header(p);
  EXPECT_EQ(Header(h[0])[1], p);
  EXPECT_EQ(Header(h[0])[3], -1);
  EXPECT_THROW(blob.Rewrite(p, ""), EBlobError);
}

TEST_F(BlobFileTest, FreeKeepsTheChainSortedOnDisk) {
  TBlobFile blob;
  ASSERT_TRUE(blob.Open(path_, true));
  int32_t a = blob.WriteNew(std::string(2 * kArea, 'a'), 1, 0);
  int32_t b = blob.WriteNew("b", 2, 0);
  blob.Free(a);
  std::vector<int32_t> list = blob.FreeList();
  ASSERT_TRUE(std::is_sorted(list.begin(), list.end()));
  EXPECT_EQ(I32At(ReadBytes(path_), 4), list.front());
  for (size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(Header(list[i]),
              (std::vector<int32_t>{-1, -1, -1, -1, i + 1 < list.size() ? list[i + 1] : -1, -1}));
  EXPECT_THROW(blob.Free(a), EBlobError);  // a free block is no chain
  EXPECT_EQ(blob.ReadValue(b), "b");
}

TEST_F(BlobFileTest, CompactionLeavesFiveFreeBlocksAndMovesOwners) {
  std::map<int32_t, int32_t> owners;  // record -> first block
  {
    TBlobFile blob;
    ASSERT_TRUE(blob.Open(path_, true));
    std::vector<int32_t> firsts;
    for (int r = 0; r < 8; ++r)
      firsts.push_back(blob.WriteNew(std::string(kArea * 2, char('a' + r)), r, 1));
    for (int r = 0; r < 6; ++r) blob.Free(firsts[size_t(r)]);  // 12 free + the reserve
    ASSERT_GT(blob.FreeList().size(), 10u);
    blob.Close([&](int32_t record, int32_t field, int32_t offset) {
      EXPECT_EQ(field, 1);
      owners[record] = offset;
    });
  }
  std::string bytes = ReadBytes(path_);
  EXPECT_EQ(bytes.size(), size_t(B) * (1 + 4 + 5));  // two values of two blocks, five free
  TBlobFile blob;
  ASSERT_TRUE(blob.Open(path_, false));
  EXPECT_EQ(blob.FreeList().size(), 5u);
  for (int r : {6, 7}) {
    int32_t first = owners.count(r) ? owners[r] : -1;
    if (first < 0) continue;  // the value did not move
    EXPECT_EQ(blob.ReadValue(first), std::string(kArea * 2, char('a' + r)));
    EXPECT_EQ(blob.ReadHeader(first).owner, r);
  }
  EXPECT_FALSE(owners.empty());
  for (int32_t f : blob.FreeList()) EXPECT_GT(f, 4 * B);  // every used block lies below them
}

TEST_F(BlobFileTest, DamagedFilesRaiseTheBlobError) {
  {
    TBlobFile blob;
    ASSERT_TRUE(blob.Open(path_, true));
    int32_t p = blob.WriteNew(std::string(3 * kArea, 'z'), 9, 0);
    ASSERT_EQ(p, 64);
    blob.Close(nullptr);
  }
  struct Case {
    const char* what;
    int64_t offset;
    int32_t value;
  } cases[] = {
      {"loop", 64 + 64 + 0, 64},       // the second block links back to the first
      {"outside", 64 + 0, 64 * 1000},  // next block beyond the file
      {"unaligned", 64 + 0, 100},     {"negative used", 64 + 8, -5},
      {"wrong total", 64 + 16, 7},    {"foreign prev", 128 + 4, 192},
  };
  std::string good = ReadBytes(path_);
  for (const Case& c : cases) {
    table_test::WriteBytes(path_, good);
    table_test::PatchI32(path_, c.offset, c.value);
    TBlobFile blob;
    ASSERT_TRUE(blob.Open(path_, false));
    EXPECT_THROW(blob.ReadValue(64), EBlobError) << c.what;
  }
  // Eleven free blocks cannot be opened.
  table_test::WriteBytes(path_, good);
  {
    TBlobFile blob;
    ASSERT_TRUE(blob.Open(path_, true));
    for (int i = 0; i < 2; ++i) blob.WriteNew(std::string(3 * kArea, 'q'), i, 0);
    blob.Free(blob.WriteNew(std::string(11 * kArea, 'w'), 5, 0));
    std::vector<int32_t> list = blob.FreeList();
    ASSERT_GE(list.size(), 11u);
  }  // closed without compaction: the destructor only closes the file
  TBlobFile blob;
  EXPECT_THROW(blob.Open(path_, false), EBlobError);
  EXPECT_FALSE(blob.IsOpen());
  // A block size the header cannot hold.
  table_test::WriteBytes(path_, std::string(64, '\0'));
  EXPECT_THROW(blob.Open(path_, false), EBlobError);
}

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

// Values are read in runs of consecutive blocks: a chain that jumps backwards, over another
// value's blocks and beyond the first run must still read as written.
TEST_F(BlobFileTest, ScatteredChainsReadBackWhole) {
  TBlobFile blob;
  ASSERT_TRUE(blob.Open(path_, true));
  auto text = [](char c, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(c + i % 7);
    return s;
  };
  int32_t a = blob.WriteNew(text('a', 2 * kArea), 1, 0);
  int32_t b = blob.WriteNew(text('k', 3 * kArea), 2, 0);
  std::string long_a = text('p', 60 * kArea + 5);  // beyond the first run of blocks
  blob.Rewrite(a, long_a);
  blob.Free(b);
  std::string c = text('A', 4 * kArea);
  int32_t cp = blob.WriteNew(c, 3, 0);  // reuses b's freed blocks, between a's blocks
  EXPECT_EQ(blob.ReadValue(a), long_a);
  EXPECT_EQ(blob.ReadValue(cp), c);
  for (int32_t offset : blob.ChainBlocks(cp)) EXPECT_GT(offset, 0);
}

}  // namespace
}  // namespace hintarium::mti
