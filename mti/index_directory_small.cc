/*
 * Implements the small-format directory. Open reads the whole file into entries_. Each change is
 * made in memory first and then written back from the first changed position to the end. Prefixes
 * are neither stored nor kept, so Insert and Update drop the one they are passed. Bad positions
 * and I/O failures throw the corrupted-index error.
 */
#include "mti/index_directory_small.h"

#include "data/little_endian.h"
#include "mti/index_file.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {
namespace {

constexpr int kEntrySize = 8;

[[noreturn]] void Corrupted() { throw EMiniTbDBError(kMsgIndexCorrupted); }

}  // namespace

bool TIndex2V1::Open(const std::string& path, bool writable) {
  entries_.clear();
  if (!file_.Open(path, writable)) return false;
  int64_t size = file_.Size();
  // Trailing bytes short of a full entry are ignored, so a 20-byte file yields two entries. An
  // empty file, or a count beyond 32-bit positions, is refused.
  int64_t count = size / kEntrySize;
  std::vector<uint8_t> bytes(size_t(count > 0 ? count * kEntrySize : 0));
  if (count < 1 || count > INT32_MAX ||
      file_.ReadAt(0, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) {
    file_.Close();
    return false;
  }
  entries_.resize(size_t(count));
  for (size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].page = LoadI32(&bytes[i * kEntrySize]);
    entries_[i].first = LoadI32(&bytes[i * kEntrySize + 4]);
  }
  return true;
}

void TIndex2V1::Close() {
  file_.Close();
  entries_.clear();
}

void TIndex2V1::CheckPosition(int32_t k, bool allow_end) const {
  // allow_end admits k == Count(), so Insert can append.
  if (k < 0 || k > Count() || (k == Count() && !allow_end)) Corrupted();
}

DirEntry TIndex2V1::Get(int32_t k) {
  CheckPosition(k, false);
  return entries_[size_t(k)];
}

void TIndex2V1::Insert(int32_t k, const DirEntry& entry) {
  CheckPosition(k, true);
  entries_.insert(entries_.begin() + k, DirEntry{entry.page, entry.first, {}});
  // Every later entry has moved, so all of them are rewritten.
  WriteFrom(k);
}

void TIndex2V1::Remove(int32_t k) {
  CheckPosition(k, false);
  entries_.erase(entries_.begin() + k);
  WriteFrom(k);
  // The rewrite leaves the old file length, so truncating drops the last entry, which is now a
  // duplicate.
  if (!file_.Truncate(int64_t(entries_.size()) * kEntrySize)) Corrupted();
}

void TIndex2V1::Update(int32_t k, const DirEntry& entry) {
  CheckPosition(k, false);
  entries_[size_t(k)] = DirEntry{entry.page, entry.first, {}};
  WriteRange(k, k + 1);
}

void TIndex2V1::Reset() {
  entries_.assign(1, DirEntry{kFirstDataPage, -1, {}});
  // The file is cut to zero first, then the single entry is written at offset 0.
  if (!file_.Truncate(0)) Corrupted();
  WriteFrom(0);
}

void TIndex2V1::WriteFrom(int32_t k) { WriteRange(k, Count()); }

void TIndex2V1::WriteRange(int32_t k, int32_t end) {
  std::vector<uint8_t> bytes;
  for (size_t i = size_t(k); i < size_t(end); ++i) {
    uint8_t b[kEntrySize];
    StoreI32(b, entries_[i].page);
    StoreI32(b + 4, entries_[i].first);
    bytes.insert(bytes.end(), b, b + kEntrySize);
  }
  // There is nothing to write when k == end, for example after removing the last entry.
  if (bytes.empty()) return;
  if (file_.WriteAt(int64_t(k) * kEntrySize, bytes.data(), int64_t(bytes.size())) !=
      int64_t(bytes.size()))
    Corrupted();
}

}  // namespace hintarium::mti
