#pragma once

#include <functional>
#include <string>

namespace hintarium::exporting {

// Told as records are written: the table's export name, records done and the table's total.
using Progress = std::function<void(const std::string& table, int done, int total)>;

}  // namespace hintarium::exporting
