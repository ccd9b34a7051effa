/*
 * Implements an adaptive PPMd variant G model that predicts each byte from contexts of up to
 * max_order_ preceding bytes, stored as offsets inside one PpmdAllocator block. EncodeSymbol and
 * DecodeSymbol make the same decisions step for step. One-symbol contexts are coded with the
 * binary probability table and others with their frequency lists. After an escape, symbols already
 * tried are masked and coding moves to suffix contexts, whose escape frequencies come from see_.
 * After a symbol, the Update methods adjust frequencies, and NextContext or UpdateModel moves to
 * the next context, building successors and adding the symbol to longer contexts. When memory runs
 * out the model restarts from the 256-symbol root, at the same point on both sides.
 */
#include "edb/container/ppmd_model.h"

#include <cstring>
#include <utility>

namespace hintarium::edb {

namespace {

// A symbol frequency above this triggers Rescale.
constexpr unsigned kMaxFreq = 124;
constexpr int kPeriodBits = 7;
constexpr unsigned kInterval = 1u << kPeriodBits;
constexpr int kTotalBits = 14;
// Binary probabilities are fractions of 2^14 = 16384, updated in steps scaled by 1/128.
constexpr unsigned kBinScale = 1u << kTotalBits;

// Escape estimates of binary contexts, one per column of the 128 x 16 table.
constexpr uint16_t kInitBinEscape[16] = {15581, 7999,  22975, 18675, 24571, 21829, 25553, 23965,
                                         25761, 23228, 26162, 24657, 26870, 21659, 27594, 15024};
// Initial escape frequency of a context that grows out of a binary one, by its probability.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct Tables {
  Tables() {
    // Rows of the escape estimation: one per count of unmasked symbols up to 12, then wider.
    unsigned row = 0, left = 1;
    for (int i = 0; i < 256; ++i) {
      // The index is the unmasked count - 1. Counts 1..14 get a row each, then rows widen by one
      // count every two rows, capped at 42 to fit see_'s 43 rows.
      unmasked_to_row[i] = static_cast<uint8_t>(row < 42 ? row : 42);
      if (--left == 0) {
        ++row;
        left = row < 12 ? 1 : (row - 12) / 2 + 1;
      }
    }
    for (int i = 0; i < 256; ++i) {
      // A suffix of 1 symbol gives 0, 2 gives 2, 3..11 give 8 and more give 10. With prev_success_
      // (0 or 1) and the 4 below, the column stays within 0..15.
      suffix_size_column[i] = i == 0 ? 0 : i == 1 ? 2 : i < 11 ? 8 : 10;
      high_bits_column[i] = i < 0x40 ? 0 : 4;
    }
  }
  uint8_t unmasked_to_row[256];
  uint8_t suffix_size_column[256];  // by the suffix's symbol count - 1
  uint8_t high_bits_column[256];    // by the previous byte
};

const Tables kTables;

unsigned Mean(unsigned probability) {
  // The mean is the probability / 128, rounded: for 8000, (8000 + 32) >> 7 = 62.
  return (probability + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

}  // namespace

struct PpmdModel::State {
  uint8_t symbol;
  uint8_t freq;
  // The successor is split into 16-bit halves so State stays 6 bytes with 2-byte alignment. It
  // points either to a context or into the text area.
  uint16_t successor_low;
  uint16_t successor_high;

  uint32_t successor() const { return successor_low | uint32_t{successor_high} << 16; }
  void set_successor(uint32_t ref) {
    successor_low = static_cast<uint16_t>(ref);
    successor_high = static_cast<uint16_t>(ref >> 16);
  }
};

// A context: its symbol count and frequency sum, its symbol list and its suffix. A context
// with one symbol keeps that symbol's state in place of the sum and the list.
struct PpmdModel::Context {
  uint16_t num_stats;
  uint16_t summ_freq;
  uint16_t stats_low;
  uint16_t stats_high;
  uint16_t suffix_low;
  uint16_t suffix_high;

  uint32_t stats() const { return stats_low | uint32_t{stats_high} << 16; }
  uint32_t suffix() const { return suffix_low | uint32_t{suffix_high} << 16; }
  void set_stats(uint32_t ref) {
    stats_low = static_cast<uint16_t>(ref);
    stats_high = static_cast<uint16_t>(ref >> 16);
  }
  void set_suffix(uint32_t ref) {
    suffix_low = static_cast<uint16_t>(ref);
    suffix_high = static_cast<uint16_t>(ref >> 16);
  }
};

PpmdModel::State* PpmdModel::StateAt(uint32_t ref) const {
  return reinterpret_cast<State*>(memory_.base() + ref);
}

PpmdModel::Context* PpmdModel::ContextAt(uint32_t ref) const {
  return reinterpret_cast<Context*>(memory_.base() + ref);
}

PpmdModel::State* PpmdModel::StatsOf(const Context* context) const {
  return StateAt(context->stats());
}

// The single state sits at bytes 2..7, on top of summ_freq and stats, so those fields mean nothing
// while num_stats is 1.
PpmdModel::State* PpmdModel::OneState(Context* context) const {
  return reinterpret_cast<State*>(reinterpret_cast<uint8_t*>(context) + 2);
}

uint32_t PpmdModel::RefOf(const void* pointer) const {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(pointer) - memory_.base());
}

PpmdModel::State* PpmdModel::FindState(Context* context, uint8_t symbol) const {
  State* s = StatsOf(context);
  // Only valid for contexts with a list; returns nullptr when the symbol is absent.
  for (unsigned i = context->num_stats; i != 0; --i, ++s) {
    if (s->symbol == symbol) return s;
  }
  return nullptr;
}

bool PpmdModel::Init(int max_order, uint32_t memory) {
  // These asserts pin the layouts that the offset arithmetic and OneState rely on.
  static_assert(sizeof(State) == 6 && alignof(State) == 2);
  static_assert(sizeof(Context) == PpmdAllocator::kUnitSize && alignof(Context) == 2);
  // The order must be 1..kMaxOrder; the allocator rejects memory below kMinSize.
  if (max_order < 1 || max_order > kMaxOrder) return false;
  max_order_ = max_order;
  if (!memory_.Init(memory)) return false;
  restarts_ = 0;
  Restart();
  return true;
}

void PpmdModel::Restart() {
  memory_.Restart();
  std::memset(mask_, 0, sizeof mask_);
  escape_count_ = 1;
  order_fall_ = max_order_;
  init_escape_ = 0;
  prev_success_ = 0;
  prev_symbol_ = 0;

  min_context_ = max_context_ = ContextAt(memory_.AllocContext());
  min_context_->set_suffix(0);
  min_context_->num_stats = 256;
  // The root holds all 256 bytes at frequency 1. The extra 1 in the sum is the escape share.
  min_context_->summ_freq = 256 + 1;
  // 128 units × 12 bytes hold exactly 256 six-byte states.
  uint32_t stats = memory_.AllocUnits(PpmdAllocator::UnitsToIndex(128));
  min_context_->set_stats(stats);
  found_state_ = StateAt(stats);
  for (int i = 0; i < 256; ++i) {
    State* s = found_state_ + i;
    s->symbol = static_cast<uint8_t>(i);
    s->freq = 1;
    s->set_successor(0);
  }

  // Rows with a higher symbol frequency start with less escape. Row 0, column 0 gives 16384 -
  // 15581 / 2 = 8594.
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 16; ++j)
      binary_summ_[i][j] = static_cast<uint16_t>(kBinScale - kInitBinEscape[j] / (i + 2));
  }
  for (int i = 0; i < 43; ++i) {
    for (See& see : see_[i]) {
      see.shift = kPeriodBits - 4;
      // With shift 3, row i starts at (5i + 10) << 3, a mean escape of 5i + 10.
      see.summ = static_cast<uint16_t>((5 * i + 10) << see.shift);
      see.count = 4;
    }
  }
  dummy_see_ = See{0, kPeriodBits, 64};
}

void PpmdModel::RestartAfterExhaustion() {
  ++restarts_;
  Restart();
}

void PpmdModel::NewMask() {
  // A symbol is masked when its entry equals escape_count_, so bumping the counter unmasks
  // everything at once. The array is cleared on wrap so stale marks can't match.
  if (++escape_count_ == 0) {
    std::memset(mask_, 0, sizeof mask_);
    escape_count_ = 1;
  }
}

uint16_t* PpmdModel::BinaryProbability() {
  const State* s = OneState(min_context_);
  // Frequency f picks row f - 1, capped at 127.
  unsigned row = s->freq == 0 ? 0 : s->freq > 128 ? 127 : s->freq - 1u;
  // With no suffix, the root counts as 1 symbol.
  unsigned suffix_stats = min_context_->suffix() ? ContextAt(min_context_->suffix())->num_stats : 1;
  // Example: prev_success_ 1, a 5-symbol suffix (8) and previous byte 'a' ≥ 0x40 (4) give column
  // 13.
  unsigned column = prev_success_ + kTables.suffix_size_column[(suffix_stats - 1) & 255] +
                    kTables.high_bits_column[prev_symbol_];
  return &binary_summ_[row][column];
}

PpmdModel::See* PpmdModel::MakeEscapeFrequency(unsigned unmasked, unsigned masked,
                                               uint32_t* escape) {
  Context* mc = min_context_;
  // A context holding all 256 symbols uses a fixed escape of 1 and dummy_see_.
  if (mc->num_stats == 256) {
    *escape = 1;
    return &dummy_see_;
  }
  int suffix_extra = mc->suffix() ? int{ContextAt(mc->suffix())->num_stats} - mc->num_stats : 0;
  // Bit 1 is set when fewer symbols are unmasked than the suffix has extra. Bit 2 is set when
  // summ_freq is below 11 per symbol. Bit 4 is set when more symbols are masked than unmasked.
  unsigned column = (int(unmasked) < suffix_extra) + 2 * (mc->summ_freq < 11u * mc->num_stats) +
                    4 * (masked > unmasked);
  See* see = &see_[kTables.unmasked_to_row[(unmasked - 1) & 255]][column];
  // The estimate is taken out of summ now and given back through UpdateSee after a hit, or by
  // adding the total after an escape.
  unsigned r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  *escape = r + (r == 0);
  return see;
}

void PpmdModel::UpdateSee(See* see) {
  // When count reaches 0, summ and the scale double together, keeping the mean. For example, shift
  // 3 becomes 4 with count 24.
  if (see->shift < kPeriodBits && --see->count == 0) {
    see->summ = static_cast<uint16_t>(see->summ << 1);
    see->count = static_cast<uint8_t>(3 << see->shift++);
  }
}

void PpmdModel::Found(State* s) {
  found_state_ = s;
  prev_symbol_ = s->symbol;
}

// The symbol was the first of a multi-symbol context.
void PpmdModel::UpdateFirst() {
  // Success means the first symbol held more than half the context's total.
  prev_success_ = 2u * found_state_->freq > min_context_->summ_freq;
  min_context_->summ_freq = static_cast<uint16_t>(min_context_->summ_freq + 4);
  found_state_->freq = static_cast<uint8_t>(found_state_->freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  NextContext();
}

// The symbol was found further down the list of the first context tried.
void PpmdModel::UpdateNext() {
  State* s = found_state_;
  s->freq = static_cast<uint8_t>(s->freq + 4);
  min_context_->summ_freq = static_cast<uint16_t>(min_context_->summ_freq + 4);
  // UpdateNext is only called for a non-first symbol, so s[-1] exists. A symbol that passes its
  // neighbour swaps up one place.
  if (s[0].freq > s[-1].freq) {
    std::swap(s[0], s[-1]);
    found_state_ = --s;
    if (s->freq > kMaxFreq) Rescale();
  }
  NextContext();
}

// The symbol was found after one or more escapes.
void PpmdModel::UpdateMasked() {
  found_state_->freq = static_cast<uint8_t>(found_state_->freq + 4);
  min_context_->summ_freq = static_cast<uint16_t>(min_context_->summ_freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  UpdateModel();
}

void PpmdModel::UpdateBinary() {
  // Binary frequencies stop at 128, the last row of binary_summ_.
  if (found_state_->freq < 128) ++found_state_->freq;
  prev_success_ = 1;
  NextContext();
}

void PpmdModel::NextContext() {
  uint32_t successor = found_state_->successor();
  // Only at full order with a successor above the text is the successor a real context. An offset
  // at or below text() points into raw history that UpdateModel must still build into contexts.
  if (order_fall_ == 0 && successor > memory_.text()) {
    min_context_ = max_context_ = ContextAt(successor);
  } else {
    UpdateModel();
  }
}

// Halves the frequencies of the current context, keeps the list sorted and drops the
// symbols that fall to 0.
void PpmdModel::Rescale() {
  Context* mc = min_context_;
  State* stats = StatsOf(mc);
  State* s = found_state_;
  {
    State found = *s;
    // The found state is moved to the front first.
    for (; s != stats; --s) s[0] = s[-1];
    *s = found;
  }
  // Subtracting every symbol's frequency from the total leaves the escape share.
  unsigned escape = mc->summ_freq - s->freq;
  // With adder 1, frequency 1 halves to 1. Only at full order with a suffix can symbols fall to 0
  // and be dropped.
  unsigned adder = (order_fall_ != 0 || mc->suffix() == 0) ? 1 : 0;
  // The first symbol gets +4 before halving: 125 becomes (125 + 4 + 1) >> 1 = 65.
  s->freq = static_cast<uint8_t>((s->freq + 4 + adder) >> 1);
  unsigned sum = s->freq;
  unsigned i = mc->num_stats - 1u;
  do {
    escape -= (++s)->freq;
    s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
    sum += s->freq;
    // Insertion sort keeps the list in descending frequency.
    if (s[0].freq > s[-1].freq) {
      State* s1 = s;
      State moved = *s1;
      do {
        s1[0] = s1[-1];
      } while (--s1 != stats && moved.freq > s1[-1].freq);
      *s1 = moved;
    }
  } while (--i);

  // i is 0 here. It counts the zero-frequency tail, and each dropped symbol adds 1 to escape.
  if (s->freq == 0) {
    unsigned num_stats = mc->num_stats;
    do {
      ++i;
    } while ((--s)->freq == 0);
    escape += i;
    mc->num_stats = static_cast<uint16_t>(num_stats - i);
    // The frequency is halved in step with escape. The list block of (n + 1) / 2 units, two states
    // per unit, is then freed.
    if (mc->num_stats == 1) {
      State only = *stats;
      do {
        only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
        escape >>= 1;
      } while (escape > 1);
      memory_.FreeUnits(RefOf(stats), PpmdAllocator::UnitsToIndex((num_stats + 1) >> 1));
      found_state_ = OneState(mc);
      *found_state_ = only;
      return;
    }
    // For example, 7 states need 4 units and 5 states need 3.
    unsigned old_units = (num_stats + 1) >> 1, new_units = (mc->num_stats + 1u) >> 1;
    if (old_units != new_units)
      mc->set_stats(memory_.ShrinkUnits(RefOf(stats), old_units, new_units));
  }
  // The escape share is halved, rounding up.
  mc->summ_freq = static_cast<uint16_t>(sum + escape - (escape >> 1));
  found_state_ = StatsOf(mc);
}

// Builds the missing contexts between the found state's context and the text position its
// successor points to; returns the deepest one, or 0 when memory is exhausted.
uint32_t PpmdModel::CreateSuccessors(bool skip) {
  // Walks the suffixes, collecting states that still point at the same text position, until one
  // leads to a real context c. The new one-symbol contexts then chain from c outward.
  Context* c = min_context_;
  uint32_t up_branch = found_state_->successor();
  uint8_t symbol = found_state_->symbol;
  State* ps[kMaxOrder + 2];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;
  while (c->suffix() != 0) {
    c = ContextAt(c->suffix());
    State* s = c->num_stats != 1 ? FindState(c, symbol) : OneState(c);
    if (s == nullptr) return 0;
    if (s->successor() != up_branch) {
      c = ContextAt(s->successor());
      if (num_ps == 0) return RefOf(c);
      break;
    }
    // ps holds at most kMaxOrder + 2 states; overflowing counts as failure.
    if (num_ps == kMaxOrder + 2) return 0;
    ps[num_ps++] = s;
  }
  if (num_ps == 0) return RefOf(c);
  // up_branch must lie inside the text written so far.
  if (up_branch == 0 || up_branch >= memory_.text()) return 0;

  State up;
  // The new contexts predict the byte that followed in the text, and their successor points one
  // byte further.
  up.symbol = memory_.base()[up_branch];
  up.set_successor(up_branch + 1);
  if (c->num_stats == 1) {
    up.freq = OneState(c)->freq;
  } else {
    State* s = FindState(c, up.symbol);
    if (s == nullptr) return 0;
    uint32_t cf = s->freq - 1u;
    uint32_t s0 = c->summ_freq - c->num_stats - cf;
    if (s0 == 0) s0 = 1;
    // For cf 3 and s0 22, 2cf ≤ s0 gives 1 + (15 > 22) = 1. For cf 20 and s0 10, 1 + 69 / 20 = 4.
    up.freq = static_cast<uint8_t>(
        1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  }

  uint32_t child = RefOf(c);
  do {
    uint32_t ref = memory_.AllocContext();
    if (ref == 0) return 0;
    Context* made = ContextAt(ref);
    made->num_stats = 1;
    *OneState(made) = up;
    made->set_suffix(child);
    // Each collected state is pointed at its new context, innermost first.
    ps[--num_ps]->set_successor(ref);
    child = ref;
  } while (num_ps != 0);
  return child;
}

void PpmdModel::UpdateModel() {
  const uint8_t symbol = found_state_->symbol;
  const unsigned freq = found_state_->freq;
  uint32_t found_successor = found_state_->successor();

  // A rarely seen symbol is also credited in the suffix: +1 (up to 32) in a one-symbol context,
  // otherwise +2 with a move up one place.
  if (freq < kMaxFreq / 4 && min_context_->suffix() != 0) {
    Context* c = ContextAt(min_context_->suffix());
    if (c->num_stats == 1) {
      State* s = OneState(c);
      if (s->freq < 32) ++s->freq;
    } else {
      State* s = StatsOf(c);
      if (s->symbol != symbol) {
        s = FindState(c, symbol);
        // The first state was already checked, so s[-1] exists.
        if (s != nullptr && s[0].freq >= s[-1].freq) {
          std::swap(s[0], s[-1]);
          --s;
        }
      }
      if (s != nullptr && s->freq < kMaxFreq - 9) {
        s->freq = static_cast<uint8_t>(s->freq + 2);
        c->summ_freq = static_cast<uint16_t>(c->summ_freq + 2);
      }
    }
  }

  if (order_fall_ == 0) {
    // At full order the successors are built from the text without appending the symbol.
    uint32_t made = CreateSuccessors(true);
    if (made == 0) return RestartAfterExhaustion();
    min_context_ = max_context_ = ContextAt(made);
    found_state_->set_successor(made);
    return;
  }

  // Otherwise the symbol is appended to the text, and successor becomes a raw pointer just past
  // it.
  if (!memory_.PutText(symbol)) return RestartAfterExhaustion();
  uint32_t successor = memory_.text();
  if (found_successor != 0) {
    // A successor at or below the text position is raw history and must be built into contexts
    // now.
    if (found_successor <= successor) {
      uint32_t made = CreateSuccessors(false);
      if (made == 0) return RestartAfterExhaustion();
      found_successor = made;
    }
    if (--order_fall_ == 0) {
      successor = found_successor;
      // The appended byte is taken back when longer contexts exist.
      if (max_context_ != min_context_) memory_.UnputText();
    }
  } else {
    // Without a successor, the found state points into the text and coding continues from the same
    // context.
    found_state_->set_successor(successor);
    found_successor = RefOf(min_context_);
  }
  if (!AddSymbolToContexts(symbol, freq, successor)) return RestartAfterExhaustion();
  min_context_ = max_context_ = ContextAt(found_successor);
}

// Adds the found symbol to every context from the longest one down to (not including) the
// one it was found in.
bool PpmdModel::AddSymbolToContexts(uint8_t symbol, unsigned freq, uint32_t successor) {
  const unsigned ns = min_context_->num_stats;
  // s0 is the found context's total without the found symbol, less one per symbol.
  const unsigned s0 = min_context_->summ_freq - ns - (freq - 1);
  for (Context* c = max_context_; c != min_context_;) {
    unsigned ns1 = c->num_stats;
    if (ns1 != 1) {
      // An even count means the list's units are full (two states per unit), so it grows by one
      // unit.
      if ((ns1 & 1) == 0) {
        uint32_t moved = memory_.ExpandUnits(c->stats(), ns1 >> 1);
        if (moved == 0) return false;
        c->set_stats(moved);
      }
      // summ_freq gets +1 when this context has under half the symbols of the found one. It gets
      // +2 more when it has at most a quarter and a small sum.
      c->summ_freq = static_cast<uint16_t>(c->summ_freq + (2 * ns1 < ns) +
                                           2 * ((4 * ns1 <= ns) & (c->summ_freq <= 8 * ns1)));
    } else {
      uint32_t ref = memory_.AllocUnits(0);
      if (ref == 0) return false;
      State* s = StateAt(ref);
      *s = *OneState(c);
      c->set_stats(ref);
      // The old single frequency doubles, or becomes 120 once it reaches 30.
      s->freq = s->freq < kMaxFreq / 4 - 1 ? static_cast<uint8_t>(s->freq << 1) : kMaxFreq - 4;
      c->summ_freq = static_cast<uint16_t>(s->freq + init_escape_ + (ns > 3));
    }
    uint32_t cf = 2 * freq * (c->summ_freq + 6u);
    uint32_t sf = s0 + c->summ_freq;
    // For freq 4, summ 20 and s0 30: cf = 208 and sf = 50, so 208 < 300 gives cf = 1 + 1 + 1 = 3,
    // and summ gains 3.
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      c->summ_freq = static_cast<uint16_t>(c->summ_freq + 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      c->summ_freq = static_cast<uint16_t>(c->summ_freq + cf);
    }
    State* s = StatsOf(c) + ns1;
    s->set_successor(successor);
    s->symbol = symbol;
    s->freq = static_cast<uint8_t>(cf);
    c->num_stats = static_cast<uint16_t>(ns1 + 1);
    // The root has no suffix; this stops at it.
    if (c->suffix() == 0) break;
    c = ContextAt(c->suffix());
  }
  return true;
}

// Collects the unmasked symbols of the current context, finding `symbol` (-1: none) on the way.
PpmdModel::Gathered PpmdModel::Unmasked(State** ps, int symbol) const {
  Gathered g;
  // 256 marks "not found". It then becomes n, so g.at < g.n fails.
  g.at = 256;
  State* s = StatsOf(min_context_);
  if (min_context_->num_stats == 1) s = OneState(min_context_);
  for (unsigned i = min_context_->num_stats; i != 0; --i, ++s) {
    if (mask_[s->symbol] != escape_count_) {
      if (s->symbol == symbol) {
        g.at = g.n;
        // below is the cumulative frequency of the unmasked symbols before this one.
        g.below = g.sum;
      }
      ps[g.n++] = s;
      g.sum += s->freq;
    }
  }
  if (g.at == 256) g.at = g.n;
  return g;
}

void PpmdModel::MaskAll(State** ps, unsigned n) {
  for (unsigned i = 0; i < n; ++i) mask_[ps[i]->symbol] = escape_count_;
}

// Moves to the next shorter context that has unmasked symbols; false past the root.
bool PpmdModel::EscapeToSuffix(State** ps, int symbol, Gathered* gathered) {
  do {
    // order_fall_ grows with each step down, including the failing step past the root.
    ++order_fall_;
    uint32_t suffix = min_context_->suffix();
    if (suffix == 0) return false;
    min_context_ = ContextAt(suffix);
    *gathered = Unmasked(ps, symbol);
  } while (gathered->n == 0);
  return true;
}

bool PpmdModel::EncodeSymbol(PpmdRangeEncoder& coder, int symbol) {
  unsigned masked;
  if (min_context_->num_stats != 1) {
    Context* mc = min_context_;
    State* s = StatsOf(mc);
    if (s->symbol == symbol) {
      coder.Encode(0, s->freq, mc->summ_freq);
      Found(s);
      UpdateFirst();
      return true;
    }
    prev_success_ = 0;
    uint32_t sum = s->freq;
    for (unsigned i = mc->num_stats - 1u; i != 0; --i) {
      if ((++s)->symbol == symbol) {
        coder.Encode(sum, s->freq, mc->summ_freq);
        Found(s);
        UpdateNext();
        return true;
      }
      sum += s->freq;
    }
    // A list already using the whole total leaves no room to code an escape.
    if (sum >= mc->summ_freq) return false;
    coder.Encode(sum, mc->summ_freq - sum, mc->summ_freq);
    NewMask();
    s = StatsOf(mc);
    for (unsigned i = mc->num_stats; i != 0; --i, ++s) mask_[s->symbol] = escape_count_;
    masked = mc->num_stats;
  } else {
    uint16_t* probability = BinaryProbability();
    State* s = OneState(min_context_);
    if (s->symbol == symbol) {
      coder.EncodeShift(0, *probability, kTotalBits);
      *probability = static_cast<uint16_t>(*probability + kInterval - Mean(*probability));
      Found(s);
      UpdateBinary();
      return true;
    }
    coder.EncodeShift(*probability, kBinScale - *probability, kTotalBits);
    *probability = static_cast<uint16_t>(*probability - Mean(*probability));
    // init_escape_ is chosen by the top 4 bits of the new probability (16384 >> 10 = 16 entries).
    init_escape_ = kExpEscape[*probability >> 10];
    NewMask();
    mask_[s->symbol] = escape_count_;
    prev_success_ = 0;
    masked = 1;
  }

  State* ps[256];
  for (;;) {
    Gathered g;
    // No byte escapes past the root, which is rescaled with adder 1 and so keeps all 256 symbols;
    // only kEndMarker gets here.
    if (!EscapeToSuffix(ps, symbol, &g)) return symbol == kEndMarker;
    uint32_t escape;
    See* see = MakeEscapeFrequency(g.n, masked, &escape);
    if (g.at < g.n) {
      coder.Encode(g.below, ps[g.at]->freq, g.sum + escape);
      UpdateSee(see);
      Found(ps[g.at]);
      UpdateMasked();
      return true;
    }
    coder.Encode(g.sum, escape, g.sum + escape);
    // After an escape, the estimate taken in MakeEscapeFrequency is returned along with the total.
    see->summ = static_cast<uint16_t>(see->summ + g.sum + escape);
    MaskAll(ps, g.n);
    masked += g.n;
  }
}

int PpmdModel::DecodeSymbol(PpmdRangeDecoder& coder) {
  unsigned masked;
  if (min_context_->num_stats != 1) {
    Context* mc = min_context_;
    State* s = StatsOf(mc);
    uint32_t count = coder.GetFreq(mc->summ_freq);
    // A count at or past the total cannot come from a valid stream.
    if (count >= mc->summ_freq) return kDamaged;
    uint32_t hi_count = s->freq;
    if (count < hi_count) {
      int symbol = s->symbol;
      coder.Decode(0, s->freq);
      Found(s);
      UpdateFirst();
      return symbol;
    }
    prev_success_ = 0;
    for (unsigned i = mc->num_stats - 1u; i != 0; --i) {
      if ((hi_count += (++s)->freq) > count) {
        int symbol = s->symbol;
        coder.Decode(hi_count - s->freq, s->freq);
        Found(s);
        UpdateNext();
        return symbol;
      }
    }
    coder.Decode(hi_count, mc->summ_freq - hi_count);
    NewMask();
    s = StatsOf(mc);
    for (unsigned i = mc->num_stats; i != 0; --i, ++s) mask_[s->symbol] = escape_count_;
    masked = mc->num_stats;
  } else {
    uint16_t* probability = BinaryProbability();
    State* s = OneState(min_context_);
    if (coder.GetShiftFreq(kTotalBits) < *probability) {
      int symbol = s->symbol;
      coder.Decode(0, *probability);
      *probability = static_cast<uint16_t>(*probability + kInterval - Mean(*probability));
      Found(s);
      UpdateBinary();
      return symbol;
    }
    coder.Decode(*probability, kBinScale - *probability);
    *probability = static_cast<uint16_t>(*probability - Mean(*probability));
    init_escape_ = kExpEscape[*probability >> 10];
    NewMask();
    mask_[s->symbol] = escape_count_;
    prev_success_ = 0;
    masked = 1;
  }

  State* ps[256];
  for (;;) {
    Gathered g;
    // Escaping past the root is how the end marker decodes.
    if (!EscapeToSuffix(ps, -1, &g)) return kEndMarker;
    unsigned n = g.n;
    uint32_t hi_count = g.sum;
    uint32_t escape;
    See* see = MakeEscapeFrequency(n, masked, &escape);
    uint32_t total = hi_count + escape;
    uint32_t count = coder.GetFreq(total);
    if (count >= total) return kDamaged;
    if (count < hi_count) {
      uint32_t low = 0;
      unsigned i = 0;
      while (low + ps[i]->freq <= count) low += ps[i++]->freq;
      int symbol = ps[i]->symbol;
      coder.Decode(low, ps[i]->freq);
      UpdateSee(see);
      Found(ps[i]);
      UpdateMasked();
      return symbol;
    }
    coder.Decode(hi_count, escape);
    see->summ = static_cast<uint16_t>(see->summ + total);
    MaskAll(ps, n);
    masked += n;
  }
}

}  // namespace hintarium::edb
