#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hintarium::edb {

// Find first, last, next and prior are plain moves when the filter text is blank, or when
// BDELikeFilter is set and Filtered is not.
bool FindUsesPlainMoves(const std::string& filter, bool bde_like_filter, bool filtered);

// The find operations compare strings partially only when partial comparison is allowed
// and the filter text's last-but-one character is "*" (as in Titel = 'Ab*').
bool FindComparesPartially(const std::string& filter, bool no_partial_compare);

// The records admitted by `matches` (a bit per physical record) in the order of an index
// array.
std::vector<int32_t> CollectInIndexOrder(const std::vector<int32_t>& index_array,
                                         const std::vector<bool>& matches);

// The find operations of one dataset: find first and last collect the records matching the
// filter text in the current index order; find next and prior step through them from the
// last one found, skipping records the dataset does not show.
class TFindCursor {
 public:
  using Collect = std::function<std::vector<int32_t>()>;
  using Visible = std::function<bool(int32_t record)>;

  // Each returns the physical number of the record found, or -1. Next and prior without a
  // first or last before them collect and start from the beginning or the end.
  int32_t First(const Collect& collect, const Visible& visible);
  int32_t Last(const Collect& collect, const Visible& visible);
  int32_t Next(const Collect& collect, const Visible& visible);
  int32_t Prior(const Collect& collect, const Visible& visible);

  // Forgets the collected records (the filter text or the table changed).
  void Reset();

 private:
  int32_t Step(int32_t from, int32_t direction, const Visible& visible);

  std::vector<int32_t> records_;
  bool collected_ = false;
  int32_t at_ = -1;  // position in records_ of the last one found
};

}  // namespace hintarium::edb
