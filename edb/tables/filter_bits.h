#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::edb {

// A set of physical record numbers 0 .. size - 1, one bit each; filter conditions yield one
// and "not", "and" and "or" combine them word by word.
class TBitsArray {
 public:
  TBitsArray() = default;
  // `size` bits, all clear (or all set).
  explicit TBitsArray(int32_t size, bool set = false);

  int32_t Size() const { return size_; }
  bool Get(int32_t bit) const { return (words_[Word(bit)] >> (bit & 63)) & 1; }
  void Set(int32_t bit) { words_[Word(bit)] |= uint64_t{1} << (bit & 63); }
  int32_t Count() const;

  void Invert();
  void And(const TBitsArray& other);
  void Or(const TBitsArray& other);

  std::vector<bool> ToVector() const;

 private:
  static size_t Word(int32_t bit) { return static_cast<size_t>(bit) >> 6; }
  void ClearTail();

  int32_t size_ = 0;
  std::vector<uint64_t> words_;
};

}  // namespace hintarium::edb
