#pragma once

#include <string>

#include "data/exception.h"

namespace hintarium::mti {

// Definition limits, index structure problems and internal table errors.
class EMiniTbDBError : public Exception {
 public:
  using Exception::Exception;
};

// "Key violation due to duplicate record."
class EDuplicateKeyError : public Exception {
 public:
  using Exception::Exception;
};

// Data file transfers and the record pin table.
class EMiniTbRecMgrError : public Exception {
 public:
  using Exception::Exception;
};

// "Internal error in blob access".
class EBlobError : public Exception {
 public:
  using Exception::Exception;
};

// Text conversion of a boolean or of an unknown field type.
class EMTBError : public Exception {
 public:
  using Exception::Exception;
};

// Messages of the engine, byte for byte.
inline constexpr const char* kMsgDuplicateKey = "Key violation due to duplicate record.";
inline constexpr const char* kMsgMtdIoError = "I/O error on mtd file";
inline constexpr const char* kMsgRecordCacheInvalid = "Internal error - record cache is invalid";
inline constexpr const char* kMsgBlobAccess = "Internal error in blob access";
inline constexpr const char* kMsgRangeEmpty = "Current range is empty";
inline constexpr const char* kMsgTableOperations = "Internal error in table operations";
inline constexpr const char* kMsgTableCorrupted =
    "Internal error in table - table may be corrupted";
inline constexpr const char* kMsgConvertArray = "Unable to convert array to field values";
inline constexpr const char* kMsgFilterOperations = "Internal error in filter operations";
inline constexpr const char* kMsgFieldOutOfRange = "Field number is out of range";
inline constexpr const char* kMsgTooManyFields = "Number of fields in table exceeds maximum";
inline constexpr const char* kMsgTooManyIndexes = "Number of indexes in table exceeds maximum";
inline constexpr const char* kMsgInvalidIndexNumber = "Invalid index number used.";
inline constexpr const char* kMsgInvalidFieldNumber = "Invalid field number used.";
inline constexpr const char* kMsgInvalidFieldType = "Invalid field type for field ";
inline constexpr const char* kMsgNotValidDataValue = " is not a valid data value";

}  // namespace hintarium::mti
