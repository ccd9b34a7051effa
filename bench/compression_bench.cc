// The compression layer at levels 1, 2 and 3 beside zlib at level 9 and xz (preset 6) on
// 10 MB each of English-like text, the sample issue's memo texts repeated, and random bytes.
//
// Names are "compression/Compress|Decompress/DATA/CODEC" with CODEC "Level1", "Level2",
// "Level3", "Zlib9" or "Xz"; tools/bench pairs them through bench/targets.tsv. Throughput is
// in bytes of uncompressed data per second; "compressed_bytes" is the compressed size and
// "input_bytes" the size of the data.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "edb/container/compression.h"

namespace hintarium::bench {

using edb::aaCompressBuffer;
using edb::aaDecompressBuffer;
using edb::clDefault;
using edb::clFastest;
using edb::clMax;
using edb::TCompressionLevel;

namespace {

using Bytes = std::vector<uint8_t>;

// Size of the generated data sets, 10 MiB (10 << 20 = 10,485,760 bytes); the Memos set is as long
// as the sample issue's texts happen to be.
constexpr size_t kDataSize = size_t{10} << 20;

// English-like text: sentences of words drawn by a Zipf law from a vocabulary of common
// words followed by made-up longer ones, in paragraphs.
Bytes EnglishText() {
  static const char* kCommon[] = {
      "the",       "of",      "and",    "to",        "a",       "in",        "is",
      "you",       "that",    "it",     "he",        "was",     "for",       "on",
      "are",       "as",      "with",   "his",       "they",    "I",         "at",
      "be",        "this",    "have",   "from",      "or",      "one",       "had",
      "by",        "word",    "but",    "not",       "what",    "all",       "were",
      "we",        "when",    "your",   "can",       "said",    "there",     "use",
      "an",        "each",    "which",  "she",       "do",      "how",       "their",
      "if",        "will",    "up",     "other",     "about",   "out",       "many",
      "then",      "them",    "these",  "so",        "some",    "her",       "would",
      "make",      "like",    "him",    "into",      "time",    "has",       "look",
      "two",       "more",    "write",  "go",        "see",     "number",    "no",
      "way",       "could",   "people", "my",        "than",    "first",     "water",
      "been",      "call",    "who",    "oil",       "its",     "now",       "find",
      "long",      "down",    "day",    "did",       "get",     "come",      "made",
      "may",       "part",    "over",   "new",       "sound",   "take",      "only",
      "little",    "work",    "know",   "place",     "year",    "live",      "me",
      "back",      "give",    "most",   "very",      "after",   "thing",     "our",
      "just",      "name",    "good",   "sentence",  "man",     "think",     "say",
      "great",     "where",   "help",   "through",   "much",    "before",    "line",
      "right",     "too",     "mean",   "old",       "any",     "same",      "tell",
      "boy",       "follow",  "came",   "want",      "show",    "also",      "around",
      "form",      "three",   "small",  "set",       "put",     "end",       "does",
      "another",   "well",    "large",  "must",      "big",     "even",      "such",
      "because",   "turn",    "here",   "why",       "ask",     "went",      "men",
      "read",      "need",    "land",   "different", "home",    "us",        "move",
      "try",       "kind",    "hand",   "picture",   "again",   "change",    "off",
      "play",      "spell",   "air",    "away",      "animal",  "house",     "point",
      "page",      "letter",  "mother", "answer",    "found",   "study",     "still",
      "learn",     "should",  "world",  "high",      "every",   "near",      "add",
      "food",      "between", "own",    "below",     "country", "plant",     "last",
      "school",    "father",  "keep",   "tree",      "never",   "start",     "city",
      "earth",     "eye",     "light",  "thought",   "head",    "under",     "story",
      "saw",       "left",    "few",    "while",     "along",   "might",     "close",
      "something", "seem",    "next",   "hard",      "open",    "example",   "begin",
      "life",      "always",  "those",  "both",      "paper",   "together",  "got",
      "group",     "often",   "run",    "important", "until",   "children",  "side",
      "feet",      "car",     "mile",   "night",     "walk",    "white",     "sea",
      "began",     "grow",    "took",   "river",     "four",    "carry",     "state",
      "once",      "book",    "hear",   "stop",      "without", "second",    "later",
      "miss",      "idea",    "enough", "eat",       "face",    "watch",     "far",
      "really",    "almost",  "let",    "above",     "girl",    "sometimes", "mountain",
      "cut",       "young",   "talk",   "soon",      "list",    "song",      "being",
      "leave",     "family"};
  static const char* kSyllables[] = {"ar",   "ben", "cor", "dis",  "el",  "fen", "gra", "hol",
                                     "in",   "jus", "ket", "lo",   "man", "nor", "ous", "per",
                                     "qui",  "ran", "sto", "tion", "ver", "wel", "ex",  "ly",
                                     "ment", "ing", "al",  "er",   "ate", "ive"};
  constexpr int kCommonCount = sizeof(kCommon) / sizeof(kCommon[0]);
  constexpr int kVocabulary = 8000;
  std::mt19937 rng(1906);
  std::vector<std::string> words(kCommon, kCommon + kCommonCount);
  // The common words keep the first, most frequent ranks; the rest of the 8000 are made-up words
  // of 2 to 4 syllables.
  while (words.size() < kVocabulary) {
    std::string w;
    for (int n = 2 + int(rng() % 3); n > 0; --n) w += kSyllables[rng() % 30];
    words.push_back(w);
  }
  std::vector<double> weights;
  // Zipf weights 1/(rank+1): the word at rank 0 is drawn twice as often as rank 1 and a hundred
  // times as often as rank 99; discrete_distribution normalises them, so they need not sum to one.
  for (int i = 0; i < kVocabulary; ++i) weights.push_back(1.0 / (i + 1));
  std::discrete_distribution<int> pick(weights.begin(), weights.end());

  std::string text;
  text.reserve(kDataSize + 256);
  int sentences_in_paragraph = 0;
  while (text.size() < kDataSize) {
    // A sentence has 5 to 20 words; about one gap in nine is a comma and one sentence in twelve
    // ends with a question mark.
    int length = 5 + int(rng() % 16);
    for (int i = 0; i < length; ++i) {
      std::string w = words[size_t(pick(rng))];
      // Only the sentence's first word is capitalised; every vocabulary word is non-empty, so w[0]
      // exists.
      if (i == 0) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
      text += w;
      if (i + 1 < length) text += rng() % 9 == 0 ? ", " : " ";
    }
    text += rng() % 12 == 0 ? "? " : ". ";
    if (++sentences_in_paragraph == 3 + int(rng() % 6)) {
      text += "\n\n";
      sentences_in_paragraph = 0;
    }
  }
  // The loop stops only after passing kDataSize, overshooting by up to one sentence (the extra 256
  // reserved bytes usually cover it); the cut may fall inside a word.
  text.resize(kDataSize);
  return Bytes(text.begin(), text.end());
}

// The "Text" fields of the sample issue's source files, once.
Bytes IssueMemos() {
  // The texts of all three files are joined in file order with nothing between them; entries
  // without a "Text" member add nothing.
  std::string memos;
  for (const char* name : {"news.json", "walks.json", "kons.json"}) {
    std::ifstream in(std::string(HINTARIUM_ISSUE_SOURCE) + "/" + name);
    // A missing file or an issue with no texts at all throws, which the benchmark's catch turns
    // into a skipped run with this message.
    if (!in) throw std::runtime_error(std::string("cannot read ") + name);
    for (const auto& entry : nlohmann::json::parse(in))
      if (entry.contains("Text")) memos += entry["Text"].get<std::string>();
  }
  if (memos.empty()) throw std::runtime_error("the sample issue has no memo texts");
  return Bytes(memos.begin(), memos.end());
}

Bytes RandomBytes() {
  Bytes data(kDataSize);
  std::mt19937_64 rng(2006);
  // kDataSize is a multiple of 8, so each 64-bit draw fills eight bytes, lowest byte first, and i
  // + j never passes the end.
  for (size_t i = 0; i < data.size(); i += 8) {
    uint64_t x = rng();
    for (size_t j = 0; j < 8; ++j) data[i + j] = uint8_t(x >> (8 * j));
  }
  return data;
}

const Bytes& Data(const std::string& name) {
  // All three sets are built together on the first call with any name, so the first run pays for
  // all of them; if one throws, the static is not initialised and the next call tries again.
  static const std::map<std::string, Bytes> sets = {
      {"Text", EnglishText()}, {"Memos", IssueMemos()}, {"Random", RandomBytes()}};
  return sets.at(name);
}

// One way of compressing, with its inverse.
struct Codec {
  Bytes (*compress)(const Bytes& in);
  // The second argument is the expected uncompressed size, which zlib and xz use to size their
  // output buffer.
  Bytes (*decompress)(const Bytes& in, size_t size);
};

template <TCompressionLevel level>
Bytes LayerCompress(const Bytes& in) {
  Bytes out;
  size_t out_size = 0;
  // The compressed length comes back in out_size and out is then cut or grown to it.
  if (!aaCompressBuffer(in.data(), in.size(), out, level, out_size))
    throw std::runtime_error("aaCompressBuffer failed");
  out.resize(out_size);
  return out;
}

template <TCompressionLevel level>
Bytes LayerDecompress(const Bytes& in, size_t size) {
  Bytes out;
  // out_size carries the expected size into the call, and what the call leaves there decides the
  // returned length; the level matches the compressing one because Codecs pairs both with the same
  // template argument.
  size_t out_size = size;
  if (!aaDecompressBuffer(in.data(), in.size(), out, level, out_size))
    throw std::runtime_error("aaDecompressBuffer failed");
  out.resize(out_size);
  return out;
}

Bytes Zlib9Compress(const Bytes& in) {
  // compressBound is zlib's worst case for this input, so compress2 cannot run out of room; it
  // rewrites size with the real compressed length.
  uLongf size = compressBound(in.size());
  Bytes out(size);
  if (compress2(out.data(), &size, in.data(), in.size(), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

Bytes ZlibDecompress(const Bytes& in, size_t expected) {
  // uncompress fails, and this throws, when the data would not fit in expected bytes; a shorter
  // result is kept by the resize.
  Bytes out(expected);
  uLongf size = expected;
  if (uncompress(out.data(), &size, in.data(), in.size()) != Z_OK)
    throw std::runtime_error("uncompress failed");
  out.resize(size);
  return out;
}

Bytes XzCompress(const Bytes& in) {
  // lzma_stream_buffer_bound is the worst-case .xz size, so the encoder always has room;
  // LZMA_PRESET_DEFAULT is preset 6, with a CRC64 check on the stream.
  Bytes out(lzma_stream_buffer_bound(in.size()));
  size_t size = 0;
  if (lzma_easy_buffer_encode(LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(),
                              out.data(), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode failed");
  out.resize(size);
  return out;
}

Bytes XzDecompress(const Bytes& in, size_t expected) {
  Bytes out(expected);
  // No memory limit and no decoder flags; out_pos ends at the number of bytes written, which the
  // resize keeps.
  uint64_t memlimit = UINT64_MAX;
  size_t in_pos = 0, out_pos = 0;
  if (lzma_stream_buffer_decode(&memlimit, 0, nullptr, in.data(), &in_pos, in.size(), out.data(),
                                &out_pos, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_stream_buffer_decode failed");
  out.resize(out_pos);
  return out;
}

const std::map<std::string, Codec>& Codecs() {
  // Level1 to Level3 are the layer's fastest, default and maximum levels; each layer codec
  // decompresses with the same level it compressed with.
  static const std::map<std::string, Codec> codecs = {
      {"Level1", {LayerCompress<clFastest>, LayerDecompress<clFastest>}},
      {"Level2", {LayerCompress<clDefault>, LayerDecompress<clDefault>}},
      {"Level3", {LayerCompress<clMax>, LayerDecompress<clMax>}},
      {"Zlib9", {Zlib9Compress, ZlibDecompress}},
      {"Xz", {XzCompress, XzDecompress}}};
  return codecs;
}

// Each data set compressed by each codec, made once and checked to come back whole.
const Bytes& Compressed(const std::string& data, const std::string& codec) {
  // Keyed by (data, codec); std::map never moves its nodes on insert, so references returned
  // earlier stay valid as the cache grows.
  static std::map<std::pair<std::string, std::string>, Bytes> cache;
  auto key = std::pair(data, codec);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const Codec& c = Codecs().at(codec);
  Bytes packed = c.compress(Data(data));
  // Every packed result is decompressed once and compared with the original before it is cached,
  // so a codec that loses bytes throws and its benchmarks are skipped with the message instead of
  // reporting a ratio.
  if (c.decompress(packed, Data(data).size()) != Data(data))
    throw std::runtime_error(codec + " does not give " + data + " back");
  return cache.emplace(key, std::move(packed)).first->second;
}

void Report(benchmark::State& state, const std::string& data, const std::string& codec) {
  const Bytes& packed = Compressed(data, codec);
  // Both directions count uncompressed bytes per iteration, so a Compress and a Decompress figure
  // share one scale; e.g. 20 iterations of Text give 209,715,200 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data(data).size()));
  state.counters["compressed_bytes"] = double(packed.size());
  state.counters["input_bytes"] = double(Data(data).size());
}

// The timed loop runs before Report; Report then makes and checks the cached copy, so a failing
// round trip is found after the timing and turns the run into an error.
void BM_Compress(benchmark::State& state, const std::string& data, const std::string& codec) {
  try {
    const Bytes& in = Data(data);
    const Codec& c = Codecs().at(codec);
    // DoNotOptimize keeps each result so the call is not removed; the output vector's allocation
    // and release are part of every timed iteration.
    for (auto _ : state) benchmark::DoNotOptimize(c.compress(in));
    Report(state, data, codec);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_Decompress(benchmark::State& state, const std::string& data, const std::string& codec) {
  try {
    // The packed input comes from the cache, made and checked before the loop, so only
    // decompression is timed.
    const Bytes& packed = Compressed(data, codec);
    const Codec& c = Codecs().at(codec);
    for (auto _ : state) benchmark::DoNotOptimize(c.decompress(packed, kDataSize));
    Report(state, data, codec);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void Register() {
  // Three data sets times five codecs, each in two directions: 30 benchmarks, named for example
  // "compression/Compress/Memos/Xz".
  for (const char* data : {"Text", "Memos", "Random"})
    for (const char* codec : {"Level1", "Level2", "Level3", "Zlib9", "Xz"}) {
      std::string suffix = std::string(data) + "/" + codec;
      benchmark::RegisterBenchmark(("compression/Compress/" + suffix).c_str(), BM_Compress, data,
                                   codec)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("compression/Decompress/" + suffix).c_str(), BM_Decompress,
                                   data, codec)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
}

// Runs Register during static initialisation, before the benchmark library's main reads its list;
// the bool itself is never read.
const bool registered = (Register(), true);

}  // namespace
}  // namespace hintarium::bench
