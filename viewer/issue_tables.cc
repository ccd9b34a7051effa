#include "viewer/issue_tables.h"

#include "mti/mini_table.h"

namespace hintarium {

IssueTableOpener OpenIssueTables(std::string folder) {
  return [folder](const std::string& file_name) -> std::unique_ptr<Dataset> {
    auto table = std::make_unique<TMiniTable>();
    table->SetTableName(folder + file_name);
    table->SetOpenRetryCount(0);
    table->Open();
    return table;
  };
}

}  // namespace hintarium
