/*
 * Stores variable-length values as chains of fixed-size blocks in one file, addressed by byte
 * offsets that are multiples of the block size. Block 0 holds the block size and the offset of the
 * first free block, or -1. Every other block starts with a header of next, prev, used, owner,
 * total and field. Free blocks are kept both in the sorted vector free_ and on disk as an
 * ascending chain linked through `total`. Writes take blocks from the front of free_, and
 * AppendFreeBlocks grows the file whenever fewer than kFreeReserve remain. Close compacts a
 * writable file whose free list passed kMaxFreeAtOpen and reports moved first blocks through
 * OwnerUpdate.
 */
#include "mti/blob_file.h"

#include <algorithm>
#include <cstring>

#include "data/little_endian.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {

namespace {

// The largest block size accepted from a file header: 1 MiB.
constexpr int32_t kMaxBlockSize = 1 << 20;

void EncodeHeader(const TBlobFile::BlockHeader& h, uint8_t* p) {
  StoreI32(p, h.next);
  StoreI32(p + 4, h.prev);
  StoreI32(p + 8, h.used);
  StoreI32(p + 12, h.owner);
  StoreI32(p + 16, h.total);
  StoreI32(p + 20, h.field);
}

TBlobFile::BlockHeader DecodeHeader(const uint8_t* p) {
  return TBlobFile::BlockHeader{LoadI32(p),      LoadI32(p + 4),  LoadI32(p + 8),
                                LoadI32(p + 12), LoadI32(p + 16), LoadI32(p + 20)};
}

TBlobFile::BlockHeader FreeHeader(int32_t next_free) {
  TBlobFile::BlockHeader h;
  h.total = next_free;
  return h;
}

}  // namespace

TBlobFile::~TBlobFile() { file_.Close(); }

void TBlobFile::Fail() { throw EBlobError(kMsgBlobAccess); }

// Returns false only when the file cannot be opened. A bad header or free chain throws EBlobError,
// and the file is closed before the throw.
bool TBlobFile::Open(const std::string& path, bool writable, FileIo& io) {
  if (!file_.Open(path, writable, io)) return false;
  try {
    uint8_t head[8];
    if (file_.ReadAt(0, head, 8) != 8) Fail();
    block_size_ = LoadI32(head);
    // The block size must exceed the header size, so every block has room for data.
    if (block_size_ <= kBlockHeader || block_size_ > kMaxBlockSize) Fail();
    int64_t size = file_.Size();
    // The file must hold at least the header block. The second test keeps every block offset
    // within int32.
    if (size < block_size_ || size / block_size_ > INT32_MAX / block_size_) Fail();
    block_count_ = int32_t(size / block_size_);
    block_.assign(size_t(block_size_), 0);
    free_.clear();
    int32_t offset = LoadI32(head + 4);
    // Follows the on-disk free chain while offsets are valid block boundaries. A block with used
    // >= 0 ends it. A chain longer than kMaxFreeAtOpen fails, and after sorting, a repeated offset
    // means the chain revisits a block.
    while (offset > 0 && offset % block_size_ == 0 && offset / block_size_ < block_count_) {
      BlockHeader h = ReadHeader(offset);
      if (h.used >= 0) break;
      if (int(free_.size()) == kMaxFreeAtOpen) Fail();
      free_.push_back(offset);
      offset = h.total;
    }
    std::sort(free_.begin(), free_.end());
    if (std::adjacent_find(free_.begin(), free_.end()) != free_.end()) Fail();
    // Writable opens top the free list up to kFreeReserve, so writes find blocks.
    if (writable && int(free_.size()) < kFreeReserve) AppendFreeBlocks();
  } catch (...) {
    file_.Close();
    throw;
  }
  return true;
}

// The file is closed and free_ emptied whether compaction succeeds or throws.
void TBlobFile::Close(const OwnerUpdate& update) {
  try {
    if (file_.Writable() && int(free_.size()) > kMaxFreeAtOpen) Compact(update);
  } catch (...) {
    file_.Close();
    free_.clear();
    throw;
  }
  file_.Close();
  free_.clear();
}

// Drops every value: the header says there are no free blocks, and the file shrinks to the header
// block.
void TBlobFile::Reset() {
  std::fill(block_.begin(), block_.end(), 0);
  StoreI32(block_.data(), block_size_);
  StoreI32(block_.data() + 4, -1);
  if (file_.WriteAt(0, block_.data(), block_size_) != block_size_) Fail();
  if (!file_.Truncate(block_size_)) Fail();
  block_count_ = 1;
  free_.clear();
}

// Valid offsets are nonzero multiples of the block size inside the file. For example, with block
// size 64 and 3 blocks, only 64 and 128 pass.
void TBlobFile::CheckOffset(int32_t offset) const {
  if (offset < block_size_ || offset % block_size_ != 0 || offset / block_size_ >= block_count_)
    Fail();
}

TBlobFile::BlockHeader TBlobFile::ReadHeader(int32_t offset) {
  CheckOffset(offset);
  uint8_t p[kBlockHeader];
  if (file_.ReadAt(offset, p, kBlockHeader) != kBlockHeader) Fail();
  return DecodeHeader(p);
}

std::vector<TBlobFile::BlockHeader> TBlobFile::ReadAllHeaders() {
  constexpr int64_t kRunBytes = 1 << 20;
  // Runs read up to 1 MiB at a time but never less than one block. Block 0's entry is the file
  // header decoded as a block header.
  const int64_t per_run = std::max<int64_t>(1, kRunBytes / block_size_);
  std::vector<BlockHeader> headers(static_cast<size_t>(block_count_));
  for (int32_t b = 0; b < block_count_;) {
    // Dividing by the block size drops a partial trailing block, and a run with no whole block
    // fails.
    const int64_t got = ReadRun(b * block_size_, per_run) / block_size_;
    if (got < 1) Fail();
    for (int64_t i = 0; i < got && b < block_count_; ++i, ++b) {
      headers[size_t(b)] = DecodeHeader(run_.data() + size_t(i) * size_t(block_size_));
    }
  }
  return headers;
}

TBlobFile::BlockHeader TBlobFile::HeaderIn(const std::vector<BlockHeader>& headers,
                                           int32_t offset) const {
  CheckOffset(offset);
  if (size_t(offset / block_size_) >= headers.size()) Fail();
  return headers[size_t(offset / block_size_)];
}

void TBlobFile::WriteHeader(int32_t offset, const BlockHeader& h) {
  CheckOffset(offset);
  uint8_t p[kBlockHeader];
  EncodeHeader(h, p);
  if (file_.WriteAt(offset, p, kBlockHeader) != kBlockHeader) Fail();
}

// Zero-fills the whole block so bytes past `used` keep nothing old. Callers keep `used` within the
// data area.
void TBlobFile::WriteBlock(int32_t offset, const BlockHeader& h, const char* data, int32_t used) {
  CheckOffset(offset);
  std::fill(block_.begin(), block_.end(), 0);
  EncodeHeader(h, block_.data());
  std::memcpy(block_.data() + kBlockHeader, data, size_t(used));
  if (file_.WriteAt(offset, block_.data(), block_size_) != block_size_) Fail();
}

void TBlobFile::WriteFirstFree() {
  uint8_t p[4];
  // Offset 4 always mirrors the smallest free offset.
  StoreI32(p, free_.empty() ? -1 : free_.front());
  if (file_.WriteAt(4, p, 4) != 4) Fail();
}

void TBlobFile::AppendFreeBlocks() {
  // Keeps the offset of the last new block within int32.
  if (block_count_ > INT32_MAX / block_size_ - kFreeReserve) Fail();
  int32_t first = block_count_ * block_size_;
  // The new blocks are chained to each other in order, the last with -1, and written in one call.
  std::vector<uint8_t> blocks(size_t(block_size_) * kFreeReserve, 0);
  for (int i = 0; i < kFreeReserve; ++i) {
    int32_t next = i + 1 < kFreeReserve ? first + (i + 1) * block_size_ : -1;
    EncodeHeader(FreeHeader(next), blocks.data() + size_t(i) * block_size_);
  }
  int64_t bytes = int64_t(blocks.size());
  if (file_.WriteAt(first, blocks.data(), bytes) != bytes) Fail();
  block_count_ += kFreeReserve;
  if (free_.empty()) {
    // The push is temporary, so that WriteFirstFree writes `first`; the loop below adds it back.
    // The new offsets lie past every old one, so free_ stays sorted.
    free_.push_back(first);  // header offset 4 names it below
    WriteFirstFree();
    free_.pop_back();
  } else {
    WriteHeader(free_.back(), FreeHeader(first));
  }
  for (int i = 0; i < kFreeReserve; ++i) free_.push_back(first + i * block_size_);
}

void TBlobFile::EnsureFree() {
  if (int(free_.size()) < kFreeReserve) AppendFreeBlocks();
}

int32_t TBlobFile::WriteChain(const std::string& value, size_t from, int32_t prev, int32_t owner,
                              int32_t field, int32_t total) {
  // Each block takes free_[0], and its next link is free_[1], which is the block the following
  // pass takes after the erase. Only the first block gets the owner. For example, with a 40-byte
  // area a 100-byte value uses blocks of 40, 40 and 20 bytes.
  const size_t area = size_t(block_size_ - kBlockHeader);
  int32_t first = -1;
  while (from < value.size()) {
    EnsureFree();
    int32_t offset = free_[0];
    size_t left = value.size() - from;
    bool last = left <= area;
    BlockHeader h;
    h.next = last ? -1 : free_[1];
    h.prev = prev;
    h.used = int32_t(last ? left : area);
    h.owner = first < 0 ? owner : -1;
    h.total = total;
    h.field = field;
    WriteBlock(offset, h, value.data() + from, h.used);
    free_.erase(free_.begin());
    if (first < 0) first = offset;
    prev = offset;
    from += size_t(h.used);
  }
  // The on-disk head of the free chain is updated once, after all blocks are taken.
  WriteFirstFree();
  return first;
}

int32_t TBlobFile::WriteNew(const std::string& value, int32_t owner, int32_t field) {
  // An empty value takes no block and is stored as -1.
  if (value.empty()) return -1;
  if (value.size() > size_t(INT32_MAX)) Fail();
  return WriteChain(value, 0, -1, owner, field, int32_t(value.size()));
}

std::vector<int32_t> TBlobFile::ChainBlocks(int32_t first) {
  return ChainOf(first, [this](int32_t offset) { return ReadHeader(offset); });
}

std::vector<int32_t> TBlobFile::ChainBlocks(int32_t first,
                                            const std::vector<BlockHeader>& headers) const {
  return ChainOf(first, [&](int32_t offset) { return HeaderIn(headers, offset); });
}

std::vector<int32_t> TBlobFile::ChainOf(
    int32_t first, const std::function<BlockHeader(int32_t)>& header_at) const {
  // Every block's used must lie within the data area and its prev must name the block before it.
  // The walk is bounded by block_count_, and the summed lengths must equal the first block's
  // total.
  const BlockHeader head = header_at(first);
  BlockHeader h = head;
  if (h.used < 0 || h.total < 0) Fail();
  const int64_t area = block_size_ - kBlockHeader;
  std::vector<int32_t> blocks;
  int64_t length = 0;
  int32_t offset = first, prev = h.prev;
  while (true) {
    if (h.used < 0 || h.used > area || h.prev != prev) Fail();
    if (int64_t(blocks.size()) >= block_count_) Fail();  // a loop
    blocks.push_back(offset);
    length += h.used;
    if (h.next == -1) break;
    prev = offset;
    offset = h.next;
    h = header_at(offset);
  }
  if (length != head.total) Fail();
  return blocks;
}

std::string TBlobFile::ReadValue(int32_t first) {
  BlockHeader head;
  return ReadValue(first, &head);
}

int64_t TBlobFile::ReadRun(int32_t offset, int64_t blocks) {
  // Clamps the count to the blocks between offset and the end of the file, but never below 1. run_
  // only grows, and a failed read counts as 0 bytes.
  blocks = std::max<int64_t>(1, std::min<int64_t>(blocks, block_count_ - offset / block_size_));
  int64_t bytes = blocks * block_size_;
  if (int64_t(run_.size()) < bytes) run_.resize(size_t(bytes));
  return std::max<int64_t>(0, file_.ReadAt(offset, run_.data(), bytes));
}

std::string TBlobFile::ReadValue(int32_t first, BlockHeader* head) {
  constexpr int64_t kFirstReadBytes = 2048;  // before the value's length is known
  const int32_t area = block_size_ - kBlockHeader;
  std::string value;
  int32_t offset = first, prev = -1;
  int64_t run_start = 0, run_bytes = 0;  // the blocks in run_
  for (int32_t blocks = 0;; ++blocks) {
    CheckOffset(offset);
    if (blocks >= block_count_) Fail();  // a loop
    // The file is read again only when the next block lies outside the run buffered so far.
    if (offset < run_start || int64_t(offset) + block_size_ > run_start + run_bytes) {
      // The first read covers 2048 bytes, and ReadRun raises this to one block when blocks are
      // larger. Later reads cover the rest of the total: with 100 bytes total, a 40-byte area and
      // 40 bytes read, (60+39)/40 = 2 blocks.
      int64_t wanted = blocks == 0 ? kFirstReadBytes / block_size_
                                   : (head->total - int64_t(value.size()) + area - 1) / area;
      run_start = offset;
      run_bytes = ReadRun(offset, wanted);
      if (run_bytes < block_size_) Fail();
    }
    const uint8_t* p = run_.data() + (offset - run_start);
    BlockHeader h = DecodeHeader(p);
    if (blocks == 0) {
      // The claimed total must fit in the data area of the whole file before memory is reserved
      // for it.
      if (h.total < 0 || int64_t(h.total) > int64_t(block_count_) * area) Fail();
      *head = h;
      prev = h.prev;
      value.reserve(size_t(h.total));
    }
    if (h.used < 0 || h.used > area || h.prev != prev) Fail();
    // The value may never grow past the total its first block claims.
    if (int64_t(value.size()) + h.used > head->total) Fail();
    value.append(reinterpret_cast<const char*>(p + kBlockHeader), size_t(h.used));
    if (h.next == -1) break;
    prev = offset;
    offset = h.next;
  }
  if (int64_t(value.size()) != head->total) Fail();
  return value;
}

int32_t TBlobFile::Rewrite(int32_t first, const std::string& value) {
  if (value.empty() || value.size() > size_t(INT32_MAX)) Fail();
  // The old chain's blocks are reused in order, and the first keeps its prev, owner and field, so
  // the value's first offset never changes. For example, with a 40-byte area, 3 old blocks and a
  // 50-byte value, 2 blocks are rewritten and the third is freed.
  std::vector<int32_t> old_blocks = ChainBlocks(first);
  BlockHeader head = ReadHeader(first);
  const size_t area = size_t(block_size_ - kBlockHeader);
  const int32_t total = int32_t(value.size());
  size_t n_new = (value.size() + area - 1) / area;
  size_t n_keep = std::min(old_blocks.size(), n_new);
  for (size_t i = 0; i < n_keep; ++i) {
    size_t from = i * area;
    bool end_of_value = i + 1 == n_new;
    BlockHeader h;
    h.prev = i == 0 ? head.prev : old_blocks[i - 1];
    h.used = int32_t(std::min(area, value.size() - from));
    h.owner = i == 0 ? head.owner : -1;
    h.total = total;
    h.field = head.field;
    if (end_of_value) {
      h.next = -1;
    } else if (i + 1 < n_keep) {
      h.next = old_blocks[i + 1];
    } else {  // the value grows: chain new blocks behind this one
      // The new chain is written first, so its first offset can go into this block's next link.
      h.next = WriteChain(value, from + area, old_blocks[i], -1, head.field, total);
    }
    WriteBlock(old_blocks[i], h, value.data() + from, h.used);
  }
  for (size_t i = n_keep; i < old_blocks.size(); ++i) FreeBlock(old_blocks[i]);
  return first;
}

// A block already in free_ fails. Otherwise it is linked to the next larger free offset, and
// either its predecessor is repointed to it or, when it is the smallest, the file header is. This
// keeps the disk chain ascending.
void TBlobFile::FreeBlock(int32_t offset) {
  CheckOffset(offset);
  auto it = std::lower_bound(free_.begin(), free_.end(), offset);
  if (it != free_.end() && *it == offset) Fail();
  it = free_.insert(it, offset);
  int32_t next = it + 1 != free_.end() ? *(it + 1) : -1;
  WriteHeader(offset, FreeHeader(next));
  if (it != free_.begin())
    WriteHeader(*(it - 1), FreeHeader(offset));
  else
    WriteFirstFree();
}

void TBlobFile::Free(int32_t first) {
  for (int32_t offset : ChainBlocks(first)) FreeBlock(offset);
}

// Changes only the owner in the first block's header.
void TBlobFile::SetOwner(int32_t first, int32_t record) {
  BlockHeader h = ReadHeader(first);
  h.owner = record;
  WriteHeader(first, h);
}

void TBlobFile::Compact(const OwnerUpdate& update) {
  int64_t size = file_.Size();
  if (size < 0 || size % block_size_ != 0) Fail();
  block_count_ = int32_t(size / block_size_);
  // A block in use with no next, prev or owner link belongs to no chain and is freed.
  for (int32_t b = 1; b < block_count_; ++b) {
    int32_t offset = b * block_size_;
    if (std::binary_search(free_.begin(), free_.end(), offset)) continue;
    BlockHeader h = ReadHeader(offset);
    if (h.next == -1 && h.prev == -1 && h.owner == -1) FreeBlock(offset);
  }
  int32_t used = block_count_ - 1 - int32_t(free_.size());
  // The target size is the header block, every used block and kFreeReserve spare blocks. For
  // example, 10 blocks with 5 free give 4 used and keep = 5 + kFreeReserve.
  int32_t keep = used + 1 + kFreeReserve;
  for (int32_t b = keep; b < block_count_; ++b) {
    int32_t offset = b * block_size_;
    if (std::binary_search(free_.begin(), free_.end(), offset)) continue;
    // Each block in use at or past `keep` is copied into the lowest free offset. The moves
    // therefore need a free block below `keep`.
    if (free_.empty() || free_.front() >= keep * block_size_) Fail();
    int32_t target = free_.front();
    if (file_.ReadAt(offset, block_.data(), block_size_) != block_size_) Fail();
    if (file_.WriteAt(target, block_.data(), block_size_) != block_size_) Fail();
    free_.erase(free_.begin());
    BlockHeader h = DecodeHeader(block_.data());
    if (h.next != -1) {
      BlockHeader n = ReadHeader(h.next);
      n.prev = target;
      WriteHeader(h.next, n);
    }
    if (h.prev != -1) {
      BlockHeader p = ReadHeader(h.prev);
      p.next = target;
      WriteHeader(h.prev, p);
    }
    // Only a first block carries an owner, so update learns that value's new first offset.
    if (h.owner != -1 && update) update(h.owner, h.field, target);
  }
  if (!file_.Truncate(int64_t(keep) * block_size_)) Fail();
  block_count_ = keep;
  // Free offsets past the new end are dropped, and the rest are relinked in ascending order.
  free_.erase(std::lower_bound(free_.begin(), free_.end(), keep * block_size_), free_.end());
  for (size_t i = 0; i < free_.size(); ++i)
    WriteHeader(free_[i], FreeHeader(i + 1 < free_.size() ? free_[i + 1] : -1));
  WriteFirstFree();
  // Exactly kFreeReserve free blocks must remain below the new end.
  if (int(free_.size()) != kFreeReserve) Fail();
}

}  // namespace hintarium::mti
