#pragma once

#include "data/exception.h"

namespace hintarium::mti {

// Errors the dataset raises itself (as opposed to the engine's classes).
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace hintarium::mti
