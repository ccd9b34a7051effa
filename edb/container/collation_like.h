#pragma once

#include <cstddef>
#include <string_view>

namespace hintarium::edb::like {

// SQL-style pattern match: '%' any run of characters (the empty run too), '_' any one
// character, everything else one character compared with `equal`. The text ended before the
// pattern matches only a rest made of '%'. Backtracks to the last '%' only, so the time is
// at most text length times pattern length, whatever the number of '%'.
template <class Char, class Equal>
bool Match(std::basic_string_view<Char> text, std::basic_string_view<Char> pattern, Equal equal) {
  constexpr Char kAny = static_cast<Char>('%');
  constexpr Char kOne = static_cast<Char>('_');
  size_t t = 0, p = 0;
  size_t star = std::basic_string_view<Char>::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == kAny) {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == kOne || equal(text[t], pattern[p]))) {
      ++p, ++t;
    } else if (star != std::basic_string_view<Char>::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == kAny) ++p;
  return p == pattern.size();
}

}  // namespace hintarium::edb::like
