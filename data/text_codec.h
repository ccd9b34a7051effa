#pragma once

#include <string>

namespace hintarium {

// Stored text is Windows-1252; the windows and the tool's JSON speak UTF-8.
std::string Cp1252ToUtf8(const std::string& bytes);
// Characters Windows-1252 cannot hold become '?'.
std::string Utf8ToCp1252(const std::string& utf8);

// Letter case of Windows-1252 text, as the engines compare names.
std::string UpperCase1252(std::string text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Only 'A' to 'Z' made small, every other byte kept: for file names and messages.
std::string AsciiLowerCase(std::string text);

}  // namespace hintarium
