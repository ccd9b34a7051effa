#include "viewer/cheat_export.h"

#include <gtest/gtest.h>

namespace hintarium {
namespace {

TEST(CheatExportTest, TextBreaksIntoLinesAsAnEditorHoldsThem) {
  using Lines = std::vector<std::string>;
  const std::vector<std::pair<std::string, Lines>> cases{
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\ntwo\rthree", {"one", "two", "three"}},
      {"one\r\n\r\ntwo", {"one", "", "two"}},
      {"\r\n", {""}},
      {"one\n\r", {"one", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(TextLines(text), lines) << text;
}

TEST(CheatExportTest, ExtensionOnlyForNamesWithoutADot) {
  EXPECT_EQ(WithDefaultExtension("/home/u/Quake"), "/home/u/Quake.txt");
  EXPECT_EQ(WithDefaultExtension("/home/u/Quake.log"), "/home/u/Quake.log");
  EXPECT_EQ(WithDefaultExtension("/home/u/v1.5 Patch"), "/home/u/v1.5 Patch");
  EXPECT_EQ(WithDefaultExtension("/home/dir.d/Quake"), "/home/dir.d/Quake.txt");
}

TEST(CheatExportTest, ProposedNamesHoldNoPath) {
  EXPECT_EQ(PlainFileName("C:\\Games/Quake: Arena?"), "C__Games_Quake_ Arena_");
  EXPECT_EQ(PlainFileName("Caf\xe9"), QStringLiteral("Caf\u00e9"));
}

}  // namespace
}  // namespace hintarium
