#pragma once

#include <string>
#include <vector>

namespace hintarium {

// The check of `hintarium-tool edb check` on a closed .edb base: the container (pages, free
// space, directory), then the data, indexes and blobs of every table in it, read-only. Returns
// one text per fault ("cheat: ..." for a table's), empty when the base is consistent. Never
// writes; an error while checking is a fault. `table_password` opens encrypted tables.
std::vector<std::string> CheckEdbBase(const std::string& container, const std::string& password,
                                      const std::string& table_password = "");

}  // namespace hintarium
