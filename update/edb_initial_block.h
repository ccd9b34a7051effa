#pragma once

#include <string>

namespace hintarium {

// Makes every cipher of the .edb engine start from the initial chaining block `hex` gives: 32
// hexadecimal digits, or empty for the engine's built-in block. Bases written by the original
// programs may need their block. A malformed value raises an Exception that names `source` (the
// setting or option it came from) and leaves the block in use as it was.
void UseEdbInitialBlock(const std::string& hex, const std::string& source);

}  // namespace hintarium
