/*
 * Implements the tables, count, schema and export subcommands, each as a callback and a command
 * body the tests can call directly. A callback first runs TablesWithPasswords, which joins the
 * table argument, looks up its passwords and checks that an .edb container opens. It then calls
 * the body. The bodies open a TableSource through Opening, so any failure while opening becomes
 * CannotOpen and exit code 3. All four subcommands share one Values object written by CLI11.
 * Export checks its format, its dialect and an existing sqlite target before it reads any table.
 */
#include "tools/export_commands.h"

#include <unistd.h>

#include <algorithm>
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
#include "tools/exit_codes.h"
#include "tools/json_values.h"
#include "tools/password_source.h"
#include "tools/table_argument.h"

namespace hintarium::tool {
namespace {

using exporting::SourceTable;
using exporting::TableSource;

constexpr char kTableHelp[] =
    "Tables are named as TABLE.mti (an .mti table), DIR (its .mti tables), DB.edb TABLE or "
    "DB.edb:TABLE (one table "
    "of an .edb database) or DB.edb (all of its tables). --password-file opens an .edb database, "
    "--table-password-file its encrypted tables (see hintarium-tool(1) for every password source).";

// The tables an argument names, opened; an error here means they could not be opened.
std::unique_ptr<TableSource> Open(const std::string& argument,
                                  const exporting::EdbOpenOptions& options) {
  // Any exception from OpenTables is rethrown as CannotOpen with the same message.
  return Opening([&] { return exporting::OpenTables(argument, options); });
}

// The one table an argument must name.
std::unique_ptr<SourceTable> OpenOneTable(TableSource& source, const std::string& argument) {
  // Listing the names can fail too, so it is wrapped the same way.
  std::vector<std::string> names = Opening([&] { return source.TableNames(); });
  // No table or several tables is a UsageError (exit 2). For example, DB.edb with three tables
  // gives "\"DB.edb\" names 3 tables, not one".
  if (names.size() != 1) {
    throw UsageError("\"" + argument + "\" names " + std::to_string(names.size()) +
                     " tables, not one");
  }
  return Opening([&] { return source.OpenTable(names.front()); });
}

void WriteText(SourceTable& table, const ExportOptions& options, std::ostream& out,
               const exporting::Progress& progress) {
  // ExportTables has already checked the format, and sqlite never reaches here, so the last branch
  // handles json.
  if (options.format == "csv") {
    exporting::WriteCsv(table, out, progress);
  } else if (options.format == "sql") {
    exporting::WriteSqlScript(table, exporting::DialectNamed(options.dialect), out, progress);
  } else {
    const exporting::TableShape& shape = table.Shape();
    // DumpDataset gets each column's engine type by index; dump(1) indents the JSON by one space
    // per level.
    out << DumpDataset(shape.name, table.Rows(),
                       [&](int i) { return shape.columns[static_cast<size_t>(i)].engine_type; })
               .dump(1)
        << "\n";
  }
}

// Values of the options of these subcommands; CLI11 writes them while parsing.
struct Values {
  // Shared by every subcommand; the export options keep their own open options apart from `open`.
  TableArgument tables;
  std::string dialect = "sqlite";
  ExportOptions export_options;
  exporting::EdbOpenOptions open;
  PasswordOptions passwords;
} values;

// Also checked in ExportTables, so direct callers that skip CLI11's IsMember check still get a
// UsageError.
const std::vector<std::string> kFormats = {"csv", "json", "sql", "sqlite"};
const std::vector<std::string> kDialects = {"sqlite", "postgres"};

// Only count and export take --filter. Every subcommand gets the password options, the
// initial-block option and the table help footer.
void AddOpenOptions(CLI::App& command, exporting::EdbOpenOptions& open, bool filter) {
  AddPasswordOptions(command, values.passwords, true);
  AddInitialBlockOption(command);
  if (filter) {
    command
        .add_option("--filter", open.filter,
                    "Filter expression of the table's engine, as Titel = 'Doom*'")
        ->type_name("EXPRESSION");
  }
  command.footer(kTableHelp);
}

// The table argument as one text, with the passwords of its database filled into `open`.
std::string TablesWithPasswords(exporting::EdbOpenOptions& open) {
  std::string tables = JoinedTableArgument(values.tables);
  // For DB.edb:TABLE the database is the part before the table. Otherwise the whole argument
  // counts as the database. For example, "base.edb:update" gives "base.edb", and "dir" stays
  // "dir".
  auto edb = exporting::SplitEdbTable(tables);
  const std::string database = edb ? edb->first : tables;
  // A password is looked up even for .mti arguments, but only an .edb name is checked here.
  open.password = DatabasePassword(values.passwords, database);
  // This check runs before any table is opened, so a wrong password fails with CannotOpen and
  // writes nothing.
  if (exporting::IsEdbName(database)) RequireEdbDatabase(database, open.password);
  open.table_password = TablePassword(values.passwords);
  return tables;
}

}  // namespace

void ListTables(const std::string& base, const exporting::EdbOpenOptions& options,
                std::ostream& out) {
  std::unique_ptr<TableSource> source = Open(base, options);
  for (const std::string& name : Opening([&] { return source->TableNames(); })) out << name << "\n";
}

void CountRecords(const std::string& table, const exporting::EdbOpenOptions& options,
                  std::ostream& out) {
  std::unique_ptr<TableSource> source = Open(table, options);
  out << OpenOneTable(*source, table)->Rows().RecordCount() << "\n";
}

void PrintSchema(const std::string& tables, const std::string& dialect,
                 const exporting::EdbOpenOptions& options, std::ostream& out) {
  exporting::SqlDialect sql_dialect = exporting::DialectNamed(dialect);
  std::unique_ptr<TableSource> source = Open(tables, options);
  for (const std::string& name : Opening([&] { return source->TableNames(); })) {
    exporting::WriteSchema(Opening([&] { return source->OpenTable(name); })->Shape(), sql_dialect,
                           out);
  }
}

void ExportTables(const std::string& tables, const ExportOptions& options, std::ostream& out,
                  std::ostream* terminal) {
  const std::string& format = options.format;
  if (std::find(kFormats.begin(), kFormats.end(), format) == kFormats.end()) {
    throw UsageError("Unknown format \"" + format + "\" (csv, json, sql or sqlite)");
  }
  // The result is discarded. Anything the call raises comes before any file is opened or written.
  exporting::DialectNamed(options.dialect);
  if (format == "sqlite" && options.out.empty())
    throw UsageError("--format sqlite needs --out FILE.sqlite");
  // A progress bar appears only when there is a terminal and the output goes to a file, so it
  // never mixes into data written to standard output.
  exporting::Progress progress =
      terminal && !options.out.empty() ? exporting::ProgressBar(*terminal) : nullptr;
  // The sqlite format exports the whole source. Every other format needs exactly one table.
  if (format == "sqlite") {
    // The target is refused before any table is read when it exists.
    exporting::RefuseExisting(options.out, options.force);
    std::unique_ptr<TableSource> source = Open(tables, options.open);
    exporting::ExportToSqlite(*source, options.out, options.force, progress);
    return;
  }
  std::unique_ptr<TableSource> source = Open(tables, options.open);
  std::unique_ptr<SourceTable> table = OpenOneTable(*source, tables);
  // Output to standard output gets no progress bar.
  if (options.out.empty()) {
    WriteText(*table, options, out, nullptr);
  } else {
    // The test expects a failing export through this call to leave no file behind, temporary ones
    // included, and an existing file unchanged unless force is set.
    exporting::WriteFileAtomically(options.out, options.force, [&](std::ostream& file) {
      WriteText(*table, options, file, progress);
    });
  }
}

void AddExportCommands(CLI::App& app) {
  // Every subcommand below binds to fields of this one object.
  values = Values();  // nothing carries over from an earlier command line
  auto* tables =
      app.add_subcommand("tables", "The tables of an .edb database or the .mti tables of a folder");
  // The tables subcommand fills only the first part of the argument and takes no table name.
  tables->add_option("DB", values.tables.first, "DB.edb or a folder of .mti tables")
      ->required()
      ->type_name("FILE");
  AddOpenOptions(*tables, values.open, false);
  tables->callback([] {
    RunEdbCommand([] { ListTables(TablesWithPasswords(values.open), values.open, std::cout); });
  });

  auto* count = app.add_subcommand("count", "The record count of a table");
  AddTableArgument(*count, values.tables, "FILE", "TABLE.mti, DB.edb or DB.edb:TABLE");
  AddOpenOptions(*count, values.open, true);
  count->callback([] {
    RunEdbCommand([] { CountRecords(TablesWithPasswords(values.open), values.open, std::cout); });
  });

  auto* schema = app.add_subcommand("schema", "CREATE TABLE and CREATE INDEX statements of tables");
  AddTableArgument(*schema, values.tables, "FILE",
                   "TABLE.mti, DB.edb or DB.edb:TABLE; without a table a whole base (DB.edb or a "
                   "DIR of .mti tables)");
  schema->add_option("--dialect", values.dialect, "SQL dialect")
      ->type_name("DIALECT")
      ->check(CLI::IsMember(kDialects));
  AddOpenOptions(*schema, values.open, false);
  schema->callback([] {
    RunEdbCommand([] {
      PrintSchema(TablesWithPasswords(values.open), values.dialect, values.open, std::cout);
    });
  });

  // The export subcommand's options live in export_options, including its own open options. The
  // other three subcommands use values.open.
  ExportOptions& e = values.export_options;
  auto* export_command = app.add_subcommand(
      "export", "A table as CSV, JSON or SQL, or every table of a base into one SQLite database");
  AddTableArgument(*export_command, values.tables, "FILE",
                   "TABLE.mti, DB.edb or DB.edb:TABLE; for sqlite also a whole base (DB.edb or a "
                   "DIR of .mti tables)");
  export_command
      ->add_option("--format", e.format,
                   "csv (RFC 4180, UTF-8), json (the dump form), sql or sqlite")
      ->required()
      ->type_name("FORMAT")
      ->check(CLI::IsMember(kFormats));
  export_command
      ->add_option("--out", e.out, "Output file (default: standard output; required for sqlite)")
      ->type_name("FILE");
  export_command->add_option("--dialect", e.dialect, "SQL dialect for --format sql")
      ->type_name("DIALECT")
      ->check(CLI::IsMember(kDialects));
  export_command->add_flag("--force", e.force, "Replace an existing output file");
  AddOpenOptions(*export_command, e.open, true);
  export_command->callback([] {
    RunEdbCommand([] {
      std::string tables = TablesWithPasswords(values.export_options.open);
      ExportTables(tables, values.export_options, std::cout,
                   isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    });
  });
}

}  // namespace hintarium::tool
