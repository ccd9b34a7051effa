// Record reads and changes of TEasyDataManager: through the record page cache, written
// behind through the log.
#include <cstring>

#include "data/exception.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/index_list.h"
#include "edb/tables/system_info.h"

namespace hintarium::edb {

namespace {

// Valid records run from 0 to record_count - 1. With 10 records, 9 passes and 10 raises; with 0
// records, every number raises.
void CheckRecordNumber(int32_t record, int32_t record_count) {
  if (record < 0 || record >= record_count) {
    throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  }
}

}  // namespace

// The open state is checked before read-only, so a closed table always reports "not opened".
void TEasyDataManager::RequireWritable(const char* operation) const {
  if (!open_) {
    throw Exception(std::string("Error in TEasyDataManager.") + operation +
                    " - table is not opened.");
  }
  if (read_only_) {
    throw Exception(std::string("Error in TEasyDataManager.") + operation +
                    " - table is in ReadOnly mode!");
  }
}

void TEasyDataManager::ReadRecord(int32_t record, uint8_t* image) {
  TDataManagerLock guard(*this);
  // `image` must hold RecordSize bytes. The page is unlocked right after the copy.
  std::memcpy(image, LockRecord(record), static_cast<size_t>(layout_.RecordSize()));
  UnlockRecord(record);
}

// The page is locked after the image is fetched. The caller must call UnlockRecord with the same
// number, or the page stays locked.
const uint8_t* TEasyDataManager::LockRecord(int32_t record) {
  TDataManagerLock guard(*this);
  if (!open_) throw Exception("Error in TEasyDataManager.ReadRecord - table is not opened.");
  CheckRecordNumber(record, header_.RecordCount);
  ResizeCacheIfWanted();
  uint8_t* image = cache_->GetRecordPtr(record, header_.RecordCount);
  cache_->LockRecordPage(record);
  return image;
}

void TEasyDataManager::UnlockRecord(int32_t record) {
  TDataManagerLock guard(*this);
  cache_->UnlockRecordPage(record);
}

void TEasyDataManager::VisitRecords(int32_t first, int32_t end,
                                    const std::function<void(int32_t, const uint8_t*)>& visit) {
  TDataManagerLock guard(*this);
  if (!open_) throw Exception("Error in TEasyDataManager.ReadRecord - table is not opened.");
  // The range is half-open. Only its two ends are checked; for example, with 100 records, first 0
  // and end 100 check records 0 and 99.
  if (first >= end) return;
  CheckRecordNumber(first, header_.RecordCount);
  CheckRecordNumber(end - 1, header_.RecordCount);
  ResizeCacheIfWanted();
  for (int32_t record = first; record < end;) {
    // VisitPage returns the first record it did not visit, so the loop advances a cache page at a
    // time.
    record = cache_->VisitPage(record, end, header_.RecordCount, visit);
  }
}

std::vector<uint8_t> TEasyDataManager::NewRecordImage() const {
  std::vector<uint8_t> image(static_cast<size_t>(layout_.RecordSize()));
  // LastAutoInc rises only on append or update. Images made before that share the same RecordID.
  TRecordImage(layout_, image.data()).Clear(header_.LastAutoInc + 1);
  return image;
}

// The plain image as the cache keeps it (tail cleaned, CRC text of encrypted tables set)
// and the image as it goes to the file.
static void PrepareImages(TEasyDataManager& manager, const uint8_t* image,
                          std::vector<uint8_t>& plain, std::vector<uint8_t>& stored) {
  const TRecordLayout& layout = manager.Layout();
  plain.assign(image, image + layout.RecordSize());
  // Everything from the CRC text offset to the end of the image is zeroed. The CRC text written by
  // encryption is then copied back, so the cached plain image and the stored one carry the same
  // CRC text.
  std::memset(plain.data() + layout.CrcTextOffset(), 0,
              static_cast<size_t>(layout.RecordSize() - layout.CrcTextOffset()));
  stored = plain;
  if (manager.Header().Encrypted) {
    manager.ChangeBufferEncryption(stored.data(), true);
    std::memcpy(plain.data() + layout.CrcTextOffset(), stored.data() + layout.CrcTextOffset(),
                kCrcTextCapacity + 1);
  }
}

int32_t TEasyDataManager::AppendRecord(const uint8_t* image, int32_t current_index) {
  TDataManagerLock guard(*this);
  RequireWritable("AppendRecord");
  ResizeCacheIfWanted();
  std::vector<uint8_t> plain, stored;
  PrepareImages(*this, image, plain, stored);
  // The new record's number is the old RecordCount.
  int32_t record = header_.RecordCount;
  cache_->AppendRecord(plain.data(), record);
  header_.RecordCount = record + 1;
  int32_t record_id = TRecordImage(layout_, plain.data()).RecordID();
  // Raises LastAutoInc to a larger RecordID, so new images continue after it. For example,
  // LastAutoInc 7 and an appended ID 12 give 12, and the next image gets 13.
  if (record_id > header_.LastAutoInc) header_.LastAutoInc = record_id;
  locate_indexes_.Appended(*this, record, plain.data());
  Changed();
  // The log gets the encrypted image, while the cache keeps the plain one.
  log_->AddRecord(record, stored.data(), aaGetTickCount());
  int32_t position = indexes_->RecordAppended(record, current_index);
  CheckFlush();
  return position;
}

int32_t TEasyDataManager::UpdateRecord(const uint8_t* image, int32_t current_index,
                                       int32_t record) {
  TDataManagerLock guard(*this);
  RequireWritable("UpdateRecord");
  CheckRecordNumber(record, header_.RecordCount);
  ResizeCacheIfWanted();
  std::vector<uint8_t> plain, stored;
  PrepareImages(*this, image, plain, stored);
  // The indexes are told before the cache is overwritten, so they can still reach the old image of
  // `record` while placing the new one.
  int32_t position = indexes_->RecordUpdating(plain.data(), record, current_index);
  uint8_t* cached = cache_->GetRecordForWrite(record, header_.RecordCount);
  std::memcpy(cached, plain.data(), plain.size());
  int32_t record_id = TRecordImage(layout_, plain.data()).RecordID();
  if (record_id > header_.LastAutoInc) header_.LastAutoInc = record_id;
  locate_indexes_.Updated(*this, record, plain.data());
  Changed();
  log_->AddRecord(record, stored.data(), aaGetTickCount());
  CheckFlush();
  return position;
}

// The last record moves into the deleted slot. With 5 records, deleting record 2 moves record 4
// into slot 2, leaves 4 records and logs record 2 again. Deleting the last record logs nothing and
// only shrinks the count.
int32_t TEasyDataManager::aaDeleteRecord(int32_t current_index, int32_t record) {
  TDataManagerLock guard(*this);
  RequireWritable("aaDeleteRecord");
  CheckRecordNumber(record, header_.RecordCount);
  ResizeCacheIfWanted();
  int32_t position = indexes_->RecordDeleting(record, current_index);
  int32_t last = header_.RecordCount - 1;
  cache_->DeleteRecord(record, last);
  header_.RecordCount = last;
  if (record != last) {
    std::vector<uint8_t> plain, stored;
    // The moved image is prepared again, so its logged copy is encrypted like any other write.
    PrepareImages(*this, cache_->GetRecordPtr(record, last), plain, stored);
    log_->AddRecord(record, stored.data(), aaGetTickCount());
  }
  locate_indexes_.Deleted(*this, record, last);
  Changed();
  CheckFlush();
  return position;
}

}  // namespace hintarium::edb
