#pragma once

// Private to the dataset's own files: the observer a detail dataset hangs on its master.

#include "data/dataset.h"
#include "edb/tables/easy_dataset.h"

namespace hintarium::edb {

// Tells the detail when the master moves or changes.
class TEasyDataset::MasterLink : public DatasetObserver {
 public:
  explicit MasterLink(TEasyDataset& detail) : detail_(detail) {}
  void DatasetScrolled() override { detail_.MasterMoved(); }
  void DatasetChanged() override { detail_.MasterMoved(); }

 private:
  TEasyDataset& detail_;
};

}  // namespace hintarium::edb
