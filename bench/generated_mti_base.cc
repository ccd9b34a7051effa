/*
 * Writes the .mti form of a generated search base: for each table of the base, creates a table
 * file in its folder with a primary index on Titel and fills it through TMiniTable with generated
 * records, renaming titles the index already holds.
 */
#include <filesystem>

#include "bench/generated_bases.h"
#include "mti/mini_table.h"
#include "mti/mti_errors.h"
#include "mti/table_definition.h"
#include "mti/table_writer.h"

namespace hintarium::bench {

using mti::CreateTable;
using mti::EDuplicateKeyError;
using mti::kIndexPrimary;
using mti::TableSchema;
using mti::TMiniTable;

void WriteMtiBase(const search::IndexedBase& base, int per_base, std::mt19937& rng) {
  for (const search::IndexedTable& spec : base.tables) {
    const bool console = spec.kind == search::RecordKind::kConsole;
    TableSchema schema;
    schema.fields = {{"Titel", 'S', 81, false, {}, {}, {}},
                     {"Text", 'M', 0, false, {}, {}, {}},
                     {"Date", 'D', 0, false, {}, {}, {}},
                     {"UDate", 'D', 0, false, {}, {}, {}}};
    if (console) schema.fields.push_back({"System", 'S', 31, false, {}, {}, {}});
    schema.indexes = {{"Primary", {"Titel"}, kIndexPrimary}};
    std::filesystem::create_directories(base.folder);
    CreateTable(base.folder + spec.name, schema);
    TMiniTable table;
    table.SetTableName(base.folder + spec.name);
    table.Open();
    int count = RecordsOf(base, spec.kind, per_base);
    for (int i = 0; i < count; ++i) {
      GeneratedRecord r = MakeGeneratedRecord(rng, console);
      // The original title is kept so each retry numbers it afresh: "Halo" becomes "Halo 2", then
      // "Halo 3", never "Halo 2 3".
      const std::string title = r.title;
      // The primary index holds each title once: a title met before gets a number.
      for (int n = 2;; ++n) {
        table.Append();
        table.FieldByName("Titel").SetAsString(r.title);
        table.FieldByName("Text").SetAsString(r.text);
        // Date takes the generated value; UDate is left unset.
        table.FieldByName("Date").SetAsDateTime(r.date);
        if (console) table.FieldByName("System").SetAsString(r.system);
        try {
          table.Post();
          break;
        } catch (const EDuplicateKeyError&) {
          // Cancel drops the unposted record before the next Append tries again.
          table.Cancel();
          r.title = title + " " + std::to_string(n);
        }
      }
    }
    table.Close();
  }
}

}  // namespace hintarium::bench
