/*
 * Brings the SQLite index in line with the given list of bases. RefreshOnce reads the stored name,
 * folder and stamp of each indexed base and drops those no longer listed, or all of them on a
 * rebuild. It then walks the list: a base whose folder and stamp are unchanged only gets its new
 * position, while any other is reread through ReadBase inside its own transaction. A base that
 * can't be opened or read is reported as skipped and dropped. Refresh wraps this, and on an error
 * that marks the index damaged it moves the index aside and rebuilds everything once.
 */
#include <algorithm>
#include <map>

#include "search/base_index.h"
#include "search/base_reader.h"
#include "search/index_tables.h"

namespace hintarium::search {
namespace {

// With this step, a base of 2500 records reports 0, 1000, 2000, then 2500 at the end.
constexpr int64_t kProgressStep = 1000;

// Rolls an open transaction back unless it was committed.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db) : db_(db) { db_.Exec("BEGIN"); }
  ~Transaction() {
    // Calls SQLite directly and ignores the result, so the destructor never throws while unwinding
    // from another error.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    db_.Exec("COMMIT");
    done_ = true;
  }

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace

void BaseIndex::DropBase(const std::string& name) {
  // IF EXISTS lets this run for a base that has no tables, as happens for a base that was never
  // read.
  db_->Exec("DROP TABLE IF EXISTS " + FtsTable(name) + "; DROP TABLE IF EXISTS " +
            TitlesTable(name));
  db_->Prepare("DELETE FROM records WHERE base = ?1").Bind(1, name).Step();
  db_->Prepare("DELETE FROM bases WHERE name = ?1").Bind(1, name).Step();
}

void BaseIndex::ReadBase(const IndexedBase& base, BaseReader& reader,
                         const IndexProgress& progress) {
  const std::string fts = FtsTable(base.name);
  const std::string titles = TitlesTable(base.name);
  // Dropping first keeps a reread from mixing new rows with the base's old ones.
  DropBase(base.name);
  db_->Exec("CREATE VIRTUAL TABLE " + fts +
            " USING fts5(title, text, kind UNINDEXED, tokenize = 'unicode61 remove_diacritics 2');"
            "CREATE VIRTUAL TABLE " +
            titles +
            " USING fts5(title, kind, content = '', tokenize = 'unicode61 remove_diacritics 2')");
  SqliteStatement record = db_->Prepare(
      "INSERT INTO records(base, kind, system, title, date, source, record_id) VALUES(?1, ?2, ?3, "
      "?4, ?5, ?6, ?7)");
  SqliteStatement words =
      db_->Prepare("INSERT INTO " + fts + "(rowid, title, text, kind) VALUES(?1, ?2, ?3, ?4)");
  SqliteStatement title_words =
      db_->Prepare("INSERT INTO " + titles + "(rowid, title, kind) VALUES(?1, ?2, ?3)");
  struct TitleRow {
    int64_t key;
    std::string title, kind;
  };
  std::vector<TitleRow> titles_read;
  const int64_t total = reader.RecordCount();
  int64_t done = 0;
  if (progress) progress(base.name, 0, total);
  reader.ReadAll([&](const BaseRecord& r) {
    const std::string kind(KindName(r.kind));
    record.Bind(1, base.name).Bind(2, kind).Bind(3, r.system).Bind(4, r.title);
    record.Bind(5, r.date).Bind(6, r.table).Bind(7, r.id).Step();
    record.Reset();
    // The records row id becomes the FTS rowid, so RecordText finds a record's text by its id, and
    // it is the low part of the title key.
    const int64_t id = db_->LastInsertRowid();
    words.Bind(1, id).Bind(2, r.title).Bind(3, r.text).Bind(4, kind).Step();
    words.Reset();
    // Title rows are held back until every record is read, because they go in sorted by key below.
    titles_read.push_back({TitleKey(r.title, id), r.title, kind});
    // std::min keeps the reported count from passing total should more records arrive than
    // RecordCount gave.
    if (++done % kProgressStep == 0 && progress) progress(base.name, std::min(done, total), total);
  });
  // In key order: a key below the last one makes FTS5 write out what it holds as a new segment.
  std::sort(titles_read.begin(), titles_read.end(),
            [](const TitleRow& a, const TitleRow& b) { return a.key < b.key; });
  for (const TitleRow& row : titles_read) {
    title_words.Bind(1, row.key).Bind(2, row.title).Bind(3, row.kind).Step();
    title_words.Reset();
  }
  if (progress) progress(base.name, total, total);
}

RefreshReport BaseIndex::RefreshOnce(const std::vector<IndexedBase>& bases,
                                     const std::string& password, const IndexProgress& progress,
                                     bool rebuild) {
  // Folder and stamp are joined with a newline, so a single string comparison at the unchanged
  // check covers both.
  std::map<std::string, std::string> known;  // name -> folder and stamp
  {
    SqliteStatement select = db_->Prepare("SELECT name, folder, stamp FROM bases");
    while (select.Step()) known[select.Text(0)] = select.Text(1) + "\n" + select.Text(2);
  }
  RefreshReport report;
  {
    Transaction transaction(*db_);
    for (const auto& [name, stamp] : known) {
      bool listed = false;
      for (const IndexedBase& base : bases) listed = listed || base.name == name;
      // Only valid base names are dropped, since a name becomes part of the table names DropBase
      // builds.
      if ((rebuild || !listed) && IsBaseName(name)) DropBase(name);
    }
    transaction.Commit();
  }
  int64_t position = 0;
  for (const IndexedBase& base : bases) {
    ++position;
    std::unique_ptr<BaseReader> reader;
    try {
      reader = std::make_unique<BaseReader>(base, password);
    } catch (const std::exception& e) {
      report.skipped.push_back({base.name, e.what()});
      Transaction transaction(*db_);
      DropBase(base.name);
      transaction.Commit();
      continue;
    }
    auto it = known.find(base.name);
    // A rebuild never counts as unchanged, nor does a base that moved to another folder.
    if (!rebuild && it != known.end() && it->second == base.folder + "\n" + reader->Stamp()) {
      db_->Prepare("UPDATE bases SET position = ?2 WHERE name = ?1")
          .Bind(1, base.name)
          .Bind(2, position)
          .Step();
      report.unchanged.push_back(base.name);
      continue;
    }
    Transaction transaction(*db_);
    try {
      ReadBase(base, *reader, progress);
    } catch (const SqliteError&) {
      // SQLite errors escape so that Refresh can test them for damage; the open transaction rolls
      // back on the way out.
      throw;
    } catch (const std::exception& e) {
      report.skipped.push_back({base.name, e.what()});
      continue;  // rolled back: the base's earlier records stay out of the way below
    }
    db_->Prepare("INSERT INTO bases(name, position, folder, stamp) VALUES(?1, ?2, ?3, ?4)")
        .Bind(1, base.name)
        .Bind(2, position)
        .Bind(3, base.folder)
        .Bind(4, reader->Stamp())
        .Step();
    transaction.Commit();
    report.read.push_back(base.name);
  }
  // A base that failed while being read keeps nothing in the index.
  for (const SkippedBase& skipped : report.skipped) {
    Transaction transaction(*db_);
    DropBase(skipped.name);
    transaction.Commit();
  }
  return report;
}

RefreshReport BaseIndex::Refresh(const std::vector<IndexedBase>& bases, const std::string& password,
                                 const IndexProgress& progress, bool rebuild) {
  try {
    // A pending needs_refresh_ turns this pass into a rebuild; it is cleared only after a pass
    // succeeds.
    RefreshReport report = RefreshOnce(bases, password, progress, rebuild || needs_refresh_);
    needs_refresh_ = false;
    return report;
  } catch (const SqliteError& e) {
    if (!e.Damaged()) throw;
  }
  // The second pass is a full rebuild on the fresh index; any error in it is no longer caught
  // here.
  MoveAside();
  RefreshReport report = RefreshOnce(bases, password, progress, true);
  needs_refresh_ = false;
  return report;
}

}  // namespace hintarium::search
