/*
 * Splits a ';'-separated list into field names trimmed of blanks, leaving out empty ones.
 */
#include "data/field_names.h"

namespace hintarium {

std::vector<std::string> SplitFieldNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const size_t first = list.find_first_not_of(' ', start);
    // Because first < end, a non-blank character exists before end, so last is found and end - 1
    // cannot underflow.
    if (first != std::string::npos && first < end) {
      const size_t last = list.find_last_not_of(' ', end - 1);
      names.push_back(list.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return names;
}

}  // namespace hintarium
