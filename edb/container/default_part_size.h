#pragma once

#include <cstdint>
#include <string>

namespace hintarium::edb {

// The largest size a part file may reach on the volume holding file_name.
int64_t DefaultPartSize(const std::string& file_name);

}  // namespace hintarium::edb
