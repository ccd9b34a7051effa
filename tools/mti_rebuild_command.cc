/*
 * Registers "mti rebuild" and prints the report that RebuildTable returns. Parsed arguments land
 * in a file-level RebuildOptions that the capture-free callback reads when CLI11 runs it.
 * PrintMtiRebuild writes the totals first, then the three loss lists.
 */
#include "tools/mti_rebuild_command.h"

#include <iostream>
#include <ostream>
#include <string>

#include "data/text_codec.h"
#include "mti/table_rebuild.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace hintarium::tool {

using mti::RebuildLoss;
using mti::RebuildReport;
using mti::RebuildTable;

namespace {

// Kept at file scope so the callback lambdas, which capture nothing, can read the values CLI11
// stored.
struct RebuildOptions {
  std::string table;
  std::string out;
} rebuild_options;

void PrintLosses(const char* heading, const std::vector<RebuildLoss>& losses, std::ostream& out) {
  // An empty list prints neither its heading nor any line.
  if (losses.empty()) return;
  out << heading << ":\n";
  for (const RebuildLoss& loss : losses) {
    out << "  record " << loss.record;
    // A negative field means the whole record is listed; otherwise the field name follows, as in "
    // record 12 field 'Bild': " and the reason.
    if (loss.field >= 0) out << " field '" << Cp1252ToUtf8(loss.field_name) << "'";
    out << ": " << loss.reason << "\n";
  }
}

}  // namespace

void PrintMtiRebuild(const RebuildReport& report, std::ostream& out) {
  out << "Rebuilt table:     " << report.table << "\n";
  out << "Records saved:     " << report.records_saved << "\n";
  // Lost records and values are counted as the sizes of their lists.
  out << "Records lost:      " << report.records_lost.size() << "\n";
  out << "Blob values saved: " << report.blob_values_saved << "\n";
  out << "Values lost:       " << report.values_lost.size() << "\n";
  out << "Next auto-increment value: " << report.next_auto_inc << "\n";
  PrintLosses("Lost records", report.records_lost, out);
  PrintLosses("Lost values", report.values_lost, out);
  PrintLosses("Renumbered", report.renumbered, out);
}

void AddMtiRebuildCommand(CLI::App& mti) {
  auto* rebuild =
      mti.add_subcommand("rebuild", "Rebuild a damaged table from what can still be read");
  rebuild_options = RebuildOptions();  // nothing carries over from an earlier command line
  rebuild->add_option("TABLE", rebuild_options.table, "The damaged table's .mti definition file")
      ->required()
      ->type_name("FILE");
  rebuild
      ->add_option("--out", rebuild_options.out,
                   "Folder of the rebuilt table (default: NAME.rebuilt beside the table)")
      ->type_name("DIR");
  rebuild->callback([] {
    RunCommand([] {
      // RequireMtiTable runs before anything is rebuilt, and the report is printed only if
      // RebuildTable returns.
      RequireMtiTable(rebuild_options.table);
      PrintMtiRebuild(RebuildTable(rebuild_options.table, rebuild_options.out), std::cout);
    });
  });
}

}  // namespace hintarium::tool
