// Opens .edb tables whose blob files (.bif, .bdf) hold arbitrary bytes, reads every record
// and blob value, checks the blob structures and changes a value.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "edb/container/easy_database.h"
#include "edb/tables/blob_format.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"
#include "fuzz/fixture_folder.h"

namespace {

using namespace hintarium;
using hintarium::edb::BlobStorageOf;
using hintarium::edb::CreateTables;
using hintarium::edb::eftGraphic;
using hintarium::edb::eftMemo;
using hintarium::edb::eftString;
using hintarium::edb::EncodeBifFile;
using hintarium::edb::TBlobStorage;
using hintarium::edb::TEasyDatabase;
using hintarium::edb::TEasyDatabaseManager;
using hintarium::edb::TTableAccess;
using hintarium::edb::TTableClientSettings;
using hintarium::edb::TTableSchema;

// A directory database with one table per compression level, three records each.
struct Fixture {
  // Builds tables t0 to t3 with BLOBCompression equal to the loop level 0 to 3. Each table gets
  // three records, and record i gets a value of 700 + i bytes of 'a' through the blob storage,
  // called with arguments 1 and i in the field and record order Exercise uses. Only .dat and .idx
  // are saved, because every run replaces .bif and .bdf with input bytes.
  Fixture() : database("BlobFuzz") {
    dir = fuzz::FixtureFolder();
    database.SetDatabaseName(dir);
    database.Open();
    for (uint8_t level = 0; level < 4; ++level) {
      TTableSchema schema;
      schema.Name = "t" + std::to_string(level);
      schema.BLOBCompression = level;
      schema.Fields = {{"Titel", eftString, 20, false},
                       {"Text", eftMemo, 0, false},
                       {"Bild", eftGraphic, 0, false}};
      CreateTables(*database.Handle(), {schema});
      TTableAccess table(*database.Handle(), schema.Name, TTableClientSettings());
      for (int i = 0; i < 3; ++i) {
        table.Append({{"Titel", Value::Text("x")}});
        // Append sets only Titel, so the memo value is written straight into the blob storage for
        // the record just appended.
        BlobStorageOf(table.Manager()).WriteBLOBValue(std::string(700 + i, 'a'), 1, i);
      }
    }
    // Runs after every table's access object has gone out of scope at the end of its loop
    // iteration.
    for (int level = 0; level < 4; ++level) {
      dat[level] = Read("t" + std::to_string(level) + ".dat");
      idx[level] = Read("t" + std::to_string(level) + ".idx");
    }
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string dir;
  TEasyDatabase database;
  // Indexed by level 0 to 3; LLVMFuzzerTestOneInput writes these back before each run.
  std::string dat[4], idx[4];
};

// `change` writes a value and deletes a record (kept to the zlib levels: PPMd models are
// large and slow under the sanitizers, and the compression fuzzer covers them).
void Exercise(TEasyDatabaseManager& database, const std::string& name, bool read_only,
              bool change) {
  TTableClientSettings settings;
  settings.ReadOnly = read_only;
  try {
    TTableAccess table(database, name, settings);
    TBlobStorage& blobs = BlobStorageOf(table.Manager());
    std::string value;
    // Each blob read has its own catch, so one bad value does not stop the reads of the other
    // fields and records.
    for (int32_t r = 0; r < table.RecordCount(); ++r) {
      table.ReadValues(r);
      for (int32_t field : {1, 2}) {
        try {
          blobs.ReadBLOBValue(value, field, r);
        } catch (const Exception&) {
        }
      }
    }
    // Check runs on read-only opens too; any Exception from it is caught by the outer handler.
    blobs.Check();
    // RecordCount can be zero for damaged blob files, and record 0 must exist for the write and
    // Delete.
    if (!read_only && change && table.RecordCount() > 0) {
      blobs.WriteBLOBValue(std::string(600, 'z'), 1, 0);
      table.Delete(0);
      // Flushes the manager's buffers before the second Check.
      table.Manager().FlushBuffers();
      blobs.Check();
    }
  } catch (const Exception&) {
  }
}

}  // namespace

// Input layout: byte 0 holds flags, bytes 1 and 2 give the .bif length low byte first, and the
// rest is .bif then .bdf. For example, 0x0D 0x10 0x00 selects level 1, plain_image and read_only,
// and a 16-byte .bif.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fixture fixture;
  if (size < 5) return 0;
  const int level = data[0] & 3;
  const bool plain_image = data[0] & 4;  // the harness compresses the image itself
  const bool read_only = data[0] & 8;
  size_t bif_size = static_cast<size_t>(data[1] | data[2] << 8);
  data += 3;
  size -= 3;
  // Clamps the length to what remains, so the .bdf may be empty.
  if (bif_size > size) bif_size = size;
  std::string bif(reinterpret_cast<const char*>(data), bif_size);
  std::string bdf(reinterpret_cast<const char*>(data) + bif_size, size - bif_size);
  // Only images of at least 24 bytes go through EncodeBifFile; shorter ones are written as given.
  if (plain_image && bif.size() >= 24) {
    std::vector<uint8_t> file = EncodeBifFile(std::vector<uint8_t>(bif.begin(), bif.end()));
    bif.assign(file.begin(), file.end());
  }
  const std::string name = "t" + std::to_string(level);
  // Restores .dat and .idx because an earlier run's write and Delete changed them.
  fixture.Write(name + ".dat", fixture.dat[level]);
  fixture.Write(name + ".idx", fixture.idx[level]);
  fixture.Write(name + ".bif", bif);
  fixture.Write(name + ".bdf", bdf);
  // Changes are allowed only for levels 0 and 1.
  Exercise(*fixture.database.Handle(), name, read_only, level <= 1);
  return 0;
}
