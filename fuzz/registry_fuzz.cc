// Reads arbitrary bytes as a registry file and asks it what the installed-base probe asks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hintarium::FileRegistry registry(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* asked :
       {"SOFTWARE\\hintarium\\Base2004", "Software\\Wine", "", "A", "\\SOFTWARE\\"}) {
    std::string key = registry.KeyFor32BitPrograms(asked);
    for (const char* name : {"Tabelle", "Pfad", "Cheat", "Zahl", ""}) {
      registry.ReadString(key, name);
      registry.ReadInteger(key, name);
    }
  }
  return 0;
}
