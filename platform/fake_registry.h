/*
 * An in-memory Registry for tests. Values stored through SetValue and its helpers are answered by
 * FindValue, and path mappings by NativePath. Every FindValue call is logged for lookups() to
 * inspect.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/text_codec.h"
#include "platform/reg_file_parser.h"
#include "platform/registry.h"

namespace hintarium {

// In-memory registry for tests; records every value looked up as "KEY|NAME".
class FakeRegistry : public Registry {
 public:
  void SetValue(const std::string& key, const std::string& name, RegistryValue value) {
    // Keys pass through RegistryLookupPath and names through UpperCase1252, both when storing and
    // when looking up. A name set in one letter case is therefore found when asked in another.
    keys_[RegistryLookupPath(key)][UpperCase1252(name)] = std::move(value);
  }
  void SetString(const std::string& key, const std::string& name, const std::string& text) {
    SetValue(key, name, {kRegSz, text});
  }
  void SetInteger(const std::string& key, const std::string& name, int32_t number) {
    std::string bytes;
    // Stored least significant byte first, so 258 becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<char>(static_cast<uint32_t>(number) >> (8 * i)));
    SetValue(key, name, {kRegDword, bytes});
  }
  // NativePath answers `native` for `windows_path`; other paths come back unchanged.
  void MapPath(const std::string& windows_path, const std::string& native) {
    paths_[windows_path] = native;
  }

  std::optional<RegistryValue> FindValue(const std::string& key,
                                         const std::string& name) const override {
    // Logged before any normalising and even when nothing is found, exactly as the caller spelled
    // key and name.
    lookups_.push_back(key + "|" + name);
    auto found = keys_.find(RegistryLookupPath(key));
    if (found == keys_.end()) return std::nullopt;
    auto value = found->second.find(UpperCase1252(name));
    if (value == found->second.end()) return std::nullopt;
    return value->second;
  }
  std::string NativePath(const std::string& windows_path) const override {
    auto found = paths_.find(windows_path);
    return found == paths_.end() ? windows_path : found->second;
  }

  const std::vector<std::string>& lookups() const { return lookups_; }

 private:
  std::map<std::string, RegistryKeyValues> keys_;
  std::map<std::string, std::string> paths_;
  // Mutable so that the const FindValue can log.
  mutable std::vector<std::string> lookups_;
};

}  // namespace hintarium
