/*
 * Implements the large-format directory on blocks of 4096 bytes. Block 0 starts with the entry
 * count, and block b (from 1) holds entries (b - 1) * 200 to b * 200 - 1 at 20 bytes each. Open
 * reads only the count and the first entry of each block into header_. LoadBlock reads whole
 * blocks into block_ when needed and copies them into cache_, so a later use of the same block
 * skips the file. Each change rewrites the affected blocks at once through WriteBlock and then the
 * count, keeping header_ and cache_ equal to what was written.
 */
#include "mti/index_directory_large.h"

#include <cstring>

#include "data/little_endian.h"
#include "mti/index_file.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {
namespace {

constexpr int kBlockSize = 4096;
constexpr int32_t kEntriesPerBlock = 200;
constexpr int kEntrySize = 20;

// Rounds up in 64 bits, so a count near INT32_MAX cannot overflow: 200 entries need 1 block, 201
// need 2.
int32_t BlocksFor(int32_t count) {
  return int32_t((int64_t(count) + kEntriesPerBlock - 1) / kEntriesPerBlock);
}
// The + 1 skips block 0, which holds the count: entry 0 is in block 1 and entry 200 in block 2.
int32_t BlockOf(int32_t k) { return k / kEntriesPerBlock + 1; }
int SlotOf(int32_t k) { return int(k % kEntriesPerBlock) * kEntrySize; }

DirEntry Decode(const uint8_t* p) {
  DirEntry e;
  e.page = LoadI32(p);
  e.first = LoadI32(p + 4);
  std::memcpy(e.prefix.data(), p + 8, kKeyPrefixSize);
  return e;
}

void Encode(const DirEntry& e, uint8_t* p) {
  StoreI32(p, e.page);
  StoreI32(p + 4, e.first);
  std::memcpy(p + 8, e.prefix.data(), kKeyPrefixSize);
}

bool Same(const DirEntry& a, const DirEntry& b) {
  return a.page == b.page && a.first == b.first && a.prefix == b.prefix;
}

}  // namespace

bool TKeyBufSecondIndex::Open(const std::string& path, bool writable) {
  header_.firsts.clear();
  block_number_ = -1;
  block_.assign(kBlockSize, 0);
  if (!file_.Open(path, writable)) return false;
  uint8_t head[4];
  int64_t size = file_.Size();
  // A file of fewer than two blocks cannot hold both the count and one block of entries.
  if (size < 2 * kBlockSize || file_.ReadAt(0, head, 4) != 4) {
    file_.Close();
    return false;
  }
  count_ = LoadI32(head);
  int32_t blocks = count_ >= 1 ? BlocksFor(count_) : 0;
  // Every block the count needs must lie in the file. A count of INT32_MAX needs 10737419 blocks
  // and is refused.
  if (count_ < 1 || int64_t(blocks + 1) * kBlockSize > size) {
    file_.Close();
    return false;
  }
  for (int32_t b = 1; b <= blocks; ++b) {
    uint8_t entry[kEntrySize];
    if (file_.ReadAt(int64_t(b) * kBlockSize, entry, kEntrySize) != kEntrySize) {
      file_.Close();
      return false;
    }
    header_.firsts.push_back(Decode(entry));
  }
  // One empty cache slot per block, since no block has been read yet.
  cache_.assign(header_.firsts.size(), {});
  return true;
}

void TKeyBufSecondIndex::Close() {
  file_.Close();
  header_.firsts.clear();
  cache_.clear();
  block_number_ = -1;
  count_ = 0;
}

void TKeyBufSecondIndex::PositionFault(int32_t k) const {
  throw Exception(std::string(kMsgIndexCorrupted) + "idx L2 code " + std::to_string(k));
}

void TKeyBufSecondIndex::LoadBlock(int32_t block) {
  if (block == block_number_) return;
  if (block < 1 || size_t(block) > header_.firsts.size())
    throw Exception(std::string(kMsgIndexCorrupted) + "idx L2 code " + std::to_string(block) + " " +
                    std::to_string(header_.firsts.size()));
  // Cleared before the read, so a failed read leaves no block marked as loaded.
  block_number_ = -1;
  std::vector<uint8_t>& copy = cache_[size_t(block - 1)];
  // An empty copy means the block has not been read since Open.
  if (copy.empty()) {
    if (file_.ReadAt(int64_t(block) * kBlockSize, block_.data(), kBlockSize) != kBlockSize)
      throw EMiniTbDBError(kMsgIndexCorrupted);
    copy = block_;
  } else {
    block_ = copy;
  }
  block_number_ = block;
}

void TKeyBufSecondIndex::WriteBlock() {
  std::vector<uint8_t>& copy = cache_[size_t(block_number_ - 1)];
  // After a failed write the block's contents on disk are unknown, so the working block and its
  // copy are both dropped and the next access rereads the file.
  if (file_.WriteAt(int64_t(block_number_) * kBlockSize, block_.data(), kBlockSize) != kBlockSize) {
    block_number_ = -1;
    copy.clear();
    throw EMiniTbDBError(kMsgIndexCorrupted);
  }
  copy = block_;
}

void TKeyBufSecondIndex::WriteCount() {
  uint8_t head[4];
  StoreI32(head, count_);
  if (file_.WriteAt(0, head, 4) != 4) throw EMiniTbDBError(kMsgIndexCorrupted);
}

DirEntry TKeyBufSecondIndex::Get(int32_t k) {
  if (k < 0 || k >= count_) PositionFault(k);
  LoadBlock(BlockOf(k));
  DirEntry e = Decode(block_.data() + SlotOf(k));
  // The block start kept in memory must agree with the block.
  if (k % kEntriesPerBlock == 0 && !Same(e, header_.firsts[size_t(BlockOf(k) - 1)]))
    PositionFault(k);
  return e;
}

void TKeyBufSecondIndex::Insert(int32_t k, const DirEntry& entry) {
  if (k < 0 || k > count_) PositionFault(k);
  // Rebuilds everything from k onward: the new entry, then the old entries k .. Count() - 1. The
  // cost grows with the number of entries after k.
  std::vector<DirEntry> tail{entry};
  for (int32_t j = k; j < count_; ++j) tail.push_back(Get(j));
  RewriteTail(k, tail);
}

void TKeyBufSecondIndex::Remove(int32_t k) {
  if (k < 0 || k >= count_) PositionFault(k);
  std::vector<DirEntry> tail;
  for (int32_t j = k + 1; j < count_; ++j) tail.push_back(Get(j));
  RewriteTail(k, tail);
}

void TKeyBufSecondIndex::Update(int32_t k, const DirEntry& entry) {
  if (k < 0 || k >= count_) PositionFault(k);
  LoadBlock(BlockOf(k));
  Encode(entry, block_.data() + SlotOf(k));
  WriteBlock();
  // Only slot 0 of a block is mirrored in header_.
  if (k % kEntriesPerBlock == 0) header_.firsts[size_t(BlockOf(k) - 1)] = entry;
}

void TKeyBufSecondIndex::RewriteTail(int32_t k, const std::vector<DirEntry>& tail) {
  int32_t old_blocks = BlocksFor(count_);
  int32_t new_count = k + int32_t(tail.size());
  int32_t new_blocks = BlocksFor(new_count);
  size_t next = 0;
  // Blocks before the one that holds k stay unchanged. A block past the old end starts as zeros
  // with new header and cache slots; for example, count 200 and Insert(200, e) create block 2 with
  // e in slot 0.
  for (int32_t b = BlockOf(k); b <= new_blocks; ++b) {
    if (b <= old_blocks) {
      LoadBlock(b);
    } else {
      header_.firsts.push_back(DirEntry{});
      cache_.emplace_back();
      std::fill(block_.begin(), block_.end(), 0);
      block_number_ = b;
    }
    int32_t start = (b - 1) * kEntriesPerBlock;
    // Slots past the new end are zeroed, so no block keeps stale entries.
    for (int32_t j = std::max(start, k); j < start + kEntriesPerBlock; ++j) {
      uint8_t* slot = block_.data() + SlotOf(j);
      if (next < tail.size())
        Encode(tail[next++], slot);
      else
        std::memset(slot, 0, kEntrySize);
    }
    WriteBlock();
    // Slot 0 as written becomes the block start kept in memory.
    header_.firsts[size_t(b - 1)] = Decode(block_.data());
  }
  count_ = new_count;
  WriteCount();
  // For example, Remove(200) at count 201: the loop does not run, because block 2 is past
  // new_blocks 1. header_ and cache_ then shrink to one block, and the file is cut to two blocks.
  if (new_blocks < old_blocks) {
    header_.firsts.resize(size_t(new_blocks));
    cache_.resize(size_t(new_blocks));
    if (block_number_ > new_blocks) block_number_ = -1;
    if (!file_.Truncate(int64_t(new_blocks + 1) * kBlockSize))
      throw EMiniTbDBError(kMsgIndexCorrupted);
  }
}

int32_t TKeyBufSecondIndex::PreferredMid(int32_t lo, int32_t mid, int32_t hi) const {
  // Rounds mid to the nearest multiple of 200, which is a block's first entry. For lo 150, mid 260
  // and hi 400 this gives 200. The rounded value is used only strictly between lo and hi, so the
  // search still narrows.
  int32_t rounded = (mid + kEntriesPerBlock / 2) / kEntriesPerBlock * kEntriesPerBlock;
  return (rounded > lo && rounded < hi) ? rounded : mid;
}

void TKeyBufSecondIndex::Reset() {
  // With count_ 0 and no blocks, RewriteTail starts block 1 afresh and writes the count 1 after
  // the file has been cut back to block 0.
  count_ = 0;
  header_.firsts.clear();
  cache_.clear();
  block_number_ = -1;
  if (!file_.Truncate(kBlockSize)) throw EMiniTbDBError(kMsgIndexCorrupted);
  RewriteTail(0, {DirEntry{kFirstDataPage, -1, {}}});
}

}  // namespace hintarium::mti
