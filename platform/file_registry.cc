/*
 * Answers registry queries from one registry file. Load reads the file whole, the constructor
 * parses the bytes once, and each lookup then searches the parsed keys by lookup path and by
 * uppercased value name. For a Wine file, Load records the folder that holds the file as the
 * prefix, and NativePath maps drive paths through it. Other files only have their paths converted
 * from Cp1252 to UTF-8.
 */
#include "platform/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "data/text_codec.h"
#include "platform/wine_path.h"

namespace hintarium {
namespace {

// Registry files of real prefixes stay far below this.
constexpr off_t kMaxFileSize = 256 << 20;

// The bytes of a regular file; false when it cannot be read whole.
bool ReadRegularFile(const std::string& path, std::string* bytes) {
  // The open is non-blocking, so a FIFO returns at once instead of waiting for a writer; fstat
  // then rejects it as not regular.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The size is checked against kMaxFileSize (268435456 bytes) before the buffer is sized from it.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileSize;
  if (ok) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < bytes->size()) {
      ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes->resize(done);
  }
  close(fd);
  return ok;
}

}  // namespace

FileRegistry FileRegistry::Load(const std::string& path) {
  std::string bytes;
  // Empty bytes parse to an empty registry, so every lookup misses.
  if (!ReadRegularFile(path, &bytes)) return FileRegistry("");
  FileRegistry registry(bytes);
  if (registry.format() == RegFileFormat::kWine) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // The prefix is the file's folder: "/x/prefix/system.reg" gives "/x/prefix". If the path
    // cannot be made absolute, the prefix stays empty and NativePath only converts the text.
    if (!error) registry.wine_prefix_ = absolute.parent_path().string();
  }
  return registry;
}

FileRegistry::FileRegistry(std::string_view bytes, std::string wine_prefix)
    : contents_(ParseRegFile(bytes)), wine_prefix_(std::move(wine_prefix)) {}

std::optional<RegistryValue> FileRegistry::FindValue(const std::string& key,
                                                     const std::string& name) const {
  auto found = contents_.keys.find(RegistryLookupPath(key));
  if (found == contents_.keys.end()) return std::nullopt;
  // Value names are found by their UpperCase1252 form, so the parsed contents must key them the
  // same way.
  auto value = found->second.find(UpperCase1252(name));
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

std::string FileRegistry::KeyFor32BitPrograms(const std::string& key) const {
  // A registry not marked win64 returns every key unchanged.
  if (!contents_.win64) return key;
  std::string path = RegistryLookupPath(key);
  const std::string software = "SOFTWARE\\";
  if (!path.starts_with(software) || path.starts_with(software + "WOW6432NODE\\") ||
      path == software + "WOW6432NODE") {
    return key;
  }
  // The original spelling of the names below "SOFTWARE", for showing the key to the user.
  size_t first = key.find_first_not_of('\\');
  // The first component ends at the first separator after any leading ones:
  // "SOFTWARE\hintarium\Base2004" splits at 8 and becomes
  // "SOFTWARE\Wow6432Node\hintarium\Base2004".
  size_t below = key.find('\\', first);
  std::string redirected = key.substr(0, below) + "\\Wow6432Node" + key.substr(below);
  // The redirected spelling is used only when the file holds that key; otherwise the key comes
  // back as given.
  return contents_.keys.contains(RegistryLookupPath(redirected)) ? redirected : key;
}

std::string FileRegistry::NativePath(const std::string& windows_path) const {
  if (contents_.format != RegFileFormat::kWine || wine_prefix_.empty())
    return Cp1252ToUtf8(windows_path);
  return MapWinePath(wine_prefix_, windows_path);
}

}  // namespace hintarium
