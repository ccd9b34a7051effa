/*
 * Reads one base's tables as UTF-8 records and computes a stamp that changes when the base
 * changes. The constructor opens the tables from .mti files or from the password-protected .edb
 * file. It then builds the stamp from the size and write time of the base's files plus each
 * table's change counter. RecordCount sums the tables' row counts. ReadAll walks the tables in
 * spec order and hands each row, as one reused BaseRecord, to the caller's sink.
 */
#include "search/base_reader.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "data/day_number.h"
#include "data/text_codec.h"
#include "search/open_tables.h"

namespace hintarium::search {
namespace fs = std::filesystem;

namespace {

// "stem." of a file name: the files of one table ("cheat.mti", "cheat.dat", ...).
std::string FilePrefix(const std::string& name) {
  // For "Cheat.MTI" this gives "cheat.". The trailing dot keeps a prefix like "cheat" from also
  // matching files such as "cheats.dat".
  return AsciiLowerCase(fs::path(name).stem().string()) + ".";
}

// Size and modification time of each file of the folder whose name begins with one of the
// prefixes, in name order.
std::string FilesStamp(const std::string& folder, const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  std::error_code error;
  // An empty folder means the current directory. If the folder can't be listed, the error ends the
  // loop and the stamp is empty.
  for (const fs::directory_entry& entry :
       fs::directory_iterator(folder.empty() ? "." : folder, error)) {
    std::string name = entry.path().filename().string();
    std::string lower = AsciiLowerCase(name);
    bool ours = std::any_of(prefixes.begin(), prefixes.end(),
                            [&](const std::string& p) { return lower.rfind(p, 0) == 0; });
    if (!ours || !entry.is_regular_file(error)) continue;
    auto size = entry.file_size(error);
    auto time = entry.last_write_time(error).time_since_epoch().count();
    // The name is kept in its original case, so a renamed file also changes the stamp.
    lines.push_back(name + ":" + std::to_string(size) + ":" + std::to_string(time) + "\n");
  }
  // Sorting makes the stamp independent of the order in which the directory is listed.
  std::sort(lines.begin(), lines.end());
  std::string stamp;
  for (const std::string& line : lines) stamp += line;
  return stamp;
}

// The date a record shows: when it was last changed, else when it was added.
std::string DateOf(Field* updated, Field* added) {
  for (Field* field : {updated, added}) {
    if (field == nullptr) continue;
    Value value = field->GetValue();
    // A null or zero day counts as no date, and the next field is tried instead.
    if (value.IsNull() || value.AsFloat() == 0) continue;
    // Only the first ten characters of DayNumberToText's text are kept.
    return DayNumberToText(value.AsFloat()).substr(0, 10);
  }
  return {};
}

// The fields a record is read from, found once per table.
struct RecordFields {
  // Title and text must exist, since FieldByName is used for them. The other fields may be absent
  // and are then null. "Date" is preferred to "ADate".
  explicit RecordFields(Dataset& table)
      : title(&table.FieldByName("Titel")),
        text(&table.FieldByName("Text")),
        system(table.FindField("System")),
        updated(table.FindField("UDate")),
        added(table.FindField("Date") != nullptr ? table.FindField("Date")
                                                 : table.FindField("ADate")) {}
  Field* title;
  Field* text;
  Field* system;
  Field* updated;
  Field* added;
};

void ReadTable(Dataset& table, const IndexedTable& spec, const std::function<int64_t()>& identity,
               const std::function<void(const BaseRecord&)>& sink) {
  RecordFields fields(table);
  BaseRecord record;
  record.kind = spec.kind;
  record.table = spec.name;
  // A single record is reused. Only kind and table stay fixed for the table; every other member is
  // overwritten on each row.
  for (table.First(); !table.Eof(); table.Next()) {
    record.title = Cp1252ToUtf8(fields.title->AsString());
    record.text = Cp1252ToUtf8(fields.text->AsString());
    // A table without a System field gives every record "PC".
    record.system = fields.system != nullptr ? Cp1252ToUtf8(fields.system->AsString()) : "PC";
    record.date = DateOf(fields.updated, fields.added);
    // The identity is taken at the table's current row, so it must be asked for inside the loop.
    record.id = identity();
    sink(record);
  }
}

}  // namespace

BaseReader::BaseReader(const IndexedBase& base, const std::string& password) : specs_(base.tables) {
  // Which opener runs depends only on the storage; only the .edb opener receives the password.
  tables_ = base.storage == BaseStorage::kMti ? OpenMtiTables(base) : OpenEdbTables(base, password);
  std::vector<std::string> prefixes;
  std::string counters;
  for (size_t i = 0; i < specs_.size(); ++i) {
    // Each table adds a "name=counter" line, so a change the file times miss still changes the
    // stamp.
    counters += specs_[i].name + "=" + std::to_string(tables_->ChangeCounter(i)) + "\n";
    if (base.storage == BaseStorage::kMti) prefixes.push_back(FilePrefix(specs_[i].name));
  }
  // An .edb base is one file, so only files starting with "hintarium." count towards its stamp.
  if (base.storage == BaseStorage::kEdb) prefixes.push_back(FilePrefix("hintarium.edb"));
  // Any change in a file's size, write time or name, or in a counter, gives a different stamp.
  stamp_ = FilesStamp(base.folder, prefixes) + counters;
}

BaseReader::~BaseReader() = default;

int64_t BaseReader::RecordCount() {
  int64_t count = 0;
  for (size_t i = 0; i < specs_.size(); ++i) count += tables_->Table(i).RecordCount();
  return count;
}

void BaseReader::ReadAll(const std::function<void(const BaseRecord&)>& record) {
  for (size_t i = 0; i < specs_.size(); ++i) {
    // The identity is looked up by table index, matching the table whose rows ReadTable is
    // walking.
    ReadTable(
        tables_->Table(i), specs_[i], [&] { return tables_->Identity(i); }, record);
  }
}

}  // namespace hintarium::search
