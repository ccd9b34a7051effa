#include "search/base_index.h"
#include "search/index_tables.h"
#include "search/match_expression.h"

namespace hintarium::search {
namespace {

// Title hits count ten times a text hit; the kind column only filters.
constexpr const char kColumnWeights[] = "10.0, 1.0, 0.0";

// Which matches an expression asks for.
enum class Columns {
  kAll,        // the query's words in title and text together
  kTitle,      // all of them in the title
  kNotTitle,   // in title and text together, but not all in the title
};

// The user's expression over the chosen columns, and the kind filter as a column filter, so
// that FTS5 itself leaves out the other kinds.
std::string Restricted(const std::string& expression, const SearchFilter& filter, Columns columns) {
  const std::string all = "({title text} : (" + expression + "))";
  const std::string title = "({title} : (" + expression + "))";
  std::string restricted = columns == Columns::kAll ? all : columns == Columns::kTitle ? title : all + " NOT " + title;
  if (filter.kind) restricted = "{kind} : \"" + std::string(KindName(*filter.kind)) + "\" AND (" + restricted + ")";
  return restricted;
}

// Appends the hits the statement yields.
void ReadHits(SqliteStatement& select, std::vector<Hit>& hits) {
  while (select.Step()) {
    Hit hit;
    hit.id = select.Integer(0);
    hit.base = select.Text(1);
    hit.kind = KindFromName(select.Text(2)).value_or(RecordKind::kCheat);
    hit.system = select.Text(3);
    hit.title = select.Text(4);
    hit.date = select.Text(5);
    hit.table = select.Text(6);
    hit.record_id = select.Integer(7);
    hits.push_back(std::move(hit));
  }
}

}  // namespace

std::string BaseIndex::HitsSql(const SearchFilter& filter, HitsFrom from) {
  std::string matches;
  for (const std::string& name : Bases()) {
    if (!IsBaseName(name) || (!filter.base.empty() && filter.base != name)) continue;
    if (!matches.empty()) matches += " UNION ALL ";
    const std::string fts = from == HitsFrom::kTitles ? TitlesTable(name) : FtsTable(name);
    std::string select = "SELECT rowid AS key";
    if (from == HitsFrom::kTitles) select += ", bm25(" + fts + ", 1.0, 0.0) AS score";
    if (from == HitsFrom::kRecords) select += ", bm25(" + fts + ", " + kColumnWeights + ") AS score";
    select += " FROM " + fts + " WHERE " + fts + " MATCH ?1";
    // The shortest titles first: no other title of the base can rank above them.
    if (from == HitsFrom::kTitles) select = "SELECT * FROM (" + select + " ORDER BY rowid LIMIT ?2)";
    matches += select;
  }
  return matches;
}

template <typename Run>
auto BaseIndex::WithPlainWordsFallback(const std::string& query, Run run) -> decltype(run(std::string())) {
  try {
    return run(MatchExpression(query));
  } catch (const SqliteError& e) {
    if (e.Damaged()) {
      MoveAside();
      return {};
    }
    if (e.code() != SQLITE_ERROR) throw;
  }
  return run(PlainWordsExpression(query));
}

std::vector<Hit> BaseIndex::Search(const std::string& query, const SearchFilter& filter, int limit) {
  // Records that hold every word in their title come first, ranked among themselves by their
  // titles; the others are ranked only when those leave room. A word in many titles then never
  // ranks the texts as well.
  struct Group {
    Columns columns;
    HitsFrom from;
    std::string record_id;  // of the match "m.key"
  };
  const Group groups[] = {{Columns::kTitle, HitsFrom::kTitles, RecordIdOfKey("m.key")},
                          {Columns::kNotTitle, HitsFrom::kRecords, "m.key"}};
  return WithPlainWordsFallback(query, [&](const std::string& expression) {
    std::vector<Hit> hits;
    if (expression.empty()) return hits;
    for (const Group& group : groups) {
      if (static_cast<int>(hits.size()) >= limit) break;
      std::string matches = HitsSql(filter, group.from);
      if (matches.empty()) break;
      // The best hits first, then their records: only `limit` of them are looked up.
      SqliteStatement select = db_->Prepare(
          "SELECT r.id, r.base, r.kind, r.system, r.title, r.date, r.source, r.record_id FROM (SELECT key, score FROM (" +
          matches + ") ORDER BY score, key LIMIT ?2) AS m JOIN records AS r ON r.id = " + group.record_id +
          " ORDER BY m.score, m.key");
      select.Bind(1, Restricted(expression, filter, group.columns)).Bind(2, int64_t{limit} - int64_t(hits.size()));
      ReadHits(select, hits);
    }
    return hits;
  });
}

int64_t BaseIndex::Count(const std::string& query, const SearchFilter& filter) {
  std::string matches = HitsSql(filter, HitsFrom::kRecordsUnranked);
  if (matches.empty()) return 0;
  return WithPlainWordsFallback(query, [&](const std::string& expression) -> int64_t {
    if (expression.empty()) return 0;
    SqliteStatement count = db_->Prepare("SELECT count(*) FROM (" + matches + ")");
    count.Bind(1, Restricted(expression, filter, Columns::kAll));
    count.Step();
    return count.Integer(0);
  });
}

std::string BaseIndex::RecordText(int64_t id) {
  SqliteStatement base = db_->Prepare("SELECT base FROM records WHERE id = ?1");
  base.Bind(1, id);
  if (!base.Step() || !IsBaseName(base.Text(0))) return {};
  SqliteStatement text = db_->Prepare("SELECT text FROM " + FtsTable(base.Text(0)) + " WHERE rowid = ?1");
  text.Bind(1, id);
  return text.Step() ? text.Text(0) : std::string();
}

}  // namespace hintarium::search
