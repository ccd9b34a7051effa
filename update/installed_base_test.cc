/*
 * Tests ProbeInstalledBase against registries built from text: Windows export files, Wine registry
 * files and the in-memory FakeRegistry. They pin down which value types make a base installed, how
 * the folder becomes a native path, which key answers in 32-bit and 64-bit registries, and that
 * probing only reads. The last test pins down the probe orders and the name tables of the base
 * versions.
 */
#include "update/installed_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "platform/fake_registry.h"
#include "platform/file_registry.h"
#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

// Wraps key and value lines in the header and line ends of a Windows export file, so that
// FileRegistry parses them as one export.
std::string Export(const std::string& body) {
  return "Windows Registry Editor Version 5.00\r\n\r\n" + body + "\r\n";
}

TEST(ProbeInstalledBaseTest, DecidesByTheTypesOfTheValues) {
  struct Case {
    const char* values;
    bool installed;
    const char* folder;
  };
  // Each case is a set of value lines for the 2004 key. A dword Zahl with Tabelle, Pfad and Cheat
  // as strings installs the base, and so does a lone dword Zahl (with an empty folder) or an
  // expandable-string Cheat. It fails when Zahl is a string, qword or missing, when Cheat is a
  // dword, when Tabelle is binary, or when Pfad is a multi-string.
  const Case cases[] = {
      {"\"Tabelle\"=\"cheat\"\r\n\"Pfad\"=\"C:\\\\x\"\r\n\"Cheat\"=\"/srv/2004/"
       "\"\r\n\"Zahl\"=dword:00000003",
       true, "/srv/2004/"},
      {"\"Cheat\"=\"/srv/2004/\"\r\n\"Zahl\"=\"3\"", false, ""},
      {"\"Zahl\"=dword:00000000", true, ""},
      {"\"Cheat\"=\"/srv/2004/\"", false, ""},
      {"\"Cheat\"=dword:00000001\r\n\"Zahl\"=dword:00000001", false, ""},
      {"\"Tabelle\"=hex:01\r\n\"Cheat\"=\"/srv/2004/\"\r\n\"Zahl\"=dword:00000001", false, ""},
      {"\"Pfad\"=hex(7):00,00\r\n\"Zahl\"=dword:00000001", false, ""},
      {"\"Cheat\"=hex(2):2f,00,78,00,2f,00,00,00\r\n\"Zahl\"=dword:00000001", true, "/x/"},
      {"\"Cheat\"=\"/srv/2004/\"\r\n\"Zahl\"=hex(b):01,00,00,00,00,00,00,00", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    // A fresh registry for each case, so the values of one case cannot leak into the next.
    FileRegistry registry(
        Export("[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2004]\r\n" + std::string(c.values)));
    InstalledBase base = ProbeInstalledBase(registry, BaseVersion::k2004);
    EXPECT_EQ(base.version, BaseVersion::k2004);
    EXPECT_EQ(base.installed, c.installed);
    // Every failing case expects an empty folder, because the probe returns before it sets one.
    EXPECT_EQ(base.folder, c.folder);
  }
}

// A registry file from Windows holds 8-bit text; the folder it names is a native (UTF-8) path.
TEST(ProbeInstalledBaseTest, FoldersOfAnEightBitRegistryBecomeUtf8) {
  // REGEDIT4 marks the older 8-bit export. The expected folder holds each byte above 0x7F of the
  // Cheat value as its UTF-8 sequence, and the other bytes unchanged.
  FileRegistry registry(
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2004]\r\n"
      "\"Cheat\"=\"/home/u/Spiele \xE4 \xE9/\"\r\n\"Zahl\"=dword:00000001\r\n");
  EXPECT_EQ(ProbeInstalledBase(registry, BaseVersion::k2004).folder,
            "/home/u/Spiele \xC3\xA4 \xC3\xA9/");
}

TEST(ProbeInstalledBaseTest, AMissingKeyIsNotInstalledAndTheFileStaysAsItWas) {
  ScratchFolder folder;
  const std::string text =
      Export("[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2003]\r\n\"Zahl\"=dword:00000001");
  std::string file = folder.Write("registry.reg", text);
  FileRegistry registry = FileRegistry::Load(file);
  // Only the version asked for is looked up, so a 2003 key does not install 2004.
  EXPECT_FALSE(ProbeInstalledBase(registry, BaseVersion::k2004).installed);
  EXPECT_TRUE(ProbeInstalledBase(registry, BaseVersion::k2003).installed);
  // Loading a file that does not exist is expected not to throw; the probe then reports the base
  // as not installed.
  EXPECT_FALSE(
      ProbeInstalledBase(FileRegistry::Load(folder / "missing.reg"), BaseVersion::k2003).installed);
  // The file's bytes must equal what was written, and the folder must hold only that file, so
  // neither Load nor the probes wrote or created anything.
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
      << "nothing created";
}

TEST(ProbeInstalledBaseTest, ReadsTheValuesOfTheVersionsKey) {
  FakeRegistry registry;
  // The 2002v2 version's key ends in Base20022.
  registry.SetInteger("SOFTWARE\\hintarium\\Base20022", "Zahl", 1);
  registry.SetString("SOFTWARE\\hintarium\\Base20022", "Cheat", "C:\\Bases\\2002\\");
  // MapPath gives the native path the fake returns for the Windows folder read from Cheat.
  registry.MapPath("C:\\Bases\\2002\\", "/home/u/bases/2002/");
  InstalledBase base = ProbeInstalledBase(registry, BaseVersion::k2002v2);
  EXPECT_TRUE(base.installed);
  EXPECT_EQ(base.folder, "/home/u/bases/2002/");
  // FakeRegistry records each read as "key|name". The probe must read all four values in this
  // order, even though Tabelle and Pfad are absent.
  const std::string key = "SOFTWARE\\hintarium\\Base20022|";
  EXPECT_EQ(registry.lookups(),
            (std::vector<std::string>{key + "Tabelle", key + "Pfad", key + "Cheat", key + "Zahl"}));
}

TEST(ProbeInstalledBaseTest, OnlyTheSecond2002BaseInstalled) {
  FakeRegistry registry;
  // Only the Base20022 key is set. In whatever order a caller probes, 2002v2 is the one version
  // found, and 2002v1, with its own key, stays uninstalled.
  registry.SetInteger("SOFTWARE\\hintarium\\Base20022", "Zahl", 1);
  for (ProbeCaller caller : {ProbeCaller::kStartDialog, ProbeCaller::kViewer,
                             ProbeCaller::kDirectUpdate, ProbeCaller::kUpdateButton}) {
    std::vector<BaseVersion> installed;
    for (BaseVersion version : ProbeOrderOf(caller)) {
      if (ProbeInstalledBase(registry, version).installed) installed.push_back(version);
    }
    EXPECT_EQ(installed, std::vector<BaseVersion>{BaseVersion::k2002v2});
  }
  EXPECT_FALSE(ProbeInstalledBase(registry, BaseVersion::k2002v1).installed);
}

TEST(ProbeInstalledBaseTest, MapsTheFolderOfAWinePrefix) {
  ScratchFolder prefix;
  // Wine maps drive letters through symlinks in dosdevices. Here c: points at drive_c, so the
  // registry's C: folder becomes a path inside the prefix.
  std::filesystem::create_directories(prefix / "drive_c/Games/Base2004");
  std::filesystem::create_directories(prefix / "dosdevices");
  std::filesystem::create_symlink("../drive_c", prefix / "dosdevices/c:");
  // Backslashes are doubled because the Wine registry format escapes them. The 2005 key's Zahl is
  // a string, so 2005 is not installed.
  prefix.Write("system.reg",
               "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
               "[Software\\\\hintarium\\\\Base2004] 1702900000\n#time=1da30b1c2d3e4f5\n"
               "\"Cheat\"=\"C:\\\\Games\\\\Base2004\\\\\"\n\"Pfad\"=\"C:\\\\Games\\\\Base2004\"\n"
               "\"Tabelle\"=\"cheat\"\n\"Zahl\"=dword:00000001\n\n"
               "[Software\\\\hintarium\\\\Base2005] 1702900000\n\"Zahl\"=\"1\"\n");
  FileRegistry registry = FileRegistry::Load(prefix / "system.reg");
  InstalledBase base = ProbeInstalledBase(registry, BaseVersion::k2004);
  EXPECT_TRUE(base.installed);
  EXPECT_EQ(base.folder, prefix.path() + "/drive_c/Games/Base2004/");
  EXPECT_FALSE(ProbeInstalledBase(registry, BaseVersion::k2005).installed);
}

// A 64-bit prefix as current Wine writes it: the 32-bit base programs' keys under Wow6432Node,
// folders under "Program Files (x86)", expandable strings, a multi-string and default values.
TEST(ProbeInstalledBaseTest, ReadsThe32BitViewOfA64BitWinePrefix) {
  ScratchFolder prefix;
  std::filesystem::create_directories(prefix / "drive_c/Program Files (x86)/Hintarium 2002");
  std::filesystem::create_directories(prefix / "drive_c/Program Files (x86)/Hintarium 2004");
  std::filesystem::create_directories(prefix / "dosdevices");
  std::filesystem::create_symlink("../drive_c", prefix / "dosdevices/c:");
  std::filesystem::create_symlink("/", prefix / "dosdevices/z:");
  // Base2004 has both a plain key and a Wow6432Node key, with different folders. Base2006 has only
  // a plain key. Base2005's only key lies under Software\Wine\Wow6432Node and holds no Cheat
  // value.
  prefix.Write("system.reg", R"(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64

[Software\\hintarium\\Base2004] 1702900000
#time=1da30b1c2d3e4f5
"Cheat"="C:\\Old\\"
"Zahl"=dword:00000001

[Software\\Wow6432Node\\hintarium\\Base20022] 1702900000
#time=1da30b1c2d3e4f5
@="Hintarium-Database 2002 v2.0"
"Cheat"=str(2):"C:\\Program Files (x86)\\Hintarium 2002\\"
"Dateien"=str(7):"C:\\Program Files (x86)\\Hintarium 2002\0cheat\0"
"Pfad"=str(2):"%ProgramFiles(x86)%\\Hintarium 2002"
"Tabelle"="cheat"
"Zahl"=dword:00000002

[Software\\Wow6432Node\\hintarium\\Base2004] 1702900000
#time=1da30b1c2d3e4f5
@=""
"Cheat"="C:\\Program Files (x86)\\Hintarium 2004\\"
"Zahl"=dword:00000001

[Software\\Wine\\Wow6432Node\\hintarium\\Base2005] 1702900000
"Zahl"=dword:00000001

[Software\\hintarium\\Base2006] 1702900000
"Cheat"="C:\\Base2006\\"
"Zahl"=dword:00000001
)");
  FileRegistry registry = FileRegistry::Load(prefix / "system.reg");
  const std::string program_files = prefix.path() + "/drive_c/Program Files (x86)/";
  InstalledBase v2 = ProbeInstalledBase(registry, BaseVersion::k2002v2);
  EXPECT_TRUE(v2.installed);
  EXPECT_EQ(v2.folder, program_files + "Hintarium 2002/");
  // The reported key is the redirected one, spelled with "SOFTWARE" in upper case although the
  // file writes "Software".
  EXPECT_EQ(v2.key, "SOFTWARE\\Wow6432Node\\hintarium\\Base20022");
  // The default value (@) is read under the empty name. The multi-string keeps both of its zero
  // bytes: 2 + 1 + 19 + 1 + 14 + 1 + 5 + 1 = 44 bytes. The explicit length is needed because
  // std::string would otherwise stop at the first zero.
  EXPECT_EQ(registry.FindValue(v2.key, "")->data, "Hintarium-Database 2002 v2.0");
  EXPECT_EQ(registry.FindValue(v2.key, "Dateien")->type, kRegMultiSz);
  EXPECT_EQ(registry.FindValue(v2.key, "Dateien")->data,
            std::string("C:\\Program Files (x86)\\Hintarium 2002\0cheat\0", 44));
  InstalledBase both = ProbeInstalledBase(registry, BaseVersion::k2004);
  EXPECT_EQ(both.folder, program_files + "Hintarium 2004/")
      << "the 32-bit view wins over the plain key";
  EXPECT_EQ(both.key, "SOFTWARE\\Wow6432Node\\hintarium\\Base2004");
  InstalledBase plain = ProbeInstalledBase(registry, BaseVersion::k2006);
  EXPECT_TRUE(plain.installed) << "a key a 64-bit installer wrote is still found";
  EXPECT_EQ(plain.key, "SOFTWARE\\hintarium\\Base2006");
  // Base2005 is expected to stay uninstalled.
  EXPECT_FALSE(ProbeInstalledBase(registry, BaseVersion::k2005).installed);
}

// Whether Wow6432Node is used depends on the registry. An export that holds the redirected key
// answers with it, an export without it falls back to the plain key, and a Wine file marked win32
// reports the plain key.
TEST(ProbeInstalledBaseTest, Only64BitRegistriesRedirect) {
  const std::string key =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\hintarium\\Base2004]\r\n"
      "\"Cheat\"=\"/wow/\"\r\n\"Zahl\"=dword:00000001\r\n";
  const std::string plain =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2004]\r\n"
      "\"Cheat\"=\"/plain/\"\r\n\"Zahl\"=dword:00000001\r\n";
  EXPECT_EQ(ProbeInstalledBase(FileRegistry(Export(plain + key)), BaseVersion::k2004).folder,
            "/wow/")
      << "an export of a 64-bit Windows";
  EXPECT_EQ(ProbeInstalledBase(FileRegistry(Export(plain)), BaseVersion::k2004).folder, "/plain/");
  const std::string win32 =
      "WINE REGISTRY Version 2\n#arch=win32\n\n[Software\\\\hintarium\\\\Base2004] 1\n"
      "\"Cheat\"=\"/plain/\"\n\"Zahl\"=dword:00000001\n";
  EXPECT_EQ(ProbeInstalledBase(FileRegistry(win32), BaseVersion::k2004).key,
            "SOFTWARE\\hintarium\\Base2004");
}

// Joins the tool names of an order, each followed by a space, so that one string compares a whole
// order.
std::string Names(const ProbeOrder& order) {
  std::string names;
  for (BaseVersion version : order) names += std::string(ToolNameOf(version)) + " ";
  return names;
}

// Each caller probes the same seven versions in its own order, pinned down here as text.
TEST(BaseVersionTest, ProbeOrdersAndNames) {
  EXPECT_EQ(Names(ProbeOrderOf(ProbeCaller::kStartDialog)),
            "2001 2002v2 2003 2004 2005 2006 2002v1 ");
  EXPECT_EQ(Names(ProbeOrderOf(ProbeCaller::kViewer)), "2001 2002v1 2002v2 2003 2004 2005 2006 ");
  EXPECT_EQ(Names(ProbeOrderOf(ProbeCaller::kDirectUpdate)),
            "2001 2002v1 2002v2 2004 2005 2006 2003 ");
  EXPECT_EQ(Names(ProbeOrderOf(ProbeCaller::kUpdateButton)),
            "2001 2004 2005 2006 2002v1 2002v2 2003 ");
  // Across the seven versions the registry keys are distinct, each tool name maps back to its
  // version, and each display name starts with a space.
  std::set<std::string> keys;
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kViewer)) {
    keys.insert(RegistryKeyOf(version));
    EXPECT_EQ(BaseVersionFromToolName(ToolNameOf(version)), version);
    EXPECT_TRUE(DisplayNameOf(version).starts_with(" Hintarium-Database 200"));
  }
  EXPECT_EQ(keys.size(), 7u);
  EXPECT_EQ(RegistryKeyOf(BaseVersion::k2002v2), "SOFTWARE\\hintarium\\Base20022");
  EXPECT_EQ(DisplayNameOf(BaseVersion::k2002v2), " Hintarium-Database 2002 v2.0");
  // A bare "2002" names no version; the two 2002 versions are named 2002v1 and 2002v2.
  EXPECT_EQ(BaseVersionFromToolName("2002"), std::nullopt);
  EXPECT_EQ(StorageOf(BaseVersion::k2002v2), BaseStorage::kMti);
  EXPECT_EQ(StorageOf(BaseVersion::k2003), BaseStorage::kEdb);
}

}  // namespace
}  // namespace hintarium
