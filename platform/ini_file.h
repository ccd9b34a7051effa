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

// Sets `key` in the [General] section of the INI file at `path`, leaving every other line as
// it was: the key's line is replaced (any letter case), or a new line ends the section; a
// missing file is made. Written to a new file that then replaces the old one; false when that
// fails.
bool SetIniValue(const std::string& path, const std::string& key, const std::string& value);

}  // namespace hintarium
