/*
 * Generates the synthetic records of the search benchmark bases. Two fixed-seed vocabularies of
 * made-up words, drawn with Zipf weights, supply title and text words; MakeGeneratedRecord builds
 * each record from the caller's generator, and RecordsOf splits a base's count over its tables by
 * kind.
 */
#include "bench/generated_bases.h"

#include <algorithm>
#include <cctype>

namespace hintarium::bench {
namespace {

// Words with the spread of real ones: a few very common, most rare (Zipf, s = 1).
class Vocabulary {
 public:
  Vocabulary(int size, uint32_t seed) {
    static const char* kSyllables[] = {"ka", "ro",  "mi",  "dar", "vel", "tor", "shi", "zan",
                                       "lu", "gor", "nex", "pra", "sul", "the", "qui", "bal",
                                       "or", "tri", "fen", "ux",  "ar",  "mo"};
    std::mt19937 rng(seed);
    // Words are 1-3 of the 22 syllables with the first letter upper-cased; the same word can
    // appear twice, each copy with its own weight.
    while (static_cast<int>(words_.size()) < size) {
      std::string word;
      int syllables = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < syllables; ++i) word += kSyllables[rng() % 22];
      word[0] = static_cast<char>(std::toupper(word[0]));
      words_.push_back(word);
    }
    double sum = 0;
    // Word i weighs 1/i, stored as a normalised running total: for size 3, weights 1, 0.5 and
    // 0.333 sum to 1.833, giving totals 0.545, 0.818 and 1.0.
    for (int i = 1; i <= size; ++i) cumulative_.push_back(sum += 1.0 / i);
    for (double& c : cumulative_) c /= sum;
  }
  const std::string& Draw(std::mt19937& rng) const {
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    size_t i = static_cast<size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) -
                                   cumulative_.begin());
    // lower_bound picks the first total not below u; min guards against rounding leaving the last
    // total under u.
    return words_[std::min(i, words_.size() - 1)];
  }

 private:
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

const Vocabulary& TitleWords() {
  static const Vocabulary words(5000, 1);
  return words;
}
const Vocabulary& TextWords() {
  static const Vocabulary words(20000, 2);
  return words;
}

}  // namespace

GeneratedRecord MakeGeneratedRecord(std::mt19937& rng, bool console) {
  GeneratedRecord r;
  int words = 2 + static_cast<int>(rng() % 3);
  for (int i = 0; i < words; ++i) r.title += (i ? " " : "") + TitleWords().Draw(rng);
  // One title in five ends in a number from 2 to 5.
  if (rng() % 5 == 0) r.title += " " + std::to_string(2 + rng() % 4);
  size_t length = 300 + rng() % 1701;
  while (r.text.size() < length) {
    r.text += TextWords().Draw(rng);
    r.text += rng() % 12 == 0 ? ".\r\n" : " ";
  }
  // Trims to exactly the drawn length, which can cut the last word short.
  r.text.resize(length);
  static const char* kSystems[] = {"Playstation 2", "Xbox", "Gamecube", "GBA"};
  r.system = console ? kSystems[rng() % 4] : "";
  r.date = 37000 + rng() % 2500;
  return r;
}

int RecordsOf(const search::IndexedBase& base, search::RecordKind kind, int per_base) {
  if (base.tables.size() == 1) return per_base;
  // Integer division: per_base 1,000 gives 700 cheats, 100 walkthroughs and 200 for any other
  // kind.
  return kind == search::RecordKind::kCheat  ? per_base * 7 / 10
         : kind == search::RecordKind::kWalk ? per_base / 10
                                             : per_base / 5;
}

}  // namespace hintarium::bench
