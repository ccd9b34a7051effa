#pragma once

// Fixtures for the index tests: a small table definition, record images kept in memory in
// place of the data file, and helpers that drive an index as the engine does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/exception.h"
#include "data/little_endian.h"
#include "mti/index_check.h"
#include "mti/index_file.h"
#include "mti/random_file.h"
#include "mti/record_compare.h"
#include "mti/table_definition.h"
#include "platform/scratch_folder.h"

namespace hintarium::mti::index_test {

inline FieldDef Field(const std::string& name, char type, int size, int offset) {
  FieldDef f;
  f.name = name;
  f.type = type;
  f.size = size;
  f.offset = offset;
  return f;
}

// Fields: 0 "Id" I at 8, 1 "Titel" S(21) at 12, 2 "Score" F at 33. Indexes: 0 "Primary" on Id,
// 1 "ByTitle" on Titel (case-insensitive), 2 "ByScore" on Score (descending).
inline TableDefinition MakeDefinition(bool large, bool primary_descending = false) {
  TableDefinition def;
  def.fields = {Field("Id", 'I', 4, 8), Field("Titel", 'S', 21, 12), Field("Score", 'F', 8, 33)};
  def.record_size = 41;
  def.version = large ? 5.0 : 2.0;
  def.V = large ? 50 : 20;
  def.indexes = {{"Primary", {0}, kIndexPrimary | (primary_descending ? kIndexDescending : 0)},
                 {"ByTitle", {1}, kIndexCaseInsensitive},
                 {"ByScore", {2}, kIndexDescending}};
  return def;
}

inline IndexFormat FormatOf(const TableDefinition& def) {
  return def.LargeIndexFormat() ? IndexFormat::kLarge : IndexFormat::kSmall;
}

// A record image; an empty title is null.
inline std::vector<uint8_t> MakeRecord(int32_t id, const std::string& title, double score) {
  std::vector<uint8_t> r(41 + 7, 0);
  r[0] = 1;
  StoreI32(&r[8], id);
  if (!title.empty()) {
    r[1] = 1;
    std::memcpy(&r[12], title.data(), std::min<size_t>(title.size(), 20));
  }
  r[2] = 1;
  StoreF64(&r[33], score);
  return r;
}

inline std::string ReadFile(const std::string& path) {
  std::string s;
  ReadWholeFile(path, &s);
  return s;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  RandomFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_EQ(f.WriteAt(0, bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
}

inline int32_t I32At(const std::string& bytes, size_t offset) {
  return LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

inline void PutI32At(std::string& bytes, size_t offset, int32_t v) {
  StoreI32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, v);
}

// Records in memory in place of the data file, and the engine's side of index maintenance.
class Table {
 public:
  explicit Table(TableDefinition def) : def(std::move(def)) {}

  TableDefinition def;
  std::map<int32_t, std::vector<uint8_t>> records;

  IndexRecordCompare Against(int index, const uint8_t* key) {
    return [this, index, key](int32_t record) {
      auto it = records.find(record);
      if (it == records.end()) throw Exception("no such record");
      return CompareKeys(def, index, key, it->second.data(), true);
    };
  }

  // Adds a record and inserts it into `index`; false when its key is already there.
  bool Insert(TIndex& index, int32_t number, const std::vector<uint8_t>& image) {
    records[number] = image;
    IndexSearchResult r = index.Search(image.data(), Against(index.Number(), image.data()));
    if (r.found) return false;
    index.Insert(number, image.data());
    return true;
  }

  void Remove(TIndex& index, int32_t number) {
    const std::vector<uint8_t>& image = records.at(number);
    IndexSearchResult r = index.Search(image.data(), Against(index.Number(), image.data()));
    ASSERT_TRUE(r.found);
    ASSERT_EQ(r.record, number);
    index.Delete();
  }

  // Record numbers in the order the index must hold them.
  std::vector<int32_t> Expected(int index) const {
    std::vector<int32_t> order;
    for (const auto& [n, image] : records) order.push_back(n);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return CompareKeys(def, index, records.at(a).data(), records.at(b).data(), true) < 0;
    });
    return order;
  }

  IndexCheckSource Source(int index) const {
    IndexCheckSource s;
    s.read_record = [this](int32_t r, std::vector<uint8_t>* image) {
      auto it = records.find(r);
      if (it == records.end()) return false;
      *image = it->second;
      return true;
    };
    s.compare = [this, index](const uint8_t* a, const uint8_t* b) {
      return CompareKeys(def, index, a, b, true);
    };
    for (const auto& [n, image] : records) s.live_records.push_back(n);
    return s;
  }
};

inline std::vector<int32_t> WalkForward(TIndex& index) {
  std::vector<int32_t> out;
  for (int32_t r = index.First(); r != -1; r = index.Next()) out.push_back(r);
  return out;
}

inline std::vector<int32_t> WalkBackward(TIndex& index) {
  std::vector<int32_t> out;
  for (int32_t r = index.Last(); r != -1; r = index.Prior()) out.push_back(r);
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace hintarium::mti::index_test
