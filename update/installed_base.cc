#include "update/installed_base.h"

#include <optional>

namespace hintarium {

InstalledBase ProbeInstalledBase(const Registry& registry, BaseVersion version) {
  InstalledBase base;
  base.version = version;
  const std::string key = registry.KeyFor32BitPrograms(RegistryKeyOf(version));
  base.key = key;
  // "Tabelle" and "Pfad" are read only because a value of the wrong type fails the probe.
  std::optional<std::string> table = registry.ReadString(key, "Tabelle");
  std::optional<std::string> path = registry.ReadString(key, "Pfad");
  std::optional<std::string> folder = registry.ReadString(key, "Cheat");
  if (!table || !path || !folder) return base;
  if (!registry.ReadInteger(key, "Zahl")) return base;
  base.installed = true;
  base.folder = folder->empty() ? std::string() : registry.NativePath(*folder);
  return base;
}

}  // namespace hintarium
