/*
 * Keeps, for each directory entry, the ordered lists of its map pages and data pages, reading the
 * map chain through the page manager and caching the lists by the entry's first map page. Growing
 * a file takes map and data pages from the free-space manager, rewrites map pages from the last
 * old one onward and can zero the new data pages in consecutive runs. Shrinking rewrites the last
 * kept map page before freeing the trailing data and map pages. AppendPages edits cached lists in
 * place, so any reference returned by Load stays valid only until Store clears the cache or Forget
 * erases that entry.
 */
#include "edb/container/page_map_manager.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "data/little_endian.h"
#include "edb/container/container_error.h"
#include "edb/container/free_space_manager.h"
#include "edb/container/page_file_manager.h"

namespace hintarium::edb {

namespace {

// Once the cache holds more than this many files, the next Store empties all of it before adding
// one.
constexpr size_t kMaxCachedFiles = 100;

// Rounds a / b up for positive a, and gives 0 for zero or negative a; for example, CeilDiv(4065,
// 4064) = 1 + 1 = 2.
int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : a / b + (a % b != 0); }

}  // namespace

// A map page holds DataSize / 4 int32 page numbers; with a DataSize of 4064 that is 1016 data
// pages per map page.
TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& pages,
                                                 TFreeSpaceManager& free_space)
    : pages_(pages),
      free_space_(free_space),
      data_size_(pages.DataSize()),
      per_map_(pages.DataSize() / 4) {}

void TUserFilePageMapManager::Store(int32_t first_map_page, Lists lists) {
  if (cache_.size() > kMaxCachedFiles) cache_.clear();
  cache_[first_map_page] = std::move(lists);
}

void TUserFilePageMapManager::Forget(int32_t first_map_page) { cache_.erase(first_map_page); }

// The chain length comes from the entry's Size and not from a NextPageNo of -1. For example, Size
// 100000 with 4064-byte data gives 25 data pages and one map page.
TUserFilePageMapManager::Lists& TUserFilePageMapManager::Load(const TDIREntry& entry) {
  const char* kBrokenChain = "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.";
  if (entry.FirstMapPageNo == -1) {
    throw EContainerError(
        "TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
  }
  auto cached = cache_.find(entry.FirstMapPageNo);
  if (cached != cache_.end()) return cached->second;
  int64_t data_count = CeilDiv(entry.Size, data_size_);
  // A size that needs more pages than the container has is a damaged entry.
  if (data_count >= pages_.PageCount()) throw EContainerError(kBrokenChain);
  int64_t map_count = CeilDiv(data_count, per_map_);
  Lists lists;
  // An empty file that has a map still lists its single map page, so maps.front() exists.
  if (map_count == 0) {
    lists.maps.push_back(entry.FirstMapPageNo);
  } else {
    std::vector<uint8_t> buffer(static_cast<size_t>(data_size_));
    std::set<int32_t> seen;
    int32_t page = entry.FirstMapPageNo;
    for (int64_t i = 0; i < map_count; ++i) {
      // The seen set catches a chain that loops back on itself, and a -1 before enough maps have
      // been read means the chain ends early.
      if (page == -1 || !seen.insert(page).second) throw EContainerError(kBrokenChain);
      TPageHeader header;
      if (!pages_.ReadPage(header, page, buffer.data(), data_size_)) {
        throw EContainerError("TUserFilePageMapManager.GetMaps - Error on reading map page.");
      }
      lists.maps.push_back(page);
      // The last map page may be partly used; with 1020 data pages and 1016 per map, the second
      // map contributes only 4 entries.
      int64_t take = std::min<int64_t>(per_map_, data_count - int64_t(lists.data.size()));
      for (int64_t j = 0; j < take; ++j) lists.data.push_back(LoadI32(buffer.data() + 4 * j));
      page = header.NextPageNo;
    }
  }
  if (lists.maps.front() != entry.FirstMapPageNo) {
    throw EContainerError("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
  }
  // Store may clear the whole cache, so the lists are looked up again instead of being kept from
  // before.
  Store(entry.FirstMapPageNo, std::move(lists));
  return cache_[entry.FirstMapPageNo];
}

// Copies the lists, so the caller's vectors are unaffected by later cache changes.
void TUserFilePageMapManager::GetMaps(const TDIREntry& entry, std::vector<int32_t>& map_pages,
                                      std::vector<int32_t>& data_pages) {
  Lists& lists = Load(entry);
  map_pages = lists.maps;
  data_pages = lists.data;
}

// Stops at the first failed write and takes the page manager's error; map pages already written
// stay written.
bool TUserFilePageMapManager::RewriteMaps(const Lists& lists, size_t from) {
  std::vector<uint8_t> buffer(static_cast<size_t>(data_size_));
  for (size_t i = from; i < lists.maps.size(); ++i) {
    std::fill(buffer.begin(), buffer.end(), 0);
    // Map i lists data[i * per_map, ...]; with 1016 per map, map 1 holds entries 1016 to 2031,
    // zero-padded after the last one.
    size_t first = i * size_t(per_map_);
    size_t last = std::min(lists.data.size(), first + size_t(per_map_));
    for (size_t j = first; j < last; ++j) StoreI32(buffer.data() + 4 * (j - first), lists.data[j]);
    TPageHeader header;
    header.PageType = kPageMap;
    // The last map page ends the chain with -1.
    header.NextPageNo = i + 1 < lists.maps.size() ? lists.maps[i + 1] : -1;
    if (!pages_.WritePage(header, lists.maps[i], buffer.data(), data_size_)) {
      last_error_ = pages_.LastError();
      return false;
    }
  }
  return true;
}

// Consecutive pages go to the file in one write, in the same order as one by one.
bool TUserFilePageMapManager::WriteEmptyPages(const std::vector<int32_t>& pages) {
  std::vector<uint8_t> zeros(static_cast<size_t>(data_size_), 0);
  TPageHeader empty;
  empty.PageType = kPageData;
  std::vector<TPageHeader> headers;
  std::vector<const uint8_t*> data;
  // Groups ascending consecutive numbers into runs; {10, 11, 12, 20} gives a run of 3 at page 10
  // and a run of 1 at page 20. The int64 sums cannot overflow.
  for (size_t i = 0; i < pages.size();) {
    size_t run = 1;
    while (i + run < pages.size() && int64_t{pages[i + run]} == int64_t{pages[i]} + int64_t(run))
      ++run;
    data.assign(run, zeros.data());
    headers.assign(run, empty);
    if (pages_.WritePages(headers.data(), pages[i], int32_t(run), data.data()) < int32_t(run)) {
      last_error_ = pages_.LastError();
      return false;
    }
    i += run;
  }
  return true;
}

// A file with a map grows its cached lists in place (a copy per call would make a file
// written in small steps quadratic); every failure puts them back as they were.
bool TUserFilePageMapManager::AppendPages(TDIREntry& entry, int32_t n, bool write_empty_pages) {
  if (n <= 0) throw EContainerError("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  bool had_map = entry.FirstMapPageNo != -1;
  Lists fresh;
  Lists& lists = had_map ? Load(entry) : fresh;
  size_t old_maps = lists.maps.size();
  size_t old_data = lists.data.size();
  auto fail = [&](int32_t code) {
    lists.maps.resize(old_maps);
    lists.data.resize(old_data);
    last_error_ = code;
    return false;
  };
  // For example, 1016 old pages plus n = 1 with 1016 per map needs 2 map pages.
  size_t maps_needed = size_t(CeilDiv(int64_t(old_data) + n, per_map_));
  std::vector<int32_t> new_maps;
  size_t rewrite_from = 0;
  if (!had_map) {
    if (!free_space_.GetPages(int32_t(maps_needed), 1, new_maps, false)) return fail(kEsfsNoSpace);
    lists.maps = new_maps;
  } else {
    // The last existing map page is rewritten because its slice grows and its NextPageNo may now
    // point to a new map page.
    rewrite_from = lists.maps.size() - 1;
    if (maps_needed > lists.maps.size()) {
      int32_t lacking = int32_t(maps_needed - lists.maps.size());
      if (!free_space_.GetPages(lacking, lists.maps.back() + 1, new_maps, false)) {
        return fail(kEsfsNoSpace);
      }
      lists.maps.insert(lists.maps.end(), new_maps.begin(), new_maps.end());
    }
  }
  std::vector<int32_t> new_data;
  // The hint is just past the last data page, so new pages can continue the run; an empty file
  // starts its search at page 1.
  int32_t hint = lists.data.empty() ? 1 : lists.data.back() + 1;
  // Asks for uniform pages once the file's total page count exceeds one extent.
  bool uniform = pages_.PagesPerExtent() < int64_t(old_data) + n;
  if (!free_space_.GetPages(n, hint, new_data, uniform)) {
    // The map pages taken for this growth go back: nothing refers to them yet.
    free_space_.FreePages(new_maps);
    return fail(kEsfsNoSpace);
  }
  lists.data.insert(lists.data.end(), new_data.begin(), new_data.end());
  if (!RewriteMaps(lists, rewrite_from)) return fail(last_error_);
  if (write_empty_pages && !WriteEmptyPages(new_data)) return fail(last_error_);
  // For a file that already had a map, front() is unchanged.
  entry.FirstMapPageNo = lists.maps.front();
  // Fresh lists are cached only on success, so a failed first growth leaves no cache entry.
  if (!had_map) Store(entry.FirstMapPageNo, std::move(fresh));
  return true;
}

// n is clamped to [0, page count]. For example, 1020 pages, 1016 per map and n = 10 keep 1010 data
// pages and one map page, and release 10 data pages and 1 map page.
void TUserFilePageMapManager::DeletePagesFromEOF(TDIREntry& entry, int32_t n) {
  if (entry.FirstMapPageNo == -1) {
    throw EContainerError("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  }
  Lists lists = std::move(Load(entry));
  size_t count = std::min(lists.data.size(), size_t(std::max(n, 0)));
  size_t remaining = lists.data.size() - count;
  size_t maps_needed = size_t(CeilDiv(int64_t(remaining), per_map_));
  std::vector<int32_t> released(lists.data.begin() + std::ptrdiff_t(remaining), lists.data.end());
  if (remaining == 0) maps_needed = 0;
  released.insert(released.end(), lists.maps.begin() + std::ptrdiff_t(maps_needed),
                  lists.maps.end());
  // Forgotten before the rewrite: a failed rewrite throws with the cache entry gone and nothing
  // freed.
  Forget(entry.FirstMapPageNo);
  if (remaining == 0) {
    entry.FirstMapPageNo = -1;
  } else {
    lists.data.resize(remaining);
    lists.maps.resize(maps_needed);
    // The last kept map page loses its trailing entries and gets NextPageNo -1.
    if (!RewriteMaps(lists, maps_needed - 1)) {
      throw EContainerError("TUserFilePageMapManager.DeletePagesFromEOF - can not save map page.");
    }
    Store(entry.FirstMapPageNo, std::move(lists));
  }
  // Pages are freed only after the shortened map is safely written.
  free_space_.FreePages(released);
}

bool TUserFilePageMapManager::SetFileSize(TDIREntry& entry, bool write_empty_pages, int64_t size) {
  // For example, 4065 bytes with 4064-byte data need 2 pages.
  int64_t needed = CeilDiv(size, data_size_);
  if (entry.FirstMapPageNo == -1) {
    if (needed == 0) return true;
    // AppendPages takes an int32 count, so a larger growth is refused.
    if (needed > INT32_MAX) return false;
    return AppendPages(entry, int32_t(needed), write_empty_pages);
  }
  int64_t have = int64_t(Load(entry).data.size());
  if (needed < have) DeletePagesFromEOF(entry, int32_t(have - needed));
  if (needed > have) {
    if (needed - have > INT32_MAX) return false;
    return AppendPages(entry, int32_t(needed - have), write_empty_pages);
  }
  return true;
}

bool TUserFilePageMapManager::GetFilePages(TDIREntry& entry, bool for_writing,
                                           std::vector<int32_t>& pages, int32_t count,
                                           int64_t position) {
  pages.clear();
  if (position < 0) return true;  // nothing lies before the start of a file
  // The file grows only when writing with no map or past Size, and the new pages are zeroed; the
  // entry's Size is left for the caller.
  if (for_writing && (entry.FirstMapPageNo == -1 || position + count > entry.Size)) {
    if (!SetFileSize(entry, true, position + count)) return false;
  }
  if (entry.FirstMapPageNo == -1 || count <= 0) return true;
  const std::vector<int32_t>& data = Load(entry).data;
  // For example, position 4000 and count 100 with 4064-byte data span file pages 0 and 1.
  int64_t first = position / data_size_;
  int64_t last = (position + count - 1) / data_size_;
  // A read past the last listed page returns only the pages that exist.
  for (int64_t i = first; i <= last && i < int64_t(data.size()); ++i)
    pages.push_back(data[size_t(i)]);
  return true;
}

}  // namespace hintarium::edb
