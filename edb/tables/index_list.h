#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edb/tables/index_header.h"
#include "edb/tables/index_key.h"
#include "edb/tables/index_probe_cache.h"
#include "edb/tables/table_hooks.h"

namespace hintarium::edb {

class TDataManagerLock;

class TEasyDataManager;

// The indexes of one open table: per index its header, its array of physical record numbers
// in key order and a built flag (an array whose flag is off may be stale and is rebuilt
// before use). Index 0 is "@" + AutoIncFieldName. The arrays are kept in order on every
// append, update and delete (an append to an index other than the current one is placed on
// that index's next use); tables of up to 10 records under a burst of changes keep only
// the current index and rebuild the others later. .idx is trusted only when its change
// counter equals the table's; the first change after .idx was written spoils that stamp on
// file, since records may reach .dat before the table header that counts the change.
class TIndexList : public TTableIndexes {
 public:
  explicit TIndexList(TEasyDataManager& manager);

  void CreateForNewTable(const std::vector<TIndexDefinition>& definitions,
                         bool auto_indexes) override;
  void Load() override;
  void SaveIfChanged() override;
  void ConvertFromVersion(double old_version) override;
  int32_t RecordAppended(int32_t record, int32_t current_index) override;
  int32_t RecordUpdating(const uint8_t* new_image, int32_t record, int32_t current_index) override;
  int32_t RecordDeleting(int32_t record, int32_t current_index) override;
  void Clear() override;

  // Adds and builds an index over ";"-separated fields; writes .idx unless deferred.
  // Returns its number. Unknown fields raise ETblException 1067.
  int32_t AddIndex(const std::string& name, const std::string& fields,
                   const std::string& case_ins_fields, const std::string& desc_fields,
                   uint8_t options, bool defer_save);
  // The checks and the creation for a ready header.
  int32_t InternalAddIndex(const TIndexHeader& header, bool defer_save);
  // Removes an index; returns the number it had. Index 0 (the AutoInc index) stays.
  int32_t DeleteIndex(const std::string& name, bool defer_save);
  // Adds "$_IDX_<n>" (never stored) and returns its name.
  std::string CreateTemporaryIndex(const std::string& fields, const std::string& desc_fields,
                                   const std::string& case_ins_fields);

  int32_t IndexCount() const { return static_cast<int32_t>(indexes_.size()); }
  // Number of the index of that name (case-insensitive), or -1.
  int32_t FindIndex(const std::string& name) const;
  const TIndexHeader& Header(int32_t index) const;
  const TIndexKey& Key(int32_t index) const;
  bool Built(int32_t index) const;
  // The array of a built index (built first when its flag is off).
  const std::vector<int32_t>& Array(int32_t index);
  // True when more than one index name begins with "@" (the dataset's AutoIndexes).
  bool AutoIndexes() const;

  // Fills and sorts one index (nothing when built); reports progress when switched on. An array
  // read from .idx is checked in one pass on its first use and sorted again when another
  // program's collation ordered it otherwise (searches in it would miss records).
  void BuildIndex(int32_t index) { Build(index); }
  void EnsureBuilt(int32_t index) { BuildIndex(index); }
  // Turns every flag off and builds the indexes one by one without progress reports.
  void RebuildAll();
  // Position of physical record `record` in the index, or -1.
  int32_t FindPosition(int32_t index, int32_t record);
  // Position at which a record with the packed key would be inserted (before equal keys).
  int32_t InsertionPoint(int32_t index, const uint8_t* packed_key);
  // Packed key of a physical record for index `index` (through the key cache).
  std::vector<uint8_t> RecordKey(int32_t index, int32_t record);
  // The packed key of the record at `position` of the index's array, without a copy: valid
  // until the next key read or change of this list.
  const uint8_t* KeyAt(int32_t index, int32_t position);
  // The same for a caller that holds the table's lock: a cached key costs no locking.
  const uint8_t* KeyAt(int32_t index, int32_t position, const TDataManagerLock& held) {
    return HeldKeyAt(At(index), static_cast<size_t>(position));
  }
  // Starts fetching the key of the record at `position` ahead of a KeyAt (see TIndexProbeCache).
  void PrefetchAt(int32_t index, int32_t position) const;

  // Writes .idx (nothing for a read-only table).
  void SaveIndexFile();
  // TEasyTable.AddIndex switches progress reports on until the table closes.
  void SetProgressReporting(bool on) { progress_on_ = on; }

  // Faults of the built arrays, one text each: wrong length, not a permutation of the
  // record numbers, entries out of key order.
  std::vector<std::string> Check();

 private:
  struct Index {
    TIndexHeader header;
    std::unique_ptr<TIndexKey> key;
    std::vector<int32_t> array;
    bool built = false;
    // False for an array read from .idx until BuildIndex has checked that it is in our order.
    bool order_checked = true;
    std::unique_ptr<TIndexProbeCache> probes;
    // Records appended while another index was current, not yet placed in `array`, with
    // their packed keys side by side (see SettleAppends).
    std::vector<int32_t> appended;
    std::vector<uint8_t> appended_keys;
  };

  // The index of that number with its appends placed (see SettleAppends).
  Index& At(int32_t index);
  // The same for its header and key only: the appends may still wait.
  const Index& At(int32_t index) const;
  // Places the records appended since the index was last used where one insertion after the
  // other would have put them: each before the keys equal to its own, so the later of two
  // equal appends first. One search per record and one pass over the array, instead of
  // moving the array's tail for every record. An index that is not built drops them.
  void SettleAppends(Index& index);
  void SettleAllAppends();
  // BuildIndex; true when it has just found the stored order right on keys read afresh from
  // every record (the check need not read them all again).
  bool Build(int32_t index);
  int32_t AddIndexSilently(const std::string& name, const std::string& fields, uint8_t options);
  void CreateAutomaticIndexes(bool per_field);
  void SortIndex(Index& index, bool report);
  void Report(int percent, bool start, bool finish);
  bool MaintainAll();
  void BuildUnbuiltIfLarge(std::vector<bool>& fresh);
  int32_t LowerBound(Index& index, const uint8_t* key);
  // The packed key of a record through the index's probe cache; `position`, when known, is
  // where the record stands in the array.
  const uint8_t* ProbeKey(Index& index, int32_t record, int32_t position = -1);
  const uint8_t* ProbeKeyAt(Index& index, size_t position) {
    return ProbeKey(index, index.array[position], static_cast<int32_t>(position));
  }
  // ProbeKeyAt under the table's lock held by the caller: a key in place is taken as is.
  const uint8_t* HeldKeyAt(Index& index, size_t position) {
    const uint8_t* key =
        index.probes ? index.probes->FindAt(index.array[position], static_cast<int32_t>(position))
                     : nullptr;
    return key != nullptr ? key : ProbeKeyAt(index, position);
  }
  // The packed key read from the record itself (for checks that must not trust the cache).
  std::vector<uint8_t> ReadKey(const Index& index, int32_t record);
  // The first position of the array whose key sorts before the one above it; -1 when in order.
  // Through the probe cache, the keys read stay there for the searches that follow the check;
  // otherwise each key is read from its record.
  int32_t FirstOutOfOrder(Index& index, bool through_cache);
  // Reads the keys of every record into the index's probe cache in physical order when it holds
  // them all, each in the slot of its place in the index. True when every key now cached was so
  // read afresh; false when the cache can't hold them all or a record can't be read (the keys
  // are then read one by one).
  bool FillProbes(Index& index);
  // Drops cached keys of records whose image changes.
  void ForgetKeys(int32_t record);
  // Drops every cached key (the records may have changed in ways not told one by one).
  void ForgetAllKeys();
  int32_t FindPositionIn(Index& index, int32_t record);
  void WriteIndexFile(double version);
  void MarkIndexFileStale();
  bool ReadArrays(const uint8_t* data, size_t size, size_t offset);

  TEasyDataManager& manager_;
  std::vector<Index> indexes_;
  bool progress_on_ = false;
  bool rebuilding_all_ = false;
  // The stamp on file was spoiled after the last write of .idx (see MarkIndexFileStale).
  bool file_marked_stale_ = false;
  // The small-table throttle: calls less than 1000 ms apart.
  bool has_last_call_ = false;
  uint32_t last_call_ = 0;
  int32_t burst_calls_ = 0;
  // The key searched for while the probe cache is searched (a cached key may be replaced).
  std::vector<uint8_t> search_key_;
};

}  // namespace hintarium::edb

namespace hintarium::edb {
// The index list of a manager (the indexes every manager is made with).
TIndexList& IndexListOf(TEasyDataManager& manager);
}  // namespace hintarium::edb
