// Rebuilds a small .mti table damaged by a recipe of byte flips, truncations and swapped pages
// taken from the fuzz input. The rebuild either stops with the system's error or writes a table
// that passes the consistency check; the damaged files are never changed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/exception.h"
#include "fuzz/mti_table_fuzz_support.h"
#include "mti/definition_file.h"
#include "mti/table_check.h"
#include "mti/table_rebuild.h"

namespace {

using hintarium::mti_fuzz::Fixture;

struct Original {
  std::string path;
  std::string bytes;
  size_t page;  // the unit a swap exchanges
};

std::vector<Original> Originals(const Fixture& fixture) {
  hintarium::mti::TableFiles f = fixture.Files();
  std::string definition;
  hintarium::mti::ReadWholeFile(f.Definition(), &definition);
  size_t record = size_t(hintarium::mti::ParseDefinition(definition).record_size);
  std::vector<Original> files = {
      {f.Definition(), "", 520}, {f.Data(), "", record}, {f.Blob(), "", 64}};
  for (int i = 0; i < 3; ++i) {
    files.push_back({f.IndexPages(i), "", 4096});
    files.push_back({f.IndexDirectory(i), "", 20});
  }
  for (Original& o : files) hintarium::mti::ReadWholeFile(o.path, &o.bytes);
  return files;
}

// Reads the recipe: each step is a kind and a file, then two 16-bit numbers and a byte.
void Damage(const uint8_t* data, size_t size, std::vector<std::string>* files,
            const std::vector<Original>& originals) {
  for (size_t at = 0; at + 6 <= size; at += 6) {
    const uint8_t* step = data + at;
    std::string& bytes = (*files)[step[0] / 3 % files->size()];
    size_t a = size_t(step[1] | step[2] << 8), b = size_t(step[3] | step[4] << 8);
    size_t page = originals[step[0] / 3 % files->size()].page;
    switch (step[0] % 3) {
      case 0:  // flip the bits of one byte
        if (!bytes.empty()) bytes[a % bytes.size()] = char(bytes[a % bytes.size()] ^ (step[5] | 1));
        break;
      case 1:  // cut the file
        bytes.resize(a % (bytes.size() + 1));
        break;
      default: {  // swap two pages
        size_t pages = bytes.size() / page;
        if (pages < 2) break;
        size_t p = a % pages * page, q = b % pages * page;
        std::string first = bytes.substr(p, page);
        bytes.replace(p, page, bytes, q, page);
        bytes.replace(q, page, first);
      }
    }
  }
}

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fixture fixture;
  static const std::vector<Original> originals = Originals(fixture);
  static const std::string out =
      std::filesystem::path(fixture.Name()).parent_path().string() + "/out";
  std::vector<std::string> files;
  for (const Original& o : originals) files.push_back(o.bytes);
  Damage(data, size, &files, originals);
  for (size_t i = 0; i < files.size(); ++i) hintarium::mti_fuzz::Write(originals[i].path, files[i]);

  try {
    hintarium::mti::RebuildReport report = hintarium::mti::RebuildTable(fixture.Name(), out);
    std::vector<std::string> faults = hintarium::mti::CheckTable(report.table);
    if (!faults.empty()) Fault("rebuilt table fails its check: " + faults.front());
  } catch (const hintarium::Exception& e) {
    std::string message = e.what();
    if (message.rfind("The rebuilt table", 0) == 0 || message.rfind("Cannot write", 0) == 0)
      Fault(message);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::string now;
    hintarium::mti::ReadWholeFile(originals[i].path, &now);
    if (now != files[i]) Fault("the rebuild changed " + originals[i].path);
  }
  std::filesystem::remove_all(out);
  return 0;
}
