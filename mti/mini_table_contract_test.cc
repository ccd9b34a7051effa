/*
 * Runs the shared dataset contract tests against TMiniTable. The factory creates a new .mti file
 * in a scratch folder for each call, fills it through Append, field setters and Post, and then
 * closes it. The suite receives the closed table and opens it itself. The Nr field is the
 * auto-increment primary key, so the records stay in the order they were given.
 */
#include "data/dataset_contract_test_support.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"

namespace hintarium::mti {
namespace {

// A .mti table in insertion order (an auto-increment primary index), with a case-sensitive and
// a case-insensitive index on the title for Locate.
struct MtiContractFactory {
  std::unique_ptr<Dataset> Make(const std::vector<ContractRecord>& records) {
    // The counter gives each call its own file name, so tables made by one factory never collide
    // in the shared folder.
    std::string name = folder / ("contract" + std::to_string(++tables) + ".mti");
    TableSchema schema;
    schema.fields = {{"Nr", 'A', 0, false, {}, {}, {}},
                     {"Titel", 'S', 81, false, {}, {}, {}},
                     {"Flag", 'I', 0, false, {}, {}, {}},
                     {"Date", 'D', 0, false, {}, {}, {}}};
    schema.indexes = {{"Primary", {"Nr"}, kIndexPrimary},
                      {"Title", {"Titel"}, 0},
                      {"TitleNoCase", {"Titel"}, kIndexCaseInsensitive}};
    CreateTable(name, schema);
    auto table = std::make_unique<TMiniTable>();
    table->SetTableName(name);
    table->Open();
    for (const ContractRecord& r : records) {
      table->Append();
      // An empty title is not written, so that record's Titel stays null rather than holding an
      // empty string.
      if (!r.titel.empty()) table->FieldByName("Titel").SetAsString(r.titel);
      table->FieldByName("Flag").SetAsInteger(r.flag);
      table->FieldByName("Date").SetAsDateTime(r.date);
      table->Post();
    }
    // The table is closed before it is returned because the contract suite expects an inactive
    // dataset and opens it itself.
    table->Close();
    return table;
  }

  ScratchFolder folder;
  int tables = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(MiniTable, DatasetContractTest,
                               ::testing::Types<MtiContractFactory>);

}  // namespace
}  // namespace hintarium::mti
