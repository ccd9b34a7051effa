/*
 * Tests FileRegistry on registry text given inline and on files in scratch folders. It covers
 * typed reads by value type, files that can't be loaded, a ".reg" export loaded without being
 * changed, and a Wine prefix whose drive links MapWinePath and NativePath follow. The fixture
 * builds one drive link relative and one absolute, the second pointing into another scratch
 * folder.
 */
#include "platform/file_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/scratch_folder.h"
#include "platform/wine_path.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

// Queries name keys without the HKEY_LOCAL_MACHINE part that the files' key headers carry.
constexpr char kKey[] = "SOFTWARE\\hintarium\\Base2004";

TEST(FileRegistryTest, TypedReadsFollowTheValueType) {
  FileRegistry registry(R"(Windows Registry Editor Version 5.00
[HKEY_LOCAL_MACHINE\SOFTWARE\hintarium\Base2004]
"Text"="abc"
"Expand"=hex(2):61,00,62,00,00,00
"WithNul"=hex(1):61,00,00,00,62,00,00,00
"Number"=dword:0000002a
"Negative"=dword:ffffffff
"NumberAsText"="42"
"DwordInHex"=hex(4):2a,00,00,00
"ShortDword"=hex(4):2a,00
"BigEndian"=hex(5):00,00,00,2a
"Qword"=hex(b):2a,00,00,00,00,00,00,00
"Binary"=hex:2a,00,00,00
)");
  EXPECT_EQ(registry.ReadString(kKey, "Text"), "abc");
  EXPECT_EQ(registry.ReadString(kKey, "Expand"), "ab");
  // The hex(2) and hex(1) values read as strings, and a string ends at its first terminator, so
  // "WithNul" yields only "a".
  EXPECT_EQ(registry.ReadString(kKey, "WithNul"), "a");
  EXPECT_EQ(registry.ReadString(kKey, "Missing"), "") << "a missing value reads as empty";
  // A missing value or key reads as an empty string, while a value of another type gives nullopt,
  // so a caller can tell unset from wrong type.
  EXPECT_EQ(registry.ReadString("SOFTWARE\\Missing", "Text"), "");
  EXPECT_EQ(registry.ReadString(kKey, "Number"), std::nullopt) << "another type fails";
  EXPECT_EQ(registry.ReadString(kKey, "Binary"), std::nullopt);

  EXPECT_EQ(registry.ReadInteger(kKey, "Number"), 42);
  // The four dword bytes are read as a signed 32-bit number, so ffffffff gives -1.
  EXPECT_EQ(registry.ReadInteger(kKey, "Negative"), -1);
  EXPECT_EQ(registry.ReadInteger(kKey, "DwordInHex"), 42);
  // An integer comes only from a dword of exactly four bytes, written as dword: or hex(4). Numeric
  // text, a two-byte dword, the big-endian type, an eight-byte value and binary all fail.
  for (const char* name :
       {"Missing", "NumberAsText", "ShortDword", "BigEndian", "Qword", "Binary"}) {
    EXPECT_EQ(registry.ReadInteger(kKey, name), std::nullopt) << name;
  }
}

TEST(FileRegistryTest, UnreadableFilesAreEmptyRegistries) {
  ScratchFolder folder;
  std::string fifo = folder / "fifo.reg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {folder / "missing.reg", folder.path(), fifo, std::string("/dev/zero")}) {
    FileRegistry registry = FileRegistry::Load(path);
    EXPECT_EQ(registry.format(), RegFileFormat::kUnknown) << path;
    EXPECT_EQ(registry.ReadInteger(kKey, "Zahl"), std::nullopt);
  }
}

TEST(FileRegistryTest, LoadsAFileWithoutChangingIt) {
  ScratchFolder folder;
  // CRLF line ends and blank lines, as a Windows export writes them.
  const std::string text =
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2004]\r\n"
      "\"Cheat\"=\"/srv/bases/2004/\"\r\n\"Zahl\"=dword:00000001\r\n\r\n";
  std::string file = folder.Write("registry.reg", text);
  FileRegistry registry = FileRegistry::Load(file);
  EXPECT_EQ(registry.ReadInteger(kKey, "Zahl"), 1);
  EXPECT_EQ(registry.ReadString("SOFTWARE\\hintarium\\Base2003", "Cheat"), "");
  // This is not a Wine file, so NativePath passes even a drive path through unchanged.
  EXPECT_EQ(registry.NativePath("/srv/bases/2004/"), "/srv/bases/2004/") << "not a Wine registry";
  EXPECT_EQ(registry.NativePath("C:\\Games\\"), "C:\\Games\\");
  std::ifstream in(file, std::ios::binary);
  // Load only reads: the bytes on disk still equal the text written.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

// A Wine prefix: drive c: links to ../drive_c as Wine makes it, d: to an absolute folder.
class WinePrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_ / "drive_c" / "Games" / "Base2004");
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directories(other_ / "Bases");
    // The relative link resolves against the dosdevices folder, the absolute one directly.
    fs::create_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    fs::create_symlink(other_, prefix_ / "dosdevices" / "d:");
  }

  std::string Native(const std::string& windows_path) {
    return MapWinePath(prefix_.string(), windows_path);
  }

  ScratchFolder scratch_;
  ScratchFolder other_folder_;
  // prefix_ is declared after scratch_, so it is built from a folder that already exists.
  fs::path prefix_ = fs::path(scratch_.path()) / "prefix";
  fs::path other_ = fs::path(other_folder_.path());
};

TEST_F(WinePrefixTest, MapsDrivePathsThroughTheDriveLinks) {
  const std::string drive_c = (prefix_ / "drive_c").string();
  EXPECT_EQ(Native("C:\\Games\\Base2004\\"), drive_c + "/Games/Base2004/");
  // Existing names come back in the case the disk holds.
  EXPECT_EQ(Native("c:\\games\\BASE2004\\"), drive_c + "/Games/Base2004/")
      << "names match without case";
  EXPECT_EQ(Native("C:\\Games\\Base2004"), drive_c + "/Games/Base2004") << "no separator added";
  // A name missing on disk is kept as given, while the existing names before it are still matched.
  EXPECT_EQ(Native("C:\\Games\\New Base\\"), drive_c + "/Games/New Base/") << "missing names kept";
  EXPECT_EQ(Native("C:\\"), drive_c + "/");
  // Forward slashes and doubled separators map like single backslashes.
  EXPECT_EQ(Native("C:/Games//Base2004\\"), drive_c + "/Games/Base2004/");
  // The absolute d: link works too, and "bases" takes the on-disk case "Bases".
  EXPECT_EQ(Native("D:\\bases\\"), other_.string() + "/Bases/");
  // Without a drive letter the text is only converted from Cp1252 to UTF-8, so the one byte \xE4
  // becomes two.
  EXPECT_EQ(Native("K\xE4se"), "K\xC3\xA4se") << "no drive letter";
  // E: has no link, a UNC path has no drive, and "", "C" and "1:\x" lack a drive letter followed
  // by a colon.
  for (std::string unchanged : {"E:\\Games\\", "\\\\server\\share\\", "", "C", "1:\\x"}) {
    EXPECT_EQ(Native(unchanged), unchanged);
  }
}

TEST_F(WinePrefixTest, WineRegistryMapsFoldersOfItsPrefix) {
  std::string file = (prefix_ / "system.reg").string();
  // The file uses Wine's own layout: header and comment lines, escaped backslashes, a number after
  // the key and a #time line.
  std::ofstream(file) << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                         "[Software\\\\hintarium\\\\Base2004] 1702900000\n#time=1da30b1c2d3e4f5\n"
                         "\"Cheat\"=\"C:\\\\Games\\\\Base2004\\\\\"\n\"Zahl\"=dword:00000001\n";
  // The file lies in the prefix folder, so Load takes that folder as the prefix.
  FileRegistry registry = FileRegistry::Load(file);
  ASSERT_EQ(registry.format(), RegFileFormat::kWine);
  // The file writes "Software" but the key is found under "SOFTWARE": key paths match without
  // case.
  std::optional<std::string> cheat = registry.ReadString(kKey, "Cheat");
  ASSERT_EQ(cheat, "C:\\Games\\Base2004\\");
  EXPECT_EQ(registry.NativePath(*cheat),
            (prefix_ / "drive_c" / "Games" / "Base2004").string() + "/");
  // The mapped path names the real folder that SetUp made.
  EXPECT_TRUE(fs::is_directory(registry.NativePath(*cheat)));
}

}  // namespace
}  // namespace hintarium
