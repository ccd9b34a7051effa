#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/exception.h"

namespace hintarium::edb {

// The .edb engine's error for faults a caller can cause. Its text is the message of the
// native code formatted with the arguments, prefixed "<component>: " when raised for a named
// component, followed by " - Native error: " and the code as five zero-padded digits.
class ETblException : public Exception {
 public:
  explicit ETblException(int32_t native_error, const std::vector<std::string>& args = {},
                         const std::string& component_name = "");

  int32_t NativeError() const { return native_error_; }
  // Index of the message format; 0 ("Unknown error") for codes without a message.
  int MessageIndex() const { return message_index_; }

  // The whole text, as the constructor builds it.
  static std::string Text(int32_t native_error, const std::vector<std::string>& args,
                          const std::string& component_name);

 private:
  int32_t native_error_;
  int message_index_;
};

// Native codes raised by the session and database objects.
constexpr int32_t kTblInvalidSessionName = 1072;
constexpr int32_t kTblSessionActive = 1073;
constexpr int32_t kTblSessionNameLocked = 1074;
constexpr int32_t kTblDuplicateSessionName = 1075;
constexpr int32_t kTblSessionNameMissing = 1076;
constexpr int32_t kTblEngineNotInitialized = 1077;
constexpr int32_t kTblAutoSessionNameConflict = 1078;
constexpr int32_t kTblSessionAddConflict = 1079;
constexpr int32_t kTblDatabaseOpen = 1080;
constexpr int32_t kTblDatabaseNameMissing = 1081;
constexpr int32_t kTblDuplicateDatabaseName = 1082;
constexpr int32_t kTblDatabaseClosed = 1083;
constexpr int32_t kTblHandleOtherSession = 1084;

}  // namespace hintarium::edb
