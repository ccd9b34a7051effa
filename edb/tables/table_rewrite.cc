// Writing the readable part of a damaged table as a new table, through the engine's own
// create and append, so that the new files, the indexes and the blob storage are made the
// way every table is.
#include <algorithm>
#include <cstring>
#include <set>

#include "edb/tables/blob_storage.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_access.h"
#include "edb/tables/table_rebuild.h"
#include "edb/tables/table_salvage.h"

namespace hintarium::edb {

namespace {

// Counts lost records and words them; consecutive records lost for one reason make one line,
// "records 5-9: <reason>".
class LostRecords {
 public:
  // Keeps a reference to the report, so the report must outlive this object; each Add updates the
  // report's count immediately, but a range reaches LostRecords only when Flush runs.
  explicit LostRecords(TRebuildReport& report) : report_(report) {}
  // The count always grows by the size of the range, but lines are merged only when the new range
  // starts right after the pending one and gives the same reason. For example, Add(5,5,"x")
  // followed by Add(6,9,"x") leaves one pending range 5-9 and adds 5 to RecordsLost.
  void Add(int32_t first, int32_t last, const std::string& why) {
    report_.RecordsLost += last - first + 1;
    if (last_ >= 0 && first == last_ + 1 && why == why_) {
      last_ = last;
      return;
    }
    Flush();
    first_ = first;
    last_ = last;
    why_ = why;
  }
  // Must run after the last Add, or the pending range never reaches the report; a last_ below zero
  // means nothing is pending.
  void Flush() {
    if (last_ < 0) return;
    report_.LostRecords.push_back(first_ == last_ ? "record " + std::to_string(first_) + ": " + why_
                                                  : "records " + std::to_string(first_) + "-" +
                                                        std::to_string(last_) + ": " + why_);
    last_ = -1;
  }

 private:
  TRebuildReport& report_;
  // -1 marks that no range is pending, since record numbers start at 0.
  int32_t first_ = -1, last_ = -1;
  std::string why_;
};

// Turns a stored field width into the size given in the schema. A string stored with Size 21 is
// given as 20, and a wide string stored with Size 22 as 20; types other than these three get 0.
int32_t DeclaredSize(const TFieldHeader& field) {
  switch (field.DataType) {
    case eftString:
      return field.Size - 1;
    case eftWideString:
      return field.Size - 2;
    case eftBytes:
      return field.Size;
    default:
      return 0;
  }
}

// Copies encryption, blob compression and block size from the salvaged table and takes the given
// name and password; anything it has to change is added to notes.
TTableSchema SchemaOf(const TTableSalvage& salvage, const std::string& name,
                      const std::string& password, std::vector<std::string>& notes) {
  const TTableHeader& old = salvage.Header();
  TTableSchema schema;
  schema.Name = name;
  schema.Encrypted = old.Encrypted != 0;
  schema.Password = password;
  schema.BLOBCompression = old.BLOBCompression;
  if (old.BLOBCompression > 3) {
    notes.push_back("the blob compression level " + std::to_string(old.BLOBCompression) +
                    " is unknown; the table is rebuilt with level 1");
    schema.BLOBCompression = 1;
  }
  schema.BLOBBlockSize = salvage.BlobBlockSize();
  // The AutoInc definition carries the old field name; whether it is visible is set after.
  schema.Fields.push_back({old.AutoIncFieldName, eftAutoInc, 0, false});
  for (const TFieldHeader& field : salvage.Fields()) {
    schema.Fields.push_back({field.Name, field.DataType, DeclaredSize(field), field.Required});
  }
  // Automatic indexes are asked for only when .idx could not be read but showed more than one "@"
  // index; when the definitions were read, AddStoredIndexes adds them instead.
  schema.AutoIndexes = !salvage.IndexHeaders() && salvage.AutoIndexesSeen();
  return schema;
}

// Adds the stored index definitions (the AutoInc index exists already) in their order.
void AddStoredIndexes(TTableSalvage& salvage, TEasyDataManager& manager, TRebuildReport& report) {
  TIndexList& list = IndexListOf(manager);
  if (salvage.IndexHeaders()) {
    for (const TIndexHeader& header : *salvage.IndexHeaders()) {
      // Skips a definition whose name already exists, such as the AutoInc index or a repeated
      // name.
      if (list.FindIndex(header.Name) >= 0) continue;
      try {
        // A definition that throws is reported and left out, so the definitions after it are still
        // added.
        list.InternalAddIndex(header, true);
      } catch (const std::exception& e) {
        report.Notes.push_back("index \"" + header.Name + "\" left out: " + e.what());
      }
    }
  } else {
    report.Notes.push_back(salvage.IndexFault() +
                           "; the automatic indexes were made again, "
                           "other index definitions are lost");
  }
  // Runs in both branches, so the index file is written even when only automatic indexes exist.
  list.SaveIndexFile();
}

struct BlobValue {
  int32_t Field;
  std::string Bytes;
};

// The blob values of a record; sets the null bits to what could be read.
std::vector<BlobValue> ReadBlobs(TTableSalvage& salvage, int32_t record, const uint8_t* old_image,
                                 TRecordImage& image, TRebuildReport& report) {
  // image is the new record's image, and only the null bits of its blob fields are changed here;
  // the values are returned for writing once the record has been appended.
  std::vector<BlobValue> values;
  const TRecordImage old(salvage.Layout(), const_cast<uint8_t*>(old_image));
  for (int32_t field : salvage.BlobFields()) {
    std::string value, fault;
    const bool read = salvage.ReadBlob(record, field, value, fault);
    // A field whose value could not be read is written as null.
    image.SetNull(field, value.empty());
    if (!value.empty()) {
      ++report.BlobValuesSaved;
      values.push_back({field, std::move(value)});
      continue;
    }
    // A set null bit and no stored header: the field had no value.
    const bool had_value = !old.IsNull(field) || salvage.BlobStored(record, field);
    if (!had_value) continue;
    // A successful read with an empty value and a clear null bit means the header was empty
    // although the record claims a value.
    if (read) fault = "no blob header holds its value";
    ++report.BlobValuesLost;
    // When the blob headers as a whole could not be read, per-value lines are suppressed and
    // WriteRebuiltTable adds one summary line.
    if (!salvage.BlobFault().empty()) continue;  // one line for all of them, below
    report.LostBlobValues.push_back("record " + std::to_string(record) + " field \"" +
                                    salvage.Fields()[static_cast<size_t>(field)].Name +
                                    "\": " + fault);
  }
  return values;
}

// The new image of a salvaged record: its field data, null bits and RecordID (a new one when
// an earlier record has it already).
std::vector<uint8_t> NewImage(TEasyDataManager& manager, const TRecordLayout& layout,
                              const std::vector<uint8_t>& old, int32_t record,
                              std::set<int32_t>& ids, TRebuildReport& report) {
  // Starts from the manager's blank image, copies the old field data over it, then sets the null
  // bits and RecordID through the new layout's accessors.
  std::vector<uint8_t> fresh = manager.NewRecordImage();
  TRecordImage image(manager.Layout(), fresh.data());
  const TRecordImage from(layout, const_cast<uint8_t*>(old.data()));
  std::memcpy(fresh.data(), old.data(), static_cast<size_t>(layout.DataSize()));
  for (int32_t f = 0; f < layout.FieldCount(); ++f) image.SetNull(f, from.IsNull(f));
  int32_t id = from.RecordID();
  // ids holds every RecordID kept so far. For example, a second record with RecordID 7 while
  // LastAutoInc is 40 gets 41, and LastAutoInc becomes 41; because LastAutoInc starts at least at
  // the highest readable RecordID, the new number is above those.
  if (!ids.insert(id).second) {
    const int32_t renumbered = ++manager.Header().LastAutoInc;
    report.Notes.push_back("record " + std::to_string(record) + ": RecordID " + std::to_string(id) +
                           " is used twice; this record now has RecordID " +
                           std::to_string(renumbered));
    id = renumbered;
    ids.insert(id);
  }
  image.SetRecordID(id);
  return fresh;
}

}  // namespace

// Creates the table, opens it, fixes its header, appends every readable record with its blobs,
// adds the indexes after all records, and then flushes.
TRebuildReport WriteRebuiltTable(TTableSalvage& salvage, TEasyDatabaseManager& database,
                                 const std::string& name, const std::string& table_password) {
  TRebuildReport report;
  report.Table = name;
  CreateTables(database, {SchemaOf(salvage, name, table_password, report.Notes)});
  TTableClientSettings settings;
  settings.Password = table_password;
  settings.Encrypted = salvage.Header().Encrypted != 0;
  TTableAccess access(database, name, settings);
  TEasyDataManager& manager = access.Manager();
  const uint8_t visible = salvage.Header().AutoIncVisible;
  // Any stored value other than hidden becomes visible.
  manager.Header().AutoIncVisible = visible == kAutoIncHidden ? kAutoIncHidden : kAutoIncVisible;
  // Starting from the highest value seen keeps renumbered records from reusing a salvaged
  // RecordID.
  manager.Header().LastAutoInc = std::max(salvage.Header().LastAutoInc, salvage.MaxRecordID());
  // Marks the changed header so that it is written.
  manager.Changed();

  LostRecords lost(report);
  std::set<int32_t> ids;
  std::vector<uint8_t> old;
  std::string fault;
  // A record that cannot be read is recorded as lost and the loop goes on; record numbers in the
  // report are positions in the old .dat.
  for (int32_t r = 0; r < salvage.PresentRecords(); ++r) {
    if (!salvage.ReadRecord(r, old, fault)) {
      lost.Add(r, r, fault);
      continue;
    }
    std::vector<uint8_t> fresh = NewImage(manager, salvage.Layout(), old, r, ids, report);
    TRecordImage image(manager.Layout(), fresh.data());
    const std::vector<BlobValue> values = ReadBlobs(salvage, r, old.data(), image, report);
    // The blob storage gets its slot for the record before the append, and the values are then
    // written at the new record's position, RecordCount() - 1.
    if (manager.HasBlobs()) manager.Blobs()->AddRecord();
    manager.AppendRecord(fresh.data(), 0);
    for (const BlobValue& value : values) {
      BlobStorageOf(manager).WriteBLOBValue(value.Bytes, value.Field, manager.RecordCount() - 1);
    }
    ++report.RecordsSaved;
  }
  // Records the header promises but .dat does not hold make one range. For example, expected 100
  // and present 90 gives "records 90-99: beyond the end of T.dat".
  if (salvage.ExpectedRecords() > salvage.PresentRecords()) {
    lost.Add(salvage.PresentRecords(), salvage.ExpectedRecords() - 1,
             "beyond the end of " + salvage.TableName() + ".dat");
  }
  // Needed so the last pending range reaches the report.
  lost.Flush();
  if (!salvage.BlobFault().empty() && report.BlobValuesLost > 0) {
    report.LostBlobValues.push_back("every blob value (" + std::to_string(report.BlobValuesLost) +
                                    "): " + salvage.BlobFault());
  }
  AddStoredIndexes(salvage, manager, report);
  manager.FlushBuffers();
  return report;
}

}  // namespace hintarium::edb
