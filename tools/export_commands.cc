#include "tools/export_commands.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "data/exception.h"
#include "export/output_file.h"
#include "export/progress_bar.h"
#include "export/sql_schema.h"
#include "export/sqlite_export.h"
#include "export/table_names.h"
#include "export/text_writers.h"
#include "tools/commands.h"
#include "tools/edb_options.h"
#include "tools/json_values.h"

namespace hintarium::tool {
namespace {

using exporting::SourceTable;
using exporting::TableSource;

constexpr char kTableHelp[] =
    "Tables are named as TABLE.mti (an .mti table), FOLDER (its .mti tables), DB.edb:TABLE (one table of an .edb "
    "database) or DB.edb (all of its tables). --password opens an .edb database, --table-password its encrypted "
    "tables.";

// The one table an argument must name.
std::unique_ptr<SourceTable> OpenOneTable(TableSource& source, const std::string& argument) {
  std::vector<std::string> names = source.TableNames();
  if (names.size() != 1) throw Exception("\"" + argument + "\" names " + std::to_string(names.size()) + " tables, not one");
  return source.OpenTable(names.front());
}

void WriteText(SourceTable& table, const ExportOptions& options, std::ostream& out,
               const exporting::Progress& progress) {
  if (options.format == "csv") {
    exporting::WriteCsv(table, out, progress);
  } else if (options.format == "sql") {
    exporting::WriteSqlScript(table, exporting::DialectNamed(options.dialect), out, progress);
  } else {
    const exporting::TableShape& shape = table.Shape();
    out << DumpDataset(shape.name, table.Rows(), [&](int i) {
             return shape.columns[static_cast<size_t>(i)].engine_type;
           }).dump(1)
        << "\n";
  }
}

// Values of the options of these subcommands; CLI11 writes them while parsing.
struct Values {
  std::string tables;
  std::string dialect = "sqlite";
  ExportOptions export_options;
  exporting::EdbOpenOptions open;
} values;

void AddOpenOptions(CLI::App& command, exporting::EdbOpenOptions& open, bool filter) {
  AddPasswordOption(command, "--password", open.password, "Password of the .edb database");
  AddPasswordOption(command, "--table-password", open.table_password, "Password of encrypted .edb tables");
  AddInitialBlockOption(command);
  if (filter) command.add_option("--filter", open.filter, "Filter expression of the table's engine, as Titel = 'Doom*'");
  command.footer(kTableHelp);
}

}  // namespace

void ListTables(const std::string& base, const exporting::EdbOpenOptions& options, std::ostream& out) {
  for (const std::string& name : exporting::OpenTables(base, options)->TableNames()) out << name << "\n";
}

void CountRecords(const std::string& table, const exporting::EdbOpenOptions& options, std::ostream& out) {
  std::unique_ptr<TableSource> source = exporting::OpenTables(table, options);
  out << OpenOneTable(*source, table)->Rows().RecordCount() << "\n";
}

void PrintSchema(const std::string& tables, const std::string& dialect, const exporting::EdbOpenOptions& options,
                 std::ostream& out) {
  exporting::SqlDialect sql_dialect = exporting::DialectNamed(dialect);
  std::unique_ptr<TableSource> source = exporting::OpenTables(tables, options);
  for (const std::string& name : source->TableNames()) {
    exporting::WriteSchema(source->OpenTable(name)->Shape(), sql_dialect, out);
  }
}

void ExportTables(const std::string& tables, const ExportOptions& options, std::ostream& out,
                  std::ostream* terminal) {
  const std::string& format = options.format;
  if (format != "csv" && format != "json" && format != "sql" && format != "sqlite") {
    throw Exception("Unknown format \"" + format + "\" (csv, json, sql or sqlite)");
  }
  exporting::DialectNamed(options.dialect);
  if (format == "sqlite" && options.out.empty()) throw Exception("--format sqlite needs --out FILE.sqlite");
  exporting::Progress progress = terminal && !options.out.empty() ? exporting::ProgressBar(*terminal) : nullptr;
  if (format == "sqlite") {
    // The target is refused before any table is read when it exists.
    exporting::RefuseExisting(options.out, options.force);
    std::unique_ptr<TableSource> source = exporting::OpenTables(tables, options.open);
    exporting::ExportToSqlite(*source, options.out, options.force, progress);
    return;
  }
  std::unique_ptr<TableSource> source = exporting::OpenTables(tables, options.open);
  std::unique_ptr<SourceTable> table = OpenOneTable(*source, tables);
  if (options.out.empty()) {
    WriteText(*table, options, out, nullptr);
  } else {
    exporting::WriteFileAtomically(options.out, options.force,
                                   [&](std::ostream& file) { WriteText(*table, options, file, progress); });
  }
}

void AddExportCommands(CLI::App& app) {
  auto* tables = app.add_subcommand("tables", "The tables of an .edb database or the .mti tables of a folder");
  tables->add_option("DB", values.tables, "DB.edb or a folder of .mti tables")->required();
  AddOpenOptions(*tables, values.open, false);
  tables->callback([] { RunEdbCommand([] { ListTables(values.tables, values.open, std::cout); }); });

  auto* count = app.add_subcommand("count", "The record count of a table");
  count->add_option("TABLE", values.tables, "TABLE.mti or DB.edb:TABLE")->required();
  AddOpenOptions(*count, values.open, true);
  count->callback([] { RunEdbCommand([] { CountRecords(values.tables, values.open, std::cout); }); });

  auto* schema = app.add_subcommand("schema", "CREATE TABLE and CREATE INDEX statements of tables");
  schema->add_option("TABLE", values.tables, "TABLE.mti, DB.edb:TABLE, or a whole base")->required();
  schema->add_option("--dialect", values.dialect, "sqlite (default) or postgres");
  AddOpenOptions(*schema, values.open, false);
  schema->callback([] { RunEdbCommand([] { PrintSchema(values.tables, values.dialect, values.open, std::cout); }); });

  ExportOptions& e = values.export_options;
  auto* export_command = app.add_subcommand(
      "export", "A table as CSV, JSON or SQL, or every table of a base into one SQLite database");
  export_command->add_option("TABLE", values.tables, "TABLE.mti or DB.edb:TABLE; for sqlite also DB.edb or a folder")
      ->required();
  export_command->add_option("--format", e.format, "csv (RFC 4180, UTF-8), json (the dump form), sql or sqlite")
      ->required();
  export_command->add_option("--out", e.out, "Output file (default: standard output; required for sqlite)");
  export_command->add_option("--dialect", e.dialect, "SQL dialect for --format sql: sqlite (default) or postgres");
  export_command->add_flag("--force", e.force, "Replace an existing output file");
  AddOpenOptions(*export_command, e.open, true);
  export_command->callback([] {
    RunEdbCommand([] { ExportTables(values.tables, values.export_options, std::cout, isatty(STDERR_FILENO) ? &std::cerr : nullptr); });
  });
}

}  // namespace hintarium::tool
