#pragma once

// The names of a base's FTS5 tables in the index and the keys of its title table. `name` is
// always one of the fixed base names (IsBaseName), never other text.
#include <cstdint>
#include <string>
#include <string_view>

#include "search/match_expression.h"

namespace hintarium::search {

// Title, text and kind of every record; rowids are the records' ids.
inline std::string FtsTable(const std::string& name) { return "fts_" + name; }

// Title and kind of every record, keyed so that shorter titles come first: FTS5 hands out the
// matches of a title word in key order, so the shortest matching titles (those bm25 ranks
// best) are found without ranking every match.
inline std::string TitlesTable(const std::string& name) { return "titles_" + name; }

inline constexpr int kTitleKeyShift = 40;  // record ids stay below 2^40

// The title table's key of a record: its title's word count, then its id.
inline int64_t TitleKey(std::string_view title, int64_t id) {
  int64_t words = 0;
  bool in_word = false;
  for (char c : title) {
    bool word = IsWordByte(c);
    words += word && !in_word;
    in_word = word;
  }
  return (words << kTitleKeyShift) | id;
}

// SQL of the record id held in title key `key`.
inline std::string RecordIdOfKey(const std::string& key) {
  return "(" + key + " & " + std::to_string((int64_t{1} << kTitleKeyShift) - 1) + ")";
}

}  // namespace hintarium::search
