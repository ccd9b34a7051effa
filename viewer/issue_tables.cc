/*
 * Opens the issue's .mti tables and turns damage errors into messages that name the command that
 * rebuilds the damaged table.
 */
#include "viewer/issue_tables.h"

#include "data/exception.h"
#include "mti/mini_table.h"
#include "update/repair_hint.h"

namespace hintarium {

using mti::MtiRebuildCommand;
using mti::TMiniTable;

IssueTableOpener OpenIssueTables(std::string folder, WritableCheck can_write) {
  // Captures `folder` and `can_write` by value, so the opener stays usable after this call
  // returns. Table names are built as `folder` + file name, which is why the folder must end with
  // "/".
  return [folder, can_write](const std::string& file_name) -> std::unique_ptr<Dataset> {
    auto table = std::make_unique<TMiniTable>();
    table->SetTableName(folder + file_name);
    table->SetOpenRetryCount(0);
    // Access is chosen before OpenIssueList, because opening follows the mode set here.
    ChooseIssueTableAccess(*table, can_write);
    OpenIssueList(*table);
    return table;
  };
}

std::string IssueTableErrorText(const std::string& message, const Dataset& table) {
  const auto* mini = dynamic_cast<const TMiniTable*>(&table);
  // Only TMiniTable has a table name for the rebuild command; any other dataset keeps its message
  // unchanged.
  if (mini == nullptr) return message;
  return WithRepairHint(message, {MtiRebuildCommand(mini->TableName())});
}

void OpenIssueList(Dataset& table) {
  if (table.Active()) return;
  try {
    table.Open();
  } catch (const std::exception& error) {
    // Errors that do not tell of damage, such as a table held by a writer, are rethrown unchanged.
    if (!IsDamageMessage(error.what())) throw;
    throw Exception(IssueTableErrorText(error.what(), table));
  }
}

}  // namespace hintarium
