#include <set>

#include "search/base_index.h"
#include "search/index_tables.h"
#include "search/match_expression.h"

namespace hintarium::search {
namespace {

// Title hits count ten times a text hit; the kind column is not searched.
constexpr const char kColumnWeights[] = "10.0, 1.0, 0.0";

// The expression that finds the query's words all in the title, in a title table; the kind
// filter there is a column filter.
std::string InTitle(const std::string& expression, const SearchFilter& filter) {
  std::string title = "({title} : (" + expression + "))";
  if (filter.kind) title = "{kind} : \"" + std::string(KindName(*filter.kind)) + "\" AND " + title;
  return title;
}

// Appends the hits the statement yields, up to `limit` hits, leaving out the records that are
// hits already.
void ReadHits(SqliteStatement& select, int limit, std::vector<Hit>& hits) {
  std::set<int64_t> found;
  for (const Hit& hit : hits) found.insert(hit.id);
  while (static_cast<int>(hits.size()) < limit && select.Step()) {
    if (found.count(select.Integer(0)) != 0) continue;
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
    if (from == HitsFrom::kTexts) select += ", bm25(" + fts + ", " + kColumnWeights + ") AS score";
    select += " FROM " + fts + " WHERE " + fts + " MATCH ?1";
    if (from != HitsFrom::kTitles && filter.kind) select += " AND kind = ?3";
    // The shortest titles first: no other title of the base can rank above them.
    if (from == HitsFrom::kTitles)
      select = "SELECT * FROM (" + select + " ORDER BY rowid LIMIT ?2)";
    matches += select;
  }
  return matches;
}

template <typename Run>
auto BaseIndex::WithPlainWordsFallback(const std::string& query, Run run)
    -> decltype(run(std::string())) {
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

std::vector<Hit> BaseIndex::Search(const std::string& query, const SearchFilter& filter,
                                   int limit) {
  // Records that hold every word in their title come first, ranked among themselves by their
  // titles; the others are ranked only when those leave room. A word in many titles then never
  // ranks the texts as well.
  const HitsFrom groups[] = {HitsFrom::kTitles, HitsFrom::kTexts};
  return WithPlainWordsFallback(query, [&](const std::string& expression) {
    std::vector<Hit> hits;
    if (expression.empty()) return hits;
    for (HitsFrom from : groups) {
      if (static_cast<int>(hits.size()) >= limit) break;
      std::string matches = HitsSql(filter, from);
      if (matches.empty()) break;
      // The best hits first, then their records: only `limit` of them are looked up.
      SqliteStatement select = db_->Prepare(
          "SELECT r.id, r.base, r.kind, r.system, r.title, r.date, r.source, r.record_id FROM "
          "(SELECT key, score FROM (" +
          matches + ") ORDER BY score, key LIMIT ?2) AS m JOIN records AS r ON r.id = " +
          (from == HitsFrom::kTitles ? RecordIdOfKey("m.key") : "m.key") +
          " ORDER BY m.score, m.key");
      if (from == HitsFrom::kTitles) {
        select.Bind(1, InTitle(expression, filter));
      } else {
        select.Bind(1, expression);
        if (filter.kind) select.Bind(3, std::string(KindName(*filter.kind)));
      }
      // Fewer than `limit` titles matched, so all of them are hits already: the texts' best
      // `limit` matches hold the rest.
      select.Bind(2, int64_t{limit});
      ReadHits(select, limit, hits);
    }
    return hits;
  });
}

int64_t BaseIndex::Count(const std::string& query, const SearchFilter& filter) {
  std::string matches = HitsSql(filter, HitsFrom::kRecords);
  if (matches.empty()) return 0;
  return WithPlainWordsFallback(query, [&](const std::string& expression) -> int64_t {
    if (expression.empty()) return 0;
    SqliteStatement count = db_->Prepare("SELECT count(*) FROM (" + matches + ")");
    count.Bind(1, expression);
    if (filter.kind) count.Bind(3, std::string(KindName(*filter.kind)));
    count.Step();
    return count.Integer(0);
  });
}

std::string BaseIndex::RecordText(int64_t id) {
  SqliteStatement base = db_->Prepare("SELECT base FROM records WHERE id = ?1");
  base.Bind(1, id);
  if (!base.Step() || !IsBaseName(base.Text(0))) return {};
  SqliteStatement text =
      db_->Prepare("SELECT text FROM " + FtsTable(base.Text(0)) + " WHERE rowid = ?1");
  text.Bind(1, id);
  return text.Step() ? text.Text(0) : std::string();
}

}  // namespace hintarium::search
