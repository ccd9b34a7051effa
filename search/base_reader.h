#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/indexed_base.h"
#include "search/open_tables.h"

namespace hintarium::search {

// One record as the index keeps it; texts in UTF-8.
struct BaseRecord {
  RecordKind kind = RecordKind::kCheat;
  std::string system;  // the console's name; "PC" for PC cheats and walkthroughs
  std::string title;
  std::string text;
  std::string date;   // "YYYY-MM-DD" of the last change ("UDate", else the first date), or ""
  std::string table;  // the base table it lives in
  int64_t id = 0;     // its identity there: the .mti record number or the .edb RecordID
};

// Reads one base's records for the index; nothing in the base folder is ever written.
class BaseReader {
 public:
  // Raises the engine's message when a table can't be opened (missing, damaged, wrong
  // password). `password` is the installed-base password, a secret.
  BaseReader(const IndexedBase& base, const std::string& password);
  ~BaseReader();
  BaseReader(const BaseReader&) = delete;
  BaseReader& operator=(const BaseReader&) = delete;

  // What tells whether the base changed: size and modification time of each of its files and
  // the change counter of each of its tables.
  const std::string& Stamp() const { return stamp_; }
  // Records of all its tables.
  int64_t RecordCount();
  // Every record of every table, in table order.
  void ReadAll(const std::function<void(const BaseRecord&)>& record);

 private:
  std::vector<IndexedTable> specs_;
  std::unique_ptr<OpenTables> tables_;
  std::string stamp_;
};

}  // namespace hintarium::search
