#pragma once

#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace hintarium {

// The program's named settings, read once at start: the defaults of resources/hintarium.ini
// (compiled in), overridden key by key by the system-wide files and then by the user's file.
// Texts come as Windows-1252, like all text of the program; folders and files as native
// paths. No value is ever logged or shown by this class.
class Settings {
 public:
  // The defaults alone; nothing is remembered in a file.
  Settings();

  // The defaults, overridden by the INI files `system_files` in their order, then by
  // `user_file`, each when it can be read.
  static Settings Load(const std::string& user_file,
                       const std::vector<std::string>& system_files = {});
  // The defaults, overridden by SystemSettingsFiles() and then by UserSettingsFile().
  static Settings Load();
  // $HINTARIUM_CONFIG when set, else hintarium.ini in the user's configuration folder
  // ($XDG_CONFIG_HOME/hintarium, by default ~/.config/hintarium).
  static std::string UserSettingsFile();
  // hintarium/hintarium.ini in each folder of $XDG_CONFIG_DIRS (default /etc/xdg), the least
  // important first, so that a file overrides those before it.
  static std::vector<std::string> SystemSettingsFiles();

  // The user's file these settings were loaded with, where values the program learns are
  // kept (SetIniValue); "" for the defaults alone.
  const std::string& UserFile() const { return user_file_; }

  // Replaces one value, written as in the file (UTF-8).
  void Set(const std::string& key, const std::string& value);

  std::string HomePageUrl() const;
  std::string ForumPageUrl() const;
  std::string NewsletterPageUrl() const;
  std::string DownloadPageUrl() const;
  std::string MirrorDownloadPageUrl() const;
  // The first line of the About box, naming the product's web service.
  std::string WebServiceLine() const;
  // Always 2 addresses ("" where not set).
  std::vector<std::string> NetworkSiteUrls() const;
  // Always 2 addresses ("" where not set).
  std::vector<std::string> PortalUrls() const;
  // Always 11 addresses ("" where not set).
  std::vector<std::string> LinkSiteUrls() const;
  std::string SubmissionAddress() const;
  // The password of installed .edb bases. A secret: never log or show it.
  std::string InstalledBasePassword() const;
  // The registry file: the setting ("~/" standing for the home folder), else registry.reg in
  // the user's configuration folder.
  std::string RegistryFile() const;
  // The folder of the issue tables, ending with "/": the setting, else
  // IssueFolderBeside(ProgramFolder()).
  std::string IssueFolder() const;
  // Whether an update copies a base's files before writing into it: on unless the value is
  // "0", "false", "no" or "off" (any letter case).
  bool BackupBeforeUpdate() const;
  // The folder the save dialog starts in: the one a text was saved to last ("" at first).
  std::string SaveFolder() const;
  // How many backup folders of a base an update keeps (the newest): the setting, 3 when it is
  // missing or no number, never below 0.
  int BackupsKept() const;
  // The initial chaining block of the .edb engine's ciphers as written in the file: 32
  // hexadecimal digits, or "" for the engine's built-in block.
  std::string EdbInitialBlock() const;

 private:
  std::string Raw(const std::string& key) const;
  std::string Text(const std::string& key) const;
  std::vector<std::string> List(const std::string& key, int count) const;

  IniValues values_;
  std::string user_file_;
};

// The folder of the running program, ending with "/".
std::string ProgramFolder();

// Where the issue tables lie for a program in `program_folder` (ending with "/"): that folder
// when it holds News.mti, else share/hintarium/ beside the program's folder (games/ or bin/
// when installed; the build tree has the same layout); the program's folder when none holds them.
std::string IssueFolderBeside(const std::string& program_folder);

}  // namespace hintarium
