// Arbitrary bytes as a stored password block and as text in every string format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "edb/container/password_block.h"
#include "edb/container/string_format.h"

namespace {

const int kFormats[] = {hintarium::kFormatDefault, hintarium::kFormatCopy,
                        hintarium::kFormatHEX,     hintarium::kFormatHEXL,
                        hintarium::kFormatMIME64,  hintarium::kFormatUU,
                        hintarium::kFormatXX,      12345};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= hintarium::kPasswordBlockSize) {
    hintarium::PasswordBlock block;
    std::copy(data, data + block.size(), block.begin());
    std::string password(reinterpret_cast<const char*>(data) + block.size(),
                         size - block.size());
    std::string key;
    hintarium::CheckPassword(block.data(), password, key);
    if (key.size() != hintarium::kKeyStringSize) __builtin_trap();
  }
  for (int format : kFormats) {
    try {
      std::string bytes = hintarium::FormatToStr(data, size, format);
      // Whatever decodes must encode and decode to the same bytes again.
      if (hintarium::FormatToStr(hintarium::StrToFormat(bytes, format), format) != bytes) {
        __builtin_trap();
      }
    } catch (const hintarium::EStringFormat&) {
    }
  }
  return 0;
}
