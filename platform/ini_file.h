#pragma once

#include <map>
#include <string>
#include <string_view>

namespace hintarium {

// Key=Value pairs by upper-cased key.
using IniValues = std::map<std::string, std::string>;

// The pairs of the [General] section of INI text (lines before any section count as
// [General], as they do for Qt's settings). Keys and values are trimmed; lines starting with
// ";" or "#" and lines without "=" are skipped; a later key replaces an earlier one.
IniValues ParseIniGeneral(std::string_view text);

// Reads an INI file into `values`, replacing the keys it holds; false when it cannot be read.
bool MergeIniFile(const std::string& path, IniValues* values);

}  // namespace hintarium
