#include "data/field_names.h"

#include <gtest/gtest.h>

namespace hintarium {
namespace {

TEST(SplitFieldNames, OneRuleForEveryList) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string list;
    Names names;
  };
  const Case cases[] = {
      {"Titel", {"Titel"}},
      {"titel;system", {"titel", "system"}},
      {"  Titel ; System  ", {"Titel", "System"}},  // blanks at both ends go
      {"Erste Zeile;Nr", {"Erste Zeile", "Nr"}},    // blanks inside a name stay
      {"", {}},
      {" ", {}},
      {";", {}},
      {"Titel;", {"Titel"}},
      {";Titel", {"Titel"}},
      {"Titel;; ;Nr", {"Titel", "Nr"}},  // empty names are left out
      {"\tTitel", {"\tTitel"}},          // only blanks are cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(SplitFieldNames(c.list), c.names);
  }
}

}  // namespace
}  // namespace hintarium
