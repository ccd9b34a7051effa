/*
 * Gathers a table's figures for display: it opens the table through the engine in design-time
 * mode, copies its definition, header and counts, and closes it again.
 */
#include "mti/table_info.h"

#include "mti/database_error.h"
#include "mti/db_engine.h"
#include "mti/random_file.h"
#include "mti/table_files.h"

namespace hintarium::mti {

TableInfo ReadTableInfo(const std::string& definition_name) {
  // Existence is checked on the case-insensitively resolved name, but the message names the path
  // as it was given.
  if (!SystemFileIo().IsFile(TableFiles(definition_name).Definition()))
    throw EDatabaseError("File not found: " + definition_name);
  TmtbDBEng engine;
  int rc = engine.Open(definition_name, TableOpenMode::kDesignTime, 0);
  const std::string exclusive = definition_name + " cannot be opened for exclusive use.";
  if (rc == kOpenDefinitionLocked) throw EDatabaseError(exclusive);
  // Any other negative result is reported as possible corruption, followed by the engine's line
  // about a missing file.
  if (rc < 0)
    throw EDatabaseError(exclusive + "  The table may be corrupted. Suggest rebuild" +
                         engine.MissingFileLine());
  TableInfo info;
  info.definition = engine.Definition();
  info.header = engine.Header();
  info.data_records = engine.RecordCount();
  info.free_records = int32_t(engine.FreeList().size());
  info.live_records = info.data_records - info.free_records;
  for (int i = 0; i < engine.IndexCount(); ++i)
    info.index_entries.push_back(engine.IndexAt(i).Total());
  // The blob figures stay 0 when the engine has no blob file.
  if (TBlobFile* blob = engine.BlobFile()) {
    info.blob_block_size = blob->BlockSize();
    info.blob_blocks = blob->BlockCount();
    info.blob_free_blocks = int32_t(blob->FreeList().size());
  }
  engine.Close();
  return info;
}

}  // namespace hintarium::mti
