/*
 * Reads typed values through FindValue: string values come back as text up to their first NUL, and
 * dword values come back as signed 32-bit integers.
 */
#include "platform/registry.h"

namespace hintarium {

std::optional<std::string> Registry::ReadString(const std::string& key,
                                                const std::string& name) const {
  std::optional<RegistryValue> value = FindValue(key, name);
  if (!value) return std::string();
  if (value->type != kRegSz && value->type != kRegExpandSz) return std::nullopt;
  return value->data.substr(0, value->data.find('\0'));
}

std::optional<int32_t> Registry::ReadInteger(const std::string& key,
                                             const std::string& name) const {
  std::optional<RegistryValue> value = FindValue(key, name);
  if (!value || value->type != kRegDword || value->data.size() != 4) return std::nullopt;
  uint32_t bits = 0;
  // Shifts in the four little-endian bytes from the last one down, so bytes 01 00 00 80 give
  // 0x80000001, a negative int32.
  for (int i = 3; i >= 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(value->data[static_cast<size_t>(i)]);
  return static_cast<int32_t>(bits);
}

}  // namespace hintarium
