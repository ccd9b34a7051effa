#include "edb/container/collation.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
  EXPECT_EQ(English().CompareStr("a\xAD"
                                 "b",
                                 "ab"),
            0)
      << "the soft hyphen is ignorable";
  EXPECT_LT(English().CompareText("Aa", "AB"), 0);
  EXPECT_EQ(English().CompareText("Dark", "dARK"), 0);
  EXPECT_LT(English().CompareStrL("Aa", "abZ", 2), 0);
  EXPECT_LT(English().CompareStr("", "\x01"), 0) << "an empty text comes first";
}

// A text whose first characters equal a prefix lies in the prefix's stretch, and the stretch is
// one run of the order, under either letter-case rule: texts mixing case, accents, expansions
// (sharp s, ae) and ignorable characters (controls, the soft hyphen).
TEST(Collation, PrefixStretchHoldsEveryTextBeginningWithThePrefix) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::string alphabet =
      "aAbBlLsS\xB7\xDF\xE6\xC6"
      "e\xE9\xC9-\x01\xAD ";
  auto text = [&](size_t max) {
    std::string t(random() % (max + 1), ' ');
    for (char& c : t) c = alphabet[random() % alphabet.size()];
    return t;
  };
  const Collation german("de_DE");
  for (const Collation* c : {&English(), &german}) {
    ASSERT_TRUE(c->prefix_stretches());
    std::vector<std::string> texts(300);
    for (std::string& t : texts) t = text(6);
    for (bool ignore_case : {false, true}) {
      auto compare = [&](const std::string& a, const std::string& b) {
        return ignore_case ? c->CompareText(a, b) : c->CompareStr(a, b);
      };
      std::sort(texts.begin(), texts.end(),
                [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
      for (int query = 0; query < 200; ++query) {
        std::string prefix = text(4);
        if (prefix.empty()) prefix = "s";
        int last = -1;
        for (const std::string& t : texts) {
          const int at = c->CompareToPrefixStretch(t, prefix);
          const int equal = ignore_case ? c->CompareTextL(t, prefix, prefix.size())
                                        : c->CompareStrL(t, prefix, prefix.size());
          if (equal == 0) {
            ASSERT_EQ(at, 0) << "\"" << t << "\" begins with \"" << prefix << "\"";
          }
          ASSERT_GE(Sign(at), last) << "\"" << t << "\" against \"" << prefix << "\"";
          last = Sign(at);
        }
      }
    }
  }
  // Czech joins c and h into one letter that sorts after h: "ch" does not begin with "c" there.
  EXPECT_FALSE(Collation("cs_CZ").prefix_stretches());
}

// Whole-text comparisons decide by the first differing characters when the locale weighs them
// alone; against the locale's collator itself, over texts of letters in both cases, accents
// (eth weighs as d but for its accent), digits, punctuation, ignorable characters, expansions
// and joined pairs (Danish aa, Czech ch, l with a middle dot).
TEST(Collation, WholeTextComparisonsAgreeWithTheCollator) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::string alphabet =
      "aAbBcChHlLsSzZdD\xD0\xF0\xB7\xDF\xE6\xC6\xE5\xC5"
      "e\xE9\xC9-,.09 \x01\xAD";
  auto text = [&] {
    std::string t(1 + random() % 12, ' ');
    for (char& c : t) c = alphabet[random() % alphabet.size()];
    return t;
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> page(ucnv_open("windows-1252", &status),
                                                          ucnv_close);
  ASSERT_TRUE(U_SUCCESS(status));
  auto wide = [&](const std::string& t) {
    return icu::UnicodeString(t.data(), static_cast<int32_t>(t.size()), page.get(), status);
  };
  for (const char* locale : {"en_US", "de_DE", "da_DK", "cs_CZ"}) {
    const Collation c(locale);
    std::unique_ptr<icu::Collator> exact(
        icu::Collator::createInstance(icu::Locale(locale), status));
    std::unique_ptr<icu::Collator> no_case(exact->clone());
    exact->setStrength(icu::Collator::TERTIARY);
    no_case->setStrength(icu::Collator::SECONDARY);
    // Joined groups whose first character alone would sort elsewhere, then random texts.
    const std::vector<std::pair<std::string, std::string>> joined = {
        {"ch", "d"},
        {"Ch", "i"},
        {"xch", "xd"},
        {"aa", "z"},
        {"Aa", "b"},
        {"l\xB7"
         "a",
         "lb"},
        {"L\xB7", "la"},
        {"\xD0", "d"},
        {"x\xF0y", "XDY"}};  // eth: d's first-level weight, another accent
    for (int i = 0; i < 3000 + static_cast<int>(joined.size()); ++i) {
      const bool fixed = static_cast<size_t>(i) < joined.size();
      std::string a = fixed ? joined[static_cast<size_t>(i)].first : text();
      std::string b = fixed ? joined[static_cast<size_t>(i)].second : (random() % 4 ? text() : a);
      if (!fixed && random() % 3 == 0)
        b = a.substr(0, random() % (a.size() + 1)) + b;  // a shared beginning
      ASSERT_EQ(Sign(c.CompareStr(a, b)), Sign(exact->compare(wide(a), wide(b), status)))
          << locale << " \"" << a << "\" \"" << b << "\"";
      ASSERT_EQ(Sign(c.CompareText(a, b)), Sign(no_case->compare(wide(a), wide(b), status)))
          << locale << " \"" << a << "\" \"" << b << "\"";
      const size_t n = 1 + random() % 5;  // the length-limited forms compare the beginnings
      const std::string ha = a.substr(0, n), hb = b.substr(0, n);
      ASSERT_EQ(Sign(c.CompareTextL(a, b, n)), Sign(no_case->compare(wide(ha), wide(hb), status)))
          << locale << " \"" << a << "\" \"" << b << "\" over " << n;
    }
  }
}

// Stored texts end at their first zero byte whatever follows it in the field; long shared
// beginnings are stepped over by whole words, so the zero byte and the first difference are
// put at every place within a word.
TEST(Collation, TextsEndAtTheirZeroByteWhereverItFalls) {
  for (const char* locale : {"en_US", "de_DE"}) {
    const Collation c(locale);
    for (size_t at = 0; at < 20; ++at) {
      const std::string common = std::string("Shadow Rally Dragon Quest").substr(0, at);
      const std::string a = common + std::string(1, '\0') + "Zebra";
      const std::string b = common + std::string(1, '\0') + "apple";
      EXPECT_EQ(c.CompareStr(a, b), 0) << locale << " " << at;
      EXPECT_EQ(c.CompareText(a, b), 0) << locale << " " << at;
      const std::string longer = common + "b" + std::string(1, '\0') + "a";
      const std::string shorter = common + "a" + std::string(1, '\0') + "z";
      EXPECT_GT(c.CompareStr(longer, shorter), 0) << locale << " " << at;
      EXPECT_LT(c.CompareStr(shorter, longer), 0) << locale << " " << at;
      EXPECT_LT(c.CompareStr(a, longer), 0) << locale << " " << at << ": the ended text first";
    }
  }
}

// 8-bit texts are read in the locale's code page when it names one: 0xE0 is Cyrillic a in
// Windows-1251 (after the Latin letters in the root order), a-grave in Windows-1252 (with a).
TEST(Collation, CodePageFromTheLocale) {
  EXPECT_GT(Collation("", "CP1251").CompareStr("\xE0", "b"), 0);
  EXPECT_LT(Collation("", "").CompareStr("\xE0", "b"), 0);
  EXPECT_LT(Collation("de_DE", "UTF-8").CompareStr("\xE0", "b"), 0)
      << "UTF-8 is no 8-bit code page";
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
