#pragma once

// Shared by the .mti table fuzz targets: a small table family written once into the fixture
// folder, restored before every run, with one of its files replaced by the fuzz input; then the
// table is opened, walked, changed and checked. Every failure must be an exception.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/fixture_folder.h"
#include "mti/mini_table.h"
#include "mti/random_file.h"
#include "mti/table_check.h"
#include "mti/table_files.h"
#include "mti/table_writer.h"

namespace hintarium::mti_fuzz {

inline mti::TableSchemaField Field(const std::string& name, char type, int size = 0) {
  mti::TableSchemaField f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

inline void Write(const std::string& path, const std::string& bytes) {
  mti::RandomFile f;
  if (f.Create(path)) f.WriteAt(0, bytes.data(), int64_t(bytes.size()));
}

// The fixture's files by path, written once.
class Fixture {
 public:
  Fixture() {
    name_ = fuzz::NewFixtureFolder("table") + "/t.mti";
    mti::TableSchema s;
    s.version = 5.0;
    s.blob_block_size = 64;
    s.fields = {Field("Titel", 'S', 21), Field("Text", 'M'), Field("Nr", 'I'),
                Field("Preis", 'R'),     Field("Date", 'D'), Field("Id", 'A')};
    s.indexes = {{"Primary", {"Titel"}, 0}, {"ByNr", {"Nr"}, 2}, {"ByTitle", {"Titel"}, 4}};
    mti::CreateTable(name_, s);
    mti::TMiniTable t;
    t.SetTableName(name_);
    t.Open();
    for (int i = 0; i < 14; ++i) {
      t.Append();
      t.FieldByName("Titel").SetAsString("Game " + std::to_string(i * 5 % 14));
      t.FieldByName("Text").SetAsString(std::string(size_t(10 + 17 * i), char('a' + i)));
      t.FieldByName("Nr").SetAsInteger(i % 5);
      t.FieldByName("Preis").SetAsFloat(i * 1.5);
      t.Post();
    }
    t.First();
    t.Delete();
    t.Close();
    mti::TableFiles files(name_);
    for (const std::string& path :
         {files.Definition(), files.Data(), files.Blob(), files.IndexPages(0),
          files.IndexDirectory(0), files.IndexPages(1), files.IndexDirectory(1),
          files.IndexPages(2), files.IndexDirectory(2)})
      mti::ReadWholeFile(path, &originals_[path]);
    // Seeds for the corpora: the untouched files, named by their extension.
    if (const char* seeds = std::getenv("HINTARIUM_MTI_SEEDS"))
      for (const auto& [path, bytes] : originals_)
        Write(std::string(seeds) + "/seed" + path.substr(path.rfind('.')), bytes);
  }

  const std::string& Name() const { return name_; }
  mti::TableFiles Files() const { return mti::TableFiles(name_); }
  void Restore() const {
    for (const auto& [path, bytes] : originals_) Write(path, bytes);
  }

 private:
  std::string name_;
  std::map<std::string, std::string> originals_;
};

// Opens the table, walks it in every index, locates, edits, appends and deletes, closes it and
// runs the consistency check.
inline void Exercise(const std::string& name) {
  mti::CheckTable(name);
  mti::TMiniTable t;
  t.SetTableName(name);
  try {
    t.Open();
  } catch (const std::exception&) {
    return;
  }
  try {
    for (const std::string& index : {std::string(), std::string("ByNr"), std::string("ByTitle")}) {
      try {
        t.SetIndexName(index);
      } catch (const std::exception&) {
        continue;
      }
      int limit = t.RecordCount() + 2;
      for (t.First(); !t.Eof() && limit-- > 0; t.Next())
        for (int f = 0; f < t.FieldCount(); ++f) t.FieldAt(f).AsString();
      for (t.Last(); !t.Bof() && limit-- > -40; t.Prior()) t.RecNo();
    }
    t.Locate("Titel", {Value::Text("game")}, kLocateCaseInsensitive | kLocatePartialKey);
    t.Locate("Nr", {Value::Integer(3)}, 0);
    t.First();
    t.Edit();
    t.FieldByName("Text").SetAsString(std::string(150, 'z'));
    t.Post();
    t.Append();
    t.FieldByName("Titel").SetAsString("New");
    t.FieldByName("Text").SetAsString("memo");
    t.Post();
    t.Delete();
  } catch (const std::exception&) {
  }
  try {
    t.Close();  // the last writes of a damaged table may fail, and the close says so
  } catch (const std::exception&) {
  }
  mti::CheckTable(name);
}

}  // namespace hintarium::mti_fuzz
