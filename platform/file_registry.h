#pragma once

#include <string>
#include <string_view>

#include "platform/reg_file_parser.h"
#include "platform/registry.h"

namespace hintarium {

// The registry as a registry file tells it: a ".reg" export or a Wine prefix's "system.reg".
// The file is read once and never written.
class FileRegistry : public Registry {
 public:
  // Reads `path`. A missing, unreadable or oversized file, or one that is no regular file,
  // gives an empty registry. A Wine registry maps drive paths through the folder it lies in.
  static FileRegistry Load(const std::string& path);

  // A registry from file bytes; drive paths of a Wine registry map through `wine_prefix` when
  // it is not empty.
  explicit FileRegistry(std::string_view bytes, std::string wine_prefix = "");

  std::optional<RegistryValue> FindValue(const std::string& key,
                                         const std::string& name) const override;
  std::string KeyFor32BitPrograms(const std::string& key) const override;
  std::string NativePath(const std::string& windows_path) const override;

  RegFileFormat format() const { return contents_.format; }

 private:
  RegFileContents contents_;
  std::string wine_prefix_;
};

}  // namespace hintarium
