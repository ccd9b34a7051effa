/*
 * Rebuilds a damaged table into a new folder from what can still be read. RebuildTable reads the
 * source definition under a lock, salvages records from the data file, and reads index 0 for the
 * stored header and for records listed beyond the data file's end, all before any target exists.
 * Each salvaged record then goes through the engine with unorderable key values nulled and blob
 * values salvaged, and every loss goes into the report. The rebuilt table must pass CheckTable,
 * and any failure removes what the target wrote.
 */
#include "mti/table_rebuild.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "data/exception.h"
#include "data/little_endian.h"
#include "mti/blob_salvage.h"
#include "mti/db_engine.h"
#include "mti/definition_file.h"
#include "mti/definition_lock.h"
#include "mti/field_types.h"
#include "mti/index_set.h"
#include "mti/mti_errors.h"
#include "mti/random_file.h"
#include "mti/record_salvage.h"
#include "mti/table_check.h"
#include "mti/table_files.h"

namespace hintarium::mti {

namespace fs = std::filesystem;

namespace {

// Block size for the new blob file when the salvager reports none above zero.
constexpr int32_t kDefaultBlobBlockSize = 512;
constexpr int kMaxFolderNumber = 999;

[[noreturn]] void Stop(const std::string& name, const std::string& why) {
  throw Exception("Cannot rebuild " + name + ": " + why);
}

std::string Quoted(const FieldDef& f) { return "'" + TrimBlanks(f.name) + "'"; }

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// The indexes compare their key fields (and index 0's) with the engine's comparison, and the
// records must not share bytes: a definition that breaks either cannot hold a rebuilt table.
void CheckRebuildable(const std::string& name, const TableDefinition& def) {
  // Every key field's type letter must be in this list; any other type stops the rebuild before
  // anything is written.
  for (const IndexDef& index : def.indexes)
    for (int f : index.fields)
      if (std::string("AIBCDFRS").find(def.fields[size_t(f)].type) == std::string::npos)
        Stop(name, "index " + index.name + " has the key field " + Quoted(def.fields[size_t(f)]) +
                       " of a type that cannot be compared");
  // Field numbers are sorted by offset, so only neighbours need comparing. Example: a field at
  // offset 0 with width 4, followed by one at offset 2, overlaps because 0 + 4 > 2.
  std::vector<int> order(def.fields.size());
  for (size_t f = 0; f < order.size(); ++f) order[f] = int(f);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return def.fields[size_t(a)].offset < def.fields[size_t(b)].offset;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    const FieldDef& a = def.fields[size_t(order[i - 1])];
    const FieldDef& b = def.fields[size_t(order[i])];
    if (a.offset + a.Width() > b.offset)
      Stop(name, "the definition lets the fields " + Quoted(a) + " and " + Quoted(b) + " overlap");
  }
}

// Checks existence, then the lock, then the read, each with its own message. The raw bytes return
// through *bytes so the rebuilt definition file is an exact copy of the source.
TableDefinition ReadSourceDefinition(const std::string& name, DefinitionLock* lock,
                                     std::string* bytes) {
  if (!SystemFileIo().IsFile(name)) throw Exception("File not found: " + name);
  if (!lock->Open(name, TableOpenMode::kReadOnly, 0))
    throw Exception(name + " cannot be opened for exclusive use.");
  if (!lock->ReadAll(bytes)) Stop(name, "the definition file cannot be read");
  TableDefinition def;
  try {
    def = ParseDefinition(*bytes);
  } catch (const Exception& e) {
    Stop(name, std::string("the definition file cannot be read (") + e.what() + ")");
  }
  CheckRebuildable(name, def);
  return def;
}

// What index 0 of the damaged table still tells: the table header record and the live records
// it lists beyond the end of the data file. Empty when the index cannot be read.
struct IndexHint {
  // False when index 0 could not be opened or its header could not be read; the stored header is
  // then ignored.
  bool header_read = false;
  TableHeaderRecord header;
  std::vector<int32_t> beyond_end;
};

// Walks index 0 from its first entry for at most Total() steps, stops early at a negative record
// number, and keeps numbers at or past whole_records. Example: with 10 whole records, entries 3
// and 12 give beyond_end {12}. Any std::exception ends the walk and keeps what was gathered.
IndexHint ReadIndexHint(const TableDefinition& def, const TableFiles& files,
                        int32_t whole_records) {
  IndexHint hint;
  try {
    TIndex index(def.LargeIndexFormat() ? IndexFormat::kLarge : IndexFormat::kSmall);
    index.Open(def, 0, IndexFileNamesFor(files.Base(), 0), false);
    hint.header = index.ReadTableHeader();
    hint.header_read = true;
    int32_t r = index.First();
    for (int32_t i = 0; i < index.Total() && r >= 0; ++i, r = index.Next())
      if (r >= whole_records) hint.beyond_end.push_back(r);
    index.Close();
  } catch (const std::exception&) {
  }
  return hint;
}

// The folder and files a rebuild writes; removed again when the rebuild fails.
class Target {
 public:
  // Members are initialised in declaration order: files_ needs folder_ and paths_ needs files_, so
  // reordering the fields would break construction.
  Target(const std::string& source, const TableDefinition& def, const std::string& folder)
      : folder_(folder.empty() ? DefaultRebuildFolder(source) : folder),
        files_(folder_ + "/" + FileName(source)),
        paths_(files_.Family(int(def.indexes.size()))) {
    FileIo& io = SystemFileIo();
    // Nothing is created until the path is known to be a folder or absent and no family name is
    // taken, so a refused target leaves the disk untouched.
    if (io.Exists(folder_) && !io.IsFolder(folder_))
      throw Exception("Cannot rebuild into " + folder_ + ": it is not a folder");
    for (const std::string& path : paths_)
      if (io.NameTaken(path))
        throw Exception("Cannot rebuild into " + folder_ + ": " + path + " already exists");
    if (!io.Exists(folder_)) {
      if (!io.CreateFolders(folder_))
        throw Exception("Cannot rebuild into " + folder_ + ": the folder cannot be made");
      // Remembered so that Remove deletes only a folder this rebuild made, never one that already
      // existed.
      made_folder_ = true;
    }
  }

  const TableFiles& Files() const { return files_; }

  void Remove() {
    for (const std::string& path : paths_) SystemFileIo().Remove(path);
    if (made_folder_) SystemFileIo().RemoveFolder(folder_);
  }

 private:
  std::string folder_;
  TableFiles files_;
  std::vector<std::string> paths_;
  bool made_folder_ = false;
};

// Throws when the file cannot be created or when fewer bytes than given are written; empty bytes
// make an empty file.
void WriteNewFile(const std::string& path, const std::string& bytes) {
  RandomFile file;
  if (!file.Create(path) ||
      file.WriteAt(0, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
    throw Exception("Cannot write " + path);
}

// An empty family: the definition as it was read, no records, empty indexes and a blob file of
// the damaged one's block size. The table header keeps the reserved word it had.
void CreateFamily(const TableFiles& files, const TableDefinition& def,
                  const std::string& definition, const IndexHint& hint, int32_t blob_block_size) {
  WriteNewFile(files.Definition(), definition);
  WriteNewFile(files.Data(), std::string());
  TableHeaderRecord table_header;
  if (hint.header_read) table_header.reserved = hint.header.reserved;
  CreateEmptyIndexes(def, files.Base(), table_header);
  if (!def.HasBlobFile()) return;
  // The blob header fills one whole block: the block size in its first 4 bytes, -1 in the next 4,
  // and zeros after that.
  std::string header(size_t(blob_block_size), '\0');
  auto* p = reinterpret_cast<uint8_t*>(header.data());
  StoreI32(p, blob_block_size);
  StoreI32(p + 4, -1);
  WriteNewFile(files.Blob(), header);
}

// Whether a present value of a float field orders consistently: every two such values that
// differ also differ after the comparison rounds their difference to a 6-byte real.
bool Orderable(const FieldDef& f, const uint8_t* value) {
  // For 'R' values only the first byte is checked, and it must be zero or at least 40; types other
  // than the float ones always pass.
  if (f.type == 'R') return value[0] == 0 || value[0] >= 40;
  if (f.type != 'C' && f.type != 'D' && f.type != 'F') return true;
  double v = LoadF64(value);
  // Example: 1e-30 is below 2^-76 (about 1.3e-23) and is refused, while 0 and 1.0 pass; NaN and
  // infinities never pass.
  return std::isfinite(v) && (v == 0 || std::fabs(v) >= std::ldexp(1.0, -76));
}

class Rebuilder {
 public:
  Rebuilder(const TableDefinition& def, RebuildReport* report) : def_(def), report_(report) {
    for (const IndexDef& index : def.indexes)
      key_fields_.insert(index.fields.begin(), index.fields.end());
  }

  void OpenBlobs(const TableFiles& source) {
    // Without a blob file the salvager stays unopened, and NewBlobBlockSize falls back to the
    // default.
    if (def_.HasBlobFile()) salvager_.Open(source.Blob());
  }
  int32_t NewBlobBlockSize() const {
    return salvager_.BlockSize() > 0 ? salvager_.BlockSize() : kDefaultBlobBlockSize;
  }

  // The first auto-increment value for records without a usable one: above every number found
  // and not below the stored next value.
  void PlanNumbers(const DataFileScan& scan, const IndexHint& hint) {
    // highest starts at -1, so a table with no numbers starts at 0. Example: numbers 5 and 9 with
    // a stored next value of 7 give 10, and a stored 20 gives 20. Using 64 bits keeps highest + 1
    // from overflowing.
    int64_t highest = -1;
    if (def_.auto_inc_field >= 0)
      for (const SalvagedRecord& rec : scan.live)
        if (int32_t v; HasNumber(rec.image.data(), &v)) highest = std::max<int64_t>(highest, v);
    next_number_ = highest + 1;
    if (hint.header_read && hint.header.next_auto_inc > next_number_ &&
        hint.header.next_auto_inc < INT32_MAX)
      next_number_ = hint.header.next_auto_inc;
  }

  void InsertAll(const std::string& definition_name, const std::vector<SalvagedRecord>& live) {
    TmtbDBEng engine;
    if (engine.Open(definition_name, TableOpenMode::kReadWrite, 0) < 0)
      throw Exception("The rebuilt table cannot be opened: " + engine.LastError());
    for (const SalvagedRecord& rec : live) Insert(engine, rec);
    // Insert moves the counter to each record's number, so the counter is set to the planned value
    // once all records are in.
    engine.SetNextAutoInc(int32_t(next_number_));
    report_->next_auto_inc = int32_t(next_number_);
    engine.Close();
  }

 private:
  // A stored auto-increment value that leaves room for the next one.
  bool HasNumber(const uint8_t* image, int32_t* value) const {
    int f = def_.auto_inc_field;
    *value = LoadI32(image + def_.fields[size_t(f)].offset);
    // The value is read even when absent; only a present value below INT32_MAX counts, so that the
    // next number still fits.
    return image[f] == 1 && *value != INT32_MAX;
  }

  void Lose(std::vector<RebuildLoss>* list, int32_t record, int f, const std::string& reason) {
    list->push_back({record, f, f < 0 ? "" : TrimBlanks(def_.fields[size_t(f)].name), reason});
  }

  static void SetNull(const FieldDef& f, int n, uint8_t* image) {
    // image[n] is the field's presence byte; the value bytes across the field's whole width are
    // zeroed too.
    image[n] = 0;
    std::memset(image + f.offset, 0, size_t(f.Width()));
  }

  // Key values no index can order are stored null; blob fields are emptied, their salvaged
  // values kept for the engine to write.
  void Prepare(int32_t record, uint8_t* image, std::vector<std::pair<int, std::string>>* blobs,
               std::vector<RebuildLoss>* lost) {
    for (int f : key_fields_) {
      const FieldDef& field = def_.fields[size_t(f)];
      if (image[f] == 1 && !Orderable(field, image + field.offset)) {
        SetNull(field, f, image);
        Lose(lost, record, f, "the value cannot be ordered in an index; it is stored as null");
      }
    }
    if (!def_.HasBlobFile()) return;
    for (int f = 0; f < int(def_.fields.size()); ++f) {
      const FieldDef& field = def_.fields[size_t(f)];
      if (!IsBlobType(field.type)) continue;
      if (image[f] == 1) {
        std::string value;
        // Salvage returns an empty reason on success and fills value; any other reason becomes a
        // value loss.
        std::string why = salvager_.Salvage(LoadI32(image + field.offset), record, f, &value);
        if (why.empty())
          blobs->emplace_back(f, std::move(value));
        else
          Lose(lost, record, f, why);
      }
      // Every blob field is nulled, present or not, so the engine writes only the salvaged values
      // attached in Insert.
      SetNull(field, f, image);
    }
  }

  void Insert(TmtbDBEng& engine, const SalvagedRecord& rec) {
    // Works on a copy of the image. Losses and renumbering are gathered locally and reach the
    // report only once the insert succeeds, so a record refused for a duplicate key reports only
    // its own loss.
    std::vector<uint8_t> image = rec.image;
    std::vector<std::pair<int, std::string>> blobs;
    std::vector<RebuildLoss> lost;
    Prepare(rec.number, image.data(), &blobs, &lost);
    std::vector<RebuildLoss> renumbered;
    if (def_.auto_inc_field >= 0) {
      int32_t number;
      if (!HasNumber(image.data(), &number)) {
        // When the numbers run out, the record is dropped before the engine sees it.
        if (next_number_ >= INT32_MAX)
          return Lose(&report_->records_lost, rec.number, -1,
                      "no auto-increment number is left for it");
        number = int32_t(next_number_++);
        Lose(&renumbered, rec.number, def_.auto_inc_field, "numbered " + std::to_string(number));
      }
      engine.SetNextAutoInc(number);
    }
    engine.InitRecord();
    engine.PutRecord(image.data());
    for (auto& [f, value] : blobs) {
      // Each salvaged value is attached to the current record's slot and marked modified so that
      // Insert writes it.
      TBlob* slot = engine.LoadBlob(f, -1, engine.CurrentRecord());
      slot->data = std::move(value);
      slot->state = TBlob::kModified;
    }
    try {
      engine.Insert();
    } catch (const EDuplicateKeyError& e) {
      return Lose(&report_->records_lost, rec.number, -1, e.what());
    }
    ++report_->records_saved;
    report_->blob_values_saved += int32_t(blobs.size());
    report_->values_lost.insert(report_->values_lost.end(), lost.begin(), lost.end());
    report_->renumbered.insert(report_->renumbered.end(), renumbered.begin(), renumbered.end());
  }

  const TableDefinition& def_;
  RebuildReport* report_;
  std::set<int> key_fields_;
  BlobSalvager salvager_;
  int64_t next_number_ = 0;
};

void SortLosses(std::vector<RebuildLoss>* losses) {
  std::stable_sort(losses->begin(), losses->end(),
                   [](const RebuildLoss& a, const RebuildLoss& b) { return a.record < b.record; });
}

}  // namespace

std::string DefaultRebuildFolder(const std::string& definition_name) {
  // Tries "<base>.rebuilt", then "<base>.rebuilt2" through "<base>.rebuilt999"; the base is the
  // case-resolved definition name without its extension.
  std::string base = TableFiles(definition_name).Base() + ".rebuilt";
  if (!SystemFileIo().NameTaken(base)) return base;
  for (int n = 2; n <= kMaxFolderNumber; ++n)
    if (!SystemFileIo().NameTaken(base + std::to_string(n))) return base + std::to_string(n);
  throw Exception("Cannot rebuild " + definition_name + ": every folder name up to " + base +
                  std::to_string(kMaxFolderNumber) + " is taken");
}

RebuildReport RebuildTable(const std::string& definition_name, const std::string& folder) {
  DefinitionLock lock;
  std::string definition;
  TableFiles source(definition_name);
  TableDefinition def = ReadSourceDefinition(source.Definition(), &lock, &definition);
  DataFileScan scan = ScanDataFile(def, source.Data());
  IndexHint hint = ReadIndexHint(def, source, scan.whole_records);

  RebuildReport report;
  std::set<int32_t> reported;
  for (const RebuildLoss& loss : scan.lost) reported.insert(loss.record);
  report.records_lost = scan.lost;
  for (int32_t r : hint.beyond_end)
    if (reported.insert(r).second)
      report.records_lost.push_back(
          {r, -1, "", "the primary index names it beyond the end of the data file"});

  Rebuilder rebuilder(def, &report);
  rebuilder.OpenBlobs(source);
  rebuilder.PlanNumbers(scan, hint);
  // The target is made only after the source has been read and the numbers planned, so a source
  // definition that cannot be read creates nothing.
  Target target(definition_name, def, folder);
  try {
    CreateFamily(target.Files(), def, definition, hint, rebuilder.NewBlobBlockSize());
    rebuilder.InsertAll(target.Files().Definition(), scan.live);
    std::vector<std::string> faults = CheckTable(target.Files().Definition());
    if (!faults.empty()) throw Exception("The rebuilt table fails its check: " + faults.front());
  } catch (...) {
    target.Remove();
    throw;
  }
  // Sorted by record number at the end, because losses are appended from the scan, from index 0
  // and from insertion in turn.
  SortLosses(&report.records_lost);
  SortLosses(&report.values_lost);
  report.table = target.Files().Definition();
  return report;
}

}  // namespace hintarium::mti
