/*
 * Reads blob values straight from a blob file's block headers, without relying on the free chain.
 * Open takes the block size from the file's first four bytes and derives the block count from the
 * file size. Follow then walks one chain from its first block, checking each header against the
 * record and field that name it and collecting the used bytes. Salvage hands the value out only
 * when that walk succeeded. Every failure comes back as a readable reason instead of an exception.
 */
#include "mti/blob_salvage.h"

#include <unordered_set>
#include <vector>

#include "data/little_endian.h"
#include "mti/blob_file.h"

namespace hintarium::mti {

namespace {

// A header claiming a larger block size is treated as damage instead of being used to size reads.
constexpr int32_t kMaxBlockSize = 1 << 20;

std::string Offset(int32_t offset) { return std::to_string(offset); }

}  // namespace

bool BlobSalvager::Open(const std::string& path) {
  if (!file_.Open(path, false)) {
    problem_ = "the blob file cannot be opened";
    return false;
  }
  uint8_t head[4];
  int64_t size = file_.Size();
  if (file_.ReadAt(0, head, 4) != 4) {
    problem_ = "the blob file has no header";
    return false;
  }
  block_size_ = LoadI32(head);
  // Each block must hold more than the 24-byte header, so it has at least one value byte, and the
  // file must hold at least the header block.
  if (block_size_ <= TBlobFile::kBlockHeader || block_size_ > kMaxBlockSize || size < block_size_) {
    problem_ = "the blob file's block size " + std::to_string(block_size_) + " is damaged";
    block_size_ = 0;
    return false;
  }
  // Integer division drops a partial trailing block: a 200-byte file with B 64 counts 3 blocks, so
  // only offsets 64 and 128 can hold chain blocks.
  block_count_ = size / block_size_;
  return true;
}

bool BlobSalvager::ValidOffset(int32_t offset) const {
  // Block 0 is the file header, so a chain block's offset starts at one block size, is a multiple
  // of it and names a whole block inside the file.
  return offset >= block_size_ && offset % block_size_ == 0 && offset / block_size_ < block_count_;
}

bool BlobSalvager::ReadBlock(int32_t offset, Header* h, std::string* data) {
  std::vector<uint8_t> block(size_t(block_size_), 0);
  if (file_.ReadAt(offset, block.data(), block_size_) != block_size_) return false;
  const uint8_t* p = block.data();
  *h = Header{LoadI32(p),      LoadI32(p + 4),  LoadI32(p + 8),
              LoadI32(p + 12), LoadI32(p + 16), LoadI32(p + 20)};
  const int32_t area = block_size_ - TBlobFile::kBlockHeader;
  // A used length outside the value area leaves `data` as it was; Follow rejects that header
  // before it appends anything.
  if (h->used >= 0 && h->used <= area)
    data->assign(reinterpret_cast<const char*>(p + TBlobFile::kBlockHeader), size_t(h->used));
  return true;
}

// Follow may leave part of a value in `got`; swapping only on success keeps `value` empty after
// any failure.
std::string BlobSalvager::Salvage(int32_t first, int32_t record, int field, std::string* value) {
  value->clear();
  std::string got;
  std::string why = Follow(first, record, field, &got);
  if (why.empty()) value->swap(got);
  return why;
}

std::string BlobSalvager::Follow(int32_t first, int32_t record, int field, std::string* value) {
  // After a failed Open, every call returns the reason Open recorded.
  if (!file_.IsOpen() || block_size_ == 0) return problem_;
  if (!ValidOffset(first)) return "the reference " + Offset(first) + " lies outside the blob file";
  const int32_t area = block_size_ - TBlobFile::kBlockHeader;
  std::unordered_set<int32_t> seen;
  Header head{};
  int32_t offset = first, prev = -1;
  std::string data;
  while (true) {
    Header h;
    if (!ReadBlock(offset, &h, &data)) return "block " + Offset(offset) + " cannot be read";
    if (offset == first) {
      head = h;
      if (h.owner != record || h.field != field)
        return "the chain belongs to record " + std::to_string(h.owner) + " field " +
               std::to_string(h.field);
      // The total cannot exceed the value bytes of all non-header blocks: with B 64 and 5 blocks
      // that is 4 × 40 = 160.
      if (h.total <= 0 || int64_t(h.total) > (block_count_ - 1) * area)
        return "the chain's length " + std::to_string(h.total) + " is impossible";
    } else if (h.owner != -1 || h.field != head.field || h.total != head.total) {
      return "block " + Offset(offset) + " belongs to another value";
    }
    if (h.prev != prev) return "the chain is broken at block " + Offset(offset);
    if (h.used < 0 || h.used > area) return "block " + Offset(offset) + " has a damaged length";
    // Checked before appending, so a block that would overshoot the total is refused before the
    // value grows past it.
    if (int64_t(value->size()) + h.used > head.total)
      return "the blocks hold more than the chain's length";
    value->append(data);
    if (h.next == -1) break;
    // Every block left behind is remembered, so a `next` that points at any earlier block of the
    // chain counts as a loop.
    seen.insert(offset);
    if (!ValidOffset(h.next)) return "block " + Offset(offset) + " links outside the blob file";
    if (seen.count(h.next)) return "the chain loops at block " + Offset(h.next);
    prev = offset;
    offset = h.next;
  }
  // With B 64 and total 41 the chain needs 40 + 1 bytes; a chain that ends after its first 40
  // bytes fails here.
  if (int64_t(value->size()) != head.total) return "the blocks hold less than the chain's length";
  return std::string();
}

}  // namespace hintarium::mti
