#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::mti {

// The filter state of every data-file record: 0 = not yet evaluated, 1 = accepted by the
// expression, 2 = rejected; two bits per record, four per byte, grown on demand to 1.2 times
// the size needed. Keeps the count of accepted records.
class TFilterList {
 public:
  enum State : uint8_t { kUnknown = 0, kAccepted = 1, kRejected = 2 };

  State Get(int32_t record) const;
  void Set(int32_t record, State state);
  void Clear();
  int32_t AcceptedCount() const { return accepted_; }

 private:
  std::vector<uint8_t> bits_;
  int32_t accepted_ = 0;
};

}  // namespace hintarium::mti
