#include "edb/container/ppmd.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "edb/container/ppmd_model.h"
#include "edb/container/ppmd_range_coder.h"

namespace hintarium::edb {
namespace {

using Bytes = std::vector<uint8_t>;

// Half text-like, half random: many contexts, so small models run out of memory.
Bytes Mixed(size_t size) {
  std::mt19937 random(3);
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) {
    out[i] = (i / 4096) % 2 ? static_cast<uint8_t>(random())
                            : static_cast<uint8_t>("abcdefgh  \r\n"[random() % 12]);
  }
  return out;
}

TEST(PpmdTest, InfoWords) {
  EXPECT_EQ(PpmdInfoWord(5, 20), 0x6134u);
  EXPECT_EQ(PpmdInfoWord(16, 50), 0x631Fu);
}

// Drives the model directly to see that it restarts, and that the decoder follows.
TEST(PpmdTest, ModelRestartsWhenMemoryRunsOut) {
  for (int order : {2, 5, 16}) {
    SCOPED_TRACE(order);
    Bytes data = Mixed(300000);
    Bytes stream;
    PpmdRangeEncoder encoder(stream);
    PpmdModel model;
    ASSERT_TRUE(model.Init(order, 1 << 16));
    for (uint8_t b : data) ASSERT_TRUE(model.EncodeSymbol(encoder, b));
    ASSERT_TRUE(model.EncodeSymbol(encoder, PpmdModel::kEndMarker));
    encoder.Flush();
    EXPECT_GT(model.restarts(), 2);

    PpmdRangeDecoder decoder(stream.data(), stream.size());
    PpmdModel mirror;
    ASSERT_TRUE(mirror.Init(order, 1 << 16));
    Bytes out;
    int symbol;
    while ((symbol = mirror.DecodeSymbol(decoder)) >= 0)
      out.push_back(static_cast<uint8_t>(symbol));
    EXPECT_EQ(symbol, PpmdModel::kEndMarker);
    EXPECT_FALSE(decoder.damaged());
    EXPECT_EQ(mirror.restarts(), model.restarts());
    EXPECT_TRUE(out == data);
  }
}

TEST(PpmdTest, StreamRoundTripAndEnd) {
  Bytes data = Mixed(50000), stream;
  ASSERT_TRUE(PpmdEncode(data.data(), data.size(), 4, 1 << 20, stream));
  Bytes out(data.size() + 10);
  EXPECT_EQ(PpmdDecode(stream.data(), stream.size(), 4, 1 << 20, out.data(), out.size()),
            data.size());
  out.resize(data.size());
  EXPECT_TRUE(out == data);
  // An empty input is the end marker alone, then the final 4 bytes.
  Bytes empty;
  ASSERT_TRUE(PpmdEncode(data.data(), 0, 4, 1 << 20, empty));
  EXPECT_GE(empty.size(), 4u);
  EXPECT_EQ(PpmdDecode(empty.data(), empty.size(), 4, 1 << 20, out.data(), out.size()), 0u);
}

// One symbol dominates each context while rare ones come and go: rescaling drops symbols.
TEST(PpmdTest, SkewedContextsRoundTrip) {
  std::mt19937 random(5);
  Bytes data;
  for (int i = 0; i < 40000; ++i) {
    const char* word = "hello";
    data.insert(data.end(), word, word + 5);
    data.push_back(random() % 40 ? 'a' : static_cast<uint8_t>('b' + random() % 20));
  }
  for (int order : {3, 6}) {
    Bytes stream;
    ASSERT_TRUE(PpmdEncode(data.data(), data.size(), order, 1 << 20, stream));
    Bytes out(data.size());
    EXPECT_EQ(PpmdDecode(stream.data(), stream.size(), order, 1 << 20, out.data(), out.size()),
              data.size());
    EXPECT_TRUE(out == data) << order;
  }
}

// The encoder's output for fixed inputs, pinned: streams already stored must keep decoding and
// a faster encoder must write the same bytes. FNV-1a of each stream.
TEST(PpmdTest, OutputBytesArePinned) {
  std::mt19937 random(11);
  Bytes noise(65536);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  Bytes mixed = Mixed(120000);
  const struct {
    const Bytes* data;
    int order;
    uint32_t memory;
    size_t size;
    uint64_t digest;
  } cases[] = {
      {&noise, 2, 1 << 20, 66946, 7524741429936573174ull},
      {&noise, 6, 1 << 20, 66947, 8723945938845978637ull},
      {&noise, 16, 1 << 16, 67747, 16485695336828699818ull},
      {&mixed, 4, 1 << 20, 88663, 15114941655004254458ull},
      {&mixed, 16, 1 << 16, 92976, 13933095591371061659ull},
  };
  for (const auto& c : cases) {
    Bytes stream;
    ASSERT_TRUE(PpmdEncode(c.data->data(), c.data->size(), c.order, c.memory, stream));
    uint64_t digest = 14695981039346656037ull;
    for (uint8_t b : stream) digest = (digest ^ b) * 1099511628211ull;
    EXPECT_EQ(stream.size(), c.size) << c.order;
    EXPECT_EQ(digest, c.digest) << c.order;
  }
}

TEST(PpmdTest, RejectsImpossibleParameters) {
  Bytes stream;
  uint8_t byte = 1;
  EXPECT_FALSE(PpmdEncode(&byte, 1, 0, 1 << 20, stream));
  EXPECT_FALSE(PpmdEncode(&byte, 1, 17, 1 << 20, stream));
  EXPECT_FALSE(PpmdEncode(&byte, 1, 5, 100, stream));
}

}  // namespace
}  // namespace hintarium::edb
