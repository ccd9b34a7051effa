#pragma once

#include <stdexcept>
#include <string>

namespace hintarium {

// Base of every error the program raises; the text is the message shown to the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace hintarium
