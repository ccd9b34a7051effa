#pragma once

#include <string>

#include "data/exception.h"

namespace hintarium::edb {

// Errors of the database, session and database manager objects that carry no native code
// ("TEasyDatabase.Open - Invalid password or corrupted database file.").
class EEasyDatabaseError : public Exception {
 public:
  explicit EEasyDatabaseError(const std::string& message) : Exception(message) {}
};

}  // namespace hintarium::edb
