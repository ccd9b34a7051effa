#pragma once

#include <string>
#include <vector>

namespace hintarium {

// A list of field names as the datasets take it ("Titel;System"): split at each ';', blanks
// cut from both ends of every name, empty names left out.
std::vector<std::string> SplitFieldNames(const std::string& list);

}  // namespace hintarium
