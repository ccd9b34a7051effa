#include "edb/container/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "data/exception.h"
#include "edb/container/collation_like.h"
#include "edb/container/collation_turkish.h"
#include "platform/system_services.h"

namespace hintarium::edb {

struct Collation::Icu {
  icu::Locale locale;
  std::unique_ptr<icu::Collator> collator;       // the locale's case-sensitive order
  std::unique_ptr<icu::Collator> collator_case;  // the same, ignoring case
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

}  // namespace

Collation::Collation(const std::string& locale, const std::string& code_page) : icu_(std::make_unique<Icu>()) {
  icu_->locale = locale.empty() ? icu::Locale::getRoot() : icu::Locale(locale.c_str());
  turkish_ = std::string(icu_->locale.getLanguage()) == "tr";
  UErrorCode status = U_ZERO_ERROR;
  icu_->collator.reset(icu::Collator::createInstance(icu_->locale, status));
  if (U_FAILURE(status)) throw Exception("Collation - no collator for locale " + locale);
  icu_->collator->setStrength(icu::Collator::TERTIARY);
  icu_->collator_case.reset(icu_->collator->clone());
  icu_->collator_case->setStrength(icu::Collator::SECONDARY);
  if (turkish_) {
    rank_ = kTurkishRank;
    upper_ = kTurkishUpper;
    lower_ = kTurkishLower;
    icu_->code_point = CodePageTable("windows-1254");
  } else {
    icu_->code_point = CodePageTable(EightBitCodePage(code_page).c_str());
    BuildTables();
  }
  for (int b = 0; b < 256; ++b) {
    unrank_[rank_[b]] = static_cast<uint8_t>(b);
    upper_rank_[rank_[b]] = rank_[upper_[b]];
    lower_rank_[rank_[b]] = rank_[lower_[b]];
  }
}

Collation::~Collation() = default;

const Collation& Collation::Default() {
  static const Collation collation(LocaleName(CollationLocaleSetting()), LocaleCodePage(CollationLocaleSetting()));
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

int Collation::CompareWhole(std::string_view a, std::string_view b, size_t n, bool ignore_case) const {
  a = UpToZero(a).substr(0, n);
  b = UpToZero(b).substr(0, n);
  if (a.empty() || b.empty()) return Sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
  const auto& cp = icu_->code_point;
  std::u16string wa(a.size(), u'\0'), wb(b.size(), u'\0');
  std::transform(a.begin(), a.end(), wa.begin(), [&](char c) { return cp[static_cast<uint8_t>(c)]; });
  std::transform(b.begin(), b.end(), wb.begin(), [&](char c) { return cp[static_cast<uint8_t>(c)]; });
  const icu::Collator& collator = ignore_case ? *icu_->collator_case : *icu_->collator;
  UErrorCode status = U_ZERO_ERROR;
  return collator.compare(wa.data(), static_cast<int32_t>(wa.size()), wb.data(), static_cast<int32_t>(wb.size()),
                          status);
}

int Collation::CompareStr(std::string_view a, std::string_view b) const {
  return fast_ ? CompareRanks(a, b, std::string_view::npos, false) : CompareWhole(a, b, std::string_view::npos, false);
}

int Collation::CompareStrL(std::string_view a, std::string_view b, size_t n) const {
  return fast_ ? CompareRanks(a, b, n, false) : CompareWhole(a, b, n, false);
}

int Collation::CompareText(std::string_view a, std::string_view b) const {
  return fast_ ? CompareRanks(a, b, std::string_view::npos, true) : CompareWhole(a, b, std::string_view::npos, true);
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
