#include "edb/container/collation.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "data/exception.h"
#include "edb/container/collation_like.h"
#include "edb/container/collation_turkish.h"
#include "platform/system_services.h"

namespace hintarium::edb {

struct Collation::Icu {
  icu::Locale locale;
  std::unique_ptr<icu::Collator> collator;       // the locale's case-sensitive order
  std::unique_ptr<icu::Collator> collator_case;  // the same, ignoring case
  std::unique_ptr<icu::Collator> collator_base;  // letters only: no case, no accents
  std::array<char16_t, 256> code_point{};        // each byte as UTF-16
};

namespace {

// The locale name without encoding and modifier ("de_DE.UTF-8" -> "de_DE").
std::string LocaleName(const std::string& environment) {
  std::string name = environment.substr(0, environment.find_first_of(".@"));
  return name == "C" || name == "POSIX" ? std::string() : name;
}

// The code page the locale name gives after its "." ("ru_RU.CP1251" -> "CP1251"), "" when none.
std::string LocaleCodePage(const std::string& environment) {
  size_t dot = environment.find('.');
  if (dot == std::string::npos) return "";
  return environment.substr(dot + 1, environment.find('@', dot) - dot - 1);
}

// `name` when ICU knows it as an 8-bit code page, else Windows-1252 (UTF-8 names none).
std::string EightBitCodePage(const std::string& name) {
  if (name.empty()) return "windows-1252";
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  bool eight_bit = U_SUCCESS(status) && ucnv_getMaxCharSize(converter) == 1;
  if (converter != nullptr) ucnv_close(converter);
  return eight_bit ? name : "windows-1252";
}

// Bytes the code page leaves undefined become the C1 control of the same value, as the
// system's conversion does.
std::array<char16_t, 256> CodePageTable(const char* code_page) {
  std::array<char16_t, 256> table{};
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(code_page, &status);
  if (U_FAILURE(status)) throw Exception(std::string("Collation - no converter for ") + code_page);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    UChar out[4];
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
    table[b] = (U_SUCCESS(status) && n == 1) ? out[0] : static_cast<char16_t>(b);
  }
  ucnv_close(converter);
  return table;
}

std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }
std::u16string_view UpToZero(std::u16string_view s) { return s.substr(0, s.find(u'\0')); }

int Sign(int v) { return (v > 0) - (v < 0); }

// Gives `bytes` ranks from 1 by the collator's order of them as single characters, bytes it
// holds equal the same rank.
void RankBytes(std::vector<int> bytes, const icu::Collator& collator,
               const std::array<char16_t, 256>& code_point, std::array<uint8_t, 256>& ranks) {
  auto compare = [&](int a, int b) {
    UErrorCode status = U_ZERO_ERROR;
    return collator.compare(&code_point[a], 1, &code_point[b], 1, status);
  };
  std::stable_sort(bytes.begin(), bytes.end(),
                   [&](int a, int b) { return compare(a, b) == UCOL_LESS; });
  uint8_t rank = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 0 || compare(bytes[i - 1], bytes[i]) != UCOL_EQUAL) ++rank;
    ranks[bytes[i]] = rank;
  }
}

// 8-bit text in UTF-16, held on the stack when short: index checks and searches compare texts
// by the hundred thousand.
class WideText {
 public:
  WideText(std::string_view text, const std::array<char16_t, 256>& code_point)
      : length_(text.size()) {
    char16_t* out = short_;
    if (length_ > kShort) {
      long_.resize(length_);
      out = long_.data();
    }
    for (size_t i = 0; i < length_; ++i) out[i] = code_point[static_cast<uint8_t>(text[i])];
    data_ = out;
  }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  const char16_t* data() const { return data_; }
  int32_t length() const { return static_cast<int32_t>(length_); }

 private:
  static constexpr size_t kShort = 160;
  size_t length_;
  const char16_t* data_;
  char16_t short_[kShort];
  std::u16string long_;
};

}  // namespace

Collation::Collation(const std::string& locale, const std::string& code_page)
    : icu_(std::make_unique<Icu>()) {
  icu_->locale = locale.empty() ? icu::Locale::getRoot() : icu::Locale(locale.c_str());
  turkish_ = std::string(icu_->locale.getLanguage()) == "tr";
  UErrorCode status = U_ZERO_ERROR;
  icu_->collator.reset(icu::Collator::createInstance(icu_->locale, status));
  if (U_FAILURE(status)) throw Exception("Collation - no collator for locale " + locale);
  icu_->collator->setStrength(icu::Collator::TERTIARY);
  icu_->collator_case.reset(icu_->collator->clone());
  icu_->collator_case->setStrength(icu::Collator::SECONDARY);
  icu_->collator_base.reset(icu_->collator->clone());
  icu_->collator_base->setStrength(icu::Collator::PRIMARY);
  if (turkish_) {
    rank_ = kTurkishRank;
    upper_ = kTurkishUpper;
    lower_ = kTurkishLower;
    icu_->code_point = CodePageTable("windows-1254");
  } else {
    icu_->code_point = CodePageTable(EightBitCodePage(code_page).c_str());
    BuildTables();
  }
  StudyWeights();
  for (int b = 0; b < 256; ++b) {
    unrank_[rank_[b]] = static_cast<uint8_t>(b);
    upper_rank_[rank_[b]] = rank_[upper_[b]];
    lower_rank_[rank_[b]] = rank_[lower_[b]];
  }
}

Collation::~Collation() = default;

const Collation& Collation::Default() {
  static const Collation collation(LocaleName(CollationLocaleSetting()),
                                   LocaleCodePage(CollationLocaleSetting()));
  return collation;
}

void Collation::BuildTables() {
  const auto& cp = icu_->code_point;
  auto text = [&](int b) { return b == 0 ? icu::UnicodeString() : icu::UnicodeString(cp[b]); };
  std::array<int, 256> order;
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = icu_->collator->compare(text(a), text(b), status);
    if (r != UCOL_EQUAL) return r == UCOL_LESS;
    return cp[a] != cp[b] ? cp[a] < cp[b] : a < b;  // the locale leaves a tie: code point
  });
  for (int r = 0; r < 256; ++r) rank_[order[r]] = static_cast<uint8_t>(r);
  // A tie the locale leaves sits next to its partner in the sorted order.
  for (int r = 1; r < 256 && fast_; ++r) {
    UErrorCode status = U_ZERO_ERROR;
    fast_ = icu_->collator->compare(text(order[r - 1]), text(order[r]), status) != UCOL_EQUAL;
  }
  auto to_byte = [&](const icu::UnicodeString& s, int fallback) {
    if (s.length() != 1) return static_cast<uint8_t>(fallback);
    auto it = std::find(cp.begin() + 1, cp.end(), s.charAt(0));
    return static_cast<uint8_t>(it == cp.end() ? fallback : it - cp.begin());
  };
  for (int b = 0; b < 256; ++b) {
    upper_[b] = to_byte(text(b).toUpper(icu_->locale), b);
    lower_[b] = to_byte(text(b).toLower(icu_->locale), b);
  }
}

// Where `text` lies against the stretch from `prefix` to `prefix` + U+FFFF (the highest weight)
// at the first level.
int Collation::AgainstStretch(std::u16string_view text, std::u16string prefix) const {
  const icu::Collator& base = *icu_->collator_base;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = static_cast<int32_t>(text.size());
  if (base.compare(text.data(), length, prefix.data(), static_cast<int32_t>(prefix.size()),
                   status) == UCOL_LESS) {
    return -1;
  }
  prefix.push_back(u'\uFFFF');
  return base.compare(text.data(), length, prefix.data(), static_cast<int32_t>(prefix.size()),
                      status) == UCOL_GREATER
             ? 1
             : 0;
}

// The texts beginning with a prefix lie in its stretch when a text's first-level weights begin
// with those of each of its beginnings. A text's weights are its characters' weights one after the
// other unless the locale joins characters (contractions, context before a character), reads
// digits as numbers or normalizes; a joined group keeps the property when it lies in the
// stretch of each of its beginnings (as "l" with a following middle dot does). Every character
// must also weigh below U+FFFF, and U+FFFF join nothing.
//
// Under the same conditions a character of one first-level weight adds that weight alone where it
// joins no other: lead_rank_ ranks such characters by it (0 for every other byte), and LeadOrder
// orders texts by them where it can. A character that begins a joined group (as "l" does) is
// ranked too and marked in starts_group_: it stands alone only before a ranked character.
// Characters of one collation element that join nothing get a case_class_ shared by those of
// the same first- and second-level weights (letters that differ in case alone).
void Collation::StudyWeights() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, void (*)(UCollator*)> rules(ucol_open(icu_->locale.getName(), &status),
                                                         ucol_close);
  if (U_FAILURE(status)) return;
  for (UColAttribute attribute :
       {UCOL_NUMERIC_COLLATION, UCOL_NORMALIZATION_MODE, UCOL_CASE_LEVEL}) {
    if (ucol_getAttribute(rules.get(), attribute, &status) != UCOL_OFF || U_FAILURE(status)) return;
  }
  const auto& cp = icu_->code_point;
  icu::UnicodeSet page;
  for (int b = 1; b < 256; ++b) page.add(cp[b]);
  icu::UnicodeSet joined;
  ucol_getContractionsAndExpansions(rules.get(), joined.toUSet(), nullptr, true, &status);
  if (U_FAILURE(status)) return;
  bool stretches = true;
  icu::UnicodeSet starts, follows;  // characters of the code page that begin / go on a joined group
  for (icu::UnicodeSetIterator it(joined); it.next();) {
    if (!it.isString()) continue;
    const icu::UnicodeString& group = it.getString();
    if (group.indexOf(u'\uFFFF') >= 0) return;
    if (!page.containsAll(group)) continue;
    starts.add(group.charAt(0));
    for (int32_t j = 1; j < group.length(); ++j) follows.add(group.charAt(j));
    const std::u16string whole(group.getBuffer(), static_cast<size_t>(group.length()));
    for (size_t j = 1; j < whole.size(); ++j)
      stretches = stretches && AgainstStretch(whole, whole.substr(0, j)) == 0;
  }
  for (int b = 1; b < 256; ++b) {
    const char16_t c = cp[b];
    stretches = stretches && AgainstStretch(std::u16string_view(&c, 1), u"") == 0;
  }
  prefix_stretches_ = stretches;

  auto* tailored = dynamic_cast<const icu::RuleBasedCollator*>(icu_->collator.get());
  if (tailored == nullptr ||
      ucol_getAttribute(rules.get(), UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE) {
    return;
  }
  std::vector<int> single;   // bytes of one first-level weight, going on no joined group
  std::vector<int> element;  // bytes of one collation element, joined with nothing
  for (int b = 1; b < 256; ++b) {
    if (follows.contains(cp[b])) continue;
    starts_group_[b] = starts.contains(cp[b]);
    std::unique_ptr<icu::CollationElementIterator> it(
        tailored->createCollationElementIterator(icu::UnicodeString(cp[b])));
    int weights = 0, elements = 0;
    for (int32_t ce = it->next(status);
         U_SUCCESS(status) && ce != icu::CollationElementIterator::NULLORDER;
         ce = it->next(status)) {
      weights += icu::CollationElementIterator::primaryOrder(ce) != 0;
      ++elements;
    }
    if (U_FAILURE(status) || weights != 1) continue;
    single.push_back(b);
    if (elements == 1 && !starts_group_[b]) element.push_back(b);
  }
  RankBytes(std::move(element), *icu_->collator_case, cp, case_class_);
  RankBytes(std::move(single), *icu_->collator_base, cp, lead_rank_);
  for (int b = 1; b < 256; ++b) alone_rank_[b] = starts_group_[b] ? 0 : lead_rank_[b];
}

// Two texts that hold the same bytes or characters of one first-level weight each (see
// StudyWeights) up to a pair of such characters whose weights differ are ordered by that pair:
// the weights before it are the same, and the first level decides before any other. A zero byte
// ends a text, as do the ends of the views and `n` characters.
int Collation::LeadOrder(std::string_view a, std::string_view b, size_t n, size_t& walked) const {
  auto at = [n](std::string_view s, size_t i) {
    return i < n && i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
  };
  // The rank of the character at i, 0 where it may weigh otherwise than alone.
  auto rank = [&](std::string_view s, size_t i, uint8_t c) {
    const uint8_t next = at(s, i + 1);
    return starts_group_[c] && next != 0 && lead_rank_[next] == 0 ? 0 : lead_rank_[c];
  };
  // Eight bytes at a time over the same bytes, up to a zero byte.
  const size_t common = std::min({n, a.size(), b.size()});
  for (walked = 0; walked + 8 <= common; walked += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a.data() + walked, 8);
    std::memcpy(&wb, b.data() + walked, 8);
    constexpr uint64_t kLow = 0x0101010101010101, kHigh = 0x8080808080808080;
    // The lowest byte flagged is the first zero byte (flags above it may be false).
    const uint64_t zeros = (wa - kLow) & ~wa & kHigh;
    if (wa == wb && zeros == 0) continue;
    // Step over the same bytes in front of the first difference or zero byte at once.
    const uint64_t stops = (wa ^ wb) | zeros;
    if (std::endian::native == std::endian::little)
      walked += static_cast<size_t>(std::countr_zero(stops)) / 8;
    break;
  }
  for (; walked < common; ++walked) {  // past `common` a text has ended
    const uint8_t ca = static_cast<uint8_t>(a[walked]), cb = static_cast<uint8_t>(b[walked]);
    if (ca == 0 || cb == 0) return 0;  // a text ended
    if (ca == cb) continue;
    // Letters that differ in case alone share a rank: most pairs are settled here.
    if (alone_rank_[ca] != 0 && alone_rank_[cb] != 0) {
      if (alone_rank_[ca] != alone_rank_[cb]) return alone_rank_[ca] < alone_rank_[cb] ? -1 : 1;
      continue;
    }
    const int ra = rank(a, walked, ca), rb = rank(b, walked, cb);
    if (ra == 0 || rb == 0) return 0;
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  return 0;
}

// Texts whose characters pair up as the same bytes or as characters of one case_class_ each and
// end together are equal when letter case does not count: their weights of the first two
// levels are the same one after the other.
bool Collation::EqualButForCase(std::string_view a, std::string_view b, size_t n) const {
  auto at = [n](std::string_view s, size_t i) {
    return i < n && i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t ca = at(a, i), cb = at(b, i);
    if (ca == 0 || cb == 0) return ca == cb && i > 0;  // an empty text equals no other
    if (ca != cb && (case_class_[ca] == 0 || case_class_[ca] != case_class_[cb])) return false;
  }
  return true;
}

std::u16string Collation::Wide(std::string_view text) const {
  std::u16string wide(text.size(), u'\0');
  std::transform(text.begin(), text.end(), wide.begin(),
                 [&](char c) { return icu_->code_point[static_cast<uint8_t>(c)]; });
  return wide;
}

int Collation::CompareToPrefixStretch(std::string_view text, std::string_view prefix) const {
  if (text.empty() || text[0] == '\0') return -1;  // sorts first and equals no prefix
  size_t walked;
  if (const int order = LeadOrder(text, prefix, std::string_view::npos, walked)) return order;
  if (walked == prefix.size() || prefix[walked] == '\0')
    return 0;  // begins with the prefix's first-level weights
  return AgainstStretch(Wide(UpToZero(text)), Wide(UpToZero(prefix)));
}

int Collation::CompareRanks(std::string_view a, std::string_view b, size_t n,
                            bool ignore_case) const {
  a = UpToZero(a).substr(0, n);
  b = UpToZero(b).substr(0, n);
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    int ra = rank_[static_cast<uint8_t>(a[i])];
    int rb = rank_[static_cast<uint8_t>(b[i])];
    if (ra == rb) continue;
    if (!ignore_case) return ra - rb;
    if (upper_rank_[ra] != upper_rank_[rb]) return upper_rank_[ra] - upper_rank_[rb];
  }
  return Sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

int Collation::CompareWhole(std::string_view a, std::string_view b, size_t n,
                            bool ignore_case) const {
  size_t walked;
  if (const int order = LeadOrder(a, b, n, walked)) return order;
  if (ignore_case && EqualButForCase(a, b, n)) return 0;
  a = UpToZero(a).substr(0, n);
  b = UpToZero(b).substr(0, n);
  if (a.empty() || b.empty()) return Sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
  if (a == b) return 0;
  return CompareByCollator(a, b, ignore_case);
}

// Out of line: its buffers would make every call of CompareWhole set up a large frame.
int Collation::CompareByCollator(std::string_view a, std::string_view b, bool ignore_case) const {
  const WideText wa(a, icu_->code_point), wb(b, icu_->code_point);
  const icu::Collator& collator = ignore_case ? *icu_->collator_case : *icu_->collator;
  UErrorCode status = U_ZERO_ERROR;
  return collator.compare(wa.data(), wa.length(), wb.data(), wb.length(), status);
}

int Collation::CompareStr(std::string_view a, std::string_view b) const {
  return fast_ ? CompareRanks(a, b, std::string_view::npos, false)
               : CompareWhole(a, b, std::string_view::npos, false);
}

int Collation::CompareStrL(std::string_view a, std::string_view b, size_t n) const {
  return fast_ ? CompareRanks(a, b, n, false) : CompareWhole(a, b, n, false);
}

int Collation::CompareText(std::string_view a, std::string_view b) const {
  return fast_ ? CompareRanks(a, b, std::string_view::npos, true)
               : CompareWhole(a, b, std::string_view::npos, true);
}

int Collation::CompareTextL(std::string_view a, std::string_view b, size_t n) const {
  return fast_ ? CompareRanks(a, b, n, true) : CompareWhole(a, b, n, true);
}

bool Collation::EqualChar(uint8_t a, uint8_t b, bool ignore_case) const {
  if (a == b) return true;
  return ignore_case && upper_rank_[rank_[a]] == upper_rank_[rank_[b]];
}

bool Collation::MatchLike(std::string_view text, std::string_view pattern,
                          bool case_insensitive) const {
  return like::Match(UpToZero(text), UpToZero(pattern), [&](char a, char b) {
    return EqualChar(static_cast<uint8_t>(a), static_cast<uint8_t>(b), case_insensitive);
  });
}

int Collation::CompareWide(std::u16string_view a, std::u16string_view b,
                           bool case_insensitive) const {
  a = UpToZero(a);
  b = UpToZero(b);
  icu::UnicodeString ua(a.data(), static_cast<int32_t>(a.size()));
  icu::UnicodeString ub(b.data(), static_cast<int32_t>(b.size()));
  if (case_insensitive) {
    ua.toLower(icu_->locale);
    ub.toLower(icu_->locale);
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = icu_->collator->compare(ua, ub, status);
  if (r != UCOL_EQUAL) return r;
  return Sign(ua.compare(ub));  // a tie the locale leaves: code units
}

bool Collation::MatchLikeWide(std::u16string_view text, std::u16string_view pattern,
                              bool case_insensitive) const {
  return like::Match(UpToZero(text), UpToZero(pattern), [&](char16_t a, char16_t b) {
    return a == b || (case_insensitive && CompareWide({&a, 1}, {&b, 1}, true) == 0);
  });
}

std::string Collation::UpperCase(std::string_view text) const {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(upper_[static_cast<uint8_t>(c)]);
  return out;
}

std::string Collation::LowerCase(std::string_view text) const {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(lower_[static_cast<uint8_t>(c)]);
  return out;
}

int CompareStr(std::string_view a, std::string_view b) {
  return Collation::Default().CompareStr(a, b);
}
int CompareStrL(std::string_view a, std::string_view b, size_t n) {
  return Collation::Default().CompareStrL(a, b, n);
}
int CompareText(std::string_view a, std::string_view b) {
  return Collation::Default().CompareText(a, b);
}
int CompareTextL(std::string_view a, std::string_view b, size_t n) {
  return Collation::Default().CompareTextL(a, b, n);
}
bool MatchLike(std::string_view text, std::string_view pattern, bool case_insensitive) {
  return Collation::Default().MatchLike(text, pattern, case_insensitive);
}
int CompareWide(std::u16string_view a, std::u16string_view b, bool case_insensitive) {
  return Collation::Default().CompareWide(a, b, case_insensitive);
}
bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool case_insensitive) {
  return Collation::Default().MatchLikeWide(text, pattern, case_insensitive);
}
std::string AnsiUpperCase(std::string_view text) { return Collation::Default().UpperCase(text); }
std::string AnsiLowerCase(std::string_view text) { return Collation::Default().LowerCase(text); }

}  // namespace hintarium::edb
