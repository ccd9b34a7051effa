// TEasyDataManager: creating, deleting, renaming and saving a table.
#include <algorithm>

#include "data/exception.h"
#include "data/text_codec.h"
#include "edb/container/database_manager.h"
#include "edb/container/password_block.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"

namespace hintarium::edb {

namespace {

// Longest field or index name CheckTableNames accepts: 253 characters pass and 254 raise.
constexpr size_t kMaxNameLength = 253;

// The cast to unsigned char keeps bytes 0x80 and above (for example UTF-8 letters) from reading as
// negative values on platforms where char is signed, which would otherwise count as below 0x20 and
// reject the name.
bool HasControlCharacter(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// No period, brackets, leading or trailing blanks or control characters.
bool ValidName(const std::string& name) {
  if (name.find_first_of(".[]") != std::string::npos) return false;
  if (HasControlCharacter(name)) return false;
  // The empty test guards front() and back(). An empty name passes here; CreateTable and
  // CheckTableNames raise for it separately.
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) return false;
  return true;
}

}  // namespace

// Runs in two passes: every length check (and the blank index check) comes before any character
// rule. A name that is both too long and invalid therefore reports its length. Field names are not
// tested for emptiness here.
void TEasyDataManager::CheckTableNames(const std::vector<TFieldDefinition>& fields,
                                       const std::vector<TIndexDefinition>& indexes) const {
  for (const TFieldDefinition& field : fields) {
    if (field.Name.size() > kMaxNameLength) {
      throw Exception("Field name must have <= 253 chars. Please shorten field name \"" +
                      field.Name + "\"");
    }
  }
  for (const TIndexDefinition& index : indexes) {
    if (index.Name.size() > kMaxNameLength) {
      throw Exception("Index name must have <= 253 chars. Please shorten index name \"" +
                      index.Name + "\"");
    }
    if (index.Name.empty()) {
      throw Exception("Index name cannot be not blank. Please set non-blank index name.");
    }
  }
  // The shared tail of both invalid-name messages.
  const std::string rule =
      ". Make sure that the name doen't contain a period (.),bracket ([]) leading or trailing "
      "space, or non-printable character such as a carriage return";
  for (const TFieldDefinition& field : fields) {
    if (!ValidName(field.Name)) throw Exception("Invalid field name \"" + field.Name + "\"" + rule);
  }
  for (const TIndexDefinition& index : indexes) {
    if (!ValidName(index.Name)) throw Exception("Invalid index name \"" + index.Name + "\"" + rule);
  }
}

// Draws random names of the form "id" plus a number from 0 to 2147483646 until one matches none of
// the given definitions case-insensitively. Only `fields` is compared, not the index names.
std::string TEasyDataManager::NewAutoIncName(const std::vector<TFieldDefinition>& fields) const {
  for (;;) {
    uint8_t bytes[4];
    RandomBytes(bytes, sizeof(bytes));
    // The four bytes are joined little-endian. The top byte is widened to uint32_t before the
    // shift by 24, so the shift cannot overflow a signed int. The modulo keeps the value below
    // 2^31 - 1; for example, 0xFFFFFFFF % 2147483647 gives 1.
    uint32_t draw =
        (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24) % 2147483647u;
    std::string name = "id" + std::to_string(draw);
    bool used = std::any_of(fields.begin(), fields.end(), [&](const TFieldDefinition& field) {
      return EqualsIgnoreCase(field.Name, name);
    });
    if (!used) return name;
  }
}

// Validates the names, takes the settings from `creator`, builds the field headers and the layout,
// creates the files and writes the headers. It ends with FreeOpenState on both success and
// failure, so the new table is never left open.
void TEasyDataManager::CreateTable(const TEasyTableClient& creator,
                                   const std::vector<TFieldDefinition>& fields,
                                   const std::vector<TIndexDefinition>& indexes, int32_t cache_size,
                                   bool auto_indexes) {
  TDataManagerLock guard(*this);
  // A table that is open or has datasets attached cannot be recreated.
  if (open_ || !datasets_.empty()) {
    throw Exception("TEasyDataManager.CreateTable - table \"" + table_name_ + "\" is opened.");
  }
  CheckTableNames(fields, indexes);
  ResetState();
  header_.Encrypted = creator.ClientEncrypted() ? 1 : 0;
  header_.BLOBCompression = creator.ClientBLOBCompression();
  blob_block_size_ = creator.ClientBLOBBlockSize();
  // The password is cut to kMaxPasswordLength. The cipher is dropped so that the next Cipher()
  // call keys it with this password.
  password_ = creator.ClientPassword().substr(0, kMaxPasswordLength);
  cipher_.reset();
  // In-memory wins when the creator asks for both in-memory and temporary.
  store_mode_ = creator.ClientInMemory()    ? kTableStoreInMemory
                : creator.ClientTemporary() ? kTableStoreTemporary
                                            : kTableStoreNormal;
  cache_size_ = cache_size;
  read_only_ = false;

  // Only the first AutoInc definition becomes the AutoInc field: it gets no field header and only
  // its name goes into the table header. Any later AutoInc definition is stored as an ordinary
  // Integer field.
  bool auto_inc_taken = false;
  for (const TFieldDefinition& definition : fields) {
    if (definition.DataType == eftAutoInc && !auto_inc_taken) {
      auto_inc_taken = true;
      header_.AutoIncVisible = kAutoIncVisible;
      header_.AutoIncFieldName = definition.Name;
      continue;
    }
    if (definition.Name.empty())
      throw Exception("TEasyDataManager.CreateTable - field name is empty.");
    TFieldHeader field;
    field.Name = definition.Name;
    field.DataType =
        definition.DataType == eftAutoInc ? static_cast<uint8_t>(eftInteger) : definition.DataType;
    field.Required = definition.Required;
    if (!IsStoredFieldType(field.DataType)) {
      throw Exception("Error in TEasyDataManager.CreateTable - Unsupported DB type!");
    }
    // The stored size is computed first. For String, WideString and Bytes, a declared size of zero
    // or less raises right after.
    field.Size = StoredFieldSize(field.DataType, definition.Size);
    if (field.DataType == eftString && definition.Size <= 0) {
      throw Exception("Error in TEasyDataManager.CreateTable - illegal string size !");
    }
    if (field.DataType == eftWideString && definition.Size <= 0) {
      throw Exception("Error in TEasyDataManager.CreateTable - illegal wide string size !");
    }
    if (field.DataType == eftBytes && definition.Size <= 0) {
      throw Exception("Error in TEasyDataManager.CreateTable - illegal ftBytes size !");
    }
    // One blob field is enough to keep the .bdf and .bif files below.
    if (IsBlobFieldType(field.DataType)) has_blobs_ = true;
    fields_.push_back(field);
  }
  // With no AutoInc definition, a hidden AutoInc field gets a random unused name.
  if (!auto_inc_taken) {
    header_.AutoIncVisible = kAutoIncHidden;
    header_.AutoIncFieldName = NewAutoIncName(fields);
  }
  // FieldCount counts only the stored fields, so the AutoInc field is left out.
  header_.FieldCount = static_cast<int32_t>(fields_.size());
  try {
    // Any std::exception from the layout is reported as an oversized record.
    ComputeLayout();
  } catch (const std::exception&) {
    FreeOpenState();
    throw Exception("Error in TEasyDataManager.CreateTable - record data exceeds 65535 bytes.");
  }
  try {
    OpenFiles(true);
    SaveTableHeaders();
    SetExactDatSize();
    if (!has_blobs_) {
      for (const char* extension : {".bdf", ".bif"}) {
        // The pointer reference selects bdf_ for ".bdf" and bif_ for ".bif". The close and the
        // null reset therefore act on the member itself, not on a copy.
        TAbstractFile*& file = extension[1] == 'b' && extension[2] == 'd' ? bdf_ : bif_;
        database_manager_->CloseFile(file);
        file = nullptr;
        database_manager_->DeleteFile(FileName(extension), store_mode_);
      }
    } else {
      blobs_->CreateForNewTable();
    }
    // open_ is set before the indexes are created. The index files are built while the table
    // counts as open.
    open_ = true;
    indexes_->CreateForNewTable(indexes, auto_indexes);
  } catch (...) {
    FreeOpenState();
    throw;
  }
  FreeOpenState();
}

void TEasyDataManager::DeleteTable() {
  TDataManagerLock guard(*this);
  // Files are taken in the order blob data, blob headers, index, data, and missing ones are
  // skipped. The first file that cannot be deleted stops the loop, with the earlier ones already
  // gone.
  for (const char* extension : {".bdf", ".bif", ".idx", ".dat"}) {
    std::string name = FileName(extension);
    if (database_manager_->FileExists(name, store_mode_) &&
        !database_manager_->DeleteFile(name, store_mode_)) {
      throw Exception("Error in TEasyDataManager.DeleteTable - " + name +
                      " file cannot be deleted.");
    }
  }
}

// Uses the same file order as DeleteTable. An existing target under a different name is deleted
// first, while a case-only change is renamed directly. table_name_ changes only after all four
// files are done; a failure leaves the earlier files already renamed.
void TEasyDataManager::RenameTable(const std::string& new_name) {
  TDataManagerLock guard(*this);
  for (const char* extension : {".bdf", ".bif", ".idx", ".dat"}) {
    std::string old_file = FileName(extension);
    std::string new_file = new_name + extension;
    if (!database_manager_->FileExists(old_file, store_mode_)) continue;
    if (!EqualsIgnoreCase(old_file, new_file) &&
        database_manager_->FileExists(new_file, store_mode_) &&
        !database_manager_->DeleteFile(new_file, store_mode_)) {
      throw Exception("Error in TEasyDataManager.RenameTable - " + old_file +
                      " file cannot be overwritten");
    }
    if (!database_manager_->RenameFile(old_file, new_file, store_mode_)) {
      throw Exception("Error in TEasyDataManager.RenameTable - " + old_file +
                      " file cannot be renamed.");
    }
  }
  table_name_ = new_name;
}

void TEasyDataManager::SaveTable() {
  TDataManagerLock guard(*this);
  // Flushing first makes the memory files hold every pending write before they are copied.
  FlushBuffers();
  for (const char* extension : {".bdf", ".bif", ".idx", ".dat"}) {
    database_manager_->SaveMemoryFile(FileName(extension));
  }
}

}  // namespace hintarium::edb
