// The dataset as the detail of a master dataset: the link and its condition.
#include <charconv>
#include <mutex>

#include "data/field_names.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/easy_dataset_master_link.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locked_record.h"

namespace hintarium::edb {

namespace {

// A float as the filter language reads it back exactly: digits and a point, no exponent.
std::string PlainNumber(double v) {
  // Fixed notation of a double runs to a few hundred characters at the extremes, e.g. -4.5e-300;
  // this buffer holds them, and a failed conversion falls back to the value's own text.
  char buf[400];
  // Without a precision, fixed to_chars writes the shortest digits that read back to the same
  // double: 1e-7 gives "0.0000001".
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : Value::Float(v).AsText();
}

}  // namespace

void TEasyDataset::SetMasterSource(Dataset* master) {
  // The old link is unsubscribed before it is destroyed, so the master keeps no pointer to a freed
  // observer.
  if (master_ != nullptr && master_link_) master_->Unsubscribe(master_link_.get());
  master_link_.reset();
  master_ = master;
  if (master_ != nullptr) {
    master_link_ = std::make_unique<MasterLink>(*this);
    master_->Subscribe(master_link_.get());
  }
  // Rebuilds at once; with a null master this removes a link filter already applied.
  MasterMoved();
}

void TEasyDataset::SetMasterFields(const std::string& fields) {
  master_fields_ = fields;
  MasterMoved();
}

// The link needs an open master and each named master field to exist and match the kind of the
// current index's field at the same position; Integer and AutoInc count as one kind. An index with
// fewer fields than named master fields disables it.
bool TEasyDataset::MasterLinkActive() {
  if (master_ == nullptr || !master_->Active() || master_fields_.empty() || manager_ == nullptr) {
    return false;
  }
  const std::vector<std::string> names = SplitFieldNames(master_fields_);
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  if (header.FieldCount() < static_cast<int32_t>(names.size())) return false;
  for (size_t k = 0; k < names.size(); ++k) {
    Field* field = master_->FindField(names[k]);
    if (field == nullptr) return false;
    FieldKind mine = FieldKindOf(manager_->FieldType(header.FieldNumbers[k]));
    FieldKind theirs = field->Kind();
    auto integral = [](FieldKind kind) {
      return kind == FieldKind::Integer || kind == FieldKind::AutoInc;
    };
    if (mine != theirs && !(integral(mine) && integral(theirs))) return false;
  }
  return true;
}

// Builds one "([Name] = value)" test per master field, joined by " and "; a null or empty master
// value becomes an IS NULL test. Strings, dates and times are quoted with apostrophes doubled:
// O'Neil gives "([System] = 'O''Neil')".
std::string TEasyDataset::MasterConditionText() {
  if (!MasterLinkActive()) return "";
  const std::vector<std::string> names = SplitFieldNames(master_fields_);
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  std::string text;
  for (size_t k = 0; k < names.size(); ++k) {
    const int32_t field = header.FieldNumbers[k];
    const std::string name = field < 0 ? manager_->Header().AutoIncFieldName
                                       : manager_->Fields()[static_cast<size_t>(field)].Name;
    const Value value = master_->FieldByName(names[k]).GetValue();
    std::string part;
    if (value.IsNull() || value.AsText().empty()) {
      part = "([" + name + "] IS NULL" + (k == 0 ? " )" : ")");
    } else {
      const uint8_t type = manager_->FieldType(field);
      const bool quoted = type == eftString || type == eftWideString || type == eftDate ||
                          type == eftTime || type == eftDateTime;
      std::string shown =
          value.kind() == Value::Kind::Float ? PlainNumber(value.AsFloat()) : value.AsText();
      if (quoted) {
        std::string escaped;
        for (char c : shown) escaped += c == '\'' ? std::string("''") : std::string(1, c);
        shown = "'" + escaped + "'";
      }
      part = "([" + name + "] = " + shown + ")";
    }
    text += (k == 0 ? "" : " and ") + part;
  }
  return text;
}

void TEasyDataset::MasterMoved() {
  if (!Active() || state_ != DatasetState::Browse) return;
  if (!MasterLinkActive() && master_filter_ == nullptr) return;
  // The rebuild is skipped when the link's condition is the one the current list was built with.
  if (MasterLinkActive() && master_filter_ != nullptr && MasterConditionText() == master_text_)
    return;
  BuildList();
  MoveTo(0, 1);
  bof_ = true;
  eof_ = !has_current_;
  NotifyChanged();
}

}  // namespace hintarium::edb
