#pragma once

#include <cstdint>
#include <string>

#include "mti/index_key_prefix.h"

namespace hintarium::mti {

// One directory entry: a data page and its first entry (record number and, in the large
// format, key prefix). A first record of -1 marks the empty page of an empty index.
struct DirEntry {
  int32_t page = 0;
  int32_t first = -1;
  KeyPrefix prefix{};
};

// The directory file of an index: its data pages in key order.
class TSecondIndex {
 public:
  virtual ~TSecondIndex() = default;

  // Opens the file and reads what the format keeps in memory; false when it cannot be opened
  // or does not hold at least one entry.
  virtual bool Open(const std::string& path, bool writable) = 0;
  virtual void Close() = 0;
  virtual int32_t Count() const = 0;
  // Entry at position k (0-based); throws on a position outside 0 .. Count() - 1.
  virtual DirEntry Get(int32_t k) = 0;
  // Inserts an entry before position k (k = Count() appends).
  virtual void Insert(int32_t k, const DirEntry& entry) = 0;
  virtual void Remove(int32_t k) = 0;
  virtual void Update(int32_t k, const DirEntry& entry) = 0;
  // Large format: the nearest block start a binary search may use between lo and hi
  // (exclusive), or `mid` itself.
  virtual int32_t PreferredMid(int32_t lo, int32_t mid, int32_t hi) const { return mid; }
  // One entry {2, -1} with a zero prefix; the file truncated to it.
  virtual void Reset() = 0;
};

// Writes the directory file of an empty index.
bool CreateEmptyDirectory(const std::string& path, bool large);

}  // namespace hintarium::mti
