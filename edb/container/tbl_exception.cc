/*
 * Builds ETblException text from a table of message formats keyed by native error code.
 * FindMessage turns a code into a row index, with row 0 as the fallback. Format fills the row's
 * placeholders from the argument strings, and Text adds the optional component prefix and the
 * zero-padded code. The constructor stores both the code and the row index alongside the text.
 */
#include "edb/container/tbl_exception.h"

#include <cstdio>

namespace hintarium::edb {

namespace {

struct MessageRow {
  int32_t code;
  const char* format;
};

// Message formats by native code; the row number is the message index (row 0 is the
// fallback for codes without a message).
constexpr MessageRow kMessages[] = {
    {0, "Unknown error"},
    {32, "Distinct index not created. FTableName = '%s', FDistinctFields = '%s'."},
    {1067, "Cannot add index. Field '%s' not found"},
    {1071, "Filter expression should be Boolean. Filter type = %d"},
    {1072, "Invalid session name '%s'"},
    {1073, "Cannot perform this operation on an active session"},
    {1074, "Cannot modify SessionName while AutoSessionName is enabled"},
    {1075, "Duplicate session name '%s'"},
    {1076, "Session name missing"},
    {1077, "EasyTable Engine is not initialized"},
    {1078,
     "Cannot enable AutoSessionName property with more than one session on a form or "
     "data-module"},
    {1079,
     "Cannot add a session to the form or data-module while session '%s' has "
     "AutoSessionName enabled"},
    {1080, "Cannot perform this operation on an open database"},
    {1081, "Database name missing"},
    {1082, "Duplicate database name '%s'"},
    {1083, "Cannot perform this operation on a closed database"},
    {1084, "Database handle owned by a different session"},
    {1085, "Dataset not in edit or insert mode"},
    {1086, "Field '%s' is not indexed and cannot be modified"},
    {1089, "Internal engine error. Cannot create visible records list"},
};

int FindMessage(int32_t code) {
  // The search starts at row 1, so the fallback row is never matched by its own code. Code 0 still
  // lands on row 0 through the final return.
  for (size_t i = 1; i < std::size(kMessages); ++i) {
    if (kMessages[i].code == code) return static_cast<int>(i);
  }
  return 0;
}

// %s and %d take the next argument as it stands; %% is a percent sign.
std::string Format(const char* format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    // Arguments are pasted in as given: %d does no numeric conversion. Surplus placeholders
    // produce nothing, and surplus arguments are ignored.
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      if (next < args.size()) out += args[next++];
      // This skips the placeholder letter. A '%' at the end of the format sees the terminator as
      // p[1] and is copied literally.
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::string ETblException::Text(int32_t native_error, const std::vector<std::string>& args,
                                const std::string& component_name) {
  std::string text = Format(kMessages[FindMessage(native_error)].format, args);
  if (!component_name.empty()) text = component_name + ": " + text;
  char code[16];
  // The code is padded to width five and the spaces are then turned into zeros, so 32 becomes "
  // 32" and then "00032". Codes longer than five digits print in full.
  std::snprintf(code, sizeof code, "%5d", static_cast<int>(native_error));
  std::string padded = code;
  for (char& c : padded) {
    if (c == ' ') c = '0';
  }
  return text + " - Native error: " + padded;
}

ETblException::ETblException(int32_t native_error, const std::vector<std::string>& args,
                             const std::string& component_name)
    : Exception(Text(native_error, args, component_name)),
      native_error_(native_error),
      message_index_(FindMessage(native_error)) {}

}  // namespace hintarium::edb
