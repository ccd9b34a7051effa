#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/dataset.h"
#include "update/issue_table_access.h"

namespace hintarium {

// Opens one table of the issue by its file name ("News.mti", "walks.mti", "kons.mti");
// throws when the table cannot be opened.
using IssueTableOpener = std::function<std::unique_ptr<Dataset>(const std::string& file_name)>;

// The program's issue tables: the .mti tables in `folder` (ending with "/"), always opened
// read-only (shared); `can_write` is no longer asked.
IssueTableOpener OpenIssueTables(std::string folder, WritableCheck can_write = CanWriteFile);

// The text of the error box for `message`, raised while working on the issue table `table`:
// when it tells of damage to an .mti table, followed by the command that rebuilds the table.
std::string IssueTableErrorText(const std::string& message, const Dataset& table);

// Opens `table` unless it is open; an error that tells of damage is raised again with the
// command that rebuilds the table.
void OpenIssueList(Dataset& table);

}  // namespace hintarium
