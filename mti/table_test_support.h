#pragma once

// Fixtures for the engine and dataset tests: a temporary folder, small schemas, and file
// helpers that read and patch the bytes of a table family.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "data/little_endian.h"
#include "mti/random_file.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"

namespace hintarium::mti::table_test {

inline TableSchemaField SchemaField(const std::string& name, char type, int size = 0) {
  TableSchemaField f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

// Titel S(21) primary, Text memo, Date, Seite S(11), Nr integer; a case-insensitive title index.
inline TableSchema IssueSchema(double version = 5.0, int blob_block_size = 64) {
  TableSchema s;
  s.version = version;
  s.blob_block_size = blob_block_size;
  s.fields = {SchemaField("Titel", 'S', 21), SchemaField("Text", 'M'), SchemaField("Date", 'D'),
              SchemaField("Seite", 'S', 11), SchemaField("Nr", 'I')};
  s.indexes = {{"Primary", {"Titel"}, 1}, {"ByTitle", {"Titel"}, 4}};
  return s;
}

inline std::string ReadBytes(const std::string& path) {
  std::string s;
  ReadWholeFile(path, &s);
  return s;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  RandomFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_EQ(f.WriteAt(0, bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
}

inline int32_t I32At(const std::string& bytes, size_t offset) {
  return LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

inline void PatchI32(const std::string& path, int64_t offset, int32_t value) {
  RandomFile f;
  ASSERT_TRUE(f.Open(path, true));
  uint8_t b[4];
  StoreI32(b, value);
  ASSERT_EQ(f.WriteAt(offset, b, 4), 4);
}

inline void PatchByte(const std::string& path, int64_t offset, uint8_t value) {
  RandomFile f;
  ASSERT_TRUE(f.Open(path, true));
  ASSERT_EQ(f.WriteAt(offset, &value, 1), 1);
}

}  // namespace hintarium::mti::table_test
