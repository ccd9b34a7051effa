#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "mti/table_writer.h"

namespace hintarium::tool {

// Fields, indexes, record count and format version of a table.
void PrintMtiInfo(const std::string& table, std::ostream& out);

// How to dump a table: its index (empty: index 0), a filter expression and its options, JSON.
struct MtiDumpOptions {
  std::string index;
  std::string filter;
  bool case_insensitive = false;
  bool no_partial = false;
  bool json = false;
};

// Every record (accepted by the filter) in index order, as tab-separated text or as the JSON
// dump form.
void DumpMtiTable(const std::string& table, const MtiDumpOptions& options, std::ostream& out);

// Prints "ok" or one line per fault; returns whether the table is consistent.
bool CheckMtiTable(const std::string& table, std::ostream& out);

// The schema form: {"version", "blobBlockSize", "fields": [{"name", "type", "size", "required",
// "default", "min", "max"}], "indexes": [{"name", "fields", "options"}]}.
mti::TableSchema ParseMtiSchema(const nlohmann::json& schema);

// Creates the table from a schema and appends the records (a JSON array of objects, may be null).
// Unless forced, refuses when any file of the new table exists already, a symbolic link too.
void CreateMtiTable(const std::string& table, const nlohmann::json& schema,
                    const nlohmann::json& records, bool force = false);

// Reads a JSON file; a missing or malformed file raises an error naming it.
nlohmann::json ReadJsonFile(const std::string& path);

}  // namespace hintarium::tool
