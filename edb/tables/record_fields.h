#pragma once

#include <cstdint>

#include "data/value.h"
#include "edb/tables/record_layout.h"
#include "edb/tables/table_header.h"

namespace hintarium::edb {

// Day number of 1 January of year 1 in the stored Date encoding, for host day 0 (1899-12-30).
constexpr int32_t kDateDelta = 693594;
constexpr double kMsPerDay = 86400000.0;

// The value of stored field `field` of a record image, by the dataset's reading rules: a
// set null bit, a Date of day 0 or less and a DateTime with day part 0 read as Null. Text
// types give Text (Windows-1252), integers Integer, Float/Currency/BCD Float, Boolean,
// Date/Time/DateTime DateTime (host day numbers), Bytes Bytes. Blob fields tell only
// whether they hold a value: Null or an empty Bytes value.
Value GetFieldValue(const TRecordLayout& layout, const TFieldHeader& header, int32_t field,
                    const uint8_t* image);

// Stores a value by the null rules: Null, an empty String or WideString, a Date of day 0
// and a DateTime with day part 0 set the null bit and leave the bytes; anything else is
// written and clears the bit. Blob fields only take their null bit (Null or not).
void SetFieldValue(const TRecordLayout& layout, const TFieldHeader& header, int32_t field,
                   uint8_t* image, const Value& value);

}  // namespace hintarium::edb
