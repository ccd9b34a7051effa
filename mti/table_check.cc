/*
 * Checks a closed table's files without writing to them and returns one text per fault. RunChecks
 * holds the definition lock while it parses the definition and reads the whole data file into one
 * DataFile. It then passes that same in-memory copy to each pass in turn: record status bytes, the
 * free-record chain against the table header, every index through CheckIndexFiles, and the blob
 * file's chains and block owners. A fault is recorded and the check goes on. Only an unreadable
 * definition or data file ends the check early, and CheckTable turns any exception that escapes
 * into a single text.
 */
#include "mti/table_check.h"

#include <set>

#include "data/little_endian.h"
#include "mti/blob_file.h"
#include "mti/definition_file.h"
#include "mti/definition_lock.h"
#include "mti/field_types.h"
#include "mti/index_check.h"
#include "mti/index_file.h"
#include "mti/random_file.h"
#include "mti/record_compare.h"
#include "mti/table_files.h"

namespace hintarium::mti {

namespace {

// The data file read once: every pass of the check (records, free chain, each index, blobs)
// takes its record images from here instead of the disk.
struct DataFile {
  const TableDefinition& def;
  std::string bytes;
  // Number of whole records in `bytes`. It is set after the size check, so a cut-off tail is never
  // handed out.
  int32_t count = 0;

  explicit DataFile(const TableDefinition& d) : def(d) {}
  // The image of record `r`, or null when it is outside the file.
  const uint8_t* At(int32_t r) const {
    if (r < 0 || r >= count) return nullptr;
    // The offset is computed in 64 bits so a large record number times the record size cannot
    // overflow. For example, record 3 of 100-byte records starts at byte 300.
    return reinterpret_cast<const uint8_t*>(bytes.data()) + int64_t(r) * def.record_size;
  }
  // Copies one record's bytes into `image`. It returns false, leaving `image` untouched, when the
  // number is outside the file.
  bool Read(int32_t r, std::vector<uint8_t>* image) const {
    const uint8_t* at = At(r);
    if (at == nullptr) return false;
    image->assign(at, at + def.record_size);
    return true;
  }
};

// Trims the stored name and wraps it in single quotes, e.g. 'Text', which is the form the fault
// texts use.
std::string FieldName(const TableDefinition& def, int f) {
  std::string quoted(1, '\'');
  quoted += TrimBlanks(def.fields[size_t(f)].name);
  quoted += '\'';
  return quoted;
}

bool ReadTableHeader(const TableDefinition& def, const TableFiles& files, TableHeaderRecord* h) {
  RandomFile pages;
  // The header record starts page 1, so it lies one page in: 4096 bytes in the large index format,
  // 32 in the small one.
  int page_size = def.LargeIndexFormat() ? 4096 : 32;
  uint8_t b[20];
  if (!pages.Open(files.IndexPages(0), false) || pages.ReadAt(page_size, b, 20) != 20) return false;
  *h = TableHeaderRecord{LoadI32(b), LoadI32(b + 4), LoadI32(b + 8), LoadI32(b + 12),
                         LoadI32(b + 16)};
  return true;
}

// Sorts records into free (byte 0 is 255) and live, both ascending. Only live records have their
// status bytes checked.
void CheckRecords(const DataFile& data, std::vector<int32_t>* live, std::set<int32_t>* free,
                  std::vector<std::string>* faults) {
  for (int32_t r = 0; r < data.count; ++r) {
    const uint8_t* image = data.At(r);
    if (image[0] == 255) {
      free->insert(r);
      continue;
    }
    live->push_back(r);
    for (int f = 0; f < int(data.def.fields.size()); ++f)
      if (image[size_t(f)] > 1)
        faults->push_back("Record " + std::to_string(r) + ": status byte of field " +
                          FieldName(data.def, f) + " is " + std::to_string(image[size_t(f)]));
  }
}

// Walks from the header's first free record until the link -1. Any of the three stops (a link
// outside the file, a record that is not free, a record seen before) ends the walk, so even a
// looping chain ends and is reported once. The number of records reached must then equal the
// header's free count, and every free record found by CheckRecords must have been reached.
void CheckFreeChain(const DataFile& data, const TableHeaderRecord& header,
                    const std::set<int32_t>& free, std::vector<std::string>* faults) {
  std::set<int32_t> seen;
  int32_t r = header.first_free;
  while (r != -1) {
    const uint8_t* image = data.At(r);
    if (image == nullptr) {
      faults->push_back("Free chain: link to record " + std::to_string(r) + " outside the file");
      break;
    }
    if (image[0] != 255) {
      faults->push_back("Free chain: record " + std::to_string(r) + " is not free");
      break;
    }
    if (!seen.insert(r).second) {
      faults->push_back("Free chain: record " + std::to_string(r) + " occurs twice");
      break;
    }
    r = LoadI32(image + 4);
  }
  if (int32_t(seen.size()) != header.free_count)
    faults->push_back("Free chain: holds " + std::to_string(seen.size()) +
                      " records, the table header counts " + std::to_string(header.free_count));
  for (int32_t f : free)
    if (!seen.count(f))
      faults->push_back("Free chain: free record " + std::to_string(f) + " is not on the chain");
}

void CheckBlobs(const DataFile& data, const TableFiles& files, const std::vector<int32_t>& live,
                std::vector<std::string>* faults) {
  TBlobFile blob;
  try {
    if (!blob.Open(files.Blob(), false)) {
      faults->push_back("Blob file: cannot be opened");
      return;
    }
  } catch (const std::exception& e) {
    faults->push_back(std::string("Blob file: ") + e.what());
    return;
  }
  const TableDefinition& def = data.def;
  // Who holds each block: the free chain or a value (record and field). The blob file hands out
  // only offsets of blocks inside it.
  struct Owner {
    int32_t record = -2;  // -2 none, -1 the free chain
    int field = 0;
  };
  // One owner per block, indexed by byte offset divided by the block size.
  std::vector<Owner> owners(size_t(blob.BlockCount()));
  auto owner_of = [&](int32_t offset) -> Owner& {
    return owners[size_t(offset / blob.BlockSize())];
  };
  auto describe = [&](const Owner& o) {
    if (o.record == -1) return std::string("the free chain");
    return "record " + std::to_string(o.record) + " field " + FieldName(def, o.field);
  };
  // Free-list blocks are marked first, so a value chain running into a free block is reported as
  // also belonging to the free chain.
  for (int32_t offset : blob.FreeList()) owner_of(offset).record = -1;
  // Every chain is followed over the block headers read in long runs (up to 32 MB of them); a
  // larger file, or one that can't be read so, is followed header by header, each fault met
  // where it lies.
  constexpr int64_t kHeaderBytesInMemory = int64_t{32} << 20;
  std::vector<TBlobFile::BlockHeader> headers;
  // Block count times header size is computed in 64 bits and compared with 33,554,432 bytes. If
  // reading all the headers throws, the pass falls back to reading them one at a time instead of
  // stopping.
  bool all_read =
      int64_t{blob.BlockCount()} * int64_t(sizeof(TBlobFile::BlockHeader)) <= kHeaderBytesInMemory;
  try {
    if (all_read) headers = blob.ReadAllHeaders();
  } catch (const std::exception&) {
    all_read = false;
  }
  for (int32_t r : live) {
    const uint8_t* image = data.At(r);
    for (int f = 0; f < int(def.fields.size()); ++f) {
      if (!IsBlobType(def.fields[size_t(f)].type)) continue;
      int32_t first = LoadI32(image + def.fields[size_t(f)].offset);
      Owner self{r, f};
      // A status byte other than 1 means the field holds no value, so its reference must be 0.
      if (image[size_t(f)] != 1) {
        if (first != 0) faults->push_back("Blob file: null " + describe(self) + " has a reference");
        continue;
      }
      try {
        TBlobFile::BlockHeader h =
            all_read ? blob.HeaderIn(headers, first) : blob.ReadHeader(first);
        // The first block's header must name this record and field. A mismatch is reported, but
        // the chain is still followed.
        if (h.owner != r || h.field != f)
          faults->push_back("Blob file: chain of " + describe(self) + " belongs to record " +
                            std::to_string(h.owner) + " field " + std::to_string(h.field));
        for (int32_t offset :
             all_read ? blob.ChainBlocks(first, headers) : blob.ChainBlocks(first)) {
          // The first claim to a block wins. Any later claim, whether by another value or against
          // a free-list mark, is reported with both owners.
          Owner& owner = owner_of(offset);
          if (owner.record == -2)
            owner = self;
          else
            faults->push_back("Blob file: block " + std::to_string(offset) + " of " +
                              describe(self) + " also belongs to " + describe(owner));
        }
      } catch (const std::exception&) {
        // Every exception met while following this chain collapses into one fault for this value,
        // and the next field is still checked.
        faults->push_back("Blob file: chain of " + describe(self) + " is damaged");
      }
    }
  }
  // Starts at block 1, so block 0, the blob file's header, is never counted as unclaimed.
  for (int32_t b = 1; b < blob.BlockCount(); ++b) {
    int32_t offset = b * blob.BlockSize();
    if (owners[size_t(b)].record == -2)
      faults->push_back("Blob file: block " + std::to_string(offset) + " belongs to no value");
  }
  blob.Close(nullptr);
}

// Key fields of the index and of index 0 (the tie-break) must be of a comparable type.
bool KeysComparable(const TableDefinition& def, int index) {
  // For index 0 its fields are checked twice, which changes nothing.
  for (int i : {0, index})
    for (int f : def.indexes[size_t(i)].fields)
      if (std::string("AIBCDFRS").find(def.fields[size_t(f)].type) == std::string::npos)
        return false;
  return true;
}

std::vector<std::string> RunChecks(const std::string& definition_name) {
  std::vector<std::string> faults;
  TableFiles files(definition_name);
  DefinitionLock lock;
  std::string bytes;
  // The lock is held until RunChecks returns, so it covers every pass.
  if (!lock.Open(files.Definition(), TableOpenMode::kReadOnly, 0) || !lock.ReadAll(&bytes))
    return {definition_name + " cannot be opened for exclusive use."};
  TableDefinition def;
  try {
    def = ParseDefinition(bytes);
  } catch (const std::exception& e) {
    return {std::string("Definition: ") + e.what()};
  }
  DataFile data(def);
  {
    RandomFile file;
    if (!file.Open(files.Data(), false)) {
      // Names the family files that are absent, if any, to explain why the open failed.
      std::string missing = files.MissingFile(int(def.indexes.size()), def.HasBlobFile());
      return {"Data file: cannot be opened" + (missing.empty() ? "" : " (" + missing + ")")};
    }
    int64_t size = file.Size();
    if (size < 0) return {"Data file: cannot be read"};
    data.bytes.resize(size_t(size));
    if (file.ReadAt(0, data.bytes.data(), size) != size) return {"Data file: cannot be read"};
  }
  int64_t size = int64_t(data.bytes.size());
  // A size that is not a whole number of records is a fault, but the check continues over the
  // whole records. For example, 1,997 bytes of 100-byte records give a count of 19, and the
  // 97-byte tail is ignored.
  if (size % def.record_size != 0)
    faults.push_back("Data file: size " + std::to_string(size) +
                     " is not a multiple of the record size " + std::to_string(def.record_size));
  data.count = int32_t(size / def.record_size);

  std::vector<int32_t> live;
  std::set<int32_t> free;
  CheckRecords(data, &live, &free, &faults);
  TableHeaderRecord header;
  // Without the header there is no chain start or count, so the free-chain pass is skipped.
  if (!ReadTableHeader(def, files, &header))
    faults.push_back("Table header record: cannot be read");
  else
    CheckFreeChain(data, header, free, &faults);

  for (int i = 0; i < int(def.indexes.size()); ++i) {
    // An index whose keys cannot be compared gets one fault, and its files are skipped.
    if (!KeysComparable(def, i)) {
      faults.push_back("Index " + def.indexes[size_t(i)].name +
                       ": a key field has a type that cannot be compared");
      continue;
    }
    IndexCheckSource source;
    source.read_record = [&](int32_t r, std::vector<uint8_t>* image) {
      // A free record reads as absent, just like one outside the file.
      return data.Read(r, image) && (*image)[0] != 255;
    };
    source.compare = [&def, i](const uint8_t* a, const uint8_t* b) {
      return CompareKeys(def, i, a, b, true);
    };
    source.live_records = live;
    // An exception from one index becomes a fault naming that index, and the next index is still
    // checked.
    try {
      for (std::string& fault : CheckIndexFiles(
               def, i, IndexFileNames{files.IndexPages(i), files.IndexDirectory(i)}, source))
        faults.push_back(std::move(fault));
    } catch (const std::exception& e) {
      faults.push_back("Index " + def.indexes[size_t(i)].name + ": " + e.what());
    }
  }
  // Runs only when the definition has a blob file, and only over live records.
  if (def.HasBlobFile()) CheckBlobs(data, files, live, &faults);
  return faults;
}

}  // namespace

// An exception that escapes becomes the only text returned, so any faults collected before it are
// lost.
std::vector<std::string> CheckTable(const std::string& definition_name) {
  try {
    return RunChecks(definition_name);
  } catch (const std::exception& e) {
    return {std::string("Check stopped: ") + e.what()};
  }
}

}  // namespace hintarium::mti
