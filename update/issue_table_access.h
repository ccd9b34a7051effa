#pragma once

#include <functional>
#include <string>

#include "platform/file_io.h"

namespace hintarium {

namespace mti {
class TMiniTable;
}  // namespace mti

// Whether this process may write the file at `path`.
using WritableCheck = std::function<bool(const std::string& path)>;

// True when the definition file of the .mti table `definition_path` and every file beside it
// with the same stem (data, index and blob files, in any letter case) can be written.
bool TableFilesWritable(const std::string& definition_path,
                        const WritableCheck& can_write = CanWriteFile);

// The viewer and the update only read the issue tables: a closed issue table is always opened
// read-only (shared with other readers), whether or not its files could be written, so that
// nothing in the issue folder is ever written. `can_write` is no longer asked.
void ChooseIssueTableAccess(mti::TMiniTable& table, const WritableCheck& can_write = CanWriteFile);

}  // namespace hintarium
