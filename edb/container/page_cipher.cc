/*
 * Caches one keyed Rijndael cipher per key string, so pages sharing a key reuse it. Encryption
 * type 0 leaves data untouched, and type 1 codes it.
 */
#include "edb/container/page_cipher.h"

#include "edb/container/container_error.h"

namespace hintarium::edb {

namespace {
constexpr size_t kMaxCachedKeys = 64;
}  // namespace

TCipher_Rijndael& TPageCipher::CipherFor(const std::string& key) {
  auto found = ciphers_.find(key);
  if (found != ciphers_.end()) return *found->second;
  // Once 64 keys are cached the whole map is dropped, not one entry. A reference from CipherFor is
  // used only inside the call that got it, since the next new key can clear the map.
  if (ciphers_.size() >= kMaxCachedKeys) ciphers_.clear();
  auto cipher = std::make_unique<TCipher_Rijndael>(key);
  return *ciphers_.emplace(key, std::move(cipher)).first->second;
}

void TPageCipher::EncodePages(uint8_t encryption, const std::string& key, uint8_t* const* pages,
                              const size_t* sizes, size_t count) {
  // Empty work returns before the type is checked, so an unknown type with zero pages raises
  // nothing.
  if (encryption == 0 || count == 0) return;
  if (encryption != 1)
    throw EContainerError("TPageFileManager.EncodeBuffer - Unknown encryption type");
  CipherFor(key).EncodeBuffers(pages, sizes, count);
}

bool TPageCipher::Decode(uint8_t encryption, const std::string& key, uint8_t* data, size_t size) {
  if (encryption == 0) return true;
  if (encryption != 1) return false;
  CipherFor(key).DecodeBuffer(data, data, size);
  return true;
}

}  // namespace hintarium::edb
