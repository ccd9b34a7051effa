/*
 * Runs one PpmdModel over a whole block with a range coder. Encoding feeds each byte, then the end
 * marker, then flushes the coder. Decoding pulls symbols until the buffer is full or decoding
 * stops. Each call builds its own model, so both sides must use the same order and memory to stay
 * in step.
 */
#include "edb/container/ppmd.h"

#include "edb/container/ppmd_model.h"
#include "edb/container/ppmd_range_coder.h"

namespace hintarium::edb {

uint32_t PpmdInfoWord(int order, int memory_mb) {
  // For example, order 6 with 16 MB gives 5 | 15 << 4 | 6 << 12 = 24821.
  return static_cast<uint32_t>((order - 1) | ((memory_mb - 1) << 4) | (('G' - 'A') << 12));
}

bool PpmdEncode(const uint8_t* in, size_t size, int order, uint32_t memory,
                std::vector<uint8_t>& out) {
  PpmdModel model;
  if (!model.Init(order, memory)) return false;
  PpmdRangeEncoder coder(out);
  for (size_t i = 0; i < size; ++i) {
    if (!model.EncodeSymbol(coder, in[i])) return false;
  }
  // The marker escapes past every context, which EncodeSymbol reports as success only for
  // kEndMarker.
  if (!model.EncodeSymbol(coder, PpmdModel::kEndMarker)) return false;
  coder.Flush();
  return !coder.failed();
}

size_t PpmdDecode(const uint8_t* in, size_t size, int order, uint32_t memory, uint8_t* out,
                  size_t capacity) {
  PpmdModel model;
  if (!model.Init(order, memory)) return 0;
  PpmdRangeDecoder coder(in, size);
  size_t produced = 0;
  while (produced < capacity && !coder.damaged()) {
    int symbol = model.DecodeSymbol(coder);
    // A negative symbol stops decoding. Damage the coder notices after decoding a symbol also
    // drops that symbol.
    if (symbol < 0 || coder.damaged()) break;
    out[produced++] = static_cast<uint8_t>(symbol);
  }
  return produced;
}

}  // namespace hintarium::edb
