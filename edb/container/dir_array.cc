/*
 * Keeps every directory entry of a container in slot order, plus two sorted vectors of slot
 * numbers over the entries that are not deleted: one ordered by name under CompareText, one by
 * ParentID, each with the slot as tie-breaker. Append, UpdateItem and Clear keep both indexes in
 * step with items_, so Find and Children can binary-search. Deleted entries keep their slots but
 * appear in neither index.
 */
#include "edb/container/dir_array.h"

#include <algorithm>

#include "edb/container/collation.h"
#include "edb/container/container_error.h"

namespace hintarium::edb {

const TDIREntry& TDIRArray::ReadItem(int32_t slot) const {
  if (slot < 0 || slot >= ItemCount()) {
    throw EContainerError("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(slot));
  }
  return items_[static_cast<size_t>(slot)];
}

// Equal names fall back to the slot, so each live slot has exactly one position and a lower_bound
// on the slot itself lands on it.
bool TDIRArray::NameLess(int32_t a, int32_t b) const {
  int order = CompareText(items_[size_t(a)].Name, items_[size_t(b)].Name);
  return order != 0 ? order < 0 : a < b;
}

bool TDIRArray::ParentLess(int32_t a, int32_t b) const {
  int32_t pa = items_[size_t(a)].ParentID, pb = items_[size_t(b)].ParentID;
  return pa != pb ? pa < pb : a < b;
}

void TDIRArray::Index(int32_t slot) {
  by_name_.insert(std::lower_bound(by_name_.begin(), by_name_.end(), slot,
                                   [this](int32_t a, int32_t b) { return NameLess(a, b); }),
                  slot);
  by_parent_.insert(std::lower_bound(by_parent_.begin(), by_parent_.end(), slot,
                                     [this](int32_t a, int32_t b) { return ParentLess(a, b); }),
                    slot);
}

// The searches compare against the entry as stored now, so this must run before items_[slot] takes
// new values; afterwards its keys would differ, the slot would not be found and the error would be
// raised.
void TDIRArray::Unindex(int32_t slot) {
  const TDIREntry& old = items_[size_t(slot)];
  auto name_at = std::lower_bound(by_name_.begin(), by_name_.end(), slot,
                                  [this](int32_t a, int32_t b) { return NameLess(a, b); });
  if (name_at == by_name_.end() || *name_at != slot) {
    throw EContainerError(
        "TDIRArray.UpdateItem - old name position not found. Position = " + std::to_string(slot) +
        ", ItemCount = " + std::to_string(ItemCount()) + ", FileName = \"" + old.Name + "\"");
  }
  by_name_.erase(name_at);
  auto parent_at = std::lower_bound(by_parent_.begin(), by_parent_.end(), slot,
                                    [this](int32_t a, int32_t b) { return ParentLess(a, b); });
  if (parent_at == by_parent_.end() || *parent_at != slot) {
    throw EContainerError("TDIRArray.UpdateItem - old parentID position not found. Position = " +
                          std::to_string(slot) + ", ItemCount = " + std::to_string(ItemCount()) +
                          ", ParentID = " + std::to_string(old.ParentID));
  }
  by_parent_.erase(parent_at);
}

void TDIRArray::Append(const TDIREntry& entry) {
  items_.push_back(entry);
  if (!entry.Deleted) Index(ItemCount() - 1);
}

void TDIRArray::UpdateItem(int32_t slot, const TDIREntry& entry) {
  if (slot < 0 || slot >= ItemCount()) {
    throw EContainerError("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(slot));
  }
  TDIREntry& old = items_[size_t(slot)];
  // A write changes the size and times only: the entry keeps its places in both indexes.
  if (!old.Deleted && !entry.Deleted && old.Name == entry.Name && old.ParentID == entry.ParentID) {
    old = entry;
    return;
  }
  // A live entry being deleted is only unindexed, and a deleted one being revived is only indexed.
  if (!old.Deleted) Unindex(slot);
  old = entry;
  if (!entry.Deleted) Index(slot);
}

void TDIRArray::Clear() {
  items_.clear();
  by_name_.clear();
  by_parent_.clear();
}

int32_t TDIRArray::Find(int32_t parent, const std::string& name) const {
  auto first = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                                [this](int32_t slot, const std::string& key) {
                                  return CompareText(items_[size_t(slot)].Name, key) < 0;
                                });
  // Names equal under CompareText sit together in slot order, so the scan stops at the first
  // different name and returns the lowest slot whose ParentID matches.
  for (auto it = first; it != by_name_.end(); ++it) {
    const TDIREntry& entry = items_[size_t(*it)];
    if (CompareText(entry.Name, name) != 0) break;
    if (entry.ParentID == parent) return *it;
  }
  return -1;
}

std::vector<int32_t> TDIRArray::Children(int32_t parent) const {
  auto first = std::lower_bound(
      by_parent_.begin(), by_parent_.end(), parent,
      [this](int32_t slot, int32_t key) { return items_[size_t(slot)].ParentID < key; });
  std::vector<int32_t> result;
  // The run of equal ParentID values is already in slot order; an unknown parent gives an empty
  // vector.
  for (auto it = first; it != by_parent_.end() && items_[size_t(*it)].ParentID == parent; ++it) {
    result.push_back(*it);
  }
  return result;
}

}  // namespace hintarium::edb
