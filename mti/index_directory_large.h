#pragma once

#include <vector>

#include "mti/index_directory.h"
#include "mti/random_file.h"

namespace hintarium::mti {

// The first entry of every directory block, kept in memory so that a search can start from
// the block starts.
class THeader {
 public:
  std::vector<DirEntry> firsts;  // firsts[b - 1] is the first entry of block b
};

// Large-format directory: block 0 holds the entry count, then blocks of 4096 bytes with 200
// entries of 20 bytes {page, first record, 12-byte prefix}. Blocks are read on demand and kept
// (a directory block lists 200 pages, so the copies stay small); writes go straight to the file.
class TKeyBufSecondIndex : public TSecondIndex {
 public:
  bool Open(const std::string& path, bool writable) override;
  void Close() override;
  int32_t Count() const override { return count_; }
  DirEntry Get(int32_t k) override;
  void Insert(int32_t k, const DirEntry& entry) override;
  void Remove(int32_t k) override;
  void Update(int32_t k, const DirEntry& entry) override;
  int32_t PreferredMid(int32_t lo, int32_t mid, int32_t hi) const override;
  void Reset() override;

 private:
  [[noreturn]] void PositionFault(int32_t k) const;
  void LoadBlock(int32_t block);
  void WriteBlock();
  // Writes `tail` as entries k, k + 1, ... and makes the count k + tail.size().
  void RewriteTail(int32_t k, const std::vector<DirEntry>& tail);
  void WriteCount();

  RandomFile file_;
  int32_t count_ = 0;
  THeader header_;
  std::vector<uint8_t> block_;  // the block being worked on
  int32_t block_number_ = -1;
  std::vector<std::vector<uint8_t>> cache_;  // cache_[b - 1]: copy of block b, empty when not read
};

}  // namespace hintarium::mti
