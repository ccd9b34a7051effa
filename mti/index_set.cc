/*
 * Keeps one opened TIndex for each index of a table definition, plus the number of the current
 * one. Every index uses the same format, large or small, as the definition selects. Open closes
 * whatever was open and then opens the indexes in number order. If any of them fails, it discards
 * those already opened and rethrows. Close tries every index before it reports a failure.
 * CreateEmptyIndexes builds the files for a new table and stores the table header through index 0.
 */
#include "mti/index_set.h"

#include "mti/mti_errors.h"

namespace hintarium::mti {

void TMiniTableIndex::Open(const TableDefinition& def, const std::string& base, bool writable) {
  // Reopening first drops the previous set. If closing that set fails, the exception propagates
  // here and nothing new is opened.
  Close();
  IndexFormat format = def.LargeIndexFormat() ? IndexFormat::kLarge : IndexFormat::kSmall;
  try {
    // Index n is pushed only after it opens, so indexes_[n] always holds index number n.
    for (int n = 0; n < int(def.indexes.size()); ++n) {
      auto index = std::make_unique<TIndex>(format);
      index->Open(def, n, IndexFileNamesFor(base, n), writable);
      indexes_.push_back(std::move(index));
    }
  } catch (...) {
    indexes_.clear();  // closes without writing: the open failed
    throw;
  }
  // Index 0 becomes current once every index is open.
  current_ = 0;
}

void TMiniTableIndex::Close() {
  // Each index is closed even when an earlier one throws Exception. The failures are collected
  // into one error, which is thrown after the set is cleared, so the object is closed either way.
  bool ok = true;
  for (auto& index : indexes_) {
    try {
      index->Close();
    } catch (const Exception&) {
      ok = false;
    }
  }
  indexes_.clear();
  current_ = 0;
  if (!ok) throw EMiniTbDBError(kMsgIndexCorrupted);
}

void TMiniTableIndex::SetCurrent(int number) {
  // Valid numbers run from 0 to Count() - 1. With three indexes, 3 is rejected, and so is any
  // number while nothing is open.
  if (number < 0 || number >= Count()) throw EMiniTbDBError(kMsgInvalidIndexNumber);
  current_ = number;
}

void TMiniTableIndex::ResetAll() {
  for (auto& index : indexes_) index->Reset();
}

void CreateEmptyIndexes(const TableDefinition& def, const std::string& base,
                        const TableHeaderRecord& header) {
  IndexFormat format = def.LargeIndexFormat() ? IndexFormat::kLarge : IndexFormat::kSmall;
  for (int n = 0; n < int(def.indexes.size()); ++n) {
    IndexFileNames files = IndexFileNamesFor(base, n);
    TIndex::Create(files, format);
    // Only index 0 is reopened, writable, so the header record can be written into its new empty
    // file.
    if (n == 0) {
      TIndex index(format);
      index.Open(def, 0, files, true);
      index.WriteTableHeader(header);
      index.Close();
    }
  }
}

}  // namespace hintarium::mti
