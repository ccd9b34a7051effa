#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "search/indexed_base.h"
#include "search/sqlite_db.h"

namespace hintarium::search {

// A base that could not be read, and the engine's message.
struct SkippedBase {
  std::string name;
  std::string message;
};

// What a refresh did.
struct RefreshReport {
  std::vector<std::string> read;       // bases read anew
  std::vector<std::string> unchanged;  // bases whose index stayed
  std::vector<SkippedBase> skipped;    // bases that failed to open or read
};

// Told while a base is read: its name, records done and its record count.
using IndexProgress = std::function<void(const std::string& base, int64_t done, int64_t total)>;

struct SearchFilter {
  std::string base;                // a base's name; "" for every base
  std::optional<RecordKind> kind;  // nullopt for every kind
};

// One hit, best first; texts in UTF-8.
struct Hit {
  int64_t id = 0;  // the record's number in the index (for RecordText)
  std::string base;
  RecordKind kind = RecordKind::kCheat;
  std::string system;
  std::string title;
  std::string date;
  std::string table;      // the base table
  int64_t record_id = 0;  // the record's identity in that table
};

// $XDG_CACHE_HOME/hintarium/bases.sqlite (by default ~/.cache/hintarium/bases.sqlite).
std::string DefaultIndexPath();

// The full-text index of the bases, an SQLite database of derived data: a table of bases with
// what they looked like when read, a table of records (base, kind, system, title, date,
// identity) and, per base, an FTS5 table over title and text (and the kind, not searched)
// whose rowids are the records', and one over title and kind keyed shortest title first.
class BaseIndex {
 public:
  // The index file at `path`, made when missing. A damaged or foreign file is moved aside (to
  // "<path>.damaged") and a new one made. When the folder can't be written the index lives in
  // memory: every refresh then reads all bases, and Note() says so.
  explicit BaseIndex(const std::string& path);
  ~BaseIndex();

  // "" or the note for the user that the index can't be kept.
  const std::string& Note() const { return note_; }

  // Reads into the index every base that changed since it was last read (all of them with
  // `rebuild`), drops the bases no longer listed, and names those that fail to open. A damaged
  // index is moved aside and built anew.
  RefreshReport Refresh(const std::vector<IndexedBase>& bases, const std::string& password,
                        const IndexProgress& progress, bool rebuild = false);

  // The best `limit` hits: records with every word in the title first, ranked by bm25 over
  // their titles (of two titles, the shorter; a title that repeats a word can be left behind
  // a shorter one), then the others by bm25 over title and text, a title word weighing ten
  // text words. A query FTS5 refuses is searched as its
  // plain words. A damaged index is moved aside (NeedsRefresh() then tells) and nothing found.
  std::vector<Hit> Search(const std::string& query, const SearchFilter& filter, int limit);
  // How many records match.
  int64_t Count(const std::string& query, const SearchFilter& filter);
  // The text of the record `id` as it was read.
  std::string RecordText(int64_t id);
  // The names of the bases in the index, in the order they were listed.
  std::vector<std::string> Bases();
  // The index was found damaged and replaced by an empty one.
  bool NeedsRefresh() const { return needs_refresh_; }

 private:
  void OpenFile();
  void UseFile();
  void CreateSchema();
  bool SchemaIsOurs();
  void MoveAside();
  void DropBase(const std::string& name);
  void ReadBase(const IndexedBase& base, class BaseReader& reader, const IndexProgress& progress);
  RefreshReport RefreshOnce(const std::vector<IndexedBase>& bases, const std::string& password,
                            const IndexProgress& progress, bool rebuild);
  // Where matches are looked for.
  enum class HitsFrom {
    kTitles,   // the title tables, ranked: per base the ?2 shortest matching titles
    kTexts,    // the full tables, ranked
    kRecords,  // the full tables
  };
  // The keys ("key") of the records that match ?1 in every base the filter lets through (and
  // whose kind is ?3 when it filters kinds), and when ranked their "score", best lowest. A full
  // table's key is the record's id, a title table's its title key.
  std::string HitsSql(const SearchFilter& filter, HitsFrom from);
  template <typename Run>
  auto WithPlainWordsFallback(const std::string& query, Run run) -> decltype(run(std::string()));

  std::string path_;
  std::string note_;
  bool needs_refresh_ = false;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace hintarium::search
