#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace hintarium {

// The text formats a registry file may have; decided by its first line.
enum class RegFileFormat {
  kUnknown,   // no known header: the file holds nothing
  kRegedit4,  // "REGEDIT4": 8-bit text, string data in hex form is Windows-1252
  kRegedit5,  // "Windows Registry Editor Version 5.00": string data in hex form is UTF-16LE
  kWine,      // "WINE REGISTRY Version 2": keys relative to HKEY_LOCAL_MACHINE, with escapes
};

// The values of one key, by upper-cased value name ("" is the default value).
using RegistryKeyValues = std::map<std::string, RegistryValue>;

// What a registry file says about HKEY_LOCAL_MACHINE.
struct RegFileContents {
  RegFileFormat format = RegFileFormat::kUnknown;
  // By key path in lookup form (see RegistryLookupPath).
  std::map<std::string, RegistryKeyValues> keys;
  // The registry of a 64-bit system: Wine's "#arch=win64", or a key under SOFTWARE\Wow6432Node.
  bool win64 = false;
};

// Reads the bytes of a registry file: UTF-8 (with or without byte-order mark), UTF-16LE, or
// 8-bit Windows-1252 text when the bytes are no valid UTF-8. Lines that do not parse are
// skipped, and so is a last line without its line end (the file was cut short); keys of other
// roots than HKEY_LOCAL_MACHINE are ignored. Never throws on bad input.
RegFileContents ParseRegFile(std::string_view bytes);

// The lookup form of a Windows-1252 key path: upper-cased, one "\" between names, none at the
// ends ("software\\Hintarium\" becomes "SOFTWARE\HINTARIUM").
std::string RegistryLookupPath(std::string_view key);

}  // namespace hintarium
