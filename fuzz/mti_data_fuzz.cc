// Opens, walks and changes a .mti table whose data file holds arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mti_table_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const hintarium::mti_fuzz::Fixture fixture;
  fixture.Restore();
  hintarium::mti_fuzz::Write(fixture.Files().Data(),
                             std::string(reinterpret_cast<const char*>(data), size));
  hintarium::mti_fuzz::Exercise(fixture.Name());
  return 0;
}
