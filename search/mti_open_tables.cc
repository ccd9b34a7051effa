/*
 * Opens the .mti tables of a base, one file per table in the base folder, read-only behind
 * OpenTables. Files are checked and opened in the order of the base's table list, so index i
 * matches base.tables[i]. Identity is the table's bookmark and ChangeCounter comes from the
 * engine's header.
 */
#include <filesystem>
#include <vector>

#include "data/exception.h"
#include "mti/mini_table.h"
#include "search/open_tables.h"
#include "update/base_file_name.h"

namespace hintarium::search {

using mti::TMiniTable;

namespace {

class MtiOpenTables : public OpenTables {
 public:
  explicit MtiOpenTables(const IndexedBase& base) {
    for (const IndexedTable& spec : base.tables) {
      std::string file = BaseFileName(base.folder, spec.name);
      // A missing file stops the constructor with its path before the engine is asked to open it.
      if (!std::filesystem::is_regular_file(file)) throw Exception("File not found: " + file);
      auto table = std::make_unique<TMiniTable>();
      table->SetTableName(file);
      table->SetReadOnly(true);
      // Design-time mode is what lets the table be opened while other programs hold the same
      // files.
      table->SetDesignTime(true);  // shares the files with every other opener and never writes
      table->Open();
      tables_.push_back(std::move(table));
    }
  }

  Dataset& Table(size_t i) override { return *tables_[i]; }
  int64_t Identity(size_t i) override { return tables_[i]->GetBookmark(); }
  int64_t ChangeCounter(size_t i) override { return tables_[i]->Engine().Header().change_counter; }

 private:
  std::vector<std::unique_ptr<TMiniTable>> tables_;
};

}  // namespace

std::unique_ptr<OpenTables> OpenMtiTables(const IndexedBase& base) {
  return std::make_unique<MtiOpenTables>(base);
}

}  // namespace hintarium::search
