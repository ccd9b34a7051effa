#include "mti/record_salvage.h"

#include <algorithm>

#include "data/exception.h"
#include "mti/random_file.h"
#include "mti/record_manager.h"

namespace hintarium::mti {

namespace {

// Status bytes of `count` fields, as many as `available` bytes hold, are all 0 or 1.
bool StatusBytesValid(const uint8_t* image, size_t count, size_t available) {
  for (size_t f = 0; f < std::min(count, available); ++f)
    if (image[f] > 1) return false;
  return true;
}

}  // namespace

DataFileScan ScanDataFile(const TableDefinition& def, const std::string& path) {
  RandomFile file;
  int64_t size = file.Open(path, false) ? file.Size() : -1;
  if (size < 0) throw Exception("The data file " + path + " cannot be opened");
  const int64_t record_size = def.record_size;
  const size_t fields = def.fields.size();
  DataFileScan scan;
  scan.whole_records = int32_t(std::min<int64_t>(size / record_size, INT32_MAX));
  std::vector<uint8_t> image(size_t(record_size), 0);
  for (int32_t r = 0; r < scan.whole_records; ++r) {
    if (file.ReadAt(r * record_size, image.data(), record_size) != record_size) {
      scan.lost.push_back({r, -1, "", "the record cannot be read"});
      continue;
    }
    if (image[0] == TmtbRecMgr::kFreeMark) continue;
    if (!StatusBytesValid(image.data(), fields, fields)) {
      scan.lost.push_back({r, -1, "", "its status bytes are damaged"});
      continue;
    }
    scan.live.push_back({r, image});
  }
  // A record cut off by the end of the file: lost when what is left of it looks live.
  int64_t tail = size - int64_t(scan.whole_records) * record_size;
  if (tail > 0 && scan.whole_records < INT32_MAX) {
    int32_t r = scan.whole_records;
    int64_t got = file.ReadAt(r * record_size, image.data(), tail);
    if (got > 0 && image[0] != TmtbRecMgr::kFreeMark &&
        StatusBytesValid(image.data(), fields, size_t(got)))
      scan.lost.push_back({r, -1, "", "it is cut off by the end of the data file"});
  }
  return scan;
}

}  // namespace hintarium::mti
