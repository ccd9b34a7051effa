#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "edb/container/string_format.h"

namespace hintarium::edb {

// A message digest: Init, Calc over any number of buffers, Done, then read the digest.
class THash {
 public:
  virtual ~THash() = default;
  virtual void Init() = 0;
  virtual void Calc(const void* buffer, size_t size) = 0;
  virtual void Done() = 0;
  virtual const uint8_t* DigestKey() const = 0;
  virtual size_t DigestKeySize() const = 0;

  // Init, Calc over the buffer, Done; returns the digest bytes.
  std::string CalcBinary(const void* buffer, size_t size);
  // The digest of the buffer as text in a string format (-1: Base64).
  std::string CalcBuffer(const void* buffer, size_t size, int format = kFormatDefault);
};

// RIPEMD-256; 32-byte digest. The digest is wiped when the object is destroyed.
class THash_RipeMD256 : public THash {
 public:
  THash_RipeMD256() { Init(); }
  ~THash_RipeMD256() override;
  void Init() override;
  void Calc(const void* buffer, size_t size) override;
  void Done() override;
  const uint8_t* DigestKey() const override { return digest_.data(); }
  size_t DigestKeySize() const override { return digest_.size(); }

 private:
  void Transform(const uint8_t* block);

  std::array<uint32_t, 8> state_{};
  std::array<uint8_t, 64> block_{};
  std::array<uint8_t, 32> digest_{};
  uint64_t count_ = 0;  // bytes hashed so far
};

// CRC-32 (IEEE 802.3, zlib's); the digest is the 32-bit result in little-endian order.
class THash_CRC32 : public THash {
 public:
  THash_CRC32() { Init(); }
  ~THash_CRC32() override;
  void Init() override;
  void Calc(const void* buffer, size_t size) override;
  void Done() override;
  const uint8_t* DigestKey() const override { return digest_.data(); }
  size_t DigestKeySize() const override { return digest_.size(); }

 private:
  unsigned long crc_ = 0;
  std::array<uint8_t, 4> digest_{};
};

}  // namespace hintarium::edb
