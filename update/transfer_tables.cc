#include "update/transfer_tables.h"

namespace hintarium {

TransferTables::TransferTables(BaseTables& tables, ViewerLists lists)
    : tables_(tables), lists_(lists) {
  tables_.CloseViewerLists(lists_);
}

TransferTables::~TransferTables() {
  if (finished_) return;
  // The error that stopped the transfer is what the user must see; later ones are dropped.
  for (Dataset* table : opened_) {
    try {
      table->Close();
    } catch (...) {
    }
  }
  try {
    tables_.ReopenViewerLists(lists_);
  } catch (...) {
  }
}

Dataset& TransferTables::Open(Dataset& table) {
  opened_.push_back(&table);
  table.Open();
  return table;
}

void TransferTables::Finish(std::initializer_list<Dataset*> order) {
  for (Dataset* table : order) table->Close();
  finished_ = true;
  tables_.ReopenViewerLists(lists_);
}

}  // namespace hintarium
