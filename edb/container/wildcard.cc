#include "edb/container/wildcard.h"

namespace hintarium::edb {

namespace {

bool SameCharacter(unsigned char a, unsigned char b) {
  int difference = a > b ? a - b : b - a;
  return difference == 0 || difference == 32;
}

}  // namespace

// Greedy matching that returns to the last "*" on a mismatch: the same answers as trying
// every position for each "*", in linear time per star.
bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*" || mask == "*") return true;
  size_t n = 0, m = 0;
  size_t star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == '?' || SameCharacter(mask[m], name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace hintarium::edb
