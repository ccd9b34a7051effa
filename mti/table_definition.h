#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::mti {

inline constexpr int kMaxFields = 76;
inline constexpr int kMaxIndexes = 26;
inline constexpr int kMaxKeyFields = 10;

// Index option bits.
inline constexpr int kIndexPrimary = 1;
inline constexpr int kIndexDescending = 2;
inline constexpr int kIndexCaseInsensitive = 4;

// One field of a table, as its definition file describes it.
struct FieldDef {
  std::string name;  // as stored (the dataset trims blanks)
  char type = 'X';   // type code letter
  int size = 0;      // declared size (strings: maximum characters + 1)
  int offset = 0;    // offset of the value inside the record
  int32_t flag = 0;  // preserved, not used
  bool required = false;
  bool has_default = false, has_min = false, has_max = false;
  std::string default_text, min_text, max_text;

  // Bytes the value occupies in the record.
  int Width() const;
};

// One index: its name, key fields (0-based, most significant first) and option bits.
struct IndexDef {
  std::string name;
  std::vector<int> fields;
  int options = 0;

  bool Descending() const { return (options & kIndexDescending) != 0; }
  bool CaseInsensitive() const { return (options & kIndexCaseInsensitive) != 0; }
};

// Everything the definition file says about a table.
struct TableDefinition {
  std::vector<FieldDef> fields;
  std::vector<IndexDef> indexes;
  int record_size = 0;
  int32_t blob_flag = 0;
  double version = 0;       // the stored format version
  int V = 0;                // version * 10, truncated
  int auto_inc_field = -1;  // the last "A" field, or -1

  bool HasBlobFile() const { return blob_flag != 0; }
  // V >= 30: index pages of 4096 bytes with key prefixes.
  bool LargeIndexFormat() const { return V >= 30; }
  // Index by exact name (case and length); -1 when there is none.
  int FindIndex(const std::string& name) const;
  // Field by name ignoring letter case and surrounding blanks; -1 when there is none.
  int FindField(const std::string& name) const;
};

// Leading and trailing blanks removed.
std::string TrimBlanks(const std::string& text);

}  // namespace hintarium::mti
