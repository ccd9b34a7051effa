#pragma once

// PPMd variant G: prediction by partial matching with information inheritance.
//
// The model keeps a tree of contexts (the last 1..order bytes) in a PpmdAllocator. Every
// context lists the symbols seen after it with frequencies, most frequent first, and points
// to its suffix (the same context one byte shorter); the root (order 0) starts with all 256
// symbols. A symbol is coded in the longest matching context; when it is not there an escape
// is coded and the search goes on in the suffix with the symbols already tried masked out.
// An escape out of the root (order -1) is the end marker.
//
//  - Contexts with one symbol ("binary" contexts) code a single yes/no decision whose
//    probability comes from a 128 x 16 table, chosen by the symbol's frequency, whether the
//    previous symbol was predicted at once, the size of the suffix and the previous byte.
//  - In masked contexts the escape frequency comes from 43 x 8 adaptive secondary
//    estimation contexts, chosen by the number of unmasked symbols and three flags.
//  - New contexts inherit an initial frequency for their symbol from the suffix
//    (information inheritance); successors of fresh contexts point into the text area until
//    the context is needed.
//  - When the allocator is exhausted the whole model is restarted from scratch.
//
// Encoder and decoder run the same model step for step; the decoder builds the model from
// what it decodes, so damaged input only yields other symbols, never an inconsistent model.

#include <cstdint>

#include "edb/container/ppmd_allocator.h"
#include "edb/container/ppmd_range_coder.h"

namespace hintarium::edb {

class PpmdModel {
 public:
  static constexpr int kMaxOrder = 16;
  static constexpr int kEndMarker = -1;  // DecodeSymbol: the end marker was read
  static constexpr int kDamaged = -2;    // DecodeSymbol: the input can't be a valid stream

  // Obtains `memory` bytes and starts a fresh model; false when the memory can't be obtained.
  bool Init(int max_order, uint32_t memory);

  // Codes one byte, or kEndMarker; false when the model can't code it (the output is unusable).
  bool EncodeSymbol(PpmdRangeEncoder& coder, int symbol);
  // Decodes one byte, kEndMarker or kDamaged.
  int DecodeSymbol(PpmdRangeDecoder& coder);

  // Number of model restarts so far (memory exhaustion).
  int restarts() const { return restarts_; }

 private:
  struct State;
  struct Context;
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };

  void Restart();
  State* StateAt(uint32_t ref) const;
  Context* ContextAt(uint32_t ref) const;
  State* StatsOf(const Context* context) const;
  State* OneState(Context* context) const;
  uint32_t RefOf(const void* pointer) const;
  State* FindState(Context* context, uint8_t symbol) const;

  uint16_t* BinaryProbability();
  See* MakeEscapeFrequency(unsigned unmasked, unsigned masked, uint32_t* escape);
  static void UpdateSee(See* see);
  void NewMask();
  void MaskAll(State** ps, unsigned n);
  // The unmasked symbols of a context, gathered in one pass that also looks for a symbol.
  struct Gathered {
    unsigned n = 0;      // symbols in ps
    uint32_t sum = 0;    // their frequencies
    unsigned at = 0;     // place of the symbol looked for in ps; n when absent
    uint32_t below = 0;  // frequencies before it
  };
  Gathered Unmasked(State** ps, int symbol) const;
  bool EscapeToSuffix(State** ps, int symbol, Gathered* gathered);
  void Found(State* s);

  void UpdateFirst();
  void UpdateNext();
  void UpdateMasked();
  void UpdateBinary();
  void NextContext();
  void Rescale();
  uint32_t CreateSuccessors(bool skip);
  void UpdateModel();
  bool AddSymbolToContexts(uint8_t symbol, unsigned freq, uint32_t successor);
  void RestartAfterExhaustion();

  PpmdAllocator memory_;
  int max_order_ = 0;
  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  unsigned order_fall_ = 0;
  unsigned init_escape_ = 0;
  unsigned prev_success_ = 0;
  uint8_t prev_symbol_ = 0;
  int restarts_ = 0;

  uint8_t mask_[256];
  uint8_t escape_count_ = 0;
  uint16_t binary_summ_[128][16];
  See see_[43][8];
  See dummy_see_;
};

}  // namespace hintarium::edb
