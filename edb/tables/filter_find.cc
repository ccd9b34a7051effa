/*
 * Decides how the find operations run and walks the matched records for them. TFindCursor gets its
 * record list from a Collect callback: First and Last always collect, while Next and Prior collect
 * only when nothing has been collected since construction or Reset. Step then moves from a
 * position in one direction and skips records the Visible predicate rejects. at_ keeps the
 * position of the last record found, so Reset is needed whenever the collected list may be stale.
 */
#include "edb/tables/filter_find.h"

namespace hintarium::edb {

namespace {

bool IsBlankText(const std::string& text) {
  for (char c : text) {
    // Every byte up to and including space counts as blank, control characters too, so an empty
    // text is blank as well.
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

}  // namespace

bool FindUsesPlainMoves(const std::string& filter, bool bde_like_filter, bool filtered) {
  return IsBlankText(filter) || (bde_like_filter && !filtered);
}

bool FindComparesPartially(const std::string& filter, bool no_partial_compare) {
  // The last character is taken to be the closing quote, so the star sits at size-2; in "Titel =
  // 'Ab*'" it does.
  return !no_partial_compare && filter.size() >= 2 && filter[filter.size() - 2] == '*';
}

std::vector<int32_t> CollectInIndexOrder(const std::vector<int32_t>& index_array,
                                         const std::vector<bool>& matches) {
  std::vector<int32_t> records;
  for (int32_t record : index_array) {
    // Index entries that are negative or outside matches are skipped.
    if (record >= 0 && static_cast<size_t>(record) < matches.size() &&
        matches[static_cast<size_t>(record)]) {
      records.push_back(record);
    }
  }
  return records;
}

int32_t TFindCursor::First(const Collect& collect, const Visible& visible) {
  records_ = collect();
  collected_ = true;
  // Starting at -1 with direction 1, the first position inspected is 0.
  return Step(-1, 1, visible);
}

int32_t TFindCursor::Last(const Collect& collect, const Visible& visible) {
  records_ = collect();
  collected_ = true;
  return Step(static_cast<int32_t>(records_.size()), -1, visible);
}

int32_t TFindCursor::Next(const Collect& collect, const Visible& visible) {
  if (!collected_) return First(collect, visible);
  return Step(at_, 1, visible);
}

int32_t TFindCursor::Prior(const Collect& collect, const Visible& visible) {
  if (!collected_) return Last(collect, visible);
  // at_ is negative only when the list was collected but nothing has been found yet, and then
  // Prior starts past the end.
  return Step(at_ < 0 ? static_cast<int32_t>(records_.size()) : at_, -1, visible);
}

void TFindCursor::Reset() {
  records_.clear();
  collected_ = false;
  at_ = -1;
}

int32_t TFindCursor::Step(int32_t from, int32_t direction, const Visible& visible) {
  const int32_t count = static_cast<int32_t>(records_.size());
  // When the loop runs off either end, -1 is returned and at_ stays at the last record found.
  for (int32_t i = from + direction; i >= 0 && i < count; i += direction) {
    if (visible(records_[static_cast<size_t>(i)])) {
      at_ = i;
      return records_[static_cast<size_t>(i)];
    }
  }
  return -1;
}

}  // namespace hintarium::edb
