/*
 * Checks the free-run allocator, the image round trip, the .bif wrapping and every damage check
 * against hand-computed byte offsets. It ends with the graphic-prefix test. Offsets are copied
 * straight into an int32 with memcpy and compared with sums of the 24-byte file header, the
 * 32-byte headers and the 8-byte runs.
 */
#include "edb/tables/blob_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "edb/container/compression.h"
#include "edb/tables/blob_free_list.h"

namespace hintarium::edb {
namespace {

// Turns runs into (first block, count) pairs so that whole lists compare in one EXPECT_EQ.
std::vector<std::pair<int32_t, int32_t>> Runs(const std::vector<TBlobPart>& parts) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (const TBlobPart& part : parts) runs.emplace_back(part.FirstBlock, part.BlockCount);
  return runs;
}

using RunList = std::vector<std::pair<int32_t, int32_t>>;

TEST(BlobFreeList, RunsComeFromTheEndSplitAndGrowTheFile) {
  int32_t blocks = 20;
  // A free run of 5 blocks and a need of 3: its first 3 blocks, the rest moves up.
  TaaBLOBPartsArray split({{4, 5}});
  EXPECT_EQ(Runs(split.Allocate(3, blocks)), (RunList{{4, 3}}));
  EXPECT_EQ(Runs(split.Parts()), (RunList{{7, 2}}));
  // A free run that covers the need leaves the file size alone.
  EXPECT_EQ(blocks, 20);

  // Whole runs from the end backwards, then the end of the file.
  TaaBLOBPartsArray several({{0, 1}, {9, 2}, {14, 1}});
  // A need of 6 takes {14,1} (5 left), then {9,2} (3 left), then {0,1} (2 left). It then grows the
  // file by 2 blocks from block 20, giving 22.
  EXPECT_EQ(Runs(several.Allocate(6, blocks)), (RunList{{14, 1}, {9, 2}, {0, 1}, {20, 2}}));
  EXPECT_TRUE(several.Parts().empty());
  EXPECT_EQ(blocks, 22);

  // No free runs: a 3-block value on a file of 10 blocks takes blocks 10-12.
  TaaBLOBPartsArray none;
  int32_t ten = 10;
  EXPECT_EQ(Runs(none.Allocate(3, ten)), (RunList{{10, 3}}));
  EXPECT_EQ(ten, 13);

  // Released runs are appended in the given order.
  none.Release({{1, 2}, {5, 1}});
  EXPECT_EQ(Runs(none.Parts()), (RunList{{1, 2}, {5, 1}}));
}

// Builds a header with a fixed CRC text that round trips can compare.
TBlobHeader Value(int32_t stored, int32_t plain, std::vector<TBlobPart> parts) {
  TBlobHeader header;
  header.StoredSize = stored;
  header.PlainSize = plain;
  header.CrcText = "AbCdEfGh";
  header.Parts = std::move(parts);
  return header;
}

TEST(BlobFormat, ImageRoundTripsWithOffsetsAndFreeListAtTheEnd) {
  TBlobFileHeader fh;
  fh.BlockSize = 512;
  fh.BlobFieldCount = 2;
  fh.RecordCount = 2;
  // The slots are record 0 fields 0 and 1, then record 1 fields 0 and 1: a, empty, stale, b.
  TBlobHeader a = Value(700, 900, {{0, 1}, {5, 1}});
  TBlobHeader empty;
  TBlobHeader stale = Value(0, 12, {{9, 1}});  // StoredSize 0: written empty
  TBlobHeader b = Value(100, 100, {{2, 1}});
  std::vector<uint8_t> image = EncodeBlobImage(fh, {&a, &empty, &stale, &b}, {{3, 2}, {7, 1}});
  // 24 + 128 + 3*8 + 2*8 = 192 bytes: a's two runs, b's one run, then the two free runs. Stale's
  // run is dropped.
  ASSERT_EQ(image.size(), 24u + 4 * 32 + 3 * 8 + 2 * 8);
  int32_t v;
  std::memcpy(&v, image.data() + 4, 4);
  EXPECT_EQ(v, 2);  // FreePartCount
  std::memcpy(&v, image.data() + 24 + 4, 4);
  // 24 + 4*32 = 152, where a's run list begins.
  EXPECT_EQ(v, 24 + 4 * 32);  // the first run list starts behind the headers
  std::memcpy(&v, image.data() + 24 + 3 * 32 + 4, 4);
  // b's offset is 152 + 2*8 = 168, behind a's two runs.
  EXPECT_EQ(v, 24 + 4 * 32 + 2 * 8);
  // Empty headers carry the running offset too, where the next run list would start.
  for (int slot : {1, 2}) {
    std::memcpy(&v, image.data() + 24 + slot * 32 + 4, 4);
    EXPECT_EQ(v, 24 + 4 * 32 + 2 * 8) << slot;
    std::memcpy(&v, image.data() + 24 + slot * 32, 4);
    EXPECT_EQ(v, 0) << slot;
  }

  TBlobHeaderImage back = DecodeBlobImage(image.data(), image.size(), "t");
  ASSERT_EQ(back.Headers.size(), 4u);
  EXPECT_EQ(Runs(back.Headers[0].Parts), (RunList{{0, 1}, {5, 1}}));
  EXPECT_EQ(back.Headers[0].PlainSize, 900);
  EXPECT_EQ(back.Headers[0].CrcText, "AbCdEfGh");
  EXPECT_TRUE(back.Headers[1].Empty());
  EXPECT_TRUE(back.Headers[2].Empty());
  // A value written empty comes back fully cleared, PlainSize included.
  EXPECT_EQ(back.Headers[2].PlainSize, 0);
  EXPECT_EQ(Runs(back.Headers[3].Parts), (RunList{{2, 1}}));
  EXPECT_EQ(Runs(back.FreeList), (RunList{{3, 2}, {7, 1}}));

  std::vector<uint8_t> bif = EncodeBifFile(image);
  std::memcpy(&v, bif.data(), 4);
  EXPECT_EQ(v, static_cast<int32_t>(image.size()));
  // Decoding the .bif at the current version gives back the exact image bytes.
  EXPECT_EQ(DecodeBifFile(bif.data(), bif.size(), 4.5, "t"), image);
  // Old tables keep the image plain, without the prefix.
  EXPECT_EQ(DecodeBifFile(image.data(), image.size(), 1.2, "t"), image);
}

TEST(BlobFormat, DamagedFilesAndImagesRaiseTheirMessages) {
  TBlobFileHeader fh;
  fh.BlobFieldCount = 1;
  fh.RecordCount = 1;
  TBlobHeader a = Value(10, 10, {{0, 1}});
  const std::vector<uint8_t> good = EncodeBlobImage(fh, {&a}, {});
  const std::vector<uint8_t> bif = EncodeBifFile(good);
  const std::string undecodable =
      "Table is corrupted - blob headers cannot be decompressed. TableName = cheat";
  const std::string damaged = "Table is corrupted - blob headers are damaged. TableName = cheat";

  auto bif_message = [](std::vector<uint8_t> bytes, double version) -> std::string {
    try {
      DecodeBifFile(bytes.data(), bytes.size(), version, "cheat");
    } catch (const EBlobHeadersError& e) {
      return e.what();
    }
    return "";
  };
  std::vector<uint8_t> flipped = bif;
  // Inverting a byte inside the compressed stream must make decompression fail.
  flipped[6] ^= 0xFF;
  std::vector<uint8_t> huge_prefix = bif;
  // Byte 3 is the top byte of the little-endian size prefix; 0x7F makes the prefix far exceed what
  // the packed bytes can expand to.
  huge_prefix[3] = 0x7F;
  // Two bytes are too few even for the prefix.
  EXPECT_EQ(bif_message({1, 2}, 4.5), undecodable);
  EXPECT_EQ(bif_message(flipped, 4.5), undecodable);
  EXPECT_EQ(bif_message(huge_prefix, 4.5), undecodable);
  // Dropping the last 3 bytes truncates the stream, so decompression fails or falls short of the
  // prefix.
  EXPECT_EQ(bif_message(std::vector<uint8_t>(bif.begin(), bif.end() - 3), 4.5), undecodable);
  // Version 2.0 lies in the unsupported range from 1.249 to 2.199.
  EXPECT_EQ(bif_message(bif, 2.0).rfind("Unsupported table format.", 0), 0u);

  auto image_message = [](std::vector<uint8_t> bytes) -> std::string {
    try {
      DecodeBlobImage(bytes.data(), bytes.size(), "cheat");
    } catch (const EBlobHeadersError& e) {
      return e.what();
    }
    return "";
  };
  // Copies the 64-byte good image and overwrites 4 bytes at offset with value.
  auto patched = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  EXPECT_EQ(image_message(good), "");
  // 20 bytes are shorter than the 24-byte file header.
  EXPECT_EQ(image_message(std::vector<uint8_t>(good.begin(), good.begin() + 20)), damaged);
  EXPECT_EQ(image_message(patched(0, 0)), damaged);  // BlockSize 0
  // This BlockSize is above kMaxBlobBlockSize.
  EXPECT_EQ(image_message(patched(0, 0x7FFFFFFF)), damaged);
  // 1000000 free runs need 8000000 bytes, far more than the image holds behind its header.
  EXPECT_EQ(image_message(patched(4, 1000000)), damaged);      // FreePartCount
  // With BlobFieldCount 1, this asks for far more 32-byte headers than the remaining 40 bytes can
  // hold.
  EXPECT_EQ(image_message(patched(12, 0x7FFFFFFF)), damaged);  // RecordCount
  // 0x10000000 runs starting at offset 56 extend far past the 64-byte image.
  EXPECT_EQ(image_message(patched(24, 0x10000000)), damaged);  // PartCount
  // Offset 3 lies inside the header area, which ends at 56.
  EXPECT_EQ(image_message(patched(24 + 4, 3)), damaged);       // PartsOffset in headers
  // The only run sits at 56, right behind the single header.
  EXPECT_EQ(image_message(patched(24 + 32, -1)), damaged);     // FirstBlock
  EXPECT_EQ(image_message(patched(24 + 32 + 4, 0)), damaged);  // BlockCount
  EXPECT_EQ(image_message(patched(24 + 8, 513)), damaged);     // more than one block
}

TEST(BlobFormat, GraphicHeaderNeedsTheMarkAndABitmap) {
  const std::string bitmap(
      "\x01\x00\x00\x01\x10\x20\x30\x40"
      "BMxx",
      12);
  auto graphic = [](const std::string& s) {
    return IsStreamGraphic(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_TRUE(graphic(bitmap));
  // Ten bytes are the minimum, so the same prefix passes when trimmed to 10 and fails at 9.
  EXPECT_TRUE(graphic(bitmap.substr(0, 10)));
  EXPECT_FALSE(graphic(bitmap.substr(0, 9)));
  EXPECT_FALSE(graphic("\x02" + bitmap.substr(1)));
  // The leading mark alone is not enough; "BM" must follow at offset 8.
  EXPECT_FALSE(graphic(bitmap.substr(0, 8) + "GIF8"));
}

}  // namespace
}  // namespace hintarium::edb
