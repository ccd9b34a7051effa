#pragma once

#include <initializer_list>
#include <vector>

#include "data/dataset.h"
#include "update/base_tables.h"

namespace hintarium {

// The tables of one transfer. Closes the viewer's lists when made; opens tables in the order
// the transfer asks; Finish closes them in the transfer's closing order and reopens the lists.
// A transfer that stops on an error leaves the records posted so far, and its tables are then
// closed as well, so that nothing stays locked or unwritten.
class TransferTables {
 public:
  TransferTables(BaseTables& tables, ViewerLists lists);
  ~TransferTables();
  TransferTables(const TransferTables&) = delete;
  TransferTables& operator=(const TransferTables&) = delete;

  // Opens `table` and returns it.
  Dataset& Open(Dataset& table);
  // Closes the tables in `order`, then reopens the viewer's lists.
  void Finish(std::initializer_list<Dataset*> order);

 private:
  BaseTables& tables_;
  ViewerLists lists_;
  std::vector<Dataset*> opened_;
  bool finished_ = false;
};

}  // namespace hintarium
