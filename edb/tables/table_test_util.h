/*
 * Test helpers that give each table test a directory database in its own scratch folder, opened on
 * construction and closed on destruction, with raw access to that folder's files so that tests can
 * read, overwrite and measure what the tables store. One-call builders make field definitions,
 * schemas and client settings. MessageOf captures an exception's text, and I32At and F64At read
 * host-order numbers out of raw file bytes.
 */
#pragma once

// Helpers of the table tests: a directory database in a scratch folder and small tables.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"
#include "platform/scratch_folder.h"

namespace hintarium::edb {
namespace table_test {

namespace fs = std::filesystem;

// A directory database in a fresh folder, open for the test's lifetime.
struct ScratchDatabase {
  // Members are built in declaration order, so the folder exists before the database takes its
  // path as name and opens.
  ScratchDatabase() : database("TablesDb") {
    database.SetDatabaseName(folder.path());
    database.Open();
  }
  ~ScratchDatabase() { database.Close(); }
  // The returned manager belongs to the database and is reached through its handle.
  TEasyDatabaseManager& Manager() { return *database.Handle(); }
  std::string Read(const std::string& name) const {
    std::ifstream in(path + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // Truncates first, so the file ends up holding exactly `bytes`, which lets a test shrink a
    // stored file as well as rewrite it.
    std::ofstream out(path + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int64_t Size(const std::string& name) const {
    // fs::file_size throws std::filesystem::filesystem_error when the file does not exist.
    return static_cast<int64_t>(fs::file_size(path + name));
  }

  ScratchFolder folder;  // made before the database opens, removed after it closes
  TEasyDatabase database;
  // The folder path followed by an empty component, used as a prefix that bare file names are
  // appended to directly.
  std::string path = folder / "";
};

// Runs `action` and returns the what() text of any std::exception it throws, or an empty string
// when it returns normally. Exceptions not derived from std::exception pass through.
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

inline TFieldDefinition Field(const std::string& name, uint8_t type, int32_t size = 0,
                              bool required = false) {
  return TFieldDefinition{name, type, size, required};
}

inline TTableSchema Schema(const std::string& name, std::vector<TFieldDefinition> fields,
                           bool encrypted = false, const std::string& password = "") {
  TTableSchema schema;
  schema.Name = name;
  schema.Fields = std::move(fields);
  schema.Encrypted = encrypted;
  schema.Password = password;
  return schema;
}

inline TTableClientSettings Client(const std::string& password = "", bool encrypted = false) {
  TTableClientSettings settings;
  settings.Password = password;
  settings.Encrypted = encrypted;
  return settings;
}

// memcpy avoids a misaligned read; the caller must make sure offset + 4 lies within `bytes`.
inline int32_t I32At(const std::string& bytes, size_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// Same as I32At for an 8-byte double; offset + 8 must lie within `bytes`.
inline double F64At(const std::string& bytes, size_t offset) {
  double v;
  std::memcpy(&v, bytes.data() + offset, 8);
  return v;
}

}  // namespace table_test
}  // namespace hintarium::edb
