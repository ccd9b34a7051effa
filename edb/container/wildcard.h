#pragma once

#include <string>

namespace hintarium::edb {

// The directory search's mask rule: "*.*" and "*" match every name, "?" any one character,
// "*" any run of characters; other characters match when their codes are equal or differ
// by exactly 32.
bool MatchesMask(const std::string& name, const std::string& mask);

}  // namespace hintarium::edb
