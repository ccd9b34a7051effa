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
  // Codes each of `count` pages, page i of sizes[i] bytes, in place (several side by side).
  // Raises "TPageFileManager.EncodeBuffer - Unknown encryption type" for types other than 0, 1.
  void EncodePages(uint8_t encryption, const std::string& key, uint8_t* const* pages,
                   const size_t* sizes, size_t count);
  // False for types other than 0 and 1.
  bool Decode(uint8_t encryption, const std::string& key, uint8_t* data, size_t size);

 private:
  TCipher_Rijndael& CipherFor(const std::string& key);

  std::map<std::string, std::unique_ptr<TCipher_Rijndael>> ciphers_;
};

}  // namespace hintarium::edb
