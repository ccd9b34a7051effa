#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hintarium::edb {

// The engine's string order for one locale. 8-bit text is read in the code page given (Windows-1254
// under Turkish); a text ends at its first zero byte, as stored zero-terminated texts do.
// Single bytes are ranked once, when the object is made. When the locale orders the 256 single
// bytes strictly, comparing is a table lookup per byte; when it leaves ties (ignorable characters,
// equal weights), whole texts are compared with the locale's collator, as other writers of the
// same files compare them.
class Collation {
 public:
  // `locale` is an ICU/POSIX locale name such as "de_DE" or "tr_TR"; "" is the root order.
  // `code_page` names the 8-bit code page of the texts ("" or one ICU doesn't know as an 8-bit
  // code page: Windows-1252).
  explicit Collation(const std::string& locale, const std::string& code_page = "");
  ~Collation();

  // The collation of the user's default locale (LC_ALL, LC_COLLATE, LANG), made once.
  static const Collation& Default();

  // Negative, 0 or positive. An empty text sorts before any other.
  int CompareStr(std::string_view a, std::string_view b) const;
  int CompareStrL(std::string_view a, std::string_view b, size_t n) const;
  int CompareText(std::string_view a, std::string_view b) const;  // ignoring case
  int CompareTextL(std::string_view a, std::string_view b, size_t n) const;

  // SQL-style match: "%" any run of characters, "_" any one character.
  bool MatchLike(std::string_view text, std::string_view pattern, bool case_insensitive) const;

  // UTF-16 text: the locale's order, ignoring case when asked.
  int CompareWide(std::u16string_view a, std::u16string_view b, bool case_insensitive) const;
  bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern,
                     bool case_insensitive) const;

  // The locale's case conversion of 8-bit text (bytes without a one-byte counterpart stay).
  std::string UpperCase(std::string_view text) const;
  std::string LowerCase(std::string_view text) const;

  // Whether every text whose first characters equal a prefix (as the length-limited compares
  // judge them) sorts within one stretch of the order: from the prefix itself up to the prefix
  // followed by the locale's highest weight. It holds when a text's weights are those of its
  // characters one after the other: no contractions among the code page's characters, no
  // numeric or normalizing ordering. Meant for the whole-text order (not fast()).
  bool prefix_stretches() const { return prefix_stretches_; }
  // Where `text` lies against the stretch of the texts that begin with `prefix` (not empty):
  // negative before it, 0 within, positive behind it. Letter case and accents don't count.
  int CompareToPrefixStretch(std::string_view text, std::string_view prefix) const;

  bool turkish() const { return turkish_; }
  // Whether the locale orders the single bytes strictly, so that texts compare byte by byte.
  bool fast() const { return fast_; }
  const std::array<uint8_t, 256>& rank() const { return rank_; }
  const std::array<uint8_t, 256>& unrank() const { return unrank_; }

 private:
  struct Icu;

  void BuildTables();
  void StudyWeights();
  // -1 or 1 when the first level orders the texts (over at most n characters) by their
  // beginning alone, else 0; `walked` gets the number of characters passed.
  int LeadOrder(std::string_view a, std::string_view b, size_t n, size_t& walked) const;
  // True when the texts (over at most n characters) are plainly equal but for letter case;
  // false when they differ or it takes the collator to tell.
  bool EqualButForCase(std::string_view a, std::string_view b, size_t n) const;
  int AgainstStretch(std::u16string_view text, std::u16string prefix) const;
  std::u16string Wide(std::string_view text) const;
  int CompareRanks(std::string_view a, std::string_view b, size_t n, bool ignore_case) const;
  int CompareWhole(std::string_view a, std::string_view b, size_t n, bool ignore_case) const;
  // The texts (up to their zero bytes, neither empty) by the locale's collator itself.
  [[gnu::noinline]] int CompareByCollator(std::string_view a, std::string_view b,
                                          bool ignore_case) const;
  bool EqualChar(uint8_t a, uint8_t b, bool ignore_case) const;

  std::unique_ptr<Icu> icu_;
  bool turkish_ = false;
  bool fast_ = true;
  bool prefix_stretches_ = false;
  std::array<uint8_t, 256> rank_{};
  std::array<uint8_t, 256> unrank_{};
  std::array<uint8_t, 256> upper_rank_{};
  std::array<uint8_t, 256> lower_rank_{};
  std::array<uint8_t, 256> lead_rank_{};  // see StudyWeights
  std::array<bool, 256> starts_group_{};
  std::array<uint8_t, 256> alone_rank_{};  // lead_rank_ of the bytes that begin no joined group
  std::array<uint8_t, 256> case_class_{};  // see StudyWeights
  std::array<uint8_t, 256> upper_{};       // upper-case byte of each byte
  std::array<uint8_t, 256> lower_{};       // lower-case byte of each byte
};

// The same operations under the user's default locale.
int CompareStr(std::string_view a, std::string_view b);
int CompareStrL(std::string_view a, std::string_view b, size_t n);
int CompareText(std::string_view a, std::string_view b);
int CompareTextL(std::string_view a, std::string_view b, size_t n);
bool MatchLike(std::string_view text, std::string_view pattern, bool case_insensitive);
int CompareWide(std::u16string_view a, std::u16string_view b, bool case_insensitive);
bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool case_insensitive);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

}  // namespace hintarium::edb
