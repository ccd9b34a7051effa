#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::edb {

class TEasyDatabaseManager;
class TTableSalvage;

// What to rebuild and where.
struct TRebuildRequest {
  std::string Container;  // the .edb holding the damaged table
  std::string Table;
  std::string Password;       // database password (a secret)
  std::string TablePassword;  // table password of an encrypted table (a secret)
  // A container to write the table into, made when missing. Empty: a new table name in the
  // same container, which is only done when that container is sound.
  std::string Out;
};

// What a rebuild saved and lost, and why.
struct TRebuildReport {
  std::string Container;           // where the rebuilt table is
  std::string Table;               // its name there
  bool ContainerSalvaged = false;  // the damaged container was copied file by file
  int32_t RecordsSaved = 0;
  int32_t RecordsLost = 0;
  std::vector<std::string> LostRecords;  // "record 7: its CRC text does not match"
  int32_t BlobValuesSaved = 0;
  int32_t BlobValuesLost = 0;
  std::vector<std::string> LostBlobValues;
  std::vector<std::string> Notes;  // indexes, new RecordIDs, files copied or left out
};

// Rebuilds a damaged table: reads what can be read of it and writes it anew, through the
// engine's own create and append, into --out or, when the container is sound, under a new
// name (TABLE_rebuilt, then TABLE_rebuilt2 ...) beside it; the damaged files are never
// written. A container with faults of its own is salvaged into Out (required then): every
// other file that reads whole is copied, the table is rebuilt. Raises with a clear message
// when the table header or field headers can't be read, when Out already holds the table,
// or when the container can't be opened at all.
TRebuildReport RebuildEdbTable(const TRebuildRequest& request);

// Writes the readable contents of `salvage` as a new table `name` in an open database (which
// must not hold that table) and reports what was saved and lost.
TRebuildReport WriteRebuiltTable(TTableSalvage& salvage, TEasyDatabaseManager& database,
                                 const std::string& name, const std::string& table_password);

}  // namespace hintarium::edb
