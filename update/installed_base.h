#pragma once

#include <string>

#include "platform/registry.h"
#include "update/base_version.h"

namespace hintarium {

// The result of probing one version's registry key.
struct InstalledBase {
  BaseVersion version = BaseVersion::k2001;
  bool installed = false;
  // The base folder, ending with the path separator so that file names can be appended;
  // possibly empty. A native path (a Wine prefix's drive paths are mapped).
  std::string folder;
  // The key that answered, relative to HKEY_LOCAL_MACHINE: the version's key as 32-bit programs
  // see it (under "SOFTWARE\Wow6432Node" in a 64-bit registry that has it there).
  std::string key;
};

// Probes the registry key of `version`: the base is installed when the key's "Tabelle", "Pfad"
// and "Cheat" are strings or absent and "Zahl" is a 32-bit integer; its folder is "Cheat".
// The key is looked up as the 32-bit base programs see it. Every failure silently means "not
// installed"; nothing is checked on disk and the registry is only read.
InstalledBase ProbeInstalledBase(const Registry& registry, BaseVersion version);

}  // namespace hintarium
