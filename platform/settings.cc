/*
 * Keeps one map of upper-cased keys, filled from the compiled-in defaults and then overwritten by
 * each INI file merged into it, so later files win key by key. Texts are converted from the stored
 * UTF-8 to Windows-1252 on every read. Paths keep their bytes, get "~/" expanded, and fall back to
 * computed folders only when the value is empty.
 */
#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "data/text_codec.h"
#include "platform/default_settings.h"

namespace hintarium {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string ConfigFolder() {
  std::string base = Environment("XDG_CONFIG_HOME");
  // A relative value is ignored as if it were unset.
  if (base.empty() || base[0] != '/') base = HomeFolder() + "/.config";
  return base + "/hintarium";
}

std::string ExpandHome(const std::string& path) {
  // substr(1) keeps the slash, so "~/wine" becomes the home folder + "/wine"; "~" alone or
  // "~user/" stay as they are.
  return path.starts_with("~/") ? HomeFolder() + path.substr(1) : path;
}

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string Upper(std::string key) {
  for (char& c : key) {
    // Changes ASCII letters only, since 'a' (97) minus 32 is 'A' (65); bytes of UTF-8 sequences
    // are left untouched.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return key;
}

}  // namespace

Settings::Settings() : values_(ParseIniGeneral(DefaultSettingsText())) {}

Settings Settings::Load(const std::string& user_file,
                        const std::vector<std::string>& system_files) {
  Settings settings;
  for (const std::string& file : system_files) MergeIniFile(file, &settings.values_);
  // The user file merges last, so its values override every system file.
  MergeIniFile(user_file, &settings.values_);
  settings.user_file_ = user_file;
  return settings;
}

Settings Settings::Load() { return Load(UserSettingsFile(), SystemSettingsFiles()); }

std::vector<std::string> Settings::SystemSettingsFiles() {
  std::string dirs = Environment("XDG_CONFIG_DIRS");
  if (dirs.empty()) dirs = "/etc/xdg";
  std::vector<std::string> files;
  size_t start = 0;
  while (start <= dirs.size()) {
    // find gives npos after the last colon, and clamping it to the length still takes the final
    // entry; start then passes the length and the loop ends.
    size_t end = std::min(dirs.find(':', start), dirs.size());
    // Each kept folder is inserted at the front, reversing the list: "/site:/etc/xdg" yields the
    // /etc/xdg file first, so the first-listed folder is merged last and wins.
    std::string dir = dirs.substr(start, end - start);
    // Relative entries are not folders by the XDG rules.
    if (!dir.empty() && dir[0] == '/')
      files.insert(files.begin(), WithTrailingSlash(dir) + "hintarium/hintarium.ini");
    start = end + 1;
  }
  return files;
}

std::string Settings::UserSettingsFile() {
  std::string named = Environment("HINTARIUM_CONFIG");
  return named.empty() ? ConfigFolder() + "/hintarium.ini" : named;
}

void Settings::Set(const std::string& key, const std::string& value) {
  // Upper-casing the key makes "registryfile" replace the entry that the file wrote as
  // "RegistryFile".
  values_[Upper(key)] = value;
}

std::string Settings::Raw(const std::string& key) const {
  auto found = values_.find(Upper(key));
  return found == values_.end() ? std::string() : found->second;
}

// Values are kept as written in the file, so UTF-8 "\xC3\xA4" comes back as the single byte 0xE4.
std::string Settings::Text(const std::string& key) const { return Utf8ToCp1252(Raw(key)); }

std::vector<std::string> Settings::List(const std::string& key, int count) const {
  std::vector<std::string> list;
  // Keys are numbered from 1: a count of 2 reads key1 and key2, a missing one gives "", and higher
  // numbers are never read.
  for (int i = 1; i <= count; ++i) list.push_back(Text(key + std::to_string(i)));
  return list;
}

std::string Settings::HomePageUrl() const { return Text("HomePageUrl"); }
std::string Settings::ForumPageUrl() const { return Text("ForumPageUrl"); }
std::string Settings::NewsletterPageUrl() const { return Text("NewsletterPageUrl"); }
std::string Settings::DownloadPageUrl() const { return Text("DownloadPageUrl"); }
std::string Settings::MirrorDownloadPageUrl() const { return Text("MirrorDownloadPageUrl"); }
std::string Settings::WebServiceLine() const { return Text("WebServiceLine"); }
std::vector<std::string> Settings::NetworkSiteUrls() const { return List("NetworkSiteUrls", 2); }
std::vector<std::string> Settings::PortalUrls() const { return List("PortalUrls", 2); }
std::vector<std::string> Settings::LinkSiteUrls() const { return List("LinkSiteUrls", 11); }
std::string Settings::SubmissionAddress() const { return Text("SubmissionAddress"); }
std::string Settings::InstalledBasePassword() const { return Text("InstalledBasePassword"); }

std::string Settings::RegistryFile() const {
  std::string file = Raw("RegistryFile");
  return file.empty() ? ConfigFolder() + "/registry.reg" : ExpandHome(file);
}

std::string Settings::IssueFolder() const {
  std::string folder = Raw("IssueFolder");
  return folder.empty() ? IssueFolderBeside(ProgramFolder())
                        : WithTrailingSlash(ExpandHome(folder));
}

bool Settings::BackupBeforeUpdate() const {
  std::string value = Upper(Raw("BackupBeforeUpdate"));
  // Upper-casing makes the match case-free; "", "1" or any other word leaves backups on.
  return !(value == "0" || value == "FALSE" || value == "NO" || value == "OFF");
}

std::string Settings::SaveFolder() const { return ExpandHome(Raw("SaveFolder")); }

int Settings::BackupsKept() const {
  std::string value = Raw("BackupsKept");
  // At most six digits and no sign, so stoi can't overflow or throw and the result is 0 to 999999;
  // "12a" or "-1" gives 3.
  if (value.empty() || value.size() > 6 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return 3;
  return std::stoi(value);
}

std::string Settings::EdbInitialBlock() const { return Raw("EdbInitialBlock"); }

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the /proc link can't be read, the current folder "./" is used.
  return error ? std::string("./") : WithTrailingSlash(program.parent_path().string());
}

std::string IssueFolderBeside(const std::string& program_folder) {
  namespace fs = std::filesystem;
  // The program's own folder is tried first; "../share/hintarium/" then reaches the share folder
  // beside bin/ or any other sibling folder.
  for (const char* relative : {"", "../share/hintarium/"}) {
    fs::path folder = fs::path(program_folder) / relative;
    std::error_code error;
    if (fs::is_regular_file(folder / "News.mti", error)) {
      // lexically_normal folds "usr/bin/../share/hintarium/" into "usr/share/hintarium/".
      return WithTrailingSlash(folder.lexically_normal().string());
    }
  }
  return program_folder;
}

}  // namespace hintarium
