#pragma once

#include <string>
#include <vector>

#include "data/exception.h"
#include "update/base_tables.h"

namespace hintarium {

// A damaged issue table found before any base was touched.
class IssueDamaged : public Exception {
 public:
  using Exception::Exception;
};

// The check of the issue at the start of a run: the table check of "news.mti", "walks.mti"
// and "kons.mti" (read-only), then one read of every record. Throws IssueDamaged naming the
// table, the fault and the command that rebuilds it. Returns the issue records that no
// transfer carries because their title is empty, as "news.mti record 3 (no title)".
std::vector<std::string> CheckIssue(BaseTables& tables);

// The file name of an issue table: "news.mti", "walks.mti", "kons.mti".
const char* IssueFileName(IssueTable table);

}  // namespace hintarium
