/*
 * Manages a data file of fixed-size records, record r at r * record_size, where a first byte of
 * kFreeMark marks a free record whose bytes 4 to 7 hold the next free one. ReadRecord pins the
 * record's slot and fills it from the cache, a block read around the record or a single read, then
 * checks the image against the record shape before copying it out. Each write drops or replaces
 * the cached image so the cache stays exact, and free_ tracks the free records that the chain on
 * disk links together.
 */
#include "mti/record_manager.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "data/little_endian.h"
#include "mti/mti_errors.h"
#include "mti/table_damage.h"

namespace hintarium::mti {

bool TmtbRecMgr::OpenDataFile(const std::string& path, int record_size, bool writable,
                              RecordShape shape, FileIo& io) {
  if (!file_.Open(path, writable, io)) return false;
  int64_t size = file_.Size();
  if (size < 0 || record_size <= 0) {
    file_.Close();
    return false;
  }
  record_size_ = record_size;
  shape_ = std::move(shape);
  // Only whole records count, capped at INT32_MAX: 1050 bytes of 100-byte records give 10, the
  // trailing 50 bytes ignored.
  record_count_ = int32_t(std::min<int64_t>(size / record_size, INT32_MAX));
  for (auto& buffer : buffers_) buffer.assign(size_t(record_size + 7), 0);
  io_.assign(size_t(record_size), 0);
  pins_ = std::make_unique<RecordPinTable>(record_size);
  // Only writable opens start with the cache on; read-only opens can switch it through
  // SetReaderCache.
  cache_.Reset(writable ? record_size : 0);
  free_.clear();
  return true;
}

void TmtbRecMgr::CloseDataFile() {
  file_.Close();
  shape_ = RecordShape();
  free_.clear();
  record_count_ = 0;
  // A fresh cache also frees the memory of the old one.
  cache_ = RecordCache();
}

void TmtbRecMgr::IoError(int32_t r) const {
  // The message ends with the record number and the record count, e.g. "12/10".
  throw EMiniTbRecMgrError(std::string(kMsgMtdIoError) + std::to_string(r) + "/" +
                           std::to_string(record_count_));
}

bool TmtbRecMgr::ReadRaw(int32_t r, uint8_t* out) {
  if (r < 0 || r >= record_count_) return false;
  return file_.ReadAt(int64_t(r) * record_size_, out, record_size_) == record_size_;
}

bool TmtbRecMgr::ReadRawRun(int32_t first, int32_t count, uint8_t* out) {
  // Comparing count with record_count_ - first keeps first + count from overflowing.
  if (first < 0 || count < 0 || count > record_count_ - first) return false;
  int64_t bytes = int64_t(count) * record_size_;
  return file_.ReadAt(int64_t(first) * record_size_, out, bytes) == bytes;
}

void TmtbRecMgr::ReadRecord(int32_t r, uint8_t* out) {
  if (r < 0 || r >= record_count_) IoError(r);
  // The pin slot serves as the read buffer; Fetch throws if another record sharing the slot is
  // still pinned.
  uint8_t* slot = pins_->Fetch(r);
  // Cache first, then the block read; the single read runs only when both fail, including when the
  // cache is off.
  bool ok = cache_.Get(r, slot) || ReadAround(r, slot);
  if (!ok) ok = file_.ReadAt(int64_t(r) * record_size_, slot, record_size_) == record_size_;
  // The pin is released before any error is raised, so a failed read leaves no pin behind.
  pins_->Release(r);
  if (!ok || slot[0] == kFreeMark) IoError(r);
  // Images from the cache are checked just like those read from the file.
  CheckShape(r, slot);
  std::memcpy(out, slot, size_t(record_size_));
}

void TmtbRecMgr::Damaged(int32_t r, const std::string& fault) const {
  throw EMiniTbRecMgrError(
      TableDamageMessage(shape_.table, "record " + std::to_string(r) + " " + fault));
}

void TmtbRecMgr::CheckShape(int32_t r, const uint8_t* image) const {
  for (size_t f = 0; f < shape_.fields.size(); ++f) {
    uint8_t status = image[f];
    const RecordShape::Field& field = shape_.fields[f];
    // Stored images hold only 0 or 1 in status bytes; anything higher is damage.
    if (status > 1)
      Damaged(r, "has status byte " + std::to_string(status) + " for field '" + field.name + "'");
    if (status == 0) continue;
    const uint8_t* value = image + field.offset;
    // A string value must end with a NUL within its field size.
    if (field.kind == RecordShape::kString &&
        std::memchr(value, 0, size_t(field.size)) == nullptr) {
      Damaged(r, "has a text without its end in field '" + field.name + "'");
    }
    // A stored blob value must carry a reference above 0.
    if (field.kind == RecordShape::kBlob && LoadI32(value) <= 0) {
      Damaged(r, "has no blob reference in field '" + field.name + "'");
    }
  }
}

bool TmtbRecMgr::ReadAround(int32_t r, uint8_t* out) {
  if (!cache_.Enabled()) return false;
  // The mask aligns the group only because kReadAroundRecords is a power of two; with 16, r = 37
  // reads records 32 to 47, fewer at the end of the file.
  int32_t first = r & ~(kReadAroundRecords - 1);
  int32_t count = std::min(kReadAroundRecords, record_count_ - first);
  around_.resize(size_t(kReadAroundRecords) * size_t(record_size_));
  if (!ReadRawRun(first, count, around_.data())) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* image = around_.data() + size_t(i) * size_t(record_size_);
    // Free records are not cached; if r itself is free its image is still copied out and
    // ReadRecord rejects it.
    if (image[0] != kFreeMark) cache_.Put(first + i, image);
  }
  std::memcpy(out, around_.data() + size_t(r - first) * size_t(record_size_), size_t(record_size_));
  return true;
}

void TmtbRecMgr::WriteRecord(int32_t r, const uint8_t* in) {
  if (r < 0 || r >= record_count_) IoError(r);
  // Dropping first means a failed write leaves no stale image behind.
  cache_.Drop(r);
  if (file_.WriteAt(int64_t(r) * record_size_, in, record_size_) != record_size_) IoError(r);
  // Free marks are never cached, so freed records always come from the file.
  if (in[0] != kFreeMark) cache_.Put(r, in);
}

// Uses the io_ scratch buffer and bypasses both the pins and the cache.
bool TmtbRecMgr::RecordExists(int32_t r) { return ReadRaw(r, io_.data()) && io_[0] != kFreeMark; }

void TmtbRecMgr::SetReaderCache(bool on) {
  // A writable open keeps its cache whatever is asked.
  if (!Writable()) cache_.Reset(on ? record_size_ : 0);
}

void TmtbRecMgr::CheckFileSize() {
  if (Writable()) return;
  int64_t size = file_.Size();
  // A read-only open requires the file's whole-record count to still equal record_count_, raising
  // the I/O error with -1 otherwise.
  if (size < 0 || size / record_size_ != record_count_) IoError(-1);
}

void TmtbRecMgr::LoadFreeChain(int32_t first, int32_t count) {
  free_.clear();
  std::unordered_set<int32_t> seen;
  int32_t r = first;
  // The walk takes at most the stored count or the file's record count, whichever is smaller, and
  // a link outside the file such as -1 ends it.
  int32_t limit = std::min(count, record_count_);
  for (int32_t i = 0; i < limit; ++i) {
    if (r < 0 || r >= record_count_) break;
    // Each link must be readable, marked free and not seen before, so a cycle raises the I/O error
    // instead of looping.
    if (!ReadRaw(r, io_.data()) || io_[0] != kFreeMark || !seen.insert(r).second) IoError(r);
    free_.push_back(r);
    r = LoadI32(io_.data() + 4);
  }
}

void TmtbRecMgr::WriteFreeRecord(int32_t r, int32_t next) {
  // A free record is all zeros apart from the mark and the next link.
  std::fill(io_.begin(), io_.end(), 0);
  io_[0] = kFreeMark;
  StoreI32(io_.data() + 4, next);
  WriteRecord(r, io_.data());
}

void TmtbRecMgr::AppendFreeRecords() {
  CheckFileSize();
  int32_t first = record_count_;
  // Keeps the ten new record numbers within int32.
  if (first > INT32_MAX - 10) IoError(first);
  std::vector<uint8_t> block(size_t(record_size_) * 10, 0);
  for (int i = 0; i < 10; ++i) {
    uint8_t* rec = block.data() + size_t(i) * record_size_;
    rec[0] = kFreeMark;
    // Example: with first = 50, records 50 to 58 link to 51 to 59 and record 59 gets -1.
    StoreI32(rec + 4, i < 9 ? first + i + 1 : -1);
  }
  int64_t bytes = int64_t(block.size());
  // No image of a record number about to be overwritten may survive.
  for (int i = 0; i < 10; ++i) cache_.Drop(first + i);
  if (file_.WriteAt(int64_t(first) * record_size_, block.data(), bytes) != bytes) IoError(first);
  record_count_ = first + 10;
  // The last record in free_ is rewritten to link to the first new record.
  if (!free_.empty()) WriteFreeRecord(free_.back(), first);
  for (int i = 0; i < 10; ++i) free_.push_back(first + i);
}

void TmtbRecMgr::TakeFree(int32_t r) {
  auto it = std::find(free_.begin(), free_.end(), r);
  // A record not in the list is ignored; only the list in memory changes, not the chain on disk.
  if (it != free_.end()) free_.erase(it);
}

void TmtbRecMgr::FreeRecord(int32_t r) {
  // A record already free throws, so no record enters the list twice.
  if (IsInFreeList(r)) throw EMiniTbDBError(kMsgTableOperations);
  // The freed record links to the front of the list, or to -1 when the list is empty.
  WriteFreeRecord(r, free_.empty() ? -1 : free_.front());
  free_.push_back(r);
  // Drop throws the cache-invalid error if r is still pinned.
  pins_->Drop(r);
}

bool TmtbRecMgr::IsInFreeList(int32_t r) const {
  return std::find(free_.begin(), free_.end(), r) != free_.end();
}

void TmtbRecMgr::TruncateData() {
  // With no records left, no free record remains either.
  TruncateTo(0);
  free_.clear();
}

void TmtbRecMgr::TruncateTo(int32_t records) {
  // The cache is cleared first so no image of a cut record survives; the pins are cleared once the
  // new size is in place.
  cache_.Clear();
  if (!file_.Truncate(int64_t(records) * record_size_)) IoError(records);
  record_count_ = records;
  pins_->Clear();
}

void TmtbRecMgr::SortFreeList() { std::sort(free_.begin(), free_.end()); }

void TmtbRecMgr::RewriteFreeChain() {
  SortFreeList();
  // The chain follows ascending record numbers: free records {7, 3, 12} become 3 to 7, 7 to 12,
  // and 12 to -1.
  for (size_t i = 0; i < free_.size(); ++i)
    WriteFreeRecord(free_[i], i + 1 < free_.size() ? free_[i + 1] : -1);
}

}  // namespace hintarium::mti
