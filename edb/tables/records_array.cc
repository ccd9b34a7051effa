/*
 * Keeps a fixed set of page slots for one table's record images and maps page numbers to slots
 * through map_. Every record access goes through LoadedPage, which returns a cached page or asks
 * GetPageToUse for a slot and fills it through the loader. Callers pass the table's current record
 * count so that the last page is read only up to the end of the table. Eviction skips locked pages
 * and the page last used for appends or deletes. Forget is the one place that drops a map entry
 * and unloads a page, and RecordCacheGeometry picks the slot count and page size the cache is
 * built with.
 */
#include "edb/tables/records_array.h"

#include <algorithm>
#include <cstring>

#include "data/exception.h"
#include "edb/tables/system_info.h"

namespace hintarium::edb {

TRecordCacheGeometry RecordCacheGeometry(int32_t record_count, int32_t record_size,
                                         int32_t cache_size, bool cache_enabled,
                                         uint64_t available_memory) {
  // Example: cache_size 1000 gives 334 records a page and -1 gives 1000; the max keeps every other
  // setting at one record or more.
  int32_t whole_page = cache_size == -1 ? 1000 : std::max(cache_size / 3 + 1, 1);
  if (!cache_enabled) return {25, 1};
  // Pages take their memory only when they first hold a record, so the slots may outnumber
  // what the table needs.
  const uint64_t budget = std::min<uint64_t>(available_memory / 3, kRecordCacheBudget);
  // The number of whole pages the budget pays for: with 100-byte records and 334-record pages, 32
  // MiB / 33400 = 1004 slots.
  const uint64_t by_memory =
      budget / (static_cast<uint64_t>(whole_page) * static_cast<uint64_t>(record_size));
  // More than 50 such pages uses this memory rule, capped at 2^20 slots; 50 or fewer falls through
  // to the two fallbacks below.
  if (by_memory > 50)
    return {static_cast<int32_t>(std::min<uint64_t>(by_memory, 1u << 20)), whole_page};
  // Gives 50 whole pages only if a third of memory holds every record and 50 pages cover the
  // record count. For example, 100 records of 100 bytes need 30000 bytes of memory, while 29700
  // falls back to 25 single-record pages.
  bool whole = available_memory / 3 / static_cast<uint64_t>(record_size) >=
                   static_cast<uint64_t>(record_count) &&
               int64_t{50} * whole_page >= record_count;
  return whole ? TRecordCacheGeometry{50, whole_page} : TRecordCacheGeometry{25, 1};
}

// Slots start empty and GetPageToUse creates each page the first time its slot is chosen, so
// page_count bounds the pages without allocating them.
TaaRecordsArray::TaaRecordsArray(int32_t record_size, int32_t page_count, int32_t page_size,
                                 TRecordsPage::Loader loader)
    : record_size_(record_size),
      page_size_(page_size),
      loader_(std::move(loader)),
      slots_(static_cast<size_t>(page_count)) {}

int32_t TaaRecordsArray::FindSlot(int32_t page_number) const {
  auto it = map_.find(page_number);
  return it == map_.end() ? -1 : it->second;
}

// The map entry is erased before Unload resets the page number, because Loaded tests that number.
// Unload also drops any locks, and clearing last_slot_ makes the slot available to later eviction.
void TaaRecordsArray::Forget(int32_t slot) {
  TRecordsPage& page = *slots_[static_cast<size_t>(slot)];
  if (page.Loaded()) map_.erase(page.PageNumber());
  page.Unload();
  if (last_slot_ == slot) last_slot_ = -1;
}

// Tries three passes in order: a slot never used yet, then an unloaded slot that is unlocked and
// not the last slot, then eviction of a loaded page. Only the eviction pass sets resize_wanted_.
int32_t TaaRecordsArray::GetPageToUse(int32_t page_number) {
  int32_t chosen = -1;
  for (size_t i = 0; i < slots_.size() && chosen < 0; ++i) {
    if (!slots_[i]) {
      slots_[i] = std::make_unique<TRecordsPage>(record_size_);
      slots_[i]->SetMaxRecordCount(page_size_);
      chosen = static_cast<int32_t>(i);
    }
  }
  for (size_t i = 0; i < slots_.size() && chosen < 0; ++i) {
    if (static_cast<int32_t>(i) != last_slot_ && slots_[i]->LockCount() == 0 &&
        !slots_[i]->Loaded()) {
      chosen = static_cast<int32_t>(i);
    }
  }
  if (chosen < 0) {
    uint32_t now = aaGetTickCount();
    for (size_t i = 0; i < slots_.size(); ++i) {
      const TRecordsPage& page = *slots_[i];
      if (static_cast<int32_t>(i) == last_slot_ || page.LockCount() > 0) continue;
      if (chosen < 0) {
        chosen = static_cast<int32_t>(i);
        continue;
      }
      const TRecordsPage& candidate = *slots_[static_cast<size_t>(chosen)];
      // A page replaces the current choice only when it was touched earlier and more than 100
      // ticks ago; the signed difference keeps that order right across wraparound of the tick
      // counter. If no page qualifies, the first unlocked candidate stays.
      if (static_cast<int32_t>(page.LastAccess() - candidate.LastAccess()) < 0 &&
          now - page.LastAccess() > 100) {
        chosen = static_cast<int32_t>(i);
      }
    }
    // Throws before anything is changed, so the cache stays as it was.
    if (chosen < 0) throw Exception("TaaRecordsArray.GetPageToUse - There are no free pages.");
    resize_wanted_ = true;
  }
  // Forget removes the previous page's map entry and locks before the slot is given the new page
  // number.
  Forget(chosen);
  slots_[static_cast<size_t>(chosen)]->Assign(page_number);
  map_[page_number] = chosen;
  return chosen;
}

TRecordsPage& TaaRecordsArray::LoadedPage(int32_t page_number, int32_t record_count) {
  int32_t slot = FindSlot(page_number);
  if (slot >= 0) return *slots_[static_cast<size_t>(slot)];
  slot = GetPageToUse(page_number);
  TRecordsPage& page = *slots_[static_cast<size_t>(slot)];
  // Records past the table's end are not read: with 10-record pages and 25 records, page 2 reads
  // 5. A page at or past the end reads none and takes no memory until an append.
  int64_t first = int64_t{page_number} * page_size_;
  int64_t count = std::min<int64_t>(page_size_, record_count - first);
  try {
    page.ReadRecords(static_cast<int32_t>(count < 0 ? 0 : count), loader_);
  } catch (...) {
    Forget(slot);  // a page that failed to load holds nothing
    throw;
  }
  return page;
}

uint8_t* TaaRecordsArray::GetRecordPtr(int32_t record, int32_t record_count) {
  if (record < 0 || record >= record_count) {
    throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  }
  TRecordsPage& page = LoadedPage(record / page_size_, record_count);
  page.Touch(aaGetTickCount());
  return page.GetRecordPtr(record);
}

int32_t TaaRecordsArray::VisitPage(int32_t record, int32_t end, int32_t record_count,
                                   const std::function<void(int32_t, const uint8_t*)>& visit) {
  if (record < 0 || record >= record_count) {
    throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  }
  const int32_t page_number = record / page_size_;
  TRecordsPage& page = LoadedPage(page_number, record_count);
  page.Touch(aaGetTickCount());
  // Stops at whichever comes first of end, table end and page end; for example record 23 with end
  // 100, 27 records and 10-record pages stops at 27. The caller resumes from the returned value on
  // the next page.
  const int32_t stop = static_cast<int32_t>(
      std::min<int64_t>({end, record_count, (int64_t{page_number} + 1) * page_size_}));
  // The lock keeps a visit that loads other records from evicting this page while its images are
  // in use, and the catch releases it when a visit throws.
  page.Lock();
  try {
    for (; record < stop; ++record) visit(record, page.GetRecordPtr(record));
  } catch (...) {
    page.Unlock();
    throw;
  }
  page.Unlock();
  return stop;
}

uint8_t* TaaRecordsArray::GetRecordForWrite(int32_t record, int32_t record_count) {
  if (record < 0 || record >= record_count) {
    throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  }
  TRecordsPage& page = LoadedPage(record / page_size_, record_count);
  page.Touch(aaGetTickCount());
  return page.GetRecordForWrite(record);
}

// Only looks the page up without loading it, so this is nullptr once the page has been evicted or
// forgotten.
TRecordsPage* TaaRecordsArray::PageOf(int32_t record) {
  int32_t slot = FindSlot(record / page_size_);
  return slot < 0 ? nullptr : slots_[static_cast<size_t>(slot)].get();
}

void TaaRecordsArray::LockRecordPage(int32_t record) {
  TRecordsPage* page = PageOf(record);
  if (page == nullptr)
    throw Exception("TaaRecordsArray.LockRecordPage - Page is already unloaded.");
  page->Lock();
}

void TaaRecordsArray::UnlockRecordPage(int32_t record) {
  TRecordsPage* page = PageOf(record);
  if (page == nullptr) {
    throw Exception("TaaRecordsArray.UnlockRecordPage - Page is already unloaded.");
  }
  page->Unlock();
}

bool TaaRecordsArray::AnyPageLocked() const {
  for (const auto& page : slots_) {
    if (page && page->LockCount() > 0) return true;
  }
  return false;
}

void TaaRecordsArray::AppendRecord(const uint8_t* image, int32_t record) {
  int32_t page_number = record / page_size_;
  // The record count passed is `record`, so a page not yet cached is loaded with only the records
  // before the new one, and the image lands at its end. Marking the page as the last slot keeps it
  // from being evicted by later loads.
  TRecordsPage& page = LoadedPage(page_number, record);
  last_slot_ = FindSlot(page_number);
  page.AppendRecord(image);
  page.Touch(aaGetTickCount());
}

void TaaRecordsArray::DeleteRecord(int32_t record, int32_t last) {
  int32_t last_page_number = last / page_size_;
  // The last record's page stays locked while the target is fetched, since loading the target's
  // page could otherwise evict it.
  TRecordsPage& last_page = LoadedPage(last_page_number, last + 1);
  last_page.Lock();
  try {
    if (record != last) {
      uint8_t* target = GetRecordForWrite(record, last + 1);
      std::memcpy(target, last_page.GetRecordPtr(last), static_cast<size_t>(record_size_));
    }
  } catch (...) {
    last_page.Unlock();
    throw;
  }
  last_page.Unlock();
  last_page.DeleteLastRecord();
  last_slot_ = FindSlot(last_page_number);
  // A page emptied by the delete is freed. If records remain, the previous page is loaded against
  // the new count `last` and becomes the last slot, shielded from eviction.
  if (last_page.RecordCount() > 0) return;
  Forget(last_slot_);
  if (last > 0) {
    int32_t previous = (last - 1) / page_size_;
    LoadedPage(previous, last);
    last_slot_ = FindSlot(previous);
  }
}

void TaaRecordsArray::Clear() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]) Forget(static_cast<int32_t>(i));
  }
  last_slot_ = -1;
}

}  // namespace hintarium::edb
