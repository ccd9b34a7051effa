/*
 * Checks the buffer functions end to end: round trips at every coding level, the sizes of the PPMd
 * block framing and its info words, zlib output identical to compress2 at level 1, and the failure
 * rules for empty, null, unknown-level, cut and corrupted input. The Compress and Decompress
 * helpers also check that the reported size always equals the vector's size, and Blocks parses the
 * framing so tests can slice single blocks out of a packed buffer.
 */
#include "edb/container/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "data/exception.h"

namespace hintarium::edb {
namespace {

using Bytes = std::vector<uint8_t>;

// Text with a small vocabulary and no long verbatim repeats.
Bytes Text(size_t size, unsigned seed = 1) {
  static const char* const kWords[] = {
      "the ", "cheat ",   "level ", "press ", "and ",   "enter ", "code ", "to ",  "get ",
      "all ", "weapons ", "in ",    "game, ", "menu. ", "then ",  "type ", "god ", "mode\r\n"};
  // A fixed seed makes each call with the same arguments give the same bytes, so failures repeat.
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < size) {
    const char* word = kWords[random() % std::size(kWords)];
    out.insert(out.end(), word, word + std::char_traits<char>::length(word));
  }
  // The last word is cut so the result has exactly the requested size.
  out.resize(size);
  return out;
}

Bytes Random(size_t size, unsigned seed = 2) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

Bytes Compress(const Bytes& in, TCompressionLevel level) {
  Bytes out;
  size_t size = 0;
  static const uint8_t kByte = 0;
  // aaCompressBuffer throws on null even for size 0, and an empty vector's data() may be null, so
  // a static byte stands in.
  EXPECT_TRUE(aaCompressBuffer(in.empty() ? &kByte : in.data(), in.size(), out, level, size));
  EXPECT_EQ(size, out.size());
  return out;
}

// Decompresses with the given expected size; returns false on failure.
bool Decompress(const Bytes& in, TCompressionLevel level, size_t expected, Bytes* out) {
  // size carries the expected size in and the produced size out.
  size_t size = expected;
  bool done = aaDecompressBuffer(in.data(), in.size(), *out, level, size);
  EXPECT_EQ(size, out->size());
  return done;
}

// Reads a little-endian 32-bit value, the form of the block lengths and info words.
uint32_t Int32At(const Bytes& b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// (offset, length) of each block's stream.
std::vector<std::pair<size_t, size_t>> Blocks(const Bytes& framed) {
  std::vector<std::pair<size_t, size_t>> blocks;
  for (size_t pos = 0; pos < framed.size();) {
    size_t length = Int32At(framed, pos);
    blocks.emplace_back(pos + 4, length);
    pos += 4 + length;
    // Each stated length must stay inside the buffer, or the framing is broken.
    EXPECT_LE(pos, framed.size());
  }
  return blocks;
}

TEST(CompressionTest, RoundTripsAtEveryCodingLevel) {
  struct Case {
    const char* name;
    Bytes data;
    bool at_max;  // also run at clMax (slow on large inputs)
  };
  const std::vector<Case> cases = {
      {"one byte", Bytes{'x'}, true},           {"text", Text(100000), true},
      {"random", Random(70000), true},          {"block minus one", Text(819199), false},
      {"one block", Text(819200), false},       {"block plus one", Text(819201), false},
      {"several blocks", Text(3500000), false},
  };
  for (TCompressionLevel level : {clFastest, clDefault, clMax}) {
    for (const Case& c : cases) {
      // Large inputs at clMax are skipped to keep the run short.
      if (level == clMax && !c.at_max) continue;
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      Bytes packed = Compress(c.data, level);
      if (level != clFastest) {
        size_t block = level == clDefault ? 819200 : 1638400;
        // One block per started block_size of input: 819201 bytes at clDefault give 2 blocks,
        // 3500000 give 5.
        EXPECT_EQ(Blocks(packed).size(), (c.data.size() + block - 1) / block);
      }
      Bytes unpacked;
      ASSERT_TRUE(Decompress(packed, level, c.data.size(), &unpacked));
      EXPECT_TRUE(unpacked == c.data);
    }
  }
}

TEST(CompressionTest, TextShrinksAndRandomBarelyGrows) {
  Bytes text = Text(200000), random = Random(200000);
  for (TCompressionLevel level : {clFastest, clDefault, clMax}) {
    EXPECT_LT(Compress(text, level).size(), text.size() / 3) << int(level);
    // The bound matches what PpmdCompress reserves, so incompressible data stays within its first
    // allocation.
    EXPECT_LT(Compress(random, level).size(), random.size() + random.size() / 20 + 50)
        << int(level);
  }
}

TEST(CompressionTest, NoneCopiesAndCannotBeDecompressed) {
  Bytes data = Text(1000);
  Bytes packed = Compress(data, clNone);
  EXPECT_EQ(packed, data);
  Bytes out;
  // clNone has no decoder, so even its own output fails.
  EXPECT_FALSE(Decompress(packed, clNone, data.size(), &out));
}

TEST(CompressionTest, EmptyInput) {
  static const uint8_t kByte = 0;
  Bytes out;
  size_t size = 99;
  // Empty input produces nothing at clNone and the PPMd levels, and an empty result is failure
  // with size reset to 0.
  EXPECT_FALSE(aaCompressBuffer(&kByte, 0, out, clNone, size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(aaCompressBuffer(&kByte, 0, out, clDefault, size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(aaCompressBuffer(&kByte, 0, out, clMax, size));
  // A zlib stream of nothing: valid, but it decompresses to 0 bytes, which is a failure.
  ASSERT_TRUE(aaCompressBuffer(&kByte, 0, out, clFastest, size));
  Bytes unpacked;
  EXPECT_FALSE(Decompress(out, clFastest, 10, &unpacked));
}

TEST(CompressionTest, NullInputAndUnknownLevel) {
  Bytes out;
  size_t size = 0;
  try {
    // The null check fires before any coding, whatever the level.
    aaCompressBuffer(nullptr, 10, out, clFastest, size);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "aaCompressBuffer - inBuf = nil");
  }
  Bytes data = Text(100);
  EXPECT_FALSE(aaCompressBuffer(data.data(), data.size(), out, TCompressionLevel(4), size));
  size = 100;
  EXPECT_FALSE(aaDecompressBuffer(data.data(), data.size(), out, TCompressionLevel(4), size));
  size = 0;
  // An expected size of 0 is refused before any decoding.
  EXPECT_FALSE(aaDecompressBuffer(data.data(), data.size(), out, clFastest, size));
}

TEST(CompressionTest, FastestIsZlibLevelOne) {
  Bytes data = Text(50000);
  Bytes packed = Compress(data, clFastest);
  Bytes expected(compressBound(data.size()));
  uLongf length = expected.size();
  // compress2 uses the default window, memory level and strategy, so equal bytes show the same
  // settings.
  ASSERT_EQ(compress2(expected.data(), &length, data.data(), data.size(), 1), Z_OK);
  expected.resize(length);
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0x01);
}

TEST(CompressionTest, FastestGrowsPastAWrongExpectedSize) {
  Bytes data = Text(30000);
  Bytes packed = Compress(data, clFastest), out;
  // Sizes below and above the true 30000 both round-trip because the zlib buffer grows and is then
  // shrunk.
  for (size_t expected : {size_t{1}, size_t{1000}, data.size() * 3}) {
    ASSERT_TRUE(Decompress(packed, clFastest, expected, &out)) << expected;
    EXPECT_TRUE(out == data) << expected;
  }
}

TEST(CompressionTest, DefaultFramesBlocksOf819200Bytes) {
  Bytes data = Text(2000000);
  Bytes packed = Compress(data, clDefault);
  auto blocks = Blocks(packed);
  ASSERT_EQ(blocks.size(), 3u);
  // 2000000 = 819200 + 819200 + 361600.
  const size_t sizes[] = {819200, 819200, 361600};
  size_t at = 0;
  for (size_t i = 0; i < 3; ++i) {
    // The slice starts 4 bytes before the stream to include its length field, making it a
    // one-block framed buffer.
    Bytes one(packed.begin() + blocks[i].first - 4,
              packed.begin() + blocks[i].first + blocks[i].second);
    EXPECT_EQ(Int32At(one, 4), 0x6134u);
    Bytes out;
    // 100 spare bytes let the block's own content, not the cap, decide the output size.
    ASSERT_TRUE(Decompress(one, clDefault, sizes[i] + 100, &out));
    EXPECT_TRUE(
        std::equal(out.begin(), out.end(), data.begin() + at, data.begin() + at + sizes[i]));
    EXPECT_EQ(out.size(), sizes[i]);
    at += sizes[i];
  }
}

TEST(CompressionTest, MaxFramesBlocksOf1638400Bytes) {
  Bytes data = Text(1638400 + 5000);
  Bytes packed = Compress(data, clMax), out;
  auto blocks = Blocks(packed);
  ASSERT_EQ(blocks.size(), 2u);
  for (auto [offset, length] : blocks) {
    ASSERT_GE(length, 4u);
    // The info word 0x631F stored little-endian.
    EXPECT_EQ(Bytes(packed.begin() + offset, packed.begin() + offset + 4),
              (Bytes{0x1F, 0x63, 0x00, 0x00}));
  }
  ASSERT_TRUE(Decompress(packed, clMax, data.size(), &out));
  EXPECT_TRUE(out == data);
}

TEST(CompressionTest, PpmdExpectedSizeBoundsTheOutput) {
  Bytes data = Text(5000);
  Bytes packed = Compress(data, clDefault), out;
  // An expected size below the true size truncates: only the first 1000 bytes come back.
  ASSERT_TRUE(Decompress(packed, clDefault, 1000, &out));
  EXPECT_TRUE(out == Bytes(data.begin(), data.begin() + 1000));
  ASSERT_TRUE(Decompress(packed, clDefault, 9000, &out));
  EXPECT_TRUE(out == data);
}

TEST(CompressionTest, DamagedPpmdInput) {
  Bytes data = Text(20000);
  Bytes packed = Compress(data, clDefault), out;

  Bytes wrong_variant = packed;
  // Byte 5 is the info word's second byte, 0x61; 0x71 puts 7 in bits 12-15, which DecodeStream
  // rejects, so nothing decodes.
  wrong_variant[5] = 0x71;  // variant letter H
  EXPECT_FALSE(Decompress(wrong_variant, clDefault, data.size(), &out));

  Bytes too_long = packed;
  // Byte 2 is the length's third byte, making it at least 0x400000; the length is clamped to the
  // input, so the single block still decodes whole.
  too_long[2] = 0x40;  // length far beyond the input: what is there still decodes
  EXPECT_TRUE(Decompress(too_long, clDefault, data.size(), &out));
  EXPECT_TRUE(out == data);

  // Three bytes hold no full length, so the block walk never starts.
  EXPECT_FALSE(Decompress(Bytes(packed.begin(), packed.begin() + 3), clDefault, data.size(), &out));
  // Eight bytes hold the length and info word but no stream, so nothing decodes.
  EXPECT_FALSE(Decompress(Bytes(packed.begin(), packed.begin() + 8), clDefault, data.size(), &out));

  // A cut stream keeps a correct prefix of what it could decode.
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
  ASSERT_TRUE(Decompress(cut, clDefault, data.size(), &out));
  EXPECT_LT(out.size(), data.size());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

TEST(CompressionTest, DamagedInputNeverOverruns) {
  std::mt19937 random(7);
  for (TCompressionLevel level : {clFastest, clDefault, clMax}) {
    Bytes packed = Compress(Text(3000), level);
    for (int round = 0; round < 40; ++round) {
      Bytes damaged = packed;
      if (round % 2 == 0) {
        // Even rounds cut the buffer short; odd rounds flip three bytes past the first 8, leaving
        // the first length and info word (or the zlib header) intact.
        damaged.resize(random() % damaged.size());
      } else {
        for (int k = 0; k < 3; ++k)
          damaged[8 + random() % (damaged.size() - 8)] ^= uint8_t(1 + random() % 255);
      }
      Bytes out;
      size_t expected = 1 + random() % 6000;
      // Only PPMd is bounded by the expected size; zlib grows past it.
      if (Decompress(damaged, level, expected, &out) && level != clFastest) {
        EXPECT_LE(out.size(), expected);
      }
    }
  }
}

TEST(CompressionTest, FastestRejectsDamagedStreams) {
  Bytes data = Text(20000);
  Bytes packed = Compress(data, clFastest), out;
  // Without its last 10 bytes inflate runs out of input before the stream end and throws.
  EXPECT_FALSE(Decompress(Bytes(packed.begin(), packed.end() - 10), clFastest, data.size(), &out));
  Bytes bad_header = packed;
  bad_header[0] = 0x00;
  EXPECT_FALSE(Decompress(bad_header, clFastest, data.size(), &out));
  Bytes bad_checksum = packed;
  // The final bytes of a zlib stream are its Adler-32 checksum, so one flipped bit fails the
  // check.
  bad_checksum.back() ^= 1;
  EXPECT_FALSE(Decompress(bad_checksum, clFastest, data.size(), &out));
}

}  // namespace
}  // namespace hintarium::edb
