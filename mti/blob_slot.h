#pragma once

#include <cstdint>
#include <string>

namespace hintarium::mti {

// The in-memory value of one blob field for one record.
struct TBlob {
  enum State { kNotLoaded = 0, kLoaded = 1, kModified = 2 };

  int field = -1;
  int32_t record = -1;  // record whose value the slot holds; -1 for none or a new record
  State state = kNotLoaded;
  std::string data;
};

}  // namespace hintarium::mti
