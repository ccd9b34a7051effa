#include "edb/container/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hintarium::edb {
namespace {

const Collation& English() {
  static const Collation c("en_US");
  return c;
}

const Collation& Turkish() {
  static const Collation c("tr_TR");
  return c;
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Collation, RankIsAStrictOrderOfAllBytes) {
  for (const Collation* c : {&English(), &Turkish(), &Collation::Default()}) {
    auto rank = c->rank();
    std::sort(rank.begin(), rank.end());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(rank[i], i);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(c->unrank()[c->rank()[b]], b);
    EXPECT_EQ(c->rank()[0], 0);  // the empty string comes first
  }
}

TEST(Collation, Comparisons) {
  const Collation& c = English();
  struct Case {
    std::string a, b;
    int str, text;  // expected signs of CompareStr and CompareText
  } cases[] = {
      {"abc", "ABD", -1, -1},
      {"abc", "ABC", -1, 0},  // the locale puts lower case first
      {"abc", "abc", 0, 0},
      {"", "a", -1, -1},
      {"ab", "abc", -1, -1},
      {"\xE4", "b", -1, -1},                  // a-umlaut sorts with a, not after z as its byte does
      {"Zebra", "apfel", 1, 1},               // letters first, case second
      {std::string("ab\0z", 4), "ab", 0, 0},  // a text ends at its zero byte
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Sign(c.CompareStr(k.a, k.b)), k.str) << k.a << " " << k.b;
    EXPECT_EQ(Sign(c.CompareStr(k.b, k.a)), -k.str) << k.a << " " << k.b;
    EXPECT_EQ(Sign(c.CompareText(k.a, k.b)), k.text) << k.a << " " << k.b;
  }
  EXPECT_EQ(c.CompareStrL("abcX", "abcY", 3), 0);
  EXPECT_LT(c.CompareStrL("abcX", "abcY", 4), 0);
  EXPECT_EQ(c.CompareTextL("HINTx", "hinty", 4), 0);
  EXPECT_LT(c.CompareTextL("Hin", "hint", 4), 0);
}

// ICU leaves single characters tied (controls and the soft hyphen are ignorable), so its order
// of the bytes is not strict and texts compare whole, as other writers of the bases compare
// them; the fixed Turkish table is strict and compares byte by byte.
TEST(Collation, WholeTextsWhenTheLocaleLeavesTies) {
  EXPECT_FALSE(English().fast());
  EXPECT_TRUE(Turkish().fast());
  EXPECT_LT(English().CompareStr("Aa", "ab"), 0);  // the letters first, over the whole text
  EXPECT_LT(English().CompareStr("Dark", "doom"), 0);
  EXPECT_EQ(English().CompareStr("a\xAD" "b", "ab"), 0) << "the soft hyphen is ignorable";
  EXPECT_LT(English().CompareText("Aa", "AB"), 0);
  EXPECT_EQ(English().CompareText("Dark", "dARK"), 0);
  EXPECT_LT(English().CompareStrL("Aa", "abZ", 2), 0);
  EXPECT_LT(English().CompareStr("", "\x01"), 0) << "an empty text comes first";
}

// 8-bit texts are read in the locale's code page when it names one: 0xE0 is Cyrillic a in
// Windows-1251 (after the Latin letters in the root order), a-grave in Windows-1252 (with a).
TEST(Collation, CodePageFromTheLocale) {
  EXPECT_GT(Collation("", "CP1251").CompareStr("\xE0", "b"), 0);
  EXPECT_LT(Collation("", "").CompareStr("\xE0", "b"), 0);
  EXPECT_LT(Collation("de_DE", "UTF-8").CompareStr("\xE0", "b"), 0) << "UTF-8 is no 8-bit code page";
}

TEST(Collation, CaseConversionAndTurkish) {
  EXPECT_EQ(English().UpperCase("abc\xE4\xFF\xDF"), "ABC\xC4\x9F\xDF");  // sharp s stays
  EXPECT_EQ(English().LowerCase("ABC\xC4\x9F"), "abc\xE4\xFF");
  // Turkish (Windows-1254): dotted and dotless i are separate letters.
  ASSERT_TRUE(Turkish().turkish());
  EXPECT_EQ(Turkish().UpperCase("i\xFD"), "\xDDI");
  EXPECT_EQ(Turkish().LowerCase("I\xDD"), "\xFDi");
  EXPECT_EQ(Turkish().CompareText("i", "\xDD"), 0);
  EXPECT_NE(Turkish().CompareText("i", "I"), 0);
  EXPECT_EQ(English().CompareText("i", "I"), 0);
  // The Turkish alphabet: c < ç < d, ı < i < j.
  EXPECT_LT(Turkish().CompareStr("c", "\xE7"), 0);
  EXPECT_LT(Turkish().CompareStr("\xE7", "d"), 0);
  EXPECT_LT(Turkish().CompareStr("\xFD", "i"), 0);
  EXPECT_LT(Turkish().CompareText("Iz", "ia"), 0);  // I is the capital of ı
}

TEST(Collation, MatchLike) {
  struct Case {
    const char* text;
    const char* pattern;
    bool sensitive, insensitive;
  } cases[] = {
      {"Hint", "H_nt", true, true},      {"Hint", "H%", true, true},
      {"", "%x", false, false},          {"", "%", true, true},
      {"anything", "%", true, true},     {"hint", "H%", false, true},
      {"Hint", "%n_", true, true},       {"Hint", "H%t", true, true},
      {"Hint", "Hin", false, false},     {"Hint", "Hintx", false, false},
      {"Doom", "Doom%", true, true},     {"Hint", "_", false, false},
      {"H\xE4t", "h\xC4%", false, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(English().MatchLike(k.text, k.pattern, false), k.sensitive)
        << k.text << " " << k.pattern;
    EXPECT_EQ(English().MatchLike(k.text, k.pattern, true), k.insensitive)
        << k.text << " " << k.pattern;
  }
  // Many '%' against a long text that cannot match must still end.
  EXPECT_FALSE(English().MatchLike(std::string(2000, 'a'), "%a%a%a%a%a%a%a%a%a%b", false));
}

TEST(Collation, WideText) {
  const Collation& c = English();
  EXPECT_LT(c.CompareWide(u"abc", u"ABD", true), 0);
  EXPECT_EQ(c.CompareWide(u"abc", u"ABC", true), 0);
  EXPECT_NE(c.CompareWide(u"abc", u"ABC", false), 0);
  EXPECT_LT(c.CompareWide(u"\u00E4", u"b", false), 0);
  EXPECT_TRUE(c.MatchLikeWide(u"Hint", u"h_NT", true));
  EXPECT_FALSE(c.MatchLikeWide(u"Hint", u"h_NT", false));
  EXPECT_TRUE(c.MatchLikeWide(u"\u0394elta", u"\u03B4%", true));
  EXPECT_FALSE(c.MatchLikeWide(u"", u"%x", false));
}

}  // namespace
}  // namespace hintarium::edb
