#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mti/random_file.h"

namespace hintarium::mti {

// The blob file: block 0 holds the block size B and the first free block; every other block
// has a 24-byte header {next, previous, used, owner record, total length, field} and B - 24
// value bytes. Values are chains of blocks named by their byte offsets; free blocks form a
// chain through offset 16, held in memory sorted ascending. Every error raises EBlobError
// "Internal error in blob access".
class TBlobFile {
 public:
  static constexpr int kBlockHeader = 24;
  static constexpr int kMaxFreeAtOpen = 10;
  static constexpr int kFreeReserve = 5;

  struct BlockHeader {
    int32_t next = -1, prev = -1, used = -1, owner = -1, total = -1, field = -1;
  };

  // Record `record`'s reference for field `field` must become `offset` (compaction on close).
  using OwnerUpdate = std::function<void(int32_t record, int32_t field, int32_t offset)>;

  TBlobFile() = default;
  ~TBlobFile();

  // Opens an existing blob file; false when it cannot be opened; EBlobError (file closed again)
  // when its header or free chain is damaged. A writer with fewer than 5 free blocks appends 5.
  bool Open(const std::string& path, bool writable, FileIo& io = SystemFileIo());
  // Compacts a writer's file holding more than 10 free blocks, then closes; a failed
  // compaction raises once the file is closed.
  void Close(const OwnerUpdate& update);
  bool IsOpen() const { return file_.IsOpen(); }

  // Empties the file: header block only, no free blocks.
  void Reset();
  int32_t BlockSize() const { return block_size_; }
  int32_t BlockCount() const { return block_count_; }
  const std::vector<int32_t>& FreeList() const { return free_; }

  BlockHeader ReadHeader(int32_t offset);
  // The value of the chain starting at `first`: used bytes along the chain, checked against
  // the total length; loops, foreign blocks and offsets outside the file raise the error.
  std::string ReadValue(int32_t first);
  // ReadValue that also reports the first block's header. Blocks that follow each other in the
  // file are read together.
  std::string ReadValue(int32_t first, BlockHeader* head);
  // A new chain for a non-empty value; returns its first block's offset, -1 for an empty value.
  int32_t WriteNew(const std::string& value, int32_t owner, int32_t field);
  // Rewrites a chain in place keeping its first block; returns that offset.
  int32_t Rewrite(int32_t first, const std::string& value);
  // Returns every block of the chain to the free list.
  void Free(int32_t first);
  // Rewrites the owner record of a chain's first block.
  void SetOwner(int32_t first, int32_t record);
  // Compaction on close (also used by the consistency check's tests).
  void Compact(const OwnerUpdate& update);

  // Offsets of the blocks of a chain, checked as ReadValue does.
  std::vector<int32_t> ChainBlocks(int32_t first);
  // The headers of every block (index = block number; block 0's is the file header's bytes),
  // read in long runs, for a pass over every chain of the file.
  std::vector<BlockHeader> ReadAllHeaders();
  // The header of the block at `offset` out of ReadAllHeaders, checked as ReadHeader does.
  BlockHeader HeaderIn(const std::vector<BlockHeader>& headers, int32_t offset) const;
  // ChainBlocks over the headers of ReadAllHeaders.
  std::vector<int32_t> ChainBlocks(int32_t first, const std::vector<BlockHeader>& headers) const;

 private:
  [[noreturn]] static void Fail();
  void CheckOffset(int32_t offset) const;
  void WriteHeader(int32_t offset, const BlockHeader& h);
  void WriteFirstFree();
  void AppendFreeBlocks();
  void EnsureFree();
  int32_t WriteChain(const std::string& value, size_t from, int32_t prev, int32_t owner,
                     int32_t field, int32_t total);
  void FreeBlock(int32_t offset);
  void WriteBlock(int32_t offset, const BlockHeader& h, const char* data, int32_t used);
  // Reads up to `blocks` blocks from `offset` (stopping at the file's last block) into run_;
  // returns the bytes read.
  int64_t ReadRun(int32_t offset, int64_t blocks);
  std::vector<int32_t> ChainOf(int32_t first,
                               const std::function<BlockHeader(int32_t)>& header_at) const;

  RandomFile file_;
  int32_t block_size_ = 0;
  int32_t block_count_ = 0;  // blocks in the file, the header block included
  std::vector<int32_t> free_;
  std::vector<uint8_t> block_;  // one block
  std::vector<uint8_t> run_;    // consecutive blocks read by ReadValue, valid within one call
};

}  // namespace hintarium::mti
