#pragma once

#include <cstddef>
#include <string>

#include "data/exception.h"

namespace hintarium::edb {

// Error of the text encodings (unknown code, text not valid for a format).
class EStringFormat : public Exception {
 public:
  using Exception::Exception;
};

// String format codes.
constexpr int kFormatDefault = -1;  // stands for kFormatMIME64
constexpr int kFormatCopy = 1;
constexpr int kFormatHEX = 16;
constexpr int kFormatHEXL = 1016;
constexpr int kFormatMIME64 = 4196;
constexpr int kFormatUU = 21845;
constexpr int kFormatXX = 22616;

// The name shown to users, such as "MIME Base 64"; an unknown code raises EStringFormat.
std::string StringFormatName(int format);

// Bytes to text in the given format.
std::string StrToFormat(const void* data, size_t length, int format);
std::string StrToFormat(const std::string& data, int format);
// Text in the given format back to bytes; invalid text raises EStringFormat.
std::string FormatToStr(const void* text, size_t length, int format);
std::string FormatToStr(const std::string& text, int format);

}  // namespace hintarium::edb
