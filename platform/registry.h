#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hintarium {

// Type codes of registry values, numbered as Windows numbers them.
enum RegistryType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// One value of a registry key. String types hold Windows-1252 text (a multi-string keeps its
// NUL separators); every other type holds the raw bytes, a dword as 4 little-endian bytes.
struct RegistryValue {
  uint32_t type = kRegNone;
  std::string data;
};

// Read-only view of HKEY_LOCAL_MACHINE. Key paths are relative to the root and separated by
// "\" ("SOFTWARE\hintarium\Base2004"); key and value names compare without regard to case.
class Registry {
 public:
  virtual ~Registry() = default;

  // The value `name` of `key` ("" names the key's default value); nothing when either is missing.
  virtual std::optional<RegistryValue> FindValue(const std::string& key,
                                                 const std::string& name) const = 0;

  // The key that answers for `key` in the view of 32-bit programs, the way Windows redirects
  // them: on a 64-bit system a key under "SOFTWARE\" is found under "SOFTWARE\Wow6432Node\"
  // when it exists there; `key` itself otherwise.
  virtual std::string KeyFor32BitPrograms(const std::string& key) const { return key; }

  // A folder read from the registry (Windows-1252) as the native file system names it (UTF-8):
  // the same path, except for the registry of a Wine prefix, whose drive paths map through the
  // prefix's drive links.
  virtual std::string NativePath(const std::string& windows_path) const = 0;

  // A string value (REG_SZ or REG_EXPAND_SZ), cut at its first NUL. A missing value reads as "";
  // a value of another type fails.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;

  // A REG_DWORD value. A missing value or a value of another type fails.
  std::optional<int32_t> ReadInteger(const std::string& key, const std::string& name) const;
};

}  // namespace hintarium
