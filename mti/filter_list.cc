/*
 * Packs two bits of state per record into a growable byte vector, and keeps accepted_ in step on
 * every Set, so the count needs no scan.
 */
#include "mti/filter_list.h"

namespace hintarium::mti {

TFilterList::State TFilterList::Get(int32_t record) const {
  size_t byte = size_t(record) / 4;
  if (record < 0 || byte >= bits_.size()) return kUnknown;
  // For record 6: byte 1, shift 4.
  return State((bits_[byte] >> (2 * (record % 4))) & 3);
}

void TFilterList::Set(int32_t record, State state) {
  if (record < 0) return;
  size_t byte = size_t(record) / 4;
  // For example, byte 9 grows the vector to 10 * 12 / 10 + 1 = 13 bytes.
  if (byte >= bits_.size()) bits_.resize((byte + 1) * 12 / 10 + 1, 0);
  State old = Get(record);
  if (old == kAccepted) --accepted_;
  if (state == kAccepted) ++accepted_;
  int shift = 2 * (record % 4);
  bits_[byte] = uint8_t((bits_[byte] & ~(3 << shift)) | (state << shift));
}

void TFilterList::Clear() {
  bits_.clear();
  accepted_ = 0;
}

}  // namespace hintarium::mti
