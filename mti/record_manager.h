#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mti/pin_table.h"
#include "mti/random_file.h"
#include "mti/record_cache.h"

namespace hintarium::mti {

// Work buffers of the record manager.
enum RecordBuffer {
  kCurrentBuf = 0,  // current record; the image to insert or update
  kLowBoundBuf = 1,
  kHighBoundBuf = 2,
  kRangeFirstBuf = 3,
  kRangeLastBuf = 4,
  kOldBuf = 5,      // old version during update, moved record, saved copy
  kScratchBuf = 6,  // free-chain I/O, bookmark checks, searches
};

// What a live record of the table must look like: one status byte 0 or 1 per field; a value
// of a string field ends inside the field; a blob field holding a value refers to a block
// after the blob file's header block.
struct RecordShape {
  enum Kind : uint8_t { kOther, kString, kBlob };
  struct Field {
    int32_t offset = 0;
    int32_t size = 0;
    Kind kind = kOther;
    std::string name;
  };
  std::vector<Field> fields;
  std::string table;  // the definition file's name, for the damage message
};

// The data file: fixed-size records numbered from 0, free records marked by byte 0 = 255 and
// chained through the i32 at offset 4, the in-memory free list in chain order.
class TmtbRecMgr {
 public:
  static constexpr uint8_t kFreeMark = 255;

  TmtbRecMgr() = default;
  virtual ~TmtbRecMgr() = default;

  // Opens the data file; false when it is missing or cannot be opened. Every live record read
  // is checked against `shape`.
  bool OpenDataFile(const std::string& path, int record_size, bool writable, RecordShape shape,
                    FileIo& io = SystemFileIo());
  void CloseDataFile();
  bool DataFileOpen() const { return file_.IsOpen(); }
  bool Writable() const { return file_.Writable(); }

  int RecordSize() const { return record_size_; }
  // Records in the file, as this engine last saw it.
  int32_t RecordCount() const { return record_count_; }
  uint8_t* Buf(int which) { return buffers_[size_t(which)].data(); }

  // Reads a live record; throws "I/O error on mtd file<r>/<count>" for a bad number, a short
  // read or a free record, and the table's damage message for a record that breaks its shape.
  void ReadRecord(int32_t r, uint8_t* out);
  // Reads any record, live or free; false when it is outside the file or the read is short.
  bool ReadRaw(int32_t r, uint8_t* out);
  // Reads `count` consecutive records, live or free, from record `first` in one transfer;
  // false when they do not all lie in the file or the read is short.
  bool ReadRawRun(int32_t first, int32_t count, uint8_t* out);
  void WriteRecord(int32_t r, const uint8_t* in);
  // True when record r lies in the file and is not free.
  bool RecordExists(int32_t r);
  // Raises the I/O error when another process changed the data file's size. A writer skips the
  // check: its lock keeps every other writer out, so the size it knows is the file's.
  void CheckFileSize();
  // A reader reads every record from the file, so that it sees another process's writes on
  // its next read; for a stretch of reads (a filter's walks) it may keep images, starting
  // empty. A writer always keeps them.
  void SetReaderCache(bool on);
  // A pass over the whole file (a filter's first count) keeps the live images it read and the
  // walks that follow want, sized for the file once.
  void ReserveCache() { cache_.Reserve(record_count_); }
  void KeepImage(int32_t r, const uint8_t* image) { cache_.Put(r, image); }

  // Free list, in chain order.
  const std::vector<int32_t>& FreeList() const { return free_; }
  // Rebuilds the free list from the chain on open (at most `count` records; a link leaving the
  // file ends the walk). A record that is not free or occurs twice throws the I/O error.
  void LoadFreeChain(int32_t first, int32_t count);
  // Appends ten free records, linked to each other and behind the list's last record.
  void AppendFreeRecords();
  // Takes record r out of the free list (a new record).
  void TakeFree(int32_t r);
  // Marks record r free on disk, linked to the list's first record, and appends it to the list.
  void FreeRecord(int32_t r);
  bool IsInFreeList(int32_t r) const;
  // Truncates the data file to no records and empties the free list.
  void TruncateData();
  // Truncates the data file to `records` records (compaction).
  void TruncateTo(int32_t records);
  // Sorts the free list and rewrites every free record, linked in ascending order.
  void RewriteFreeChain();
  void SortFreeList();
  // Replaces the free list (compaction).
  void SetFreeList(std::vector<int32_t> list) { free_ = std::move(list); }
  // Writes a free record image: zeros, byte 0 = 255, next link.
  void WriteFreeRecord(int32_t r, int32_t next);

  RecordPinTable& Pins() { return *pins_; }

 protected:
  [[noreturn]] void IoError(int32_t r) const;
  // The table's damage message for record r.
  [[noreturn]] void Damaged(int32_t r, const std::string& fault) const;

 private:
  static constexpr int32_t kReadAroundRecords = 16;  // a power of two
  // A writer's cache miss: reads the aligned run of records around r in one transfer, keeps
  // its live images and copies record r to `out`; false when the cache is off or the read fails.
  bool ReadAround(int32_t r, uint8_t* out);
  // Raises the damage message when the live record `image` breaks the table's shape.
  void CheckShape(int32_t r, const uint8_t* image) const;

  RandomFile file_;
  RecordShape shape_;
  int record_size_ = 0;
  int32_t record_count_ = 0;
  std::array<std::vector<uint8_t>, 7> buffers_;
  std::unique_ptr<RecordPinTable> pins_;
  std::vector<int32_t> free_;
  std::vector<uint8_t> io_;  // one record
  // Live record images; a writer's always, a reader's only while its filter is on (a reader
  // may share the file with a design-time opener that writes, so otherwise it reads every
  // record from the file).
  RecordCache cache_;
  std::vector<uint8_t> around_;  // kReadAroundRecords records
};

}  // namespace hintarium::mti
