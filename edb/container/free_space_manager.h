#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace hintarium::edb {

class TPageFileManager;

// Which pages of the container are free. PFS pages hold one bit per page (1 = free), GAM
// pages one bit per extent (1 = wholly free), SGAM pages one bit per extent (1 = mixed use,
// may have free pages). Pages are numbered relative to page 1 in the maps; extent e holds
// pages 1 + e * PagesPerExtent ... All maps are kept in memory and written when they change.
class TFreeSpaceManager {
 public:
  // Loads the maps; raises on a map that can't be read or counts that can't cover the extents.
  explicit TFreeSpaceManager(TPageFileManager& pages);

  // Takes `count` free pages, preferring the extent of `hint`, growing the container when
  // needed; uniform asks for wholly free extents. False when the container can't grow (the
  // maps are then as before).
  bool GetPages(int32_t count, int32_t hint, std::vector<int32_t>& pages, bool uniform);
  // Marks the pages free; when the highest pages of the container are freed the physical file
  // is cut behind the highest page still used (the page count stays).
  void FreePages(std::vector<int32_t>& pages);

  bool IsPageFree(int32_t page) const;
  int32_t ExtentCount() const { return extent_count_; }
  int32_t FreeExtentCount() const { return free_extents_; }
  int32_t MixedExtentCount() const { return mixed_extents_; }
  bool ExtentFree(int32_t extent) const { return GamBit(extent); }
  bool ExtentMixed(int32_t extent) const { return SgamBit(extent); }
  const std::vector<int32_t>& PFSPages() const { return pfs_pages_; }
  const std::vector<int32_t>& GAMPages() const { return gam_pages_; }
  int32_t PagesPerPFSPage() const { return pfs_span_; }    // D
  int32_t ExtentsPerGAMPage() const { return gam_span_; }  // G

 private:
  struct State;

  void LoadPFS();
  void LoadGAM();
  void CountExtents();
  void TakeFromExtent(int32_t extent, int32_t count, bool uniform, std::vector<int32_t>& pages);
  int32_t AddExtents(int32_t needed, bool uniform);
  void SaveMaps();
  void SaveGAM();
  void SavePFS();
  int32_t HighestUsedPage() const;

  bool PfsBit(int32_t relative) const;
  void SetPfsBit(int32_t relative, bool value);
  bool GamBit(int32_t extent) const;
  bool SgamBit(int32_t extent) const;
  void SetGamBit(int32_t extent, bool value);   // keeps the free-extent count
  void SetSgamBit(int32_t extent, bool value);  // keeps the mixed-extent count

  TPageFileManager& pages_;
  int32_t per_extent_;       // PagesPerExtent
  int32_t pfs_span_;         // D: pages per PFS page
  int32_t pfs_bytes_;        // stored bytes of a PFS page
  int32_t extents_per_pfs_;  // D / PagesPerExtent
  int32_t gam_span_;         // G: extents per GAM page
  int32_t gam_bytes_;        // stored bytes of a GAM or SGAM page
  std::vector<uint8_t> pfs_map_, gam_map_, sgam_map_;
  std::vector<int32_t> pfs_pages_, gam_pages_;
  int32_t extent_count_ = 0;
  int32_t free_extents_ = 0;
  int32_t mixed_extents_ = 0;
  std::set<int32_t> dirty_pfs_, dirty_gam_;  // indexes of map pages
};

}  // namespace hintarium::edb
