#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace hintarium::edb {

class TAbstractFile;

// A run of consecutive .bdf blocks (8 bytes as stored: first block, block count).
struct TBlobPart {
  int32_t FirstBlock = 0;
  int32_t BlockCount = 0;
};

// The write-behind log: pending writes of record images into .dat (kind 0) and of blob
// blocks into .bdf (kind 1), written out in the order they were made.
class TaaBufferLogArray {
 public:
  static constexpr int kRecordEntry = 0;
  static constexpr int kBlobEntry = 1;

  // `bdf` may be null for a table without blobs.
  TaaBufferLogArray(TAbstractFile* dat, int32_t header_size, int32_t record_size,
                    TAbstractFile* bdf, int32_t block_size);

  // A copy of the image as it goes to the file, for physical record `record`.
  void AddRecord(int32_t record, const uint8_t* image, uint32_t now);
  // Whole blocks, written run by run in the order of `parts`.
  void AddBlob(std::vector<uint8_t> blocks, std::vector<TBlobPart> parts, uint32_t now);
  // The newest pending image of that record, or nullptr.
  const uint8_t* FindRecord(int32_t record) const;

  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  uint64_t TotalSize() const { return total_size_; }
  // At least one entry, and: total size >= available_memory / 20 + 1, or 10 000 entries,
  // or the oldest entry is more than 1000 ms old.
  bool NeedsFlush(uint32_t now, uint64_t available_memory) const;
  // Writes every entry in order and empties the log. Record entries at or behind
  // `record_count` belong to records deleted since and are dropped. A failure keeps the log.
  void FlushBuffers(int32_t record_count);
  // Drops every entry unwritten.
  void Clear();

 private:
  struct Entry {
    uint32_t time;
    int32_t position;
    int kind;
    std::vector<uint8_t> buffer;
    std::vector<TBlobPart> parts;
  };
  void WriteBlob(const Entry& entry);

  TAbstractFile* dat_;
  int32_t header_size_;
  int32_t record_size_;
  TAbstractFile* bdf_;
  int32_t block_size_;
  std::vector<Entry> entries_;
  std::unordered_map<int32_t, size_t> newest_;  // record number -> entry
  uint64_t total_size_ = 0;
};

}  // namespace hintarium::edb
