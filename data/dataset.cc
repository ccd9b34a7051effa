/*
 * Implements the non-virtual parts of Dataset: lookup by name over the fields a subclass exposes
 * through FieldCount and FieldAt, and a list of observers that subclasses notify through the
 * protected Notify methods.
 */
#include "data/dataset.h"

#include <algorithm>

#include "data/exception.h"
#include "data/text_codec.h"

namespace hintarium {

// Linear scan; when two field names differ only in letter case, the one with the lower index wins.
Field* Dataset::FindField(const std::string& name) {
  for (int i = 0; i < FieldCount(); ++i) {
    Field& field = FieldAt(i);
    if (EqualsIgnoreCase(field.Name(), name)) return &field;
  }
  return nullptr;
}

Field& Dataset::FieldByName(const std::string& name) {
  if (Field* field = FindField(name)) return *field;
  throw Exception("Field '" + name + "' not found");
}

void Dataset::Subscribe(DatasetObserver* observer) { observers_.push_back(observer); }

void Dataset::Unsubscribe(DatasetObserver* observer) {
  // Subscribe does not check for duplicates, so an observer added twice is told twice per event;
  // erase-remove drops every copy of it in one call.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// Observers may unsubscribe while being told, so each walk runs over a copy.
void Dataset::NotifyScrolled() {
  for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->DatasetScrolled();
}

void Dataset::NotifyChanged() {
  for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->DatasetChanged();
}

void Dataset::NotifyStateChanged() {
  for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->DatasetStateChanged();
}

}  // namespace hintarium
