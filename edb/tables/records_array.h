#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "edb/tables/records_page.h"

namespace hintarium::edb {

// The memory the record cache of one table may fill.
constexpr uint64_t kRecordCacheBudget = uint64_t{32} << 20;

// Pages and records per page of a table's cache. Pages hold (cache_size div 3) + 1 records
// (1000 for -1); there are as many as fill the budget (at most a third of the available
// memory) when that is more than 50. With less memory: 50 pages when a third of the
// available memory holds the table and those pages hold every record. With the cache
// disabled or too little memory: 25 pages of one record.
struct TRecordCacheGeometry {
  int32_t PageCount;
  int32_t PageSize;
};
TRecordCacheGeometry RecordCacheGeometry(int32_t record_count, int32_t record_size,
                                         int32_t cache_size, bool cache_enabled,
                                         uint64_t available_memory);

// The record page cache of one table: `page_count` slots of pages of `page_size` records,
// a sorted map from page numbers to slots, and the "last page" that receives appends.
class TaaRecordsArray {
 public:
  TaaRecordsArray(int32_t record_size, int32_t page_count, int32_t page_size,
                  TRecordsPage::Loader loader);

  int32_t PageSize() const { return page_size_; }
  int32_t PageCount() const { return static_cast<int32_t>(slots_.size()); }
  // The cached image of `record` of a table with `record_count` records, loaded if needed.
  uint8_t* GetRecordPtr(int32_t record, int32_t record_count);
  // Calls `visit(record, image)` for the records from `record` up to `end` or the end of its
  // page, the page locked meanwhile; returns the record after the last one visited.
  int32_t VisitPage(int32_t record, int32_t end, int32_t record_count,
                    const std::function<void(int32_t, const uint8_t*)>& visit);
  // For overwriting the whole image (a record that failed to load included).
  uint8_t* GetRecordForWrite(int32_t record, int32_t record_count);
  // Keep the page of a loaded record in the cache while its image is used.
  void LockRecordPage(int32_t record);
  void UnlockRecordPage(int32_t record);
  bool AnyPageLocked() const;

  // Appends the image as record `record` (= the record count before the append).
  void AppendRecord(const uint8_t* image, int32_t record);
  // Move-the-last delete in the cache: the image of `last` replaces the image of `record`
  // (unless they are the same), the last record leaves its page; `last` = record count - 1
  // before the delete.
  void DeleteRecord(int32_t record, int32_t last);
  // Forgets every page (after a change behind the cache's back).
  void Clear();

  // The slot for page `page_number` (the slot is empty or unloaded on return; its page
  // enters the map). Raises when every usable page is locked.
  int32_t GetPageToUse(int32_t page_number);
  // A loaded page had to be evicted: the cache should be sized again when nothing is locked.
  bool ResizeWanted() const { return resize_wanted_; }
  void ClearResizeWanted() { resize_wanted_ = false; }

 private:
  TRecordsPage& LoadedPage(int32_t page_number, int32_t record_count);
  int32_t FindSlot(int32_t page_number) const;
  void Forget(int32_t slot);
  TRecordsPage* PageOf(int32_t record);

  int32_t record_size_;
  int32_t page_size_;
  TRecordsPage::Loader loader_;
  std::vector<std::unique_ptr<TRecordsPage>> slots_;
  std::map<int32_t, int32_t> map_;  // page number -> slot (the sorted map)
  int32_t last_slot_ = -1;
  bool resize_wanted_ = false;
};

}  // namespace hintarium::edb
