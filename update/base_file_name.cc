/*
 * Joins folder and name and resolves letter case through ExistingPathIgnoringCase.
 */
#include "update/base_file_name.h"

#include "platform/file_name_case.h"

namespace hintarium {

std::string BaseFileName(const std::string& folder, const std::string& name) {
  return ExistingPathIgnoringCase(folder + name);
}

}  // namespace hintarium
