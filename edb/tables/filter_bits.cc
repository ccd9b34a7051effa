/*
 * Keeps a bit set over record numbers in 64-bit words. Bits past size_ in the last word are held
 * at zero after construction, Invert and Or, so Count and Get see only real records.
 */
#include "edb/tables/filter_bits.h"

#include <bit>

namespace hintarium::edb {

TBitsArray::TBitsArray(int32_t size, bool set)
    : size_(size < 0 ? 0 : size),
      words_((static_cast<size_t>(size_) + 63) / 64, set ? ~uint64_t{0} : 0) {
  ClearTail();
}

int32_t TBitsArray::Count() const {
  int32_t count = 0;
  for (uint64_t word : words_) count += std::popcount(word);
  return count;
}

void TBitsArray::Invert() {
  for (uint64_t& word : words_) word = ~word;
  ClearTail();
}

void TBitsArray::And(const TBitsArray& other) {
  for (size_t i = 0; i < words_.size(); ++i) {
    // Words past the end of other count as clear, so those bits are cleared.
    words_[i] &= i < other.words_.size() ? other.words_[i] : 0;
  }
}

void TBitsArray::Or(const TBitsArray& other) {
  for (size_t i = 0; i < words_.size() && i < other.words_.size(); ++i) {
    words_[i] |= other.words_[i];
  }
  // other may be longer and carry bits past our size_.
  ClearTail();
}

std::vector<bool> TBitsArray::ToVector() const {
  std::vector<bool> bits(static_cast<size_t>(size_));
  for (int32_t i = 0; i < size_; ++i) bits[static_cast<size_t>(i)] = Get(i);
  return bits;
}

void TBitsArray::ClearTail() {
  // Example: size 70 keeps the low 6 bits of the second word.
  if (size_ % 64 != 0 && !words_.empty()) words_.back() &= (uint64_t{1} << (size_ % 64)) - 1;
}

}  // namespace hintarium::edb
