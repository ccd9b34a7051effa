/*
 * Tests ParseRegFile, mostly through FileRegistry lookups: each value form of a regedit export,
 * case-blind lookup, four text encodings, 8-bit REGEDIT4 files, Wine files, skipped malformed
 * lines and files without a known header. A last group cuts a file at every byte to check that a
 * truncated file never answers differently from the whole one.
 */
#include "platform/reg_file_parser.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <string>

#include "platform/file_registry.h"

namespace hintarium {
namespace {

constexpr char kKey[] = "SOFTWARE\\hintarium\\Base2004";

// Regedit exports end lines with CRLF; this adds a CR before each LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A UTF-16 string never has more units than its UTF-8 source has bytes, so the buffer is large
// enough. The output starts with the FF FE mark, then each unit low byte first.
std::string Utf16Le(const std::string& utf8) {
  std::u16string wide(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  std::string bytes = "\xFF\xFE";
  for (int32_t i = 0; i < length; ++i) {
    bytes += static_cast<char>(wide[static_cast<size_t>(i)] & 0xFF);
    bytes += static_cast<char>(wide[static_cast<size_t>(i)] >> 8);
  }
  return bytes;
}

// What an export of Windows' registry editor holds, in every value form it writes.
const std::string kRegedit5 = Crlf(R"(Windows Registry Editor Version 5.00

; the installed 2004 base
[HKEY_LOCAL_MACHINE\SOFTWARE\hintarium\Base2004]
"Tabelle"="cheat"
"Cheat"="C:\\Games\\Base2004\\"
"Zahl"=dword:00000007
"Quote"="say \"hi\" to Müller"
@="default text"
"Blob"=hex:01,02,ff
"Long"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\
  16,17,\
  18
"Expand"=hex(2):25,00,41,00,e4,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Big"=hex(b):01,00,00,00,00,00,00,00
"Zahl2"=dword:00000001
"Zahl2"=dword:00000002
"Dropped"="x"
"Dropped"=-

[HKEY_CURRENT_USER\SOFTWARE\hintarium\Base2005]
"Zahl"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\hintarium\Gone]
"Zahl"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\hintarium\Gone\Sub]
"Zahl"=dword:00000001
[-HKEY_LOCAL_MACHINE\SOFTWARE\hintarium\Gone]
)");

TEST(RegFileParserTest, ReadsEveryValueFormOfAnExport) {
  RegFileContents contents = ParseRegFile(kRegedit5);
  EXPECT_EQ(contents.format, RegFileFormat::kRegedit5);
  FileRegistry registry(kRegedit5);
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
  };
  // "Zahl2" expects the later of its two lines. "Expand" and "Multi" keep their NUL terminators
  // after the UTF-16 decoding.
  const Case cases[] = {
      {"Tabelle", kRegSz, "cheat"},
      {"Cheat", kRegSz, "C:\\Games\\Base2004\\"},
      {"Zahl", kRegDword, std::string("\x07\0\0\0", 4)},
      {"Quote", kRegSz, "say \"hi\" to M\xFCller"},
      {"", kRegSz, "default text"},
      {"Blob", kRegBinary, "\x01\x02\xFF"},
      {"Long", kRegBinary,
       std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13"
                   "\x14\x15\x16\x17\x18",
                   25)},
      {"Expand", kRegExpandSz, std::string("%A\xE4\0", 4)},
      {"Multi", kRegMultiSz, std::string("a\0b\0\0", 5)},
      {"Big", kRegQword, std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"Zahl2", kRegDword, std::string("\x02\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<RegistryValue> value = registry.FindValue(kKey, c.name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data, c.data);
  }
  EXPECT_FALSE(registry.FindValue(kKey, "Dropped"));
  // The HKEY_CURRENT_USER key is ignored even though it has the same kind of values.
  EXPECT_FALSE(registry.FindValue("SOFTWARE\\hintarium\\Base2005", "Zahl")) << "another root";
  EXPECT_FALSE(registry.FindValue("SOFTWARE\\hintarium\\Gone", "Zahl")) << "a removed key";
  // Removing "Gone" also removed "Gone\Sub", which was defined before the removal line.
  EXPECT_FALSE(registry.FindValue("SOFTWARE\\hintarium\\Gone\\Sub", "Zahl"))
      << "below a removed key";
}

TEST(RegFileParserTest, NamesMatchWithoutRegardToCase) {
  FileRegistry registry(kRegedit5);
  EXPECT_TRUE(registry.FindValue("software\\HINTARIUM\\base2004", "zAHL"));
  // Leading, trailing and doubled separators collapse in lookup form.
  EXPECT_TRUE(registry.FindValue("\\Software\\\\Hintarium\\Base2004\\", "ZAHL"))
      << "extra separators";
  // A parent key that no line names has no values of its own.
  EXPECT_FALSE(registry.FindValue("SOFTWARE\\hintarium", "Zahl"));
  // Upper-casing follows Windows-1252: FC ("ü") becomes DC.
  EXPECT_EQ(RegistryLookupPath("software\\M\xFCller\\"), "SOFTWARE\\M\xDCLLER");
}

TEST(RegFileParserTest, ReadsTheSameTextInEveryEncoding) {
  const std::string with_bom = "\xEF\xBB\xBF" + kRegedit5;
  // The last form drops the mark, so detection relies on the NUL second byte of "W\0".
  const std::string encodings[] = {kRegedit5, with_bom, Utf16Le(kRegedit5),
                                   Utf16Le(kRegedit5).substr(2)};
  for (const std::string& bytes : encodings) {
    FileRegistry registry(bytes);
    EXPECT_EQ(registry.format(), RegFileFormat::kRegedit5);
    EXPECT_EQ(registry.ReadString(kKey, "Quote"), "say \"hi\" to M\xFCller");
    EXPECT_EQ(registry.ReadInteger(kKey, "Zahl"), 7);
  }
}

TEST(RegFileParserTest, ReadsEightBitRegedit4Files) {
  // An old export: Windows-1252 bytes, which are no valid UTF-8, and 8-bit string data in hex.
  const std::string bytes =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2004]\r\n"
      "\"Cheat\"=\"C:\\\\Spiele\\\\K\xE4se\\\\\"\r\n\"Ansi\"=hex(1):4d,e4,00\r\n";
  FileRegistry registry(bytes);
  EXPECT_EQ(registry.format(), RegFileFormat::kRegedit4);
  // Regedit's "\\" escape gives a single backslash; the E4 byte made the file invalid UTF-8, so it
  // was read as Windows-1252.
  EXPECT_EQ(registry.ReadString(kKey, "Cheat"), "C:\\Spiele\\K\xE4se\\");
  // In a REGEDIT4 file the hex(1) bytes 4d e4 00 stay 8-bit instead of being read as UTF-16LE.
  EXPECT_EQ(registry.ReadString(kKey, "Ansi"), "M\xE4");
}

TEST(RegFileParserTest, ReadsWineRegistries) {
  const std::string bytes = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\hintarium\\Base2004] 1702900000
#time=1da30b1c2d3e4f5
"Cheat"="C:\\Games\\Base2004\\"
"Zahl"=dword:00000001
"Name"="Caf\x00e9 \"x\"\ttab\101"
"Path"=str(2):"%SystemRoot%\\x"
"Bin"=hex:01,02,\
  03
"Text"=hex(1):41,00,e9,00,00,00

[Software\\Odd\]Name] 1702900000
"Zahl"=dword:00000002
)";
  FileRegistry registry(bytes);
  EXPECT_EQ(registry.format(), RegFileFormat::kWine);
  EXPECT_EQ(registry.ReadString(kKey, "Cheat"), "C:\\Games\\Base2004\\");
  EXPECT_EQ(registry.ReadInteger(kKey, "Zahl"), 1);
  // "\x00e9" gives é, "\t" a tab and the octal "\101" gives "A".
  EXPECT_EQ(registry.ReadString(kKey, "Name"), "Caf\xE9 \"x\"\ttabA");
  // str(2) carries its type number, here 2, the expandable-string type.
  EXPECT_EQ(registry.FindValue(kKey, "Path")->type, kRegExpandSz);
  EXPECT_EQ(registry.ReadString(kKey, "Path"), "%SystemRoot%\\x");
  EXPECT_EQ(registry.FindValue(kKey, "Bin")->data, "\x01\x02\x03");
  // Outside REGEDIT4, the hex(1) bytes are decoded as UTF-16LE: 41 00 e9 00 gives "A\xE9".
  EXPECT_EQ(registry.ReadString(kKey, "Text"), "A\xE9");
  EXPECT_EQ(registry.ReadInteger("Software\\Odd]Name", "Zahl"), 2);
  // Wine keys are relative to the machine root, so a path naming the root itself is another key.
  EXPECT_FALSE(registry.FindValue("HKEY_LOCAL_MACHINE\\" + std::string(kKey), "Zahl"));
}

// Each bad line is skipped alone. Numbers over 8 digits, empty hex items, three-digit bytes, bad
// type numbers, text after the quote, empty data and str() outside Wine all fail. "[...broken" has
// no "]" and "HKEY_LOCAL_MACHINE_X" is another root, so the value under each has no key.
TEST(RegFileParserTest, SkipsMalformedLinesAndKeepsTheRest) {
  const std::string bytes = R"(Windows Registry Editor Version 5.00
[HKEY_LOCAL_MACHINE\SOFTWARE\t]
"Good1"="a"
"NoEquals" "x"
"Unterminated="abc
"UnterminatedValue"="abc
"BadDword"=dword:123456789
"BadDword2"=dword:xyz
"EmptyDword"=dword:
"BadHex"=hex:01,,02
"BadHex2"=hex:0g
"BadHex3"=hex:123
"BadType"=hex(zz):01
"BadType2"=hex(4:01
"Trailing"="abc" junk
"NoData"=
"Wine"=str(2):"only in Wine files"
garbage line
=dword:00000001
"Good2"=dword:00000002
[HKEY_LOCAL_MACHINE\SOFTWARE\broken
"Orphan"="x"
[HKEY_LOCAL_MACHINE_X\SOFTWARE\t]
"Orphan2"="x"
[HKEY_LOCAL_MACHINE\SOFTWARE\t2]
"Good3"="c"
)";
  FileRegistry registry(bytes);
  EXPECT_EQ(registry.ReadString("SOFTWARE\\t", "Good1"), "a");
  EXPECT_EQ(registry.ReadInteger("SOFTWARE\\t", "Good2"), 2);
  EXPECT_EQ(registry.ReadString("SOFTWARE\\t2", "Good3"), "c");
  for (const char* name : {"NoEquals", "Unterminated", "UnterminatedValue", "BadDword", "BadDword2",
                           "EmptyDword", "BadHex", "BadHex2", "BadHex3", "BadType", "BadType2",
                           "Trailing", "NoData", "Wine", "Orphan", "Orphan2"}) {
    EXPECT_FALSE(registry.FindValue("SOFTWARE\\t", name)) << name;
  }
  RegFileContents contents = ParseRegFile(bytes);
  // Skipped key lines create no keys, not even empty ones.
  EXPECT_EQ(contents.keys.size(), 2u) << "nothing but the two good keys";
  EXPECT_EQ(contents.keys["SOFTWARE\\T"].size(), 2u);
}

TEST(RegFileParserTest, FilesWithoutAKnownHeaderHoldNothing) {
  // A UTF-16BE mark is not recognized; these bytes fall to the 8-bit path and give no known
  // header.
  const std::string utf16be = "\xFE\xFF" + std::string("\0W\0I\0N\0E", 9);
  for (const std::string& bytes :
       {std::string(), std::string("\0\0\0", 3), std::string("\xFF\xFE"), std::string("\xFF"),
        utf16be, std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\t]\n\"Zahl\"=dword:00000001\n"),
        std::string("REGEDIT5\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\t]\n\"Zahl\"=dword:00000001\n")}) {
    RegFileContents contents = ParseRegFile(bytes);
    EXPECT_EQ(contents.format, RegFileFormat::kUnknown);
    EXPECT_TRUE(contents.keys.empty());
  }
}

// Whatever a cut file still answers is what the whole file answers: the cut line is dropped.
void ExpectPartOf(const RegFileContents& whole, const std::string& bytes, size_t cut) {
  RegFileContents part = ParseRegFile(bytes.substr(0, cut));
  for (const auto& [key, values] : part.keys) {
    for (const auto& [name, value] : values) {
      const RegistryValue& expected = whole.keys.at(key).at(name);
      EXPECT_EQ(value.type, expected.type) << cut << " " << name;
      EXPECT_EQ(value.data, expected.data) << cut << " " << name;
    }
  }
}

TEST(RegFileParserTest, TruncatedFilesKeepWhatWasWhole) {
  // The text stops before "Zahl2" and "Dropped", which are later replaced or removed, so every
  // prefix must agree with the whole.
  const std::string text = kRegedit5.substr(0, kRegedit5.find("\"Zahl2\""));
  const std::string utf16 = Utf16Le(text);
  const RegFileContents whole = ParseRegFile(text);
  // Ten values: Tabelle, Cheat, Zahl, Quote, the default, Blob, Long, Expand, Multi and Big.
  ASSERT_EQ(whole.keys.at("SOFTWARE\\HINTARIUM\\BASE2004").size(), 10u);
  for (size_t cut = 0; cut <= text.size(); ++cut) ExpectPartOf(whole, text, cut);
  // UTF-16 cuts also fall between the two bytes of a unit.
  for (size_t cut = 0; cut <= utf16.size(); ++cut) ExpectPartOf(whole, utf16, cut);

  // 23 is the length of the line searched for: 6 + 1 + 6 + 8 characters plus CR LF, so zahl_end is
  // just past its LF.
  const size_t zahl_end = text.find("\"Zahl\"=dword:00000007\r\n") + 23;
  // Without its LF, the "Zahl" line counts as cut off and is dropped.
  EXPECT_FALSE(FileRegistry(text.substr(0, zahl_end - 1)).FindValue(kKey, "Zahl"));
  EXPECT_EQ(FileRegistry(text.substr(0, zahl_end)).ReadInteger(kKey, "Zahl"), 7);
  // Everything before the line is ASCII, so in UTF-16 the offset is the 2-byte mark plus 2 bytes
  // per character.
  EXPECT_EQ(FileRegistry(utf16.substr(0, 2 + 2 * zahl_end)).ReadInteger(kKey, "Zahl"), 7);
}

}  // namespace
}  // namespace hintarium
