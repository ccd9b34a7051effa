/*
 * Adds the "edb rebuild" subcommand and prints the report of a rebuild. CLI11 writes the
 * file-level option values while parsing. The callback, run inside RunEdbCommand, turns them into
 * a TRebuildRequest, checks that the container opens with its password, runs RebuildEdbTable and
 * prints the report to standard output. The report printer works on any stream, so it can be
 * called apart from the command.
 */
#include "tools/edb_rebuild_command.h"

#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/edb_options.h"
#include "tools/exit_codes.h"
#include "tools/password_source.h"
#include "tools/table_argument.h"

namespace hintarium::tool {

using edb::RebuildEdbTable;
using edb::TRebuildReport;
using edb::TRebuildRequest;

namespace {

// Values of the options; CLI11 writes them while parsing.
struct RebuildOptions {
  // Given as DB or DB.edb:TABLE; EdbTableOf splits it into the container and the table name.
  TableArgument table;
  PasswordOptions passwords;
  // Empty unless --out is given; it goes unchanged into the request's Out.
  std::string out;
} rebuild_options;

// Each line is indented by two spaces; an empty list writes nothing.
void PrintLines(const std::vector<std::string>& lines, std::ostream& out) {
  for (const std::string& line : lines) out << "  " << line << "\n";
}

}  // namespace

// The saved and lost counts always print, even when both are zero, and the lost records or blob
// values are listed under them. The "notes:" heading appears only when there are notes. For
// example, 3 records saved and 0 lost print as "records saved: 3, lost: 0" with no lines under it.
void PrintRebuildReport(const TRebuildReport& report, std::ostream& out) {
  out << "rebuilt table \"" << report.Table << "\" in " << report.Container
      << (report.ContainerSalvaged ? " (the damaged container was salvaged into it)" : "") << "\n";
  out << "records saved: " << report.RecordsSaved << ", lost: " << report.RecordsLost << "\n";
  PrintLines(report.LostRecords, out);
  out << "blob values saved: " << report.BlobValuesSaved << ", lost: " << report.BlobValuesLost
      << "\n";
  PrintLines(report.LostBlobValues, out);
  if (!report.Notes.empty()) out << "notes:\n";
  PrintLines(report.Notes, out);
}

void AddEdbRebuildCommand(CLI::App& edb) {
  auto* rebuild = edb.add_subcommand(
      "rebuild",
      "Rebuild a damaged table from what can still be read; the damaged files are never written");
  rebuild->footer(
      "Without --out the table is written under a new name (TABLE_rebuilt, numbered when taken) "
      "into the same "
      "container, which must be sound. A container with damaged pages is salvaged into --out: "
      "every other file "
      "that reads whole is copied and the table is rebuilt.");
  rebuild_options = RebuildOptions();  // nothing carries over from an earlier command line
  AddTableArgument(*rebuild, rebuild_options.table, "DB", "The .edb file, or DB.edb:TABLE");
  AddPasswordOptions(*rebuild, rebuild_options.passwords, true);
  rebuild
      ->add_option("--out", rebuild_options.out,
                   "A new container for the rebuilt table (made when missing)")
      ->type_name("FILE");
  AddInitialBlockOption(*rebuild);
  // The callback runs after parsing, so rebuild_options already holds this command line's values.
  rebuild->callback([] {
    RunEdbCommand([] {
      EdbTableName name = EdbTableOf(rebuild_options.table);
      TRebuildRequest request;
      request.Container = name.container;
      request.Table = name.table;
      // The database password is looked up for the container path, and the table password is
      // looked up on its own.
      request.Password = DatabasePassword(rebuild_options.passwords, name.container);
      request.TablePassword = TablePassword(rebuild_options.passwords);
      request.Out = rebuild_options.out;
      // This check runs before RebuildEdbTable, so a missing file, a locked file or a wrong
      // password ends as CannotOpen before any rebuild work starts.
      RequireEdbDatabase(request.Container, request.Password);
      PrintRebuildReport(RebuildEdbTable(request), std::cout);
    });
  });
}

}  // namespace hintarium::tool
