#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "export/edb_source.h"

namespace hintarium::tool {

// Registers "tables", "count", "schema" and "export".
void AddExportCommands(CLI::App& app);

// What "export" writes and where.
struct ExportOptions {
  std::string format;  // csv, json, sql or sqlite
  std::string out;     // a file; empty: standard output (not for sqlite)
  std::string dialect = "sqlite";
  bool force = false;  // replace an existing output file
  exporting::EdbOpenOptions open;
};

// The command bodies; output goes to `out`, a progress bar to `terminal` when not null.
void ListTables(const std::string& base, const exporting::EdbOpenOptions& options,
                std::ostream& out);
void CountRecords(const std::string& table, const exporting::EdbOpenOptions& options,
                  std::ostream& out);
void PrintSchema(const std::string& tables, const std::string& dialect,
                 const exporting::EdbOpenOptions& options, std::ostream& out);
void ExportTables(const std::string& tables, const ExportOptions& options, std::ostream& out,
                  std::ostream* terminal);

}  // namespace hintarium::tool
