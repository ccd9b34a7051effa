/*
 * A table of name/mask pairs covers the two whole-match masks, '?', characters 32 apart, and empty
 * names and masks. It also covers a star that must give back characters: "*ab?" against "abcabd"
 * first matches "abc", then retries from the second "ab".
 */
#include "edb/container/wildcard.h"

#include <gtest/gtest.h>

namespace hintarium::edb {
namespace {

TEST(MatchesMask, WildcardRule) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"anything", "*.*", true},
      {"no_dot", "*.*", true},
      {"", "*", true},
      {"cheat.dat", "*.DAT", true},
      {"cheat.dat", "*.idx", false},
      {"cheat.dat", "ch?at.*", true},
      {"cheat.dat", "ch?t.*", false},
      {"a.b.c", "*.c", true},
      {"abcabd", "*ab?", true},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"@", "`", true},  // 32 apart
      {"x", "", false},
      {"", "", true},
      {"mississippi", "*ss*ss*pi", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

}  // namespace
}  // namespace hintarium::edb
