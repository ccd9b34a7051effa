/*
 * Holds one page of record images in a byte buffer sized for max_record_count_ records, along with
 * the records that failed to load. ReadRecords and AppendRecord fill the buffer, and Slot maps a
 * table record number to its offset after checking that the page holds it. GetRecordPtr raises a
 * stored fault, while GetRecordForWrite clears it. Assign and Unload change which page the buffer
 * holds without freeing it, and only SetMaxRecordCount releases the memory.
 */
#include "edb/tables/records_page.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/exception.h"

namespace hintarium::edb {

// Frees the buffer so that the next Reserve allocates at the new size.
void TRecordsPage::SetMaxRecordCount(int32_t count) {
  max_record_count_ = count;
  record_count_ = 0;
  Reserve(0);
}

// A page takes its memory when it first holds a record, all at once, so that images of
// locked records never move.
void TRecordsPage::Reserve(int32_t count) {
  try {
    if (count == 0) {
      records_.clear();
      records_.shrink_to_fit();
    } else if (records_.empty()) {
      records_.resize(static_cast<size_t>(max_record_count_) * static_cast<size_t>(record_size_));
    }
  } catch (const std::bad_alloc&) {
    throw Exception("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  }
}

// Leaves the lock count as it is; GetPageToUse unloads the slot through Forget before assigning
// it.
void TRecordsPage::Assign(int32_t page_number) {
  faults_.clear();
  page_number_ = page_number;
  record_count_ = 0;
  access_count_ = 0;
}

void TRecordsPage::Unload() {
  faults_.clear();
  page_number_ = -1;
  record_count_ = 0;
  lock_count_ = 0;
}

uint8_t* TRecordsPage::Slot(int32_t record) {
  // Example: page 2 of 10-record pages holding 5 records covers records 20..24, so record 25
  // throws.
  int32_t slot = record - FirstRecord();
  if (!Loaded() || slot < 0 || slot >= record_count_) {
    throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  }
  return records_.data() + static_cast<size_t>(slot) * static_cast<size_t>(record_size_);
}

uint8_t* TRecordsPage::GetRecordPtr(int32_t record) {
  uint8_t* image = Slot(record);
  for (const Fault& fault : faults_) {
    if (fault.first == record) throw Exception(fault.second);
  }
  return image;
}

uint8_t* TRecordsPage::GetRecordForWrite(int32_t record) {
  uint8_t* image = Slot(record);
  std::erase_if(faults_, [record](const Fault& fault) { return fault.first == record; });
  return image;
}

void TRecordsPage::AppendRecord(const uint8_t* image) {
  if (record_count_ >= max_record_count_) {
    throw Exception("TRecordsPage.AppendRecord - Page overflow.");
  }
  Reserve(record_count_ + 1);
  std::memcpy(records_.data() + static_cast<size_t>(record_count_) * record_size_, image,
              static_cast<size_t>(record_size_));
  ++record_count_;
}

void TRecordsPage::CopyRecords(int32_t start, int32_t count, uint8_t* target) const {
  int32_t slot = start - FirstRecord();
  if (!Loaded() || slot < 0 || slot >= record_count_) {
    throw Exception("TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  }
  if (count < 0 || slot + count > record_count_) {
    throw Exception("TRecordsPage.CopyRecords - Copy more records than available.");
  }
  std::memcpy(target, records_.data() + static_cast<size_t>(slot) * record_size_,
              static_cast<size_t>(count) * record_size_);
}

void TRecordsPage::DeleteLastRecord() {
  if (record_count_ == 0) throw Exception("TRecordsPage.DeleteLastRecord - Page is already empty.");
  // Clears any fault of the departing record, so a record appended later under that number does
  // not inherit it.
  GetRecordForWrite(FirstRecord() + record_count_ - 1);
  --record_count_;
}

void TRecordsPage::ReadRecords(int32_t count, const Loader& loader) {
  if (count < 0 || count > max_record_count_) {
    throw Exception("TRecordsPage.ReadRecords - Cannot read so many records.");
  }
  record_count_ = 0;
  // An empty read allocates nothing and does not call the loader.
  if (count == 0) return;
  Reserve(count);
  faults_.clear();
  loader(FirstRecord(), count, records_.data(), faults_);
  // The count is set only after the loader returns, so a loader that throws leaves the page with
  // no records.
  record_count_ = count;
}

void TRecordsPage::Touch(uint32_t now) {
  ++access_count_;
  last_access_ = now;
}

}  // namespace hintarium::edb
