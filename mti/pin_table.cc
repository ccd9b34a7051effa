/*
 * Holds one slot per record number modulo a power-of-two count, each remembering its record and
 * how many pins are open, so that Fetch and Release must pair on the same record; a different
 * record reaching a pinned slot raises the cache-invalid error instead of evicting it.
 */
#include "mti/pin_table.h"

#include "mti/mti_errors.h"

namespace hintarium::mti {

RecordPinTable::RecordPinTable(int record_size) {
  size_t count = 32;
  while (count > 1 && count * size_t(record_size + 7) > 65534) count /= 2;
  slots_.resize(count);
  for (Slot& slot : slots_) slot.buffer.assign(size_t(record_size + 7), 0);
}

uint8_t* RecordPinTable::Fetch(int32_t r) {
  Slot& slot = SlotOf(r);
  if (slot.record != r && slot.pins > 0) throw EMiniTbRecMgrError(kMsgRecordCacheInvalid);
  // A slot taken over from an unpinned record starts its pin count afresh.
  if (slot.record != r) slot.pins = 0;
  slot.record = r;
  ++slot.pins;
  return slot.buffer.data();
}

void RecordPinTable::Release(int32_t r) {
  Slot& slot = SlotOf(r);
  if (slot.record != r || slot.pins == 0) throw EMiniTbRecMgrError(kMsgRecordCacheInvalid);
  --slot.pins;
}

void RecordPinTable::Drop(int32_t r) {
  Slot& slot = SlotOf(r);
  if (slot.record != r) return;
  if (slot.pins > 0) throw EMiniTbRecMgrError(kMsgRecordCacheInvalid);
  slot.record = -1;
}

void RecordPinTable::Clear() {
  for (Slot& slot : slots_) {
    slot.record = -1;
    slot.pins = 0;
  }
}

}  // namespace hintarium::mti
