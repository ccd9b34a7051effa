/*
 * Opens the tables of a base kept in the "hintarium.edb" container, read-only, behind the
 * OpenTables interface. The constructor first opens the container under a database name of its
 * own, then opens each listed table through that name in the base's table order, so index i of
 * Table, Identity and ChangeCounter is the i-th entry of base.tables. The destructor closes every
 * table while the container member is still alive. OpenEdbTables is the only entry point.
 */
#include <atomic>
#include <vector>

#include "edb/container/open_database.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/easy_table.h"
#include "search/open_tables.h"
#include "update/base_file_name.h"

namespace hintarium::search {

using edb::OpenDatabase;
using edb::TEasyTable;

namespace {

// Each base's database has a name of its own, so that it never meets another one.
std::string NewDatabaseName() {
  // The counter is atomic, so readers built on different threads still get distinct names; the
  // first call yields "HintariumSearch1", the next "HintariumSearch2".
  static std::atomic<int> counter{0};
  return "HintariumSearch" + std::to_string(++counter);
}

class EdbOpenTables : public OpenTables {
 public:
  // The container is opened for reading, sharing it with everyone.
  EdbOpenTables(const IndexedBase& base, const std::string& password)
      : database_(NewDatabaseName(), BaseFileName(base.folder, "hintarium.edb"), password, true) {
    for (const IndexedTable& spec : base.tables) {
      auto table = std::make_unique<TEasyTable>();
      table->SetDatabaseName(database_.Name());
      table->SetTableName(spec.name);
      table->SetReadOnly(true);
      table->Open();
      tables_.push_back(std::move(table));
    }
  }
  ~EdbOpenTables() override {
    for (auto& table : tables_) table->Close();
    tables_.clear();
  }

  Dataset& Table(size_t i) override { return *tables_[i]; }
  int64_t Identity(size_t i) override {
    std::string bookmark = tables_[i]->GetBookmark();  // the RecordID, little-endian, first
    uint32_t id = 0;
    // The first up to four bytes are read from the last down to the first, so byte 0 ends up
    // lowest: a bookmark of bytes 05 01 00 00 gives 0x105 = 261. A shorter bookmark uses what it
    // has, an empty one gives 0, and the cast through int32_t keeps the sign of an id whose top
    // bit is set.
    for (size_t b = std::min<size_t>(bookmark.size(), 4); b-- > 0;)
      id = (id << 8) | static_cast<uint8_t>(bookmark[b]);
    return static_cast<int32_t>(id);
  }
  int64_t ChangeCounter(size_t i) override { return tables_[i]->Manager()->Header().ChangeCounter; }

 private:
  // Declared before tables_, so it is built first and destroyed last: the tables open through its
  // name and must be closed before it goes.
  OpenDatabase database_;
  std::vector<std::unique_ptr<TEasyTable>> tables_;
};

}  // namespace

std::unique_ptr<OpenTables> OpenEdbTables(const IndexedBase& base, const std::string& password) {
  return std::make_unique<EdbOpenTables>(base, password);
}

}  // namespace hintarium::search
