/*
 * Turns a Windows drive path into a native path inside a Wine prefix. The drive letter picks the
 * dosdevices entry, and SplitNames breaks the rest at either separator. MatchEntry then swaps each
 * name for an existing entry that differs only in case, and the result is built one name at a
 * time.
 */
#include "platform/wine_path.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "data/text_codec.h"
#include "platform/file_name_case.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The native folder of drive `letter`, or nothing when the prefix has no such drive.
bool DriveFolder(const std::string& prefix, char letter, fs::path* folder) {
  fs::path dosdevices = fs::path(prefix) / "dosdevices";
  fs::path link =
      dosdevices /
      (std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) + ":");
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  if (!error) {
    *folder = (target.is_absolute() ? target : dosdevices / target).lexically_normal();
    return true;
  }
  // A plain folder named like the link is taken as the drive itself.
  if (fs::is_directory(link, error)) {
    *folder = link;
    return true;
  }
  return false;
}

// The entry of `folder` named `name` without regard to case (the exact one first, as Wine
// takes it); `name` itself when none exists.
std::string MatchEntry(const fs::path& folder, const std::string& name) {
  std::error_code error;
  if (fs::exists(folder / name, error)) return name;
  std::vector<std::string> entries = EntriesNamedLike(folder.string(), name);
  // Of several case-insensitive matches, the first one EntriesNamedLike returns is used.
  return entries.empty() ? name : entries.front();
}

std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  std::string name;
  for (char c : path) {
    if (IsSeparator(c)) {
      // Empty names from doubled or leading separators are dropped, so "\a\\b" yields just a and
      // b.
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

}  // namespace

std::string MapWinePath(const std::string& prefix, const std::string& windows_path) {
  if (windows_path.size() < 2 || windows_path[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(windows_path[0]))) {
    return Cp1252ToUtf8(windows_path);
  }
  fs::path folder;
  if (!DriveFolder(prefix, windows_path[0], &folder)) return Cp1252ToUtf8(windows_path);
  std::string native = folder.string();
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // Names become UTF-8 before matching, and a name that matches nothing is appended as written, so
  // paths to files not yet created still map.
  for (const std::string& name : SplitNames(windows_path.substr(2))) {
    std::string entry = MatchEntry(native, Cp1252ToUtf8(name));
    if (native.back() != '/') native.push_back('/');
    native += entry;
  }
  // Only a separator after the drive counts: "C:\" (size 3) keeps a trailing "/", "C:" does not.
  bool trailing = windows_path.size() > 2 && IsSeparator(windows_path.back());
  if (trailing && native.back() != '/') native.push_back('/');
  return native;
}

}  // namespace hintarium
