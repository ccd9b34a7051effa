#pragma once

#include <cstdint>
#include <string>

#include "data/exception.h"

namespace hintarium::edb {

// Internal faults of the container: "Class.Operation - description".
class EContainerError : public Exception {
 public:
  explicit EContainerError(const std::string& message) : Exception(message) {}
};

// Negative result codes of the container's page, directory and file operations.
constexpr int32_t kEsfsNoPassword = -1;        // a file's own password was not given
constexpr int32_t kEsfsBadPath = -2;           // an empty component in a path
constexpr int32_t kEsfsNotFound = -3;          // a path component names no entry
constexpr int32_t kEsfsInvalidHandle = -6;     // no open file has that handle
constexpr int32_t kEsfsHeaderReadShort = -7;   // page header read short
constexpr int32_t kEsfsHeaderWriteShort = -8;  // page header write short (also: read-only)
constexpr int32_t kEsfsDataReadShort = -9;     // page data read short
constexpr int32_t kEsfsDataWriteShort = -10;   // page data write short
constexpr int32_t kEsfsChecksum = -11;         // stored checksum does not match
constexpr int32_t kEsfsDecrypt = -12;          // decryption failed
constexpr int32_t kEsfsEncrypt = -13;          // encryption failed
constexpr int32_t kEsfsFileIsOpen = -16;       // the file is open and can't be replaced
constexpr int32_t kEsfsNoSpace = -17;          // no page could be allocated

}  // namespace hintarium::edb
