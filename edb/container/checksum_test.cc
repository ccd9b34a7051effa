/*
 * Tests the page checksums on small fixed buffers: XOR-32 drops a partial word, CRC-16/ARC meets
 * its check value and gives 0 on empty input, and CheckChecksum rejects a one-bit change but
 * passes any unknown type.
 */
#include "edb/container/checksum.h"

#include <gtest/gtest.h>

namespace hintarium::edb {
namespace {

TEST(Checksum, XorOfWholeWordsOnly) {
  const uint8_t six[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF};
  EXPECT_EQ(Checksum(six, 6, kChecksumXor32), 0x04030201);
  const uint8_t eight[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x80};
  // The words 0x04030201 and 0x80302010 XOR to 0x84332211, which is above INT32_MAX and so needs
  // the cast.
  EXPECT_EQ(Checksum(eight, 8, kChecksumXor32), static_cast<int32_t>(0x84332211));
  // Three bytes hold no whole word, so nothing is XORed and the result is 0.
  EXPECT_EQ(Checksum(eight, 3, kChecksumXor32), 0);
}

TEST(Checksum, Crc16ArcCheckValue) {
  EXPECT_EQ(Crc16Arc("123456789", 9), 0xBB3D);
  EXPECT_EQ(Checksum("123456789", 9, kChecksumCrc16), 0xBB3D);
  EXPECT_EQ(Crc16Arc("", 0), 0);
}

TEST(Checksum, CheckAndUnknownTypes) {
  const char data[] = "12345678";
  EXPECT_TRUE(CheckChecksum(data, 8, 0, Checksum(data, 8, 0)));
  EXPECT_FALSE(CheckChecksum(data, 8, 0, Checksum(data, 8, 0) ^ 1));
  EXPECT_FALSE(CheckChecksum(data, 8, 1, 0));
  EXPECT_EQ(Checksum(data, 8, 2), 0);
  EXPECT_TRUE(CheckChecksum(data, 8, 7, 12345));
}

}  // namespace
}  // namespace hintarium::edb
