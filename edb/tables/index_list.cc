/*
 * Keeps, for every index of one table, a header, a TIndexKey, an array of record numbers in key
 * order and an optional cache of packed keys. Sorting uses keys extracted up front, or above 64
 * MiB of keys it rereads both records on each comparison. Appends, updates and deletes go through
 * RecordAppended, RecordUpdating and RecordDeleting. These keep each built array in step, or mark
 * it unbuilt when a small table sees a burst of changes. Appends to indexes other than the current
 * one wait with their keys until the mutable At hands the index out. Build checks a stored order
 * once before trusting it, and Check reports size, permutation and order faults.
 */
#include "edb/tables/index_list.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "data/field_names.h"
#include "edb/container/abstract_file.h"
#include "edb/container/collation.h"
#include "edb/container/tbl_exception.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_sort.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/system_info.h"

namespace hintarium::edb {

namespace {

// Tables with at most this many records count as small in MaintainAll and BuildUnbuiltIfLarge.
constexpr int32_t kSmallTable = 10;
// Two maintenance calls fewer than this many ticks apart belong to the same burst.
constexpr uint32_t kBurstPause = 1000;
// Once a burst passes this many calls, MaintainAll returns false.
constexpr int32_t kBurstLimit = 100;
// Above this many bytes of keys a build compares through the record cache instead.
constexpr size_t kMaxKeyBytes = size_t{64} << 20;
// Bound of the keys of appended records waiting to be placed in one index.
constexpr size_t kMaxAppendedKeyBytes = size_t{16} << 20;

// `lower_names` must already be lowercased (see LowerList); only `name` is lowered here.
bool Contains(const std::vector<std::string>& lower_names, const std::string& name) {
  return std::find(lower_names.begin(), lower_names.end(), AnsiLowerCase(name)) !=
         lower_names.end();
}

std::vector<std::string> LowerList(const std::string& list) {
  std::vector<std::string> names = SplitFieldNames(list);
  for (std::string& name : names) name = AnsiLowerCase(name);
  return names;
}

}  // namespace

// Holds a reference to the manager, which must outlive the list.
TIndexList::TIndexList(TEasyDataManager& manager) : manager_(manager) {}

// Drops every index and resets the stale flag, the progress flag and the burst counters.
void TIndexList::Clear() {
  indexes_.clear();
  file_marked_stale_ = false;
  progress_on_ = false;
  has_last_call_ = false;
  burst_calls_ = 0;
}

// Throws for numbers outside 0..IndexCount()-1. It does not settle queued appends, so the array
// reached through it can lack them.
const TIndexList::Index& TIndexList::At(int32_t index) const {
  if (index < 0 || index >= IndexCount()) {
    throw Exception("TEasyDataManager - invalid index number " + std::to_string(index) + ".");
  }
  return indexes_[static_cast<size_t>(index)];
}

// Every mutable access settles the queued appends first, so the array a caller changes lists every
// record.
TIndexList::Index& TIndexList::At(int32_t index) {
  Index& found = const_cast<Index&>(std::as_const(*this).At(index));
  SettleAppends(found);
  return found;
}

void TIndexList::SettleAppends(Index& index) {
  if (index.appended.empty()) return;
  // The queue is moved out before any work, so a failing comparison leaves no half-merged queue
  // behind.
  std::vector<int32_t> added = std::move(index.appended);
  std::vector<uint8_t> keys = std::move(index.appended_keys);
  index.appended.clear();
  index.appended_keys.clear();
  // An unbuilt index simply drops its queue, since its next sort takes every record.
  if (!index.built) return;
  try {
    const size_t width = index.key->PackedSize();
    // Latest first, so that a stable sort keeps the later of equal keys in front.
    std::vector<size_t> order(added.size());
    // For example, records 5 then 9 appended with equal keys give order [1, 0]. The stable sort
    // keeps 9 ahead of 5.
    for (size_t k = 0; k < order.size(); ++k) order[k] = order.size() - 1 - k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return index.key->Compare(keys.data() + width * a, keys.data() + width * b) < 0;
    });
    // Where each goes in the array as it stands (the places only grow with the keys).
    std::vector<int32_t> places(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      places[k] = LowerBound(index, keys.data() + width * order[k]);
    }
    std::vector<int32_t> merged;
    merged.reserve(index.array.size() + added.size());
    size_t from = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t at = static_cast<size_t>(places[k]);
      merged.insert(merged.end(), index.array.begin() + static_cast<std::ptrdiff_t>(from),
                    index.array.begin() + static_cast<std::ptrdiff_t>(at));
      merged.push_back(added[order[k]]);
      from = at;
    }
    merged.insert(merged.end(), index.array.begin() + static_cast<std::ptrdiff_t>(from),
                  index.array.end());
    index.array.swap(merged);
  } catch (...) {
    index.built = false;  // built again from the records on its next use
    throw;
  }
}

// Called before updates, deletes and checks, which search arrays for existing records.
void TIndexList::SettleAllAppends() {
  for (Index& index : indexes_) SettleAppends(index);
}

// These use the const At, which leaves queued appends unsettled.
const TIndexHeader& TIndexList::Header(int32_t index) const { return At(index).header; }
const TIndexKey& TIndexList::Key(int32_t index) const { return *At(index).key; }
bool TIndexList::Built(int32_t index) const { return At(index).built; }

// Built and settled, so the array lists every record.
const std::vector<int32_t>& TIndexList::Array(int32_t index) {
  BuildIndex(index);
  return At(index).array;
}

// Names match case-insensitively; -1 means none.
int32_t TIndexList::FindIndex(const std::string& name) const {
  const std::string lower = AnsiLowerCase(name);
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (AnsiLowerCase(indexes_[i].header.Name) == lower) return static_cast<int32_t>(i);
  }
  return -1;
}

// True only when more than one name starts with '@'; one '@' index alone does not make it true.
bool TIndexList::AutoIndexes() const {
  return std::count_if(indexes_.begin(), indexes_.end(), [](const Index& index) {
           return !index.header.Name.empty() && index.header.Name[0] == '@';
         }) > 1;
}

// ---- definitions ----

int32_t TIndexList::AddIndex(const std::string& name, const std::string& fields,
                             const std::string& case_ins_fields, const std::string& desc_fields,
                             uint8_t options, bool defer_save) {
  // The descending and case-insensitive lists are lowercased once for Contains.
  const std::vector<std::string> names = SplitFieldNames(fields);
  const std::vector<std::string> desc = LowerList(desc_fields);
  const std::vector<std::string> case_ins = LowerList(case_ins_fields);
  TIndexHeader header;
  header.Name = name;
  header.Options = options;
  header.AllCaseInsensitive = (options & kEdbIndexCaseInsensitive) ? 1 : 0;
  header.AllDescending = (options & kEdbIndexDescending) ? 1 : 0;
  header.Resize(static_cast<int32_t>(names.size()));
  for (size_t k = 0; k < names.size(); ++k) {
    const int32_t number = manager_.InternalGetFieldNo(names[k], false);
    // -2 from InternalGetFieldNo is the unknown-name result.
    if (number == -2) throw ETblException(1067, {names[k]});
    // An index-wide option overrides the per-field lists.
    const bool descending = (options & kEdbIndexDescending) || Contains(desc, names[k]);
    const bool case_insensitive =
        (options & kEdbIndexCaseInsensitive) || Contains(case_ins, names[k]);
    const uint8_t type = manager_.FieldType(number);
    header.FieldNumbers[k] = number;
    TIndexHeader::SetBit(header.AscendingBits, static_cast<int32_t>(k), !descending);
    // The case-insensitive bit is kept only for String and WideString parts.
    TIndexHeader::SetBit(header.CaseInsBits, static_cast<int32_t>(k),
                         case_insensitive && (type == eftString || type == eftWideString));
  }
  return InternalAddIndex(header, defer_save);
}

int32_t TIndexList::InternalAddIndex(const TIndexHeader& header, bool defer_save) {
  const char* where = "Error in TEasyDataManager.InternalAddIndex - ";
  if (header.Name.empty()) throw Exception(std::string(where) + "name is empty.");
  // The name limit depends on the table header's version.
  if (header.Name.size() > IndexNameCapacity(manager_.Header().Version)) {
    throw Exception(std::string(where) + "name length > .253");
  }
  if (header.FieldNumbers.empty()) throw Exception(std::string(where) + "empty field name list");
  if (header.AscendingBits.empty()) throw Exception(std::string(where) + "empty sort orders list");
  if (FindIndex(header.Name) >= 0) {
    throw Exception(std::string(where) + "index \"" + header.Name + "\" already exists!");
  }
  Index index;
  index.header = header;
  // The key is made before the push, so an unindexable field throws with the list unchanged.
  index.key = std::make_unique<TIndexKey>(header, manager_.Fields(), manager_.Layout());
  indexes_.push_back(std::move(index));
  const int32_t number = IndexCount() - 1;
  try {
    BuildIndex(number);
  } catch (...) {
    // A failed build removes the new index again, keeping numbering as before.
    indexes_.pop_back();
    throw;
  }
  // With defer_save, callers can add several indexes and save once, as CreateForNewTable does.
  if (!defer_save) SaveIndexFile();
  return number;
}

int32_t TIndexList::DeleteIndex(const std::string& name, bool defer_save) {
  if (!manager_.Active()) {
    throw Exception("Error in TEasyDataManager.DeleteIndex - table is not opened.");
  }
  if (name.empty()) throw Exception("Error in TEasyDataManager.DeleteIndex - name is empty.");
  const int32_t number = FindIndex(name);
  if (number < 0) {
    throw Exception("Error in TEasyDataManager.DeleteIndex - index \"" + name +
                    "\" doesn't exist!");
  }
  // At least one index must remain.
  if (IndexCount() == 1) throw Exception("TEasyDataManager.DeleteIndex - last index deleted!");
  // Positioning by RecordID searches index 0: the AutoInc index stays.
  if (number == 0) {
    throw Exception("Error in TEasyDataManager.DeleteIndex - index \"" + name +
                    "\" cannot be deleted.");
  }
  // Later indexes move down by one number. The deleted number is returned.
  indexes_.erase(indexes_.begin() + number);
  if (!defer_save) SaveIndexFile();
  return number;
}

std::string TIndexList::CreateTemporaryIndex(const std::string& fields,
                                             const std::string& desc_fields,
                                             const std::string& case_ins_fields) {
  // Picks the lowest free number: with $_IDX_0 and $_IDX_1 present, the name becomes $_IDX_2.
  int32_t n = 0;
  while (FindIndex("$_IDX_" + std::to_string(n)) >= 0) ++n;
  const std::string name = "$_IDX_" + std::to_string(n);
  AddIndex(name, fields, case_ins_fields, desc_fields, 0, true);
  return name;
}

int32_t TIndexList::AddIndexSilently(const std::string& name, const std::string& fields,
                                     uint8_t options) {
  // Returns -1 instead of throwing for a name that is too long or already used; any other AddIndex
  // failure still throws.
  if (name.size() > IndexNameCapacity(manager_.Header().Version) || FindIndex(name) >= 0) {
    return -1;
  }
  return AddIndex(name, fields, "", "", options, true);
}

void TIndexList::CreateAutomaticIndexes(bool per_field) {
  const std::string& auto_inc = manager_.Header().AutoIncFieldName;
  // When the list is empty, as after Clear, this unique index becomes index 0.
  AddIndexSilently("@" + auto_inc, auto_inc, kEdbIndexUnique);
  if (!per_field) return;
  for (const TFieldHeader& field : manager_.Fields()) {
    // Bytes and blob fields get no automatic index. String fields get an extra case-insensitive
    // "@@" index.
    if (field.DataType == eftBytes || IsBlobFieldType(field.DataType)) continue;
    if (field.DataType == eftString || field.DataType == eftWideString) {
      AddIndexSilently("@@" + field.Name, field.Name, kEdbIndexCaseInsensitive);
    }
    AddIndexSilently("@" + field.Name, field.Name, 0);
  }
}

void TIndexList::CreateForNewTable(const std::vector<TIndexDefinition>& definitions,
                                   bool auto_indexes) {
  Clear();
  CreateAutomaticIndexes(auto_indexes);
  for (const TIndexDefinition& definition : definitions) {
    // Definitions named with '@' are skipped; those indexes come from CreateAutomaticIndexes.
    if (!definition.Name.empty() && definition.Name[0] == '@') continue;
    AddIndex(definition.Name, definition.Fields, definition.CaseInsFields, definition.DescFields,
             definition.Options, true);
  }
  // Everything added above was deferred, so the file is saved once here.
  SaveIndexFile();
}

void TIndexList::ConvertFromVersion(double old_version) {
  ForgetAllKeys();  // the records were rewritten in the current layout
  // Tables older than 2.099 gain the case-insensitive string indexes. Every index on a Date, Time
  // or DateTime field is sorted again.
  if (old_version < 2.099) {
    for (const TFieldHeader& field : manager_.Fields()) {
      if (field.DataType == eftString || field.DataType == eftWideString) {
        AddIndexSilently("@@" + field.Name, field.Name, kEdbIndexCaseInsensitive);
      }
    }
    for (Index& index : indexes_) {
      for (int32_t number : index.header.FieldNumbers) {
        const uint8_t type = manager_.FieldType(number);
        if (type == eftDate || type == eftTime || type == eftDateTime) index.built = false;
      }
    }
    for (int32_t i = 0; i < IndexCount(); ++i) BuildIndex(i);
  }
  // Written in the current version whatever the old one was.
  WriteIndexFile(kInternalCurrentVersion);
}

// ---- building ----

void TIndexList::Report(int percent, bool start, bool finish) {
  // Every dataset open on the manager receives the same progress call.
  for (TEasyTableClient* dataset : manager_.Datasets()) {
    dataset->BuildIndexesProgress(percent, start, finish);
  }
}

bool TIndexList::Build(int32_t number) {
  Index& index = At(number);
  // The first use of an index that is already built re-checks its stored order. This is done only
  // once, because order_checked stays set.
  if (index.built && !index.order_checked) {
    index.order_checked = true;
    try {
      // FillProbes reads every key into the cache when the cache can hold them all. `fresh` then
      // tells Check that the order was just verified on keys read afresh.
      const bool fresh = FillProbes(index);
      index.built = FirstOutOfOrder(index, true) < 0;
      if (index.built) return fresh;
    } catch (const std::exception&) {
      // a record that can't be read leaves the stored order standing: reading it fails on its own
    }
  }
  if (index.built) return false;
  // During RebuildAll each index sorts silently, and RebuildAll reports once at the end.
  const bool report = progress_on_ && !rebuilding_all_;
  // Set before sorting and cleared if the sort throws, so a failed sort leaves the index unbuilt.
  index.built = true;
  try {
    SortIndex(index, report);
  } catch (...) {
    index.built = false;
    throw;
  }
  return false;
}

void TIndexList::SortIndex(Index& index, bool report) {
  // Cached keys are dropped, and the queue is cleared, before the array is rewritten from scratch.
  if (index.probes) index.probes->ForgetAll();
  index.appended.clear();  // the sort takes every record
  index.appended_keys.clear();
  const int32_t n = manager_.RecordCount();
  if (report) Report(0, true, false);
  index.array.resize(static_cast<size_t>(n));
  // The array starts as the identity 0..n-1 and is then sorted by key.
  for (int32_t r = 0; r < n; ++r) index.array[static_cast<size_t>(r)] = r;
  const TIndexKey& key = *index.key;
  const size_t width = key.PackedSize();
  std::function<void(int)> progress;
  if (report) progress = [this](int percent) { Report(percent, false, false); };
  // For example, 20-byte keys for one million records take 20 MB, under the 64 MiB bound, so every
  // key is extracted once and sorting compares bytes.
  if (width * static_cast<size_t>(n) <= kMaxKeyBytes) {
    std::vector<uint8_t> keys(width * static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) {
      LockedRecord record(manager_, r);
      key.Extract(record.image(), keys.data() + width * static_cast<size_t>(r));
    }
    QuickSortIndex(
        index.array,
        [&](int32_t a, int32_t b) {
          return key.Compare(keys.data() + width * static_cast<size_t>(a),
                             keys.data() + width * static_cast<size_t>(b));
        },
        progress);
  } else {
    std::vector<uint8_t> ka(width), kb(width);
    QuickSortIndex(
        index.array,
        [&](int32_t a, int32_t b) {
          {
            LockedRecord ra(manager_, a);
            key.Extract(ra.image(), ka.data());
          }
          LockedRecord rb(manager_, b);
          key.Extract(rb.image(), kb.data());
          return key.Compare(ka.data(), kb.data());
        },
        progress);
  }
  if (report) Report(100, false, true);
}

void TIndexList::RebuildAll() {
  // Everything is marked unbuilt so every index sorts again. rebuilding_all_ is reset on failure
  // so later builds report again.
  for (Index& index : indexes_) index.built = false;
  rebuilding_all_ = true;
  try {
    for (int32_t i = 0; i < IndexCount(); ++i) BuildIndex(i);
  } catch (...) {
    rebuilding_all_ = false;
    throw;
  }
  rebuilding_all_ = false;
  // The final report is sent only when there are two or more indexes.
  if (IndexCount() >= 2) Report(100, false, true);
}

// ---- positions ----

std::vector<uint8_t> TIndexList::RecordKey(int32_t number, int32_t record) {
  Index& index = At(number);
  // Copied, because the cache slot can be reused by later probes.
  const uint8_t* key = ProbeKey(index, record);
  return std::vector<uint8_t>(key, key + index.key->PackedSize());
}

const uint8_t* TIndexList::KeyAt(int32_t number, int32_t position) {
  return ProbeKeyAt(At(number), static_cast<size_t>(position));
}

void TIndexList::PrefetchAt(int32_t number, int32_t position) const {
  const Index& index = At(number);
  // Positions outside the array are ignored; this only hints the memory the next lookup will
  // touch.
  if (position < 0 || static_cast<size_t>(position) >= index.array.size()) return;
  __builtin_prefetch(&index.array[static_cast<size_t>(position)]);
  if (index.probes) index.probes->PrefetchAt(position);
}

std::vector<uint8_t> TIndexList::ReadKey(const Index& index, int32_t record) {
  // Reads the record itself and bypasses the cache.
  LockedRecord locked(manager_, record);
  return index.key->Extract(locked.image());
}

const uint8_t* TIndexList::ProbeKey(Index& index, int32_t record, int32_t position) {
  TDataManagerLock guard(manager_);
  // The cache is created on first use, sized to this key's packed width.
  if (!index.probes) index.probes = std::make_unique<TIndexProbeCache>(index.key->PackedSize());
  if (const uint8_t* cached = index.probes->FindAt(record, position)) return cached;
  index.probes->Reserve(manager_.RecordCount());
  // A slot is claimed before the record is read. On failure it is forgotten, so no partly written
  // key stays cached.
  uint8_t* key = index.probes->Claim(record);
  try {
    LockedRecord locked(manager_, record);
    index.key->Extract(locked.image(), key);
  } catch (...) {
    index.probes->Forget(record);
    throw;
  }
  return key;
}

bool TIndexList::FillProbes(Index& index) {
  TDataManagerLock guard(manager_);
  const int32_t n = manager_.RecordCount();
  if (!index.probes) index.probes = std::make_unique<TIndexProbeCache>(index.key->PackedSize());
  index.probes->Reserve(n);
  // When the cache cannot hold all n keys, it returns false and callers read keys one by one.
  if (!index.probes->HoldsAll(n)) return false;
  // Slots are arranged by the array so that the pass below fills them in index order.
  index.probes->Arrange(index.array);
  try {
    // The slots lie in index order, scattered against the records' order: each is fetched
    // for writing a few records ahead.
    constexpr int32_t kAhead = 16;
    manager_.VisitRecords(0, n, [&](int32_t record, const uint8_t* image) {
      index.probes->PrefetchArranged(record + kAhead);
      // Records without an arranged slot are skipped.
      if (uint8_t* key = index.probes->ArrangedKey(record)) index.key->Extract(image, key);
    });
  } catch (const std::exception&) {
    return false;  // the keys are then read one by one, the fault met where the order check meets
                   // it
  }
  index.probes->Settle(index.array, n);
  return true;
}

void TIndexList::ForgetKeys(int32_t record) {
  // Called whenever a record's bytes or number change, in every index, so that the next probe
  // reads the record again.
  for (Index& index : indexes_) {
    if (index.probes) index.probes->Forget(record);
  }
}

void TIndexList::ForgetAllKeys() {
  for (Index& index : indexes_) {
    if (index.probes) index.probes->ForgetAll();
  }
}

int32_t TIndexList::LowerBound(Index& index, const uint8_t* key) {
  size_t lo = 0;
  size_t hi = index.array.size();
  // Appends in key order (the AutoInc index above all) end behind the last entry.
  if (hi > 0 && index.key->Compare(ProbeKeyAt(index, hi - 1), key) < 0) {
    return static_cast<int32_t>(hi);
  }
  // Finds the first position whose key is not smaller, so an equal key goes before existing
  // equals: [1, 3, 3, 5] with 3 gives 1.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (index.key->Compare(ProbeKeyAt(index, mid), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<int32_t>(lo);
}

int32_t TIndexList::InsertionPoint(int32_t number, const uint8_t* packed_key) {
  BuildIndex(number);
  return LowerBound(At(number), packed_key);
}

int32_t TIndexList::FindPositionIn(Index& index, int32_t record) {
  const uint8_t* probed = ProbeKey(index, record);
  // Copied, because probing during the search can overwrite the cached slot.
  const std::vector<uint8_t> key(probed, probed + index.key->PackedSize());
  const int64_t n = static_cast<int64_t>(index.array.size());
  const int64_t start = LowerBound(index, key.data());
  // Searches outward from the lower bound: 4, 5, 3, 6, 2… for start 4. This finds the record among
  // equal keys, and even in a misordered array, before giving -1.
  for (int64_t step = 0; start - step >= 0 || start + step < n; ++step) {
    if (start + step < n && index.array[static_cast<size_t>(start + step)] == record) {
      return static_cast<int32_t>(start + step);
    }
    if (step > 0 && start - step >= 0 && start - step < n &&
        index.array[static_cast<size_t>(start - step)] == record) {
      return static_cast<int32_t>(start - step);
    }
  }
  return -1;
}

int32_t TIndexList::FindPosition(int32_t number, int32_t record) {
  BuildIndex(number);
  return FindPositionIn(At(number), record);
}

// ---- maintenance ----

bool TIndexList::MaintainAll() {
  // Large tables are always maintained in full.
  if (manager_.RecordCount() > kSmallTable) return true;
  const uint32_t now = aaGetTickCount();
  // The unsigned difference stays correct when the tick counter wraps. Calls fewer than
  // kBurstPause ticks apart count up, so the 102nd call in a quick run is the first to return
  // false.
  if (has_last_call_ && now - last_call_ < kBurstPause) {
    ++burst_calls_;
  } else {
    burst_calls_ = 0;
  }
  has_last_call_ = true;
  last_call_ = now;
  return burst_calls_ <= kBurstLimit;
}

void TIndexList::BuildUnbuiltIfLarge(std::vector<bool>& fresh) {
  fresh.assign(indexes_.size(), false);
  // Small tables leave unbuilt indexes alone. `fresh` marks those built here.
  if (manager_.RecordCount() <= kSmallTable) return;
  for (int32_t i = 0; i < IndexCount(); ++i) {
    if (!indexes_[static_cast<size_t>(i)].built) {
      BuildIndex(i);
      fresh[static_cast<size_t>(i)] = true;
    }
  }
}

int32_t TIndexList::RecordAppended(int32_t record, int32_t current_index) {
  // A record number can be reused after a delete, so keys cached under it are dropped.
  ForgetKeys(record);
  MarkIndexFileStale();
  const bool all = MaintainAll();
  std::vector<bool> fresh;
  BuildUnbuiltIfLarge(fresh);
  int32_t position = -1;
  for (int32_t i = 0; i < IndexCount(); ++i) {
    Index& index = indexes_[static_cast<size_t>(i)];
    const bool current = i == current_index;
    // A freshly sorted array already holds the new record, so only its position is looked up.
    if (fresh[static_cast<size_t>(i)] || (!index.built && current)) {
      BuildIndex(i);  // the new record is in the array already
      if (current) position = FindPositionIn(index, record);
      continue;
    }
    if (!index.built) continue;
    // Without full maintenance, only the current index is kept. The others are sorted again on
    // their next use.
    if (!current && !all) {
      index.built = false;
      continue;
    }
    if (!current) {
      // Placed on the index's next use; its key is read now, while its record is at hand.
      const size_t width = index.key->PackedSize();
      const size_t at = index.appended_keys.size();
      index.appended_keys.resize(at + width);
      try {
        LockedRecord locked(manager_, record);
        index.key->Extract(locked.image(), index.appended_keys.data() + at);
        index.appended.push_back(record);
      } catch (...) {
        index.appended_keys.resize(at);
        throw;
      }
      // The queue is merged early once it reaches 16 MiB of keys.
      if (index.appended_keys.size() >= kMaxAppendedKeyBytes) SettleAppends(index);
      continue;
    }
    // Queued appends are merged first so LowerBound sees the whole array. The key is copied out of
    // the cache before the search.
    SettleAppends(index);
    const uint8_t* probed = ProbeKey(index, record);
    search_key_.assign(probed, probed + index.key->PackedSize());
    position = LowerBound(index, search_key_.data());
    index.array.insert(index.array.begin() + position, record);
  }
  return position;
}

int32_t TIndexList::RecordUpdating(const uint8_t* new_image, int32_t record,
                                   int32_t current_index) {
  // Settled first so FindPositionIn finds every record.
  SettleAllAppends();
  MarkIndexFileStale();
  const bool all = MaintainAll();
  std::vector<bool> fresh;
  BuildUnbuiltIfLarge(fresh);
  // The current index must be built so that a position can be returned for it.
  if (current_index >= 0 && current_index < IndexCount()) BuildIndex(current_index);
  int32_t position = -1;
  for (int32_t i = 0; i < IndexCount(); ++i) {
    Index& index = indexes_[static_cast<size_t>(i)];
    const bool current = i == current_index;
    if (!index.built) continue;
    if (!current && !all) {
      index.built = false;
      continue;
    }
    const std::vector<uint8_t> new_key = index.key->Extract(new_image);
    // The old key comes from the cache or the stored record, before ForgetKeys drops it below.
    const std::vector<uint8_t> old_key = RecordKey(i, record);
    const int32_t old_at = FindPositionIn(index, record);
    if (old_at < 0) {  // a damaged array: build it again after the change
      index.built = false;
      continue;
    }
    int32_t at = old_at;
    // Equal old and new keys leave the record in place.
    if (index.key->Compare(new_key.data(), old_key.data()) != 0) {
      at = LowerBound(index, new_key.data());
      index.array.erase(index.array.begin() + old_at);
      // The bound was found with the record still in the array, so erasing shifts it down by one:
      // old_at 2 and at 6 put the record at 5.
      if (at > old_at) --at;
      index.array.insert(index.array.begin() + at, record);
    }
    if (current) position = at;
  }
  ForgetKeys(record);
  return position;
}

int32_t TIndexList::RecordDeleting(int32_t record, int32_t current_index) {
  SettleAllAppends();
  MarkIndexFileStale();
  const bool all = MaintainAll();
  std::vector<bool> fresh;
  BuildUnbuiltIfLarge(fresh);
  if (current_index >= 0 && current_index < IndexCount()) BuildIndex(current_index);
  // The last record takes the deleted record's number, so its entries must be renumbered.
  const int32_t last = manager_.RecordCount() - 1;
  // Find every position first, so that a failure changes nothing.
  struct Move {
    int32_t index, record_at, last_at;
  };
  std::vector<Move> moves;
  for (int32_t i = 0; i < IndexCount(); ++i) {
    Index& index = indexes_[static_cast<size_t>(i)];
    if (!index.built) continue;
    if (i != current_index && !all) {
      index.built = false;
      continue;
    }
    // Every position is found first, so a failed lookup leaves all arrays untouched.
    Move move{i, FindPositionIn(index, record), -1};
    if (move.record_at < 0) {
      throw Exception("TEasyDataManager.aaDeleteRecord - invalid record Number, recPos = " +
                      std::to_string(record));
    }
    if (record != last) {
      move.last_at = FindPositionIn(index, last);
      if (move.last_at < 0) {
        throw Exception("TEasyDataManager.aaDeleteRecord - invalid record Number, last = " +
                        std::to_string(last));
      }
    }
    moves.push_back(move);
  }
  int32_t position = -1;
  for (const Move& move : moves) {
    std::vector<int32_t>& array = indexes_[static_cast<size_t>(move.index)].array;
    // For example, deleting record 3 of 10: the entry for 9 becomes 3, then the old entry for 3 is
    // erased.
    if (move.last_at >= 0) array[static_cast<size_t>(move.last_at)] = record;
    array.erase(array.begin() + move.record_at);
    if (move.index == current_index) position = move.record_at;
  }
  // Both numbers now refer to other bytes.
  ForgetKeys(record);
  ForgetKeys(last);
  return position;
}

// ---- checks ----

std::vector<std::string> TIndexList::Check() {
  SettleAllAppends();
  std::vector<std::string> faults;
  const std::string& table = manager_.TableName();
  const int32_t n = manager_.RecordCount();
  for (int32_t i = 0; i < IndexCount(); ++i) {
    Index& index = indexes_[static_cast<size_t>(i)];
    if (!index.built) continue;
    // As before any use: another order is sorted again. An order found right there on keys
    // just read from every record needs no second reading.
    const bool verified = !index.order_checked && Build(i);
    const std::string what = table + ": index \"" + index.header.Name + "\"";
    // A wrong length is reported without further checks on that index.
    if (static_cast<int32_t>(index.array.size()) != n) {
      faults.push_back(what + " lists " + std::to_string(index.array.size()) + " records, not " +
                       std::to_string(n));
      continue;
    }
    // An entry out of range or seen twice ends the permutation check.
    std::vector<uint8_t> seen(static_cast<size_t>(n));
    bool permutation = true;
    for (int32_t record : index.array) {
      if (record < 0 || record >= n || seen[static_cast<size_t>(record)]) {
        faults.push_back(what + " is not a permutation of the records (entry " +
                         std::to_string(record) + ")");
        permutation = false;
        break;
      }
      seen[static_cast<size_t>(record)] = 1;
    }
    if (!permutation) continue;
    // Keys read afresh either way: all at once in physical order into the cache when it holds
    // them, else one by one from the records.
    const int32_t k = verified ? -1 : FirstOutOfOrder(index, FillProbes(index));
    if (k >= 0) faults.push_back(what + " is out of key order at position " + std::to_string(k));
  }
  return faults;
}

int32_t TIndexList::FirstOutOfOrder(Index& index, bool through_cache) {
  // The manager lock is held once for the whole pass.
  TDataManagerLock guard(manager_);  // once for the pass, not for every key
  const size_t width = index.key->PackedSize();
  std::vector<uint8_t> previous(width);
  std::vector<uint8_t> read;
  for (size_t k = 0; k < index.array.size(); ++k) {
    const uint8_t* key =
        through_cache ? HeldKeyAt(index, k) : (read = ReadKey(index, index.array[k])).data();
    // Only a strictly greater predecessor is a fault; equal keys may stand in either order.
    if (k > 0 && index.key->Compare(previous.data(), key) > 0) return static_cast<int32_t>(k);
    // The previous key is copied out, because the cached pointer and the `read` buffer are reused
    // on the next step.
    std::copy(key, key + width, previous.begin());
  }
  return -1;
}

}  // namespace hintarium::edb

namespace hintarium::edb {
// Exposes the manager's index list, which the tests use to run Check.
TIndexList& IndexListOf(TEasyDataManager& manager) { return manager.IndexList(); }
}  // namespace hintarium::edb
