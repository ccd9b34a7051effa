#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/dataset.h"

namespace hintarium {

// Opens one table of the issue by its file name ("News.mti", "walks.mti", "kons.mti");
// throws when the table cannot be opened.
using IssueTableOpener = std::function<std::unique_ptr<Dataset>(const std::string& file_name)>;

// The program's issue tables: the .mti tables in `folder` (ending with "/"), writable, opened.
IssueTableOpener OpenIssueTables(std::string folder);

}  // namespace hintarium
