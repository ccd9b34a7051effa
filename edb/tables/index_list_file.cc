// Reading and writing <table>.idx:
//
//   [ ChangeCounter 4 ][ stored index count 4 ][ Version 8 ][ index headers ][ arrays ]
//
// with one array of RecordCount record numbers per stored index ("$" indexes are not stored).
#include <algorithm>
#include <climits>
#include <cstring>

#include "data/little_endian.h"
#include "edb/container/abstract_file.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/index_list.h"

namespace hintarium::edb {

namespace {

constexpr size_t kIdxHeaderSize = 16;
// A stored change counter no table reaches: the arrays on file are not to be trusted.
constexpr int32_t kStaleStamp = INT32_MIN;

}  // namespace

// Changed records may reach .dat (written behind) before the table header with the new
// ChangeCounter does; a crash in between would leave the old counter beside changed records
// and an .idx that still matches it. So the first change after .idx was written replaces
// the stamp on file with one no table has, and the next open rebuilds unless .idx was
// written again (at close) in between.
void TIndexList::MarkIndexFileStale() {
  if (file_marked_stale_ || manager_.ReadOnly()) return;
  TAbstractFile* idx = manager_.IdxFile();
  if (idx != nullptr && idx->GetSize() >= 4) {
    uint8_t stamp[4];
    StoreI32(stamp, kStaleStamp);
    idx->SetPosition(0);
    idx->WriteBuffer(stamp, 4);
  }
  file_marked_stale_ = true;
}

void TIndexList::SaveIndexFile() { WriteIndexFile(manager_.Header().Version); }

void TIndexList::WriteIndexFile(double version) {
  if (manager_.ReadOnly() || manager_.IdxFile() == nullptr) return;
  const int32_t n = manager_.RecordCount();
  std::vector<uint8_t> out(kIdxHeaderSize, 0);
  std::vector<int32_t> stored;
  for (int32_t i = 0; i < IndexCount(); ++i) {
    const std::string& name = indexes_[static_cast<size_t>(i)].header.Name;
    if (name.empty() || name[0] != '$') stored.push_back(i);
  }
  StoreI32(out.data(), manager_.Header().ChangeCounter);
  StoreI32(out.data() + 4, static_cast<int32_t>(stored.size()));
  StoreF64(out.data() + 8, version);
  for (int32_t i : stored) {
    std::vector<uint8_t> header =
        EncodeIndexHeader(indexes_[static_cast<size_t>(i)].header, version);
    out.insert(out.end(), header.begin(), header.end());
  }
  if (n > 0) {
    for (int32_t i : stored) {
      BuildIndex(i);
      const size_t at = out.size();
      out.resize(at + 4 * static_cast<size_t>(n));
      for (int32_t k = 0; k < n; ++k) {
        StoreI32(out.data() + at + 4 * static_cast<size_t>(k),
                 indexes_[static_cast<size_t>(i)].array[static_cast<size_t>(k)]);
      }
    }
  }
  TAbstractFile* idx = manager_.IdxFile();
  idx->SetPosition(0);
  idx->WriteBuffer(out.data(), static_cast<int32_t>(out.size()));
  idx->SetSize(static_cast<int32_t>(out.size()));
  file_marked_stale_ = false;
}

void TIndexList::SaveIfChanged() {
  TAbstractFile* idx = manager_.IdxFile();
  if (manager_.ReadOnly() || idx == nullptr) return;
  uint8_t counter[4];
  if (idx->GetSize() >= 4) {
    idx->SetPosition(0);
    idx->ReadBuffer(counter, 4);
    if (LoadI32(counter) == manager_.Header().ChangeCounter) return;
  }
  SaveIndexFile();
}

bool TIndexList::ReadArrays(const uint8_t* data, size_t size, size_t offset) {
  const int32_t n = manager_.RecordCount();
  const size_t bytes = 4 * static_cast<size_t>(n);
  std::vector<uint8_t> seen(static_cast<size_t>(n));
  for (Index& index : indexes_) {
    if (size - offset < bytes) return false;
    index.appended.clear();
    index.appended_keys.clear();
    index.array.resize(static_cast<size_t>(n));
    std::fill(seen.begin(), seen.end(), 0);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t record = LoadI32(data + offset + 4 * static_cast<size_t>(k));
      if (record < 0 || record >= n || seen[static_cast<size_t>(record)]) return false;
      seen[static_cast<size_t>(record)] = 1;
      index.array[static_cast<size_t>(k)] = record;
    }
    offset += bytes;
  }
  return true;
}

void TIndexList::Load() {
  Clear();
  TAbstractFile* idx = manager_.IdxFile();
  std::vector<uint8_t> data;
  if (idx != nullptr) {
    data.resize(static_cast<size_t>(std::max(idx->GetSize(), 0)));
    idx->SetPosition(0);
    idx->ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
  }
  const TTableHeader& table = manager_.Header();
  const int64_t fields = static_cast<int64_t>(manager_.Fields().size()) + 1;
  const int64_t max_fields = 10 * fields * fields;

  std::vector<TIndexHeader> headers;
  bool readable = false;
  int32_t stored_counter = 0;
  size_t offset = kIdxHeaderSize;
  if (data.size() >= kIdxHeaderSize) {
    stored_counter = LoadI32(data.data());
    const int32_t count = LoadI32(data.data() + 4);
    readable = count > 0;
    for (int32_t i = 0; readable && i < count; ++i) {
      TIndexHeader header;
      size_t used = 0;
      readable = DecodeIndexHeader(data.data() + offset, data.size() - offset, table.Version,
                                   max_fields, header, used);
      if (!readable) break;
      offset += used;
      headers.push_back(std::move(header));
    }
  }
  if (readable) {
    try {
      for (TIndexHeader& header : headers) {
        if (FindIndex(header.Name) >= 0) throw Exception("duplicate index name");
        Index index;
        index.key = std::make_unique<TIndexKey>(header, manager_.Fields(), manager_.Layout());
        index.header = std::move(header);
        indexes_.push_back(std::move(index));
      }
    } catch (const Exception&) {
      readable = false;  // a key field that the table does not have
    }
  }
  if (!readable) {
    const bool per_field = std::count_if(headers.begin(), headers.end(), [](const TIndexHeader& h) {
                             return !h.Name.empty() && h.Name[0] == '@';
                           }) > 1;
    indexes_.clear();
    CreateAutomaticIndexes(per_field);
    RebuildAll();
    SaveIndexFile();
    return;
  }
  if (stored_counter == table.ChangeCounter &&
      (table.RecordCount == 0 || ReadArrays(data.data(), data.size(), offset))) {
    for (Index& index : indexes_) index.built = true;
    if (table.RecordCount == 0) {
      for (Index& index : indexes_) index.array.clear();
    }
    // Another program may have sorted by another collation: each array is checked before its
    // first use (BuildIndex), so that opening stays quick.
    for (Index& index : indexes_) index.order_checked = false;
    return;
  }
  RebuildAll();
}

}  // namespace hintarium::edb
