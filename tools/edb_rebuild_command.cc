#include "tools/edb_rebuild_command.h"

#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/edb_options.h"

namespace hintarium::tool {

namespace {

// Values of the options; CLI11 writes them while parsing.
TRebuildRequest& Request() {
  static TRebuildRequest request;
  return request;
}

void PrintLines(const std::vector<std::string>& lines, std::ostream& out) {
  for (const std::string& line : lines) out << "  " << line << "\n";
}

}  // namespace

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
      "rebuild", "Rebuild a damaged table from what can still be read; the damaged files are never written");
  rebuild->footer(
      "Without --out the table is written under a new name (TABLE_rebuilt, numbered when taken) into the same "
      "container, which must be sound. A container with damaged pages is salvaged into --out: every other file "
      "that reads whole is copied and the table is rebuilt.");
  TRebuildRequest& request = Request();
  request = TRebuildRequest();  // nothing carries over from an earlier command line
  rebuild->add_option("DB", request.Container, "The .edb file")->required();
  rebuild->add_option("TABLE", request.Table, "Table name")->required();
  AddPasswordOption(*rebuild, "--password", request.Password, "Database password");
  AddPasswordOption(*rebuild, "--table-password", request.TablePassword, "Password of an encrypted table");
  rebuild->add_option("--out", request.Out, "A new container for the rebuilt table (made when missing)");
  AddInitialBlockOption(*rebuild);
  rebuild->callback([] { RunEdbCommand([] { PrintRebuildReport(RebuildEdbTable(Request()), std::cout); }); });
}

}  // namespace hintarium::tool
