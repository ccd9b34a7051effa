#include "search/base_index.h"
#include "search/match_expression.h"

namespace hintarium::search {
namespace {

// Title hits count ten times a text hit.
constexpr const char kColumnWeights[] = "10.0, 1.0";

}  // namespace

std::string BaseIndex::HitsSql(const SearchFilter& filter, bool ranked) {
  std::string matches;
  for (const std::string& name : Bases()) {
    if (!IsBaseName(name) || (!filter.base.empty() && filter.base != name)) continue;
    const std::string fts = "fts_" + name;
    if (!matches.empty()) matches += " UNION ALL ";
    matches += "SELECT rowid AS id";
    if (ranked) matches += ", bm25(" + fts + ", " + kColumnWeights + ") AS score";
    matches += " FROM " + fts + " WHERE " + fts + " MATCH ?1";
  }
  if (matches.empty()) return {};
  return "FROM (" + matches + ") AS m JOIN records AS r ON r.id = m.id WHERE (?2 IS NULL OR r.kind = ?2)";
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
  std::string from = HitsSql(filter, true);
  if (from.empty()) return {};
  return WithPlainWordsFallback(query, [&](const std::string& expression) {
    std::vector<Hit> hits;
    if (expression.empty()) return hits;
    SqliteStatement select = db_->Prepare(
        "SELECT r.id, r.base, r.kind, r.system, r.title, r.date, r.source, r.record_id " + from +
        " ORDER BY m.score, r.id LIMIT ?3");
    select.Bind(1, expression).Bind(3, int64_t{limit});
    if (filter.kind) select.Bind(2, std::string(KindName(*filter.kind)));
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
    return hits;
  });
}

int64_t BaseIndex::Count(const std::string& query, const SearchFilter& filter) {
  std::string from = HitsSql(filter, false);
  if (from.empty()) return 0;
  return WithPlainWordsFallback(query, [&](const std::string& expression) -> int64_t {
    if (expression.empty()) return 0;
    SqliteStatement count = db_->Prepare("SELECT count(*) " + from);
    count.Bind(1, expression);
    if (filter.kind) count.Bind(2, std::string(KindName(*filter.kind)));
    count.Step();
    return count.Integer(0);
  });
}

std::string BaseIndex::RecordText(int64_t id) {
  SqliteStatement base = db_->Prepare("SELECT base FROM records WHERE id = ?1");
  base.Bind(1, id);
  if (!base.Step() || !IsBaseName(base.Text(0))) return {};
  SqliteStatement text = db_->Prepare("SELECT text FROM fts_" + base.Text(0) + " WHERE rowid = ?1");
  text.Bind(1, id);
  return text.Step() ? text.Text(0) : std::string();
}

}  // namespace hintarium::search
