/*
 * Tracks which container pages are free with three bitmaps read from the page file. PFS has one
 * bit per page, set when free. GAM has one bit per extent, set when the whole extent is free. SGAM
 * marks extents that non-uniform requests may still take pages from. GetPages takes pages from a
 * hinted extent, then from eligible extents, then from appended extents, and writes back only the
 * map pages it changed. FreePages sets the bits again and truncates the file when the top pages
 * become free. The header's PFS and GAM page counts change together with the maps.
 */
#include "edb/container/free_space_manager.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "edb/container/container_error.h"
#include "edb/container/page_file_manager.h"

namespace hintarium::edb {

// Everything GetPages may change before it knows whether the container can grow.
struct TFreeSpaceManager::State {
  std::vector<uint8_t> pfs_map, gam_map, sgam_map;
  std::vector<int32_t> pfs_pages, gam_pages;
  int32_t extent_count, free_extents, mixed_extents, pfs_count, gam_count;
};

TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& pages) : pages_(pages) {
  per_extent_ = pages.PagesPerExtent();
  int32_t bits = pages.DataSize() * 8;
  // Spans round down to whole extents (PFS) or whole PFS coverage (GAM). For example, DataSize
  // 1000 and 24 pages per extent give 8000 bits, pfs_span 7992 pages (333 extents, 999 bytes) and
  // gam_span 7992 extents.
  pfs_span_ = bits / per_extent_ * per_extent_;
  pfs_bytes_ = (pfs_span_ + 7) / 8;
  extents_per_pfs_ = pfs_span_ / per_extent_;
  gam_span_ = bits / extents_per_pfs_ * extents_per_pfs_;
  gam_bytes_ = (gam_span_ + 7) / 8;
  // Page 0 is outside every extent, and pages 1 onward form whole extents. For example, 49 pages
  // with 8 per extent give 6 extents.
  extent_count_ = (pages.PageCount() - 1) / per_extent_;
  const TESFSHeader& h = pages.Header();
  // Refuses a header whose map pages can't cover every extent.
  if (int64_t{h.PFSPageCount} * extents_per_pfs_ < extent_count_) {
    throw EContainerError("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  }
  if (int64_t{h.GAMPageCount} * gam_span_ < extent_count_) {
    throw EContainerError("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
  }
  LoadPFS();
  LoadGAM();
  CountExtents();
}

void TFreeSpaceManager::LoadPFS() {
  std::vector<uint8_t> data(static_cast<size_t>(pfs_bytes_));
  for (int32_t i = 0; i < pages_.Header().PFSPageCount; ++i) {
    // PFS page i occupies the first page it describes: absolute page 1, then 1 + pfs_span, and so
    // on. The number is computed in 64 bits, so an oversized count is reported instead of
    // wrapping.
    int64_t page = 1 + int64_t{i} * pfs_span_;
    TPageHeader header;
    if (page > INT_MAX ||
        !pages_.ReadPage(header, static_cast<int32_t>(page), data.data(), pfs_bytes_)) {
      throw EContainerError("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " +
                            std::to_string(page));
    }
    pfs_pages_.push_back(static_cast<int32_t>(page));
    // The maps of all PFS pages are stored end to end, pfs_bytes_ each, so bit b of map page p is
    // at byte p * pfs_bytes_ + b / 8.
    pfs_map_.insert(pfs_map_.end(), data.begin(), data.end());
  }
}

void TFreeSpaceManager::LoadGAM() {
  std::vector<uint8_t> data(static_cast<size_t>(gam_bytes_));
  for (int32_t i = 0; i < pages_.Header().GAMPageCount; ++i) {
    // GAM page i is the second page of the first extent it covers, and its SGAM page is the third.
    // The first page of that extent is where a PFS page goes.
    int64_t page = 2 + int64_t{i} * gam_span_ * per_extent_;
    TPageHeader header;
    if (page >= INT_MAX ||
        !pages_.ReadPage(header, static_cast<int32_t>(page), data.data(), gam_bytes_)) {
      throw EContainerError("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " +
                            std::to_string(page));
    }
    gam_map_.insert(gam_map_.end(), data.begin(), data.end());
    if (!pages_.ReadPage(header, static_cast<int32_t>(page + 1), data.data(), gam_bytes_)) {
      throw EContainerError("TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " +
                            std::to_string(page));
    }
    sgam_map_.insert(sgam_map_.end(), data.begin(), data.end());
    gam_pages_.push_back(static_cast<int32_t>(page));
  }
}

void TFreeSpaceManager::CountExtents() {
  free_extents_ = mixed_extents_ = 0;
  // Only extents below extent_count_ are counted; map bits beyond them don't reach the counters.
  for (int32_t e = 0; e < extent_count_; ++e) {
    free_extents_ += GamBit(e);
    mixed_extents_ += SgamBit(e);
  }
}

bool TFreeSpaceManager::PfsBit(int32_t relative) const {
  if (relative < 0) return false;
  size_t page = static_cast<size_t>(relative / pfs_span_);
  if (page >= pfs_pages_.size()) return true;  // not yet covered by a PFS page: free
  int32_t bit = relative % pfs_span_;
  // Bits count from the least significant end. For example, relative page 10 is byte 1, bit 2 of
  // the first PFS map.
  return (pfs_map_[page * pfs_bytes_ + bit / 8] >> (bit % 8)) & 1;
}

void TFreeSpaceManager::SetPfsBit(int32_t relative, bool value) {
  if (relative < 0) return;
  size_t page = static_cast<size_t>(relative / pfs_span_);
  // Pages not covered by a loaded PFS page are left unchanged, so they keep reading as free.
  if (page >= pfs_pages_.size()) return;
  int32_t bit = relative % pfs_span_;
  uint8_t& byte = pfs_map_[page * pfs_bytes_ + bit / 8];
  byte = value ? byte | (1 << (bit % 8)) : byte & ~(1 << (bit % 8));
}

namespace {

bool ExtentBit(const std::vector<uint8_t>& map, int32_t span, int32_t bytes, int32_t extent) {
  if (extent < 0) return false;
  size_t page = static_cast<size_t>(extent / span);
  // An extent whose map page isn't loaded reads as not free and not mixed, unlike PfsBit, which
  // reports uncovered pages as free.
  if ((page + 1) * static_cast<size_t>(bytes) > map.size()) return false;
  int32_t bit = extent % span;
  return (map[page * bytes + bit / 8] >> (bit % 8)) & 1;
}

// Returns the bit's old value; bits outside the map stay as they are.
bool PutExtentBit(std::vector<uint8_t>& map, int32_t span, int32_t bytes, int32_t extent,
                  bool value) {
  if (extent < 0) return value;
  size_t page = static_cast<size_t>(extent / span);
  if ((page + 1) * static_cast<size_t>(bytes) > map.size()) return value;
  int32_t bit = extent % span;
  uint8_t& byte = map[page * bytes + bit / 8];
  bool old = (byte >> (bit % 8)) & 1;
  byte = value ? byte | (1 << (bit % 8)) : byte & ~(1 << (bit % 8));
  return old;
}

}  // namespace

bool TFreeSpaceManager::GamBit(int32_t extent) const {
  return ExtentBit(gam_map_, gam_span_, gam_bytes_, extent);
}

bool TFreeSpaceManager::SgamBit(int32_t extent) const {
  return ExtentBit(sgam_map_, gam_span_, gam_bytes_, extent);
}

void TFreeSpaceManager::SetGamBit(int32_t extent, bool value) {
  bool old = PutExtentBit(gam_map_, gam_span_, gam_bytes_, extent, value);
  // The counter moves only on a real change and only for existing extents. So AddExtents can raise
  // extent_count_, count the new bit, and then clear it without counting twice.
  if (extent < extent_count_ && old != value) free_extents_ += value ? 1 : -1;
}

void TFreeSpaceManager::SetSgamBit(int32_t extent, bool value) {
  bool old = PutExtentBit(sgam_map_, gam_span_, gam_bytes_, extent, value);
  if (extent < extent_count_ && old != value) mixed_extents_ += value ? 1 : -1;
}

bool TFreeSpaceManager::IsPageFree(int32_t page) const {
  return page >= 1 && page < pages_.PageCount() && PfsBit(page - 1);
}

// Takes the extent's PFS-free pages in order until pages holds count. Each one is marked used, and
// its PFS page is recorded as dirty.
void TFreeSpaceManager::TakeFromExtent(int32_t extent, int32_t count, bool uniform,
                                       std::vector<int32_t>& pages) {
  int32_t first = 1 + extent * per_extent_;
  for (int32_t i = 0; i < per_extent_ && static_cast<int32_t>(pages.size()) < count; ++i) {
    int32_t page = first + i;
    if (!PfsBit(page - 1)) continue;
    SetPfsBit(page - 1, false);
    dirty_pfs_.insert((page - 1) / pfs_span_);
    pages.push_back(page);
    // Taking page 0 of a wholly free extent removes it from GAM. A non-uniform request also marks
    // it mixed, so later non-uniform requests may use its remaining pages.
    if (i == 0 && GamBit(extent)) {
      SetGamBit(extent, false);
      SetSgamBit(extent, !uniform);
      dirty_gam_.insert(extent / gam_span_);
    }
    // Reaching and taking the last page means every earlier page was used or has just been taken,
    // so the extent becomes neither free nor mixed.
    if (i == per_extent_ - 1) {
      SetGamBit(extent, false);
      SetSgamBit(extent, false);
      dirty_gam_.insert(extent / gam_span_);
    }
  }
}

// Adds extents to the bookkeeping until they offer at least needed pages, and returns how many
// were added. Growing the file itself is left to the caller.
int32_t TFreeSpaceManager::AddExtents(int32_t needed, bool uniform) {
  TESFSHeader& h = pages_.Header();
  int32_t added = 0;
  int64_t gained = 0;
  while (gained < needed) {
    int32_t e = extent_count_;
    // Stops before an extent whose pages would pass INT_MAX, so the result can be 0.
    if (1 + (int64_t{e} + 1) * per_extent_ > INT_MAX) break;  // page numbers are int32
    // A map page is needed exactly when the extent is the first one the existing pages don't
    // cover. For example, with 333 extents per PFS page and one PFS page, extent 333 needs a
    // second.
    bool need_pfs = int64_t{e} == int64_t{extents_per_pfs_} * h.PFSPageCount;
    bool need_gam = int64_t{e} == int64_t{gam_span_} * h.GAMPageCount;
    int32_t base = e * per_extent_;  // relative number of the extent's first page
    if (need_pfs) {
      ++h.PFSPageCount;
      // New map pages start with every page and extent free in PFS and GAM, and nothing mixed in
      // SGAM.
      pfs_map_.resize(pfs_map_.size() + pfs_bytes_, 0xFF);
      pfs_pages_.push_back(pfs_pages_.empty() ? 1 : pfs_pages_.back() + pfs_span_);
      dirty_pfs_.insert(static_cast<int32_t>(pfs_pages_.size()) - 1);
    }
    if (need_gam) {
      ++h.GAMPageCount;
      gam_map_.resize(gam_map_.size() + gam_bytes_, 0xFF);
      sgam_map_.resize(sgam_map_.size() + gam_bytes_, 0x00);
      gam_pages_.push_back(gam_pages_.empty() ? 2 : gam_pages_.back() + gam_span_ * per_extent_);
      dirty_gam_.insert(static_cast<int32_t>(gam_pages_.size()) - 1);
    }
    extent_count_ = e + 1;
    free_extents_ += GamBit(e);
    mixed_extents_ += SgamBit(e);
    // The new map pages take the extent's first page (PFS) and its second and third (GAM, SGAM).
    // So those pages are marked used, and the extent becomes mixed instead of free.
    if (need_pfs) SetPfsBit(base, false);
    if (need_gam) {
      SetPfsBit(base + 1, false);
      SetPfsBit(base + 2, false);
      dirty_pfs_.insert((base + 2) / pfs_span_);
    }
    if (need_pfs || need_gam) {
      SetGamBit(e, false);
      SetSgamBit(e, true);
      dirty_gam_.insert(e / gam_span_);
      // A uniform request can't use a mixed extent, so such an extent adds nothing toward needed.
      // A non-uniform request gains the remaining pages; for example, 8 per extent minus 3 gives
      // 5.
      if (!uniform) gained += per_extent_ - (need_gam ? 3 : 1);
    } else {
      gained += per_extent_;
    }
    ++added;
  }
  return added;
}

bool TFreeSpaceManager::GetPages(int32_t count, int32_t hint, std::vector<int32_t>& pages,
                                 bool uniform) {
  // The dirty sets are reset on every call, so only this call's changes are written.
  pages.clear();
  dirty_pfs_.clear();
  dirty_gam_.clear();
  if (count <= 0) return true;
  const TESFSHeader& h = pages_.Header();
  State saved{pfs_map_,      gam_map_,      sgam_map_,      pfs_pages_,     gam_pages_,
              extent_count_, free_extents_, mixed_extents_, h.PFSPageCount, h.GAMPageCount};
  auto restore = [&] {
    pfs_map_ = std::move(saved.pfs_map);
    gam_map_ = std::move(saved.gam_map);
    sgam_map_ = std::move(saved.sgam_map);
    pfs_pages_ = std::move(saved.pfs_pages);
    gam_pages_ = std::move(saved.gam_pages);
    extent_count_ = saved.extent_count;
    free_extents_ = saved.free_extents;
    mixed_extents_ = saved.mixed_extents;
    pages_.Header().PFSPageCount = saved.pfs_count;
    pages_.Header().GAMPageCount = saved.gam_count;
    pages.clear();
  };
  auto is_short = [&] { return static_cast<int32_t>(pages.size()) < count; };
  auto eligible = [&](int32_t e) { return GamBit(e) || (!uniform && SgamBit(e)); };

  int32_t scan_from = 0;
  // The hint chooses its extent; for example, hint 17 with 8 per extent is extent 2. That extent's
  // PFS-free pages are taken even if it isn't eligible.
  if (hint >= 1 && (hint - 1) / per_extent_ < extent_count_) {
    scan_from = (hint - 1) / per_extent_;
    TakeFromExtent(scan_from, count, uniform, pages);
  }
  // The scan is skipped when the counters show no eligible extent, leaving scan_from at the hint's
  // extent or 0.
  bool any = uniform ? free_extents_ > 0 : free_extents_ > 0 || mixed_extents_ > 0;
  if (is_short() && any) {
    int32_t e = 0;
    for (; e < extent_count_ && is_short(); ++e) {
      if (eligible(e)) TakeFromExtent(e, count, uniform, pages);
    }
    // After growing, the scan resumes here, so extents already checked aren't checked again.
    scan_from = e;
  }
  if (is_short()) {
    int32_t added = AddExtents(count - static_cast<int32_t>(pages.size()), uniform);
    if (added == 0) {
      // With needed above 0, AddExtents returns 0 only at the int32 page limit. The state is
      // restored before raising.
      restore();
      throw EContainerError("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
    }
    // The file grows by whole extents. A refusal restores the bookkeeping and reports false.
    if (!pages_.AppendPages(per_extent_ * added)) {
      restore();
      return false;
    }
    for (int32_t e = scan_from; e < extent_count_ && is_short(); ++e) {
      if (eligible(e)) TakeFromExtent(e, count, uniform, pages);
    }
    if (is_short()) {
      throw EContainerError("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
    }
  }
  // Grows the file further if any chosen page lies at or past its end.
  int32_t highest = *std::max_element(pages.begin(), pages.end());
  if (highest >= pages_.PageCount() && !pages_.AppendPages(highest + 1 - pages_.PageCount())) {
    restore();
    return false;
  }
  // Map pages are written only here, so the false returns above write nothing.
  SaveMaps();
  return true;
}

void TFreeSpaceManager::SaveMaps() {
  // GAM and SGAM pages are written first, then PFS pages. The dirty sets are emptied only after
  // both succeed.
  SaveGAM();
  SavePFS();
  dirty_gam_.clear();
  dirty_pfs_.clear();
}

void TFreeSpaceManager::SaveGAM() {
  // The page lists must match the header counts that AddExtents raised alongside them.
  if (static_cast<int32_t>(gam_pages_.size()) != pages_.Header().GAMPageCount) {
    throw EContainerError("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
  }
  for (int32_t i : dirty_gam_) {
    if (i < 0 || i >= static_cast<int32_t>(gam_pages_.size())) continue;
    TPageHeader header;
    header.PageType = kPageGAM;
    if (!pages_.WritePage(header, gam_pages_[i], &gam_map_[size_t(i) * gam_bytes_], gam_bytes_)) {
      throw EContainerError("TFreeSpaceManager.SaveGAM - can not save page, pageNo = " +
                            std::to_string(gam_pages_[i]));
    }
    header = TPageHeader();
    header.PageType = kPageSGAM;
    if (!pages_.WritePage(header, gam_pages_[i] + 1, &sgam_map_[size_t(i) * gam_bytes_],
                          gam_bytes_)) {
      throw EContainerError("TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = " +
                            std::to_string(gam_pages_[i]));
    }
  }
}

void TFreeSpaceManager::SavePFS() {
  if (static_cast<int32_t>(pfs_pages_.size()) != pages_.Header().PFSPageCount) {
    throw EContainerError("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
  }
  for (int32_t i : dirty_pfs_) {
    if (i < 0 || i >= static_cast<int32_t>(pfs_pages_.size())) continue;
    TPageHeader header;
    header.PageType = kPagePFS;
    if (!pages_.WritePage(header, pfs_pages_[i], &pfs_map_[size_t(i) * pfs_bytes_], pfs_bytes_)) {
      throw EContainerError("TFreeSpaceManager.SavePFS - can not save page, pageNo = " +
                            std::to_string(pfs_pages_[i]));
    }
  }
}

int32_t TFreeSpaceManager::HighestUsedPage() const {
  // Walks down from the last page to the first one whose PFS bit is clear, returning 0 when every
  // page is free.
  for (int32_t page = pages_.PageCount() - 1; page >= 1; --page) {
    if (!PfsBit(page - 1)) return page;
  }
  return 0;
}

void TFreeSpaceManager::FreePages(std::vector<int32_t>& pages) {
  if (pages.empty()) return;
  dirty_pfs_.clear();
  dirty_gam_.clear();
  int32_t highest = HighestUsedPage();
  // Sorting highest first lets bound walk down: each freed page at or above bound moves bound
  // below it. For example, with highest used 40, freeing 40, 39 and 20 gives bound 38, and the
  // file is cut to 39 pages.
  std::sort(pages.begin(), pages.end(), std::greater<int32_t>());
  int32_t bound = highest;
  std::set<int32_t> touched;
  for (int32_t page : pages) {
    if (page >= bound) bound = page - 1;
    // Pages outside 1 through PageCount - 1 change no bits.
    if (page < 1 || page >= pages_.PageCount()) continue;
    SetPfsBit(page - 1, true);
    touched.insert((page - 1) / per_extent_);
    dirty_pfs_.insert((page - 1) / pfs_span_);
  }
  for (int32_t e : touched) {
    if (e >= extent_count_) continue;
    bool all_free = true;
    // An existing extent whose pages are now all free leaves SGAM and returns to GAM.
    for (int32_t i = 0; i < per_extent_ && all_free; ++i) all_free = PfsBit(e * per_extent_ + i);
    if (!all_free) continue;
    SetSgamBit(e, false);
    SetGamBit(e, true);
    dirty_gam_.insert(e / gam_span_);
  }
  SaveMaps();
  // The file is cut only when the freed pages reach the highest used page, and never when the page
  // file is read-only.
  if (bound < highest && !pages_.ReadOnly()) {
    pages_.File().SetSize((int64_t{bound} + 1) * pages_.PageSize());
  }
}

}  // namespace hintarium::edb
