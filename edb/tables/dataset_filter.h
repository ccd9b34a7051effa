#pragma once

#include <memory>
#include <string>

#include "edb/tables/easy_dataset.h"

namespace hintarium::edb {

class TEasyDataManager;

// The filter language's entry point for the datasets: parses `text` with the filter options
// (foCaseInsensitive, foNoPartialCompare) and binds it to the table. `for_find`: strings
// compare partially only when the text's last-but-one character is "*". Raises the parse
// messages, the field-not-found message and the value conversion messages.
std::unique_ptr<TDatasetFilter> MakeDatasetFilter(TEasyDataManager& table, const std::string& text,
                                                  unsigned filter_options, bool for_find);

}  // namespace hintarium::edb
