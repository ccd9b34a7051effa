/*
 * Splits and compares file names. The extension starts at the last period, but only when no slash
 * or backslash follows it. Names compare without regard to case.
 */
#include "edb/container/file_name.h"

#include "data/text_codec.h"

namespace hintarium::edb {

namespace {

size_t ExtensionStart(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of("/\\");
  // For example, "dir.v2/table" has its period before the last slash, so it has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::string::npos;
  }
  return dot;
}

}  // namespace

bool SameFileName(const std::string& a, const std::string& b) { return EqualsIgnoreCase(a, b); }

std::string FileExtension(const std::string& name) {
  size_t dot = ExtensionStart(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithoutExtension(const std::string& name) {
  size_t dot = ExtensionStart(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace hintarium::edb
