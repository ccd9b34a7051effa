#pragma once

#include <functional>
#include <string>

namespace hintarium {

class TMiniTable;

// Whether this process may write the file at `path`.
using WritableCheck = std::function<bool(const std::string& path)>;

// The operating system's answer (access with write permission).
bool CanWriteFile(const std::string& path);

// True when the definition file of the .mti table `definition_path` and every file beside it
// with the same stem (data, index and blob files, in any letter case) can be written.
bool TableFilesWritable(const std::string& definition_path, const WritableCheck& can_write = CanWriteFile);

// The viewer and the update only read the issue tables: a closed issue table is opened
// writable, as ever, where its files can be written, and read-only where they cannot (an
// installed issue folder belongs to the system).
void ChooseIssueTableAccess(TMiniTable& table, const WritableCheck& can_write = CanWriteFile);

}  // namespace hintarium
