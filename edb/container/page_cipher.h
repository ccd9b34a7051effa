#pragma once

#include <map>
#include <memory>
#include <string>

#include "edb/container/cipher.h"

namespace hintarium::edb {

// Keyed page ciphers, one per key string. Every page is coded from the same starting value
// V of its key, so one keyed cipher serves every page; the bytes are those of a fresh cipher.
class TPageCipher {
 public:
  // Raises "TPageFileManager.EncodeBuffer - Unknown encryption type" for types other than 0, 1.
  void Encode(uint8_t encryption, const std::string& key, uint8_t* data, size_t size);
  // Encode on each of `count` pages of `size` bytes, in place.
  void EncodePages(uint8_t encryption, const std::string& key, uint8_t* const* pages, size_t count,
                   size_t size);
  // False for types other than 0 and 1.
  bool Decode(uint8_t encryption, const std::string& key, uint8_t* data, size_t size);

 private:
  TCipher_Rijndael& CipherFor(const std::string& key);

  std::map<std::string, std::unique_ptr<TCipher_Rijndael>> ciphers_;
};

}  // namespace hintarium::edb
