#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/dataset.h"
#include "search/indexed_base.h"

namespace hintarium::search {

// The tables of one base, open read-only and shared with every other opener (a running copy
// of a base program, an update); in the order of the base's table list.
class OpenTables {
 public:
  virtual ~OpenTables() = default;
  virtual Dataset& Table(size_t i) = 0;
  // The identity of table i's current record: the .mti record number or the .edb RecordID.
  virtual int64_t Identity(size_t i) = 0;
  // Table i's change counter, moved by every write.
  virtual int64_t ChangeCounter(size_t i) = 0;
};

// Raise the engine's message when a table can't be opened.
std::unique_ptr<OpenTables> OpenMtiTables(const IndexedBase& base);
// Only an existing "hintarium.edb" is opened, so that no empty database is ever made.
std::unique_ptr<OpenTables> OpenEdbTables(const IndexedBase& base, const std::string& password);

}  // namespace hintarium::search
