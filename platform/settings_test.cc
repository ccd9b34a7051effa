/*
 * Tests INI reading and in-place writing, the layering of Settings over defaults, system files and
 * the user's file, the environment variables naming those files, and the issue-folder search.
 * SettingsTest gives each test a scratch home folder and clears the XDG and HINTARIUM_CONFIG
 * variables, so the user's configuration folder resolves inside it. The issue-folder cases build
 * their tree of files in a scratch root.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/ini_file.h"
#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

TEST(IniFileTest, ReadsTheGeneralSection) {
  // Checks several parsing rules. A leading byte-order mark is skipped, and lines before any
  // section count as General. Spaces around keys, values and section names are trimmed. Comment
  // lines, lines without '=' and empty keys are dropped. A later key differing only in case
  // replaces an earlier one, other sections are skipped, and a last line without a newline is
  // still read.
  IniValues values = ParseIniGeneral(
      "\xEF\xBB\xBF"
      "Before=1\r\n"
      "; comment\r\n"
      "[General]\r\n"
      "  HomePageUrl = https://a.example/?x=1 \r\n"
      "# comment=2\r\n"
      "no equals sign\r\n"
      "=no key\r\n"
      "Empty=\r\n"
      "homepageurl=https://b.example/\r\n"
      "[Other]\r\n"
      "Other=3\r\n"
      "[ general ]\n"
      "After=4");
  EXPECT_EQ(
      values,
      (IniValues{
          {"BEFORE", "1"}, {"HOMEPAGEURL", "https://b.example/"}, {"EMPTY", ""}, {"AFTER", "4"}}));
}

TEST(IniFileTest, SetsOneValueAndKeepsEveryOtherLine) {
  struct Case {
    std::string before, after;
  };
  // With no file, one is made with a General section. An existing key is replaced in place under
  // the given spelling. A new key goes after General's last line, before the blank line and the
  // next section, leaving other sections alone. Lines before any section count as General and keep
  // CRLF. A commented-out key isn't matched, and a missing final newline is added.
  const Case cases[] = {
      {"", "[General]\nSaveFolder=/new\n"},  // no file yet
      {"; mine\n[General]\nA=1\nsavefolder = /old\nB=2\n",
       "; mine\n[General]\nA=1\nSaveFolder=/new\nB=2\n"},
      {"[General]\nA=1\n\n[Other]\nSaveFolder=x\n",
       "[General]\nA=1\nSaveFolder=/new\n\n[Other]\nSaveFolder=x\n"},
      {"A=1\r\n[Other]\r\nB=2\r\n", "SaveFolder=/new\r\nA=1\r\n[Other]\r\nB=2\r\n"},
      {"[General]\n# SaveFolder=/commented\nA=1",
       "[General]\n# SaveFolder=/commented\nA=1\nSaveFolder=/new\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::string path = folder / "config/hintarium.ini";
    // An empty "before" writes nothing, so SetIniValue must also create the config folder.
    if (!c.before.empty()) folder.Write("config/hintarium.ini", c.before);
    ASSERT_TRUE(SetIniValue(path, "SaveFolder", "/new")) << c.before;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after) << c.before;
    IniValues values;
    ASSERT_TRUE(MergeIniFile(path, &values));
    EXPECT_EQ(values["SAVEFOLDER"], "/new") << c.before;
    if (c.before.empty()) {  // a new file may come to hold the base password: the user's alone
      EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
                std::filesystem::perms::none);
    }
  }
  // A file that already exists keeps its own permissions, here group-readable, instead of getting
  // those of a new file.
  ScratchFolder folder;
  std::string path = folder.Write("hintarium.ini", "[General]\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  ASSERT_TRUE(SetIniValue(path, "SaveFolder", "/new"));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read)
      << "the old file's permissions";
}

// Runs each test with a home folder and environment of its own.
class SettingsTest : public ::testing::Test {
 protected:
  // Each variable is saved (nullopt when unset) before it is cleared, so TearDown restores the
  // environment exactly.
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value == nullptr ? std::optional<std::string>() : std::string(value));
      unsetenv(name);
    }
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                               "HINTARIUM_CONFIG"};
  // Created before SetUp runs, and removed with everything in it when the fixture is destroyed,
  // after TearDown.
  ScratchFolder home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(SettingsTest, DefaultsComeFromTheResourceFile) {
  Settings settings = Settings::Load();
  EXPECT_EQ(settings.InstalledBasePassword(), "864208642");
  EXPECT_EQ(settings.SubmissionAddress(), "submit@hintarium.example");
  EXPECT_EQ(settings.RegistryFile(), home_.path() + "/.config/hintarium/registry.reg");
  EXPECT_EQ(settings.IssueFolder(), IssueFolderBeside(ProgramFolder()));
  EXPECT_FALSE(settings.WebServiceLine().empty());
  EXPECT_TRUE(settings.BackupBeforeUpdate());
  std::vector<std::string> addresses = {settings.HomePageUrl(), settings.ForumPageUrl(),
                                        settings.NewsletterPageUrl(), settings.DownloadPageUrl(),
                                        settings.MirrorDownloadPageUrl()};
  for (const auto& list :
       {settings.NetworkSiteUrls(), settings.PortalUrls(), settings.LinkSiteUrls()}) {
    addresses.insert(addresses.end(), list.begin(), list.end());
  }
  ASSERT_EQ(addresses.size(), 5u + 2 + 2 + 11);
  for (const std::string& address : addresses) {
    EXPECT_TRUE(address.starts_with("https://")) << address;
    EXPECT_NE(address.find(".example/"), std::string::npos) << address;
  }
  // A set drops duplicates, so equal sizes prove that no two default addresses are the same.
  EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()).size(), addresses.size())
      << "all differ";
}

TEST_F(SettingsTest, TheUserFileOverridesKeyByKey) {
  // The file uses a lower-case key, sets LinkSiteUrls3 to empty, adds LinkSiteUrls12 beyond the 11
  // read, and writes a UTF-8 text, a "~/" path and a folder without its trailing slash.
  home_.Write(".config/hintarium/hintarium.ini",
              "[General]\nforumpageurl=https://forum.example/"
              "\nLinkSiteUrls3=\nLinkSiteUrls12=https://x.example/\n"
              "SubmissionAddress=K\xC3\xA4se@example.org\nRegistryFile=~/wine/"
              "system.reg\nIssueFolder=/srv/issue\n");
  Settings settings = Settings::Load();
  EXPECT_EQ(settings.ForumPageUrl(), "https://forum.example/");
  EXPECT_EQ(settings.HomePageUrl(), Settings().HomePageUrl())
      << "keys not in the file keep their defaults";
  std::vector<std::string> links = settings.LinkSiteUrls();
  ASSERT_EQ(links.size(), 11u);
  // Index 2 is LinkSiteUrls3: an empty value in the file replaces the default instead of falling
  // back to it.
  EXPECT_EQ(links[2], "");
  EXPECT_EQ(links[3], Settings().LinkSiteUrls()[3]);
  EXPECT_EQ(settings.SubmissionAddress(), "K\xE4se@example.org") << "texts come as Windows-1252";
  EXPECT_EQ(settings.RegistryFile(), home_.path() + "/wine/system.reg");
  EXPECT_EQ(settings.IssueFolder(), "/srv/issue/");
  EXPECT_EQ(settings.InstalledBasePassword(), "864208642");
}

TEST_F(SettingsTest, SystemFilesComeBeforeTheUsersFile) {
  home_.Write("etc/xdg/hintarium/hintarium.ini",
              "[General]\nForumPageUrl=https://low.example/\nBackupsKept=1\n");
  home_.Write("site/hintarium/hintarium.ini",
              "[General]\nForumPageUrl=https://site.example/\nSubmissionAddress=a@site.example\n");
  home_.Write(".config/hintarium/hintarium.ini", "[General]\nSubmissionAddress=me@example.org\n");
  // The middle entry is relative and dropped; the other two come back reversed, so the file under
  // site is merged last.
  setenv("XDG_CONFIG_DIRS", (home_.path() + "/site:relative:" + home_.path() + "/etc/xdg").c_str(),
         1);
  EXPECT_EQ(Settings::SystemSettingsFiles(),
            (std::vector<std::string>{home_ / "etc/xdg/hintarium/hintarium.ini",
                                      home_ / "site/hintarium/hintarium.ini"}))
      << "the first folder of the list is the most important one";
  Settings settings = Settings::Load();
  // site outranks etc/xdg, and the user's file outranks both for SubmissionAddress.
  EXPECT_EQ(settings.ForumPageUrl(), "https://site.example/");
  EXPECT_EQ(settings.SubmissionAddress(), "me@example.org");
  EXPECT_EQ(settings.HomePageUrl(), Settings().HomePageUrl());
  EXPECT_EQ(settings.UserFile(), home_ / ".config/hintarium/hintarium.ini");

  unsetenv("XDG_CONFIG_DIRS");
  // With the variable unset, the default folder /etc/xdg is used.
  EXPECT_EQ(Settings::SystemSettingsFiles(),
            std::vector<std::string>{"/etc/xdg/hintarium/hintarium.ini"});
}

TEST_F(SettingsTest, TheEnvironmentNamesTheFiles) {
  std::string named = home_.Write("elsewhere.ini", "[General]\nInstalledBasePassword=other\n");
  home_.Write(".config/hintarium/hintarium.ini", "[General]\nInstalledBasePassword=ignored\n");
  // The named file replaces the one in the configuration folder entirely, so the value there is
  // never read.
  setenv("HINTARIUM_CONFIG", named.c_str(), 1);
  EXPECT_EQ(Settings::UserSettingsFile(), named);
  EXPECT_EQ(Settings::Load().InstalledBasePassword(), "other");

  unsetenv("HINTARIUM_CONFIG");
  setenv("XDG_CONFIG_HOME", (home_ / "xdg").c_str(), 1);
  // An absolute XDG_CONFIG_HOME moves both the settings file and the default registry file.
  EXPECT_EQ(Settings::UserSettingsFile(), home_.path() + "/xdg/hintarium/hintarium.ini");
  EXPECT_EQ(Settings::Load().RegistryFile(), home_.path() + "/xdg/hintarium/registry.reg");
  EXPECT_EQ(Settings::Load().InstalledBasePassword(), "864208642") << "no file there";
}

TEST(IssueFolderTest, FoundFromTheProgramsFolder) {
  struct Case {
    std::vector<std::string> tables;  // the News.mti files of the layout
    std::string program;              // the program's folder
    std::string found;                // the issue folder found for it
  };
  // The first three cases reach share/hintarium through ../share, and the fourth prefers the
  // program's own folder. The last four find nothing: a table in an unrelated sibling, another
  // file name, a folder named News.mti, and no files at all.
  const Case cases[] = {
      {{"build/share/hintarium/News.mti"}, "build/app/", "build/share/hintarium/"},
      {{"usr/share/hintarium/News.mti"}, "usr/bin/", "usr/share/hintarium/"},
      {{"build/share/hintarium/News.mti"}, "build/tools/", "build/share/hintarium/"},
      {{"usr/bin/News.mti", "usr/share/hintarium/News.mti"}, "usr/bin/", "usr/bin/"},
      {{"usr/app/News.mti"}, "usr/bin/", "usr/bin/"},  // no build-tree folder is looked into
      {{"usr/share/hintarium/news.json"}, "usr/bin/", "usr/bin/"},
      {{"usr/share/hintarium/News.mti/"}, "usr/bin/", "usr/bin/"},
      {{}, "usr/bin/", "usr/bin/"},
  };
  for (const Case& c : cases) {
    ScratchFolder root;
    for (const std::string& table : c.tables) {
      if (table.ends_with("/")) {
        std::filesystem::create_directories(root / table);
      } else {
        root.Write(table, "");
      }
    }
    std::filesystem::create_directories(root / c.program);
    // root / c.program keeps the trailing slash, as IssueFolderBeside expects.
    EXPECT_EQ(IssueFolderBeside(root / c.program), root / c.found)
        << c.program << " " << c.tables.size();
  }
}

TEST_F(SettingsTest, SetReplacesOneValue) {
  Settings settings;
  settings.Set("registryfile", "/tmp/r.reg");
  EXPECT_EQ(settings.RegistryFile(), "/tmp/r.reg");
}

TEST_F(SettingsTest, BackupBeforeUpdateIsOnUnlessTurnedOff) {
  home_.Write(".config/hintarium/hintarium.ini", "[General]\nBackupBeforeUpdate=off\n");
  EXPECT_FALSE(Settings::Load().BackupBeforeUpdate());
  Settings settings;
  for (auto [value, on] : {std::pair{"0", false},
                           {"false", false},
                           {"No", false},
                           {"OFF", false},
                           {"1", true},
                           {"yes", true},
                           {"", true},
                           {"maybe", true}}) {
    // Set stores the raw value, so each case checks the case-free match and that anything else,
    // even "", keeps backups on.
    settings.Set("BackupBeforeUpdate", value);
    EXPECT_EQ(settings.BackupBeforeUpdate(), on) << value;
  }
}

}  // namespace
}  // namespace hintarium
