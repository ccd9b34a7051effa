/*
 * Binds a dataset field to one column of a TMiniTable record image. The image has a one-byte null
 * flag per field at the field's own number, with each value at its definition offset. Reads go
 * through the image the table reports as active, or through the table's blob slot. Writes check
 * the dataset state and convert the value, rejecting non-finite numbers and values outside the
 * optional min/max range. StoreInto does the conversion alone, so callers can also build search
 * keys with it.
 */
#include "mti/mini_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/little_endian.h"
#include "mti/blob_slot.h"
#include "mti/database_error.h"
#include "mti/field_types.h"
#include "mti/mini_table.h"
#include "mti/real48.h"

namespace hintarium::mti {

namespace {

// Formats with up to 15 significant digits: 12.5 gives "12.5" and 1e20 gives "1e+20".
std::string Shown(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

TMiniField::TMiniField(TMiniTable* table, int number, const FieldDef& def)
    : table_(table),
      number_(number),
      def_(def),
      name_(TrimBlanks(def.name)),
      kind_(KindOfType(def.type)) {
  // Fields of type 'A' refuse SetValue but are still read like 'I'.
  read_only_ = def.type == 'A';
  Decorate();
}

void TMiniField::Decorate() {
  // Required and default apply to every kind, while min and max apply only to numeric kinds.
  // Integer kinds parse their bounds as integers. If max_text fails after min_text parsed, min_
  // stays set and max_ stays empty.
  try {
    required_ = def_.required;
    if (def_.has_default) default_expression_ = def_.default_text;
    bool numeric =
        kind_ == FieldKind::Integer || kind_ == FieldKind::Float || kind_ == FieldKind::Currency;
    if (!numeric) return;
    bool integer = kind_ == FieldKind::Integer;
    if (def_.has_min)
      min_ = integer ? double(ParseInteger(def_.min_text)) : ParseFloat(def_.min_text);
    if (def_.has_max)
      max_ = integer ? double(ParseInteger(def_.max_text)) : ParseFloat(def_.max_text);
  } catch (const std::exception&) {
    // An attribute that does not convert ends the decoration of this field.
  }
}

int TMiniField::Size() const { return def_.type == 'S' ? def_.size - 1 : 0; }

Value TMiniField::ValueIn(const uint8_t* image) const {
  // A flag byte other than 1 means null, so a zero-filled image reads as all nulls.
  if (image[number_] != 1) return Value();
  const uint8_t* v = image + def_.offset;
  switch (def_.type) {
    case 'S': {
      // Text stops at the first NUL or at Width() - 1 bytes, whichever comes first. A width below
      // 1 gives an empty string.
      size_t max = size_t(std::max(def_.Width() - 1, 0));
      size_t n = strnlen(reinterpret_cast<const char*>(v), max);
      return Value::Text(std::string(reinterpret_cast<const char*>(v), n));
    }
    case 'A':
    case 'I':
      return Value::Integer(LoadI32(v));
    case 'B':
      return Value::Boolean(v[0] != 0);
    case 'C':
    case 'F':
      return Value::Float(LoadF64(v));
    case 'R':
      return Value::Float(Real48ToDouble(v));
    case 'D':
      return Value::DateTime(LoadF64(v));
    default:
      return Value();
  }
}

bool TMiniField::PeekText(std::string_view* text, bool* null, size_t limit) const {
  // Only string fields with an active image can be peeked. Otherwise the result is false and the
  // outputs are left untouched.
  const uint8_t* image = def_.type == 'S' ? table_->ActiveImage() : nullptr;
  if (!image) return false;
  *null = image[number_] != 1;
  if (!*null) {
    const char* v = reinterpret_cast<const char*>(image + def_.offset);
    *text = std::string_view(v, strnlen(v, std::min(size_t(std::max(def_.Width() - 1, 0)), limit)));
  }
  return true;
}

Value TMiniField::GetValue() const {
  const uint8_t* image = table_->ActiveImage();
  if (!image) return Value();
  if (!IsBlobType(def_.type)) return ValueIn(image);
  // During filter evaluation only a bare record image is active, so blob data cannot be reached.
  if (table_->filter_image_) throw EDatabaseError("Unable to access blob fields in filter mode");
  TBlob* slot = table_->BlobSlot(*this);
  // An empty blob reads as null. SetValue likewise stores null as empty data.
  if (!slot || slot->data.empty()) return Value();
  return kind_ == FieldKind::Memo ? Value::Text(slot->data) : Value::Bytes(slot->data);
}

void TMiniField::CheckRange(double v, const std::string& shown) const {
  // A bound that is absent never rejects. NaN compares false on both sides, so it passes here and
  // is caught later by the finiteness checks.
  bool below = min_ && v < *min_;
  bool above = max_ && v > *max_;
  // With min 1, max 10 and v 12 the message reads "12 is not a valid value for field 'X'. The
  // allowed range is 1 to 10".
  if (below || above)
    throw EDatabaseError(shown + " is not a valid value for field '" + name_ +
                         "'. The allowed range is " + Shown(min_.value_or(0)) + " to " +
                         Shown(max_.value_or(0)));
}

void TMiniField::StoreInto(uint8_t* image, const Value& value) const {
  if (value.IsNull()) {
    SetFieldNull(def_, number_, image);
    return;
  }
  uint8_t* v = image + def_.offset;
  switch (def_.type) {
    case 'S': {
      std::string text = value.AsText();
      // The text is cut at an embedded NUL or at Width() - 1 bytes. With a width of 21 at most 20
      // characters are kept, leaving room for the terminator.
      text = text.substr(0, strnlen(text.c_str(), size_t(std::max(def_.Width() - 1, 0))));
      if (text.empty()) {  // an empty string is stored as null
        SetFieldNull(def_, number_, image);
        return;
      }
      // The whole width is zeroed before the copy so that no bytes of a longer previous value
      // remain.
      std::memset(v, 0, size_t(def_.Width()));
      std::memcpy(v, text.data(), text.size());
      break;
    }
    case 'A':
    case 'I': {
      int64_t n = value.AsInteger();
      // The declared range is checked before the 32-bit limits. A value of 3000000000 within the
      // range therefore still fails on the second check.
      CheckRange(double(n), std::to_string(n));
      if (n < INT32_MIN || n > INT32_MAX)
        throw EDatabaseError(std::to_string(n) + " is not a valid value for field '" + name_ + "'");
      StoreI32(v, int32_t(n));
      break;
    }
    case 'B':
      v[0] = value.AsBoolean() ? 1 : 0;
      // Booleans occupy two bytes, and the second is always cleared.
      v[1] = 0;
      break;
    case 'C':
    case 'F':
    case 'R': {
      double d = value.AsFloat();
      CheckRange(d, Shown(d));
      if (!std::isfinite(d))
        throw EDatabaseError(Shown(d) + " is not a valid value for field '" + name_ + "'");
      // 'R' values are packed with DoubleToReal48. 'C' and 'F' are stored as 8-byte little-endian
      // doubles.
      if (def_.type == 'R')
        DoubleToReal48(d, v);
      else
        StoreF64(v, d);
      break;
    }
    case 'D': {
      // Date-times are stored as doubles, with no range check.
      double d = value.AsDateTime();
      if (!std::isfinite(d))
        throw EDatabaseError(Shown(d) + " is not a valid value for field '" + name_ + "'");
      StoreF64(v, d);
      break;
    }
    default:
      // Blob types and unknown types reach here, so StoreInto cannot write them.
      throw EDatabaseError("Field '" + name_ + "' cannot be modified");
  }
  // The flag is set only after a successful conversion. A throw leaves the previous flag and, for
  // most types, the previous bytes.
  image[number_] = 1;
}

void TMiniField::SetValue(const Value& value) {
  DatasetState state = table_->State();
  if (state != DatasetState::Edit && state != DatasetState::Insert)
    throw EDatabaseError("Dataset not in edit or insert mode");
  if (read_only_) throw EDatabaseError("Field '" + name_ + "' cannot be modified");
  // Blob values go into the table's blob slot, marked modified, rather than into the record image.
  if (IsBlobType(def_.type)) {
    TBlob* slot = table_->BlobSlot(*this);
    if (!slot) throw EDatabaseError("Blob data cannot be accessed");
    slot->data = value.IsNull() ? std::string() : value.AsText();
    slot->state = TBlob::kModified;
  } else {
    StoreInto(table_->EditImage(), value);
  }
  // Sets the table's modified flag, which makes CheckBrowseMode post rather than cancel.
  table_->FieldChanged();
}

}  // namespace hintarium::mti
