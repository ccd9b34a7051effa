#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hintarium::edb {

// One page of the record cache: the decrypted images of records
// PageNumber * MaxRecordCount ... + RecordCount - 1.
class TRecordsPage {
 public:
  // A record that could not be loaded (its number and the error text).
  using Fault = std::pair<int32_t, std::string>;
  // Fills `count` images of records first ... first + count - 1 into `target`; records that
  // fail go into `faults` and raise only when they are asked for.
  using Loader = std::function<void(int32_t first, int32_t count, uint8_t* target,
                                    std::vector<Fault>& faults)>;

  explicit TRecordsPage(int32_t record_size) : record_size_(record_size) {}

  // Room for `count` records.
  void SetMaxRecordCount(int32_t count);
  int32_t MaxRecordCount() const { return max_record_count_; }
  int32_t RecordCount() const { return record_count_; }
  int32_t PageNumber() const { return page_number_; }
  bool Loaded() const { return page_number_ >= 0; }
  // Takes page `page_number` with no records (an append page) or, with ReadRecords, loaded.
  void Assign(int32_t page_number);
  void Unload();

  // The image of table record `record`; raises when the page does not hold it or the
  // record failed to load.
  uint8_t* GetRecordPtr(int32_t record);
  // The same for overwriting the whole image: a failed record is good again afterwards.
  uint8_t* GetRecordForWrite(int32_t record);
  void AppendRecord(const uint8_t* image);
  // Copies `count` images starting at table record `start` into `target`.
  void CopyRecords(int32_t start, int32_t count, uint8_t* target) const;
  void DeleteLastRecord();
  // Loads the first `count` records of the page.
  void ReadRecords(int32_t count, const Loader& loader);

  void Touch(uint32_t now);
  uint32_t AccessCount() const { return access_count_; }
  uint32_t LastAccess() const { return last_access_; }
  int LockCount() const { return lock_count_; }
  void Lock() { ++lock_count_; }
  void Unlock() {
    if (lock_count_ > 0) --lock_count_;
  }

 private:
  void Reserve(int32_t count);
  int32_t FirstRecord() const { return page_number_ * max_record_count_; }

  int32_t record_size_;
  uint8_t* Slot(int32_t record);

  std::vector<uint8_t> records_;
  std::vector<Fault> faults_;
  int32_t max_record_count_ = 0;
  int32_t record_count_ = 0;
  int32_t page_number_ = -1;
  uint32_t access_count_ = 0;
  uint32_t last_access_ = 0;
  int lock_count_ = 0;
};

}  // namespace hintarium::edb
