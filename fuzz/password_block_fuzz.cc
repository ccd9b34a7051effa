// Arbitrary bytes as a stored password block and as text in every string format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "edb/container/password_block.h"
#include "edb/container/string_format.h"

namespace {

// Besides the named formats, the list passes the bare number 12345.
const int kFormats[] = {hintarium::edb::kFormatDefault, hintarium::edb::kFormatCopy,
                        hintarium::edb::kFormatHEX,     hintarium::edb::kFormatHEXL,
                        hintarium::edb::kFormatMIME64,  hintarium::edb::kFormatUU,
                        hintarium::edb::kFormatXX,      12345};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Only inputs at least one block long are tested. The block comes first and the remaining bytes
  // are the password. The result of CheckPassword is ignored, but the key must still come back
  // kKeyStringSize long.
  if (size >= hintarium::edb::kPasswordBlockSize) {
    hintarium::edb::PasswordBlock block;
    std::copy(data, data + block.size(), block.begin());
    std::string password(reinterpret_cast<const char*>(data) + block.size(), size - block.size());
    std::string key;
    hintarium::edb::CheckPassword(block.data(), password, key);
    if (key.size() != hintarium::edb::kKeyStringSize) __builtin_trap();
  }
  for (int format : kFormats) {
    try {
      // EStringFormat counts as a refusal. Only a failed round trip traps.
      std::string bytes = hintarium::edb::FormatToStr(data, size, format);
      // Whatever decodes must encode and decode to the same bytes again.
      if (hintarium::edb::FormatToStr(hintarium::edb::StrToFormat(bytes, format), format) !=
          bytes) {
        __builtin_trap();
      }
    } catch (const hintarium::edb::EStringFormat&) {
    }
  }
  return 0;
}
