#pragma once

#include <cstdint>
#include <vector>

#include "edb/container/dir_entry.h"

namespace hintarium::edb {

// All directory entries of a container, with two sorted indexes over the live ones: by name
// (case-insensitive, the engine's collation) and by ParentID.
class TDIRArray {
 public:
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  // Raises "TDIRArray.ReadItem - invalid itemNo = N".
  const TDIREntry& ReadItem(int32_t slot) const;
  void Append(const TDIREntry& entry);
  // Replaces an entry and moves it in (or out of) the indexes; raises on index faults.
  void UpdateItem(int32_t slot, const TDIREntry& entry);
  void Clear();

  // The live slot named `name` in directory `parent`, or -1.
  int32_t Find(int32_t parent, const std::string& name) const;
  // The live slots of directory `parent`, in slot order.
  std::vector<int32_t> Children(int32_t parent) const;

 private:
  bool NameLess(int32_t a, int32_t b) const;
  bool ParentLess(int32_t a, int32_t b) const;
  void Index(int32_t slot);
  void Unindex(int32_t slot);

  std::vector<TDIREntry> items_;
  std::vector<int32_t> by_name_;    // live slots by name, then slot
  std::vector<int32_t> by_parent_;  // live slots by ParentID, then slot
};

}  // namespace hintarium::edb
