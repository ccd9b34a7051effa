/*
 * Builds the Rijndael lookup tables once, while compiling. Inverses are found through powers of 3
 * and passed through the affine map to give the S-box, and the inverse S-box is filled as that
 * permutation's inverse. Each S-box entry is then multiplied into one column word per direction,
 * and that word is stored in four byte rotations.
 */
#include "edb/container/rijndael_tables.h"

#include <bit>

namespace hintarium::edb::rijndael {
namespace {

// Multiplicative inverses through powers of the generator 3.
constexpr std::array<uint8_t, 256> Inverses() {
  std::array<uint8_t, 256> exp{}, log{}, inverse{};
  uint8_t x = 1;
  // Runs 255 steps, one per nonzero byte; log[0] is never set.
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = Mul(x, 3);
  }
  // The modulo keeps log 0 inside the filled range: for a = 1, 255 - 0 = 255 wraps to exp[0] = 1.
  // inverse[0] stays 0 from zero-initialisation.
  for (int a = 1; a < 256; ++a) inverse[a] = exp[(255 - log[a]) % 255];
  return inverse;
}

constexpr uint8_t Affine(uint8_t x) {
  uint8_t y = x;
  for (int i = 1; i <= 4; ++i) y ^= std::rotl(x, i);
  return static_cast<uint8_t>(y ^ 0x63);
}

constexpr uint32_t Column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // b3 is widened before the shift so that bit 31 is never set in a signed int.
  return b0 | (b1 << 8) | (b2 << 16) | (static_cast<uint32_t>(b3) << 24);
}

constexpr Tables Build() {
  Tables t{};
  const std::array<uint8_t, 256> inverse = Inverses();
  for (int x = 0; x < 256; ++x) {
    uint8_t s = Affine(inverse[x]);
    t.sbox[x] = s;
    t.inv_sbox[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x];
    uint8_t i = t.inv_sbox[x];
    uint32_t e = Column(Mul(s, 2), s, s, Mul(s, 3));
    uint32_t d = Column(Mul(i, 14), Mul(i, 9), Mul(i, 13), Mul(i, 11));
    for (int r = 0; r < 4; ++r) {
      // Table r is the column rotated by r bytes, so te[1][x] has byte 0 of the column in byte 1.
      t.te[r][x] = std::rotl(e, 8 * r);
      t.td[r][x] = std::rotl(d, 8 * r);
    }
  }
  return t;
}

}  // namespace

// Constant initialisation leaves the tables in place before any dynamic initialiser, so SubWord
// can be used from one.
constinit const Tables kTables = Build();

}  // namespace hintarium::edb::rijndael
