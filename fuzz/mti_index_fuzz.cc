// Opens and walks .mti index files built from arbitrary bytes: read-only first (nothing may be
// written), then writable (repair, compaction, inserts and deletes), with the consistency check
// on the result. Any exception is the engine's refusal; crashes, hangs and leaks are faults.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/exception.h"
#include "data/little_endian.h"
#include "fuzz/fixture_folder.h"
#include "mti/index_check.h"
#include "mti/index_file.h"
#include "mti/random_file.h"

using namespace hintarium;
using hintarium::mti::CheckIndexFiles;
using hintarium::mti::FieldDef;
using hintarium::mti::IndexCheckSource;
using hintarium::mti::IndexFileNames;
using hintarium::mti::IndexFileNamesFor;
using hintarium::mti::IndexFormat;
using hintarium::mti::IndexRecordCompare;
using hintarium::mti::IndexSearchResult;
using hintarium::mti::kIndexPrimary;
using hintarium::mti::RandomFile;
using hintarium::mti::ReadWholeFile;
using hintarium::mti::TableDefinition;
using hintarium::mti::TIndex;

namespace {

// One integer key "Id" at offset 8; a record's Id is its record number.
TableDefinition Definition(bool large) {
  TableDefinition def;
  FieldDef id;
  id.name = "Id";
  id.type = 'I';
  id.size = 4;
  id.offset = 8;
  def.fields.push_back(id);
  // The record is 12 bytes, so the 4-byte Id at offset 8 ends it exactly.
  def.record_size = 12;
  def.V = large ? 50 : 20;
  def.indexes.push_back({"Primary", {0}, kIndexPrimary});
  return def;
}

// Builds the 12-byte record image for `id`. Byte 0 is 1, the Id is stored at offset 8 by StoreI32,
// and every other byte is zero.
std::vector<uint8_t> Image(int32_t id) {
  std::vector<uint8_t> r(12, 0);
  r[0] = 1;
  StoreI32(&r[8], id);
  return r;
}

// The index calls this with a record number. A record's Id equals its record number, so comparing
// `key` with the number compares keys. For example, key 5 against record 9 gives -1.
IndexRecordCompare Against(int32_t key) {
  return [key](int32_t record) { return key < record ? -1 : (key > record ? 1 : 0); };
}

// Spreads `in` over `pages` pages: each page gets `head` bytes at its start and, in the large
// format, `head` bytes at its key part.
std::string Spread(const uint8_t*& in, size_t& left, int64_t pages, int page_size, size_t head,
                   bool key_part) {
  // The output is zero-filled, so pages the input runs short for stay zero. For example, with
  // large and 3 pages the page file is 12288 bytes, and page 1 gets its 48 bytes at 4096 and 5120.
  std::string out(size_t(pages * page_size), '\0');
  // Ends as soon as the input runs out. `in` and `left` are references, so the caller's next
  // Spread starts where this one stopped.
  for (int64_t p = 0; p < pages && left > 0; ++p) {
    for (size_t part = 0; part < (key_part ? 2u : 1u) && left > 0; ++part) {
      size_t n = std::min(head, left);
      std::memcpy(&out[size_t(p * page_size) + part * 1024], in, n);
      in += n;
      left -= n;
    }
  }
  return out;
}

void Walk(TIndex& index) {
  // Both loops are capped at Total() + 2 steps, so a damaged index whose links cycle cannot hang
  // the walk. MoveToPosition then lands in the middle, for example at 6 when Total() is 10.
  int32_t steps = 0, limit = index.Total() + 2;
  for (int32_t r = index.First(); r != -1 && steps < limit; r = index.Next()) ++steps;
  steps = 0;
  for (int32_t r = index.Last(); r != -1 && steps < limit; r = index.Prior()) ++steps;
  index.MoveToPosition(index.Total() / 2 + 1);
  index.Position();
}

void Exercise(const IndexFileNames& files, const TableDefinition& def, bool writable,
              const uint8_t* ops, size_t op_count) {
  // The format comes from the same definition that chose how the files were laid out.
  TIndex index(def.LargeIndexFormat() ? IndexFormat::kLarge : IndexFormat::kSmall);
  try {
    index.Open(def, 0, files, writable);
    Walk(index);
    for (size_t i = 0; i < op_count; ++i) {
      // The low 7 bits of each op byte are a key from 0 to 127; the high bit asks for a delete.
      int32_t key = ops[i] & 0x7f;
      auto image = Image(key);
      IndexSearchResult found = index.Search(image.data(), Against(key));
      // The read-only run only searches and seeks, so the caller can require the files to be
      // unchanged byte for byte.
      if (!writable) {
        index.SeekSearchPosition();
      } else if ((ops[i] & 0x80) != 0 && found.found) {
        index.Delete();
      } else if (!found.found) {
        index.Insert(key, image.data());
      }
    }
    Walk(index);
    index.Close();
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The four header bytes are the format bit, the page count, the directory block count and the op
  // count.
  if (size < 4) return 0;
  static const std::string dir = fuzz::FixtureFolder();
  bool large = data[0] & 1;
  // Pages range from 3 to 15, blocks from 2 to 4, and op_count from 0 to 31.
  int64_t pages = 3 + data[1] % 13;
  int64_t blocks = 2 + data[2] % 3;
  size_t op_count = data[3] % 32;
  const uint8_t* in = data + 4;
  size_t left = size - 4;
  // The ops are the bytes right after the header, cut to what is left. Everything after them
  // becomes file content.
  const uint8_t* ops = in;
  size_t take = std::min(op_count, left);
  in += take;
  left -= take;
  op_count = take;

  IndexFileNames files = IndexFileNamesFor(dir + "/t", 0);
  TableDefinition def = Definition(large);
  std::string page_bytes, dir_bytes;
  if (large) {
    page_bytes = Spread(in, left, pages, 4096, 48, true);
    dir_bytes = Spread(in, left, blocks, 4096, 100, false);
  } else {
    size_t n = std::min(left, size_t(pages * 32));
    page_bytes.assign(reinterpret_cast<const char*>(in), n);
    in += n;
    left -= n;
    dir_bytes.assign(reinterpret_cast<const char*>(in), left);
  }
  {
    RandomFile f;
    f.Create(files.pages);
    f.WriteAt(0, page_bytes.data(), int64_t(page_bytes.size()));
    RandomFile g;
    g.Create(files.directory);
    g.WriteAt(0, dir_bytes.data(), int64_t(dir_bytes.size()));
  }

  IndexCheckSource source;
  // Rebuilds the image of records 0 to 1000, in line with Id equal to record number, and refuses
  // any other number.
  source.read_record = [](int32_t r, std::vector<uint8_t>* image) {
    if (r < 0 || r > 1000) return false;
    *image = Image(r);
    return true;
  };
  source.compare = [](const uint8_t* a, const uint8_t* b) {
    int32_t x = LoadI32(a + 8), y = LoadI32(b + 8);
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  // Checks the files as written, before either open has touched them.
  CheckIndexFiles(def, 0, files, source);

  Exercise(files, def, false, ops, op_count);
  std::string after_pages, after_dir;
  ReadWholeFile(files.pages, &after_pages);
  ReadWholeFile(files.directory, &after_dir);
  if (after_pages != page_bytes || after_dir != dir_bytes) __builtin_trap();  // read-only wrote

  // The writable run may repair, compact, insert and delete, so the check runs again on what it
  // leaves.
  Exercise(files, def, true, ops, op_count);
  CheckIndexFiles(def, 0, files, source);
  return 0;
}
