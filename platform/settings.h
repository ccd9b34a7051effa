#pragma once

#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace hintarium {

// The program's named settings, read once at start: the defaults of resources/hintarium.ini,
// overridden key by key by the user's file. Texts come as Windows-1252, like all text of the
// program; folders and files as native paths. No value is ever logged or shown by this class.
class Settings {
 public:
  // The defaults alone.
  Settings();

  // The defaults, overridden by the INI file `user_file` when it can be read.
  static Settings Load(const std::string& user_file);
  // The defaults, overridden by the user's file (UserSettingsFile()).
  static Settings Load();
  // $HINTARIUM_CONFIG when set, else hintarium.ini in the user's configuration folder
  // ($XDG_CONFIG_HOME/hintarium, by default ~/.config/hintarium).
  static std::string UserSettingsFile();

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
  // The initial chaining block of the .edb engine's ciphers as written in the file: 32
  // hexadecimal digits, or "" for the engine's built-in block.
  std::string EdbInitialBlock() const;

 private:
  std::string Raw(const std::string& key) const;
  std::string Text(const std::string& key) const;
  std::vector<std::string> List(const std::string& key, int count) const;

  IniValues values_;
};

// The folder of the running program, ending with "/".
std::string ProgramFolder();

// Where the issue tables lie for a program in `program_folder` (ending with "/"): that folder
// when it holds News.mti, else the installed share/hintarium/ beside bin/, else the build
// tree's app/ beside tools/; the program's folder when none holds them.
std::string IssueFolderBeside(const std::string& program_folder);

}  // namespace hintarium
