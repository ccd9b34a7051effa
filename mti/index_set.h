#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mti/index_file.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

// The open indexes of a table, 0 .. count - 1, and which one is current.
class TMiniTableIndex {
 public:
  // Opens every index of `def` from the files named after `base` (the definition file name
  // without its extension), in number order; on a failure closes those already opened and
  // throws. Index 0 becomes current.
  void Open(const TableDefinition& def, const std::string& base, bool writable);
  // Closes every index (writing free chains when writable); safe to call when closed.
  void Close();
  bool IsOpen() const { return !indexes_.empty(); }

  int Count() const { return int(indexes_.size()); }
  TIndex& Index(int number) { return *indexes_.at(size_t(number)); }
  TIndex& Current() { return *indexes_.at(size_t(current_)); }
  int CurrentNumber() const { return current_; }
  void SetCurrent(int number);
  // Empties every index.
  void ResetAll();

 private:
  std::vector<std::unique_ptr<TIndex>> indexes_;
  int current_ = 0;
};

// Writes the files of every index of `def` empty, as a new table has them (page 1 of index 0
// holds the table header record `header`).
void CreateEmptyIndexes(const TableDefinition& def, const std::string& base,
                        const TableHeaderRecord& header);

}  // namespace hintarium::mti
