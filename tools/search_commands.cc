/*
 * Implements the search and index subcommands over a full-text index of the installed bases and
 * the issue. Both first fill missing options from the settings through Completed. Refresh then
 * loads the bases named by the registry file and brings the index up to date, reporting skipped
 * bases on the error stream. RunSearch checks base, kind and limit before it opens the index,
 * searches, and retries once after a full rebuild when the index reports damage. WriteHits prints
 * tab-separated lines or a JSON array. The two subcommands share one static SearchOptions, so
 * --registry given to either fills the same field.
 */
#include "tools/search_commands.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "export/progress_bar.h"
#include "platform/file_registry.h"
#include "platform/settings.h"
#include "search/base_index.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace hintarium::tool {
namespace {

using search::BaseIndex;

// One field of a hit line: tabs and line breaks become blanks.
std::string Field(std::string text) {
  // Tabs and line breaks are the separators of the line format, so a title containing them would
  // split one hit into extra fields or lines.
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

search::RefreshReport Refresh(BaseIndex& index, const SearchOptions& options,
                              const search::IndexProgress& progress, bool rebuild,
                              std::ostream& err) {
  if (!index.Note().empty()) err << index.Note() << "\n";
  std::vector<search::IndexedBase> bases =
      search::BasesToIndex(FileRegistry::Load(options.registry_file), options.issue_folder);
  // With rebuild every base is read again, otherwise only what the index judges out of date;
  // progress may be null, as RunSearch passes it.
  search::RefreshReport report = index.Refresh(bases, options.password, progress, rebuild);
  // A skipped base, such as one opened with a wrong password, does not stop the refresh; it is
  // only reported.
  for (const search::SkippedBase& skipped : report.skipped) {
    err << "Base " << skipped.name << " skipped: " << skipped.message << "\n";
  }
  return report;
}

void WriteHits(const std::vector<search::Hit>& hits, bool json, std::ostream& out) {
  if (!json) {
    for (const search::Hit& hit : hits) {
      out << hit.base << '\t' << search::KindName(hit.kind) << '\t' << Field(hit.title) << '\t'
          << hit.date << '\n';
    }
    return;
  }
  // Starting from an empty array makes a search without hits print [] rather than null, so the
  // output is always a JSON array.
  nlohmann::json array = nlohmann::json::array();
  for (const search::Hit& hit : hits) {
    // The base name goes under the key version, and an empty date becomes JSON null rather than an
    // empty string.
    array.push_back({{"version", hit.base},
                     {"kind", search::KindName(hit.kind)},
                     {"system", hit.system},
                     {"title", hit.title},
                     {"date", hit.date.empty() ? nlohmann::json() : nlohmann::json(hit.date)},
                     {"table", hit.table},
                     {"record", hit.record_id}});
  }
  // Indent 1; error_handler_t::replace puts U+FFFD in place of invalid UTF-8 in a title instead of
  // letting dump throw.
  out << array.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// The settings' registry file, issue folder and password where the options leave them out.
SearchOptions Completed(SearchOptions options) {
  // Each field is filled only when empty, so a command-line value wins over the settings; the
  // index file falls back to the search library's default path, not to a setting.
  Settings settings = Settings::Load();
  if (options.registry_file.empty()) options.registry_file = settings.RegistryFile();
  if (options.issue_folder.empty()) options.issue_folder = settings.IssueFolder();
  if (options.index_file.empty()) options.index_file = search::DefaultIndexPath();
  if (options.password.empty()) options.password = settings.InstalledBasePassword();
  return options;
}

}  // namespace

int RunSearch(const SearchOptions& options, std::ostream& out, std::ostream& err) {
  search::SearchFilter filter;
  // An empty base means all bases; any other name must pass IsBaseName, or the command ends with
  // the usage code before the index is opened.
  if (!options.base.empty() && !search::IsBaseName(options.base)) {
    err << "Unknown base \"" << options.base
        << "\" (2001, 2002v1, 2002v2, 2003, 2004, 2005, 2006 or issue)\n";
    return kExitUsage;
  }
  filter.base = options.base;
  if (!options.kind.empty()) {
    // An unknown kind name yields a value that tests false, caught just below.
    filter.kind = search::KindFromName(options.kind);
    if (!filter.kind) {
      err << "Unknown kind \"" << options.kind << "\" (cheat, walk or console)\n";
      return kExitUsage;
    }
  }
  if (options.limit < 1) {
    err << "--limit must be at least 1\n";
    return kExitUsage;
  }
  BaseIndex index(options.index_file);
  // Every search first refreshes the index, so new or changed bases are picked up without a
  // separate index run.
  Refresh(index, options, nullptr, false, err);
  std::vector<search::Hit> hits = index.Search(options.query, filter, options.limit);
  // The retry happens only once: the rebuild reads every base again, and the second result is
  // final even if empty.
  if (index.NeedsRefresh()) {  // the index was found damaged while searching
    Refresh(index, options, nullptr, true, err);
    hits = index.Search(options.query, filter, options.limit);
  }
  WriteHits(hits, options.json, out);
  // No hits gives kExitFailed even though nothing went wrong.
  return hits.empty() ? kExitFailed : kExitOk;
}

int RunIndex(const SearchOptions& options, bool rebuild, std::ostream& out,
             std::ostream& terminal) {
  BaseIndex index(options.index_file);
  exporting::Progress bar = exporting::ProgressBar(terminal);
  // The bar and the skipped-base messages both go to terminal, leaving out with only the per-base
  // result lines.
  search::RefreshReport report = Refresh(
      index, options,
      [&](const std::string& base, int64_t done, int64_t total) {
        bar(base, static_cast<int>(done), static_cast<int>(total));
      },
      rebuild, terminal);
  // Lines come per report list: read, then unchanged, then skipped, each list in the report's own
  // order.
  for (const std::string& name : report.read) out << name << "\tread\n";
  for (const std::string& name : report.unchanged) out << name << "\tunchanged\n";
  for (const search::SkippedBase& skipped : report.skipped) out << skipped.name << "\tskipped\n";
  // Skipped bases do not change the result: RunIndex returns kExitOk even when a base could not be
  // read.
  return kExitOk;
}

void AddSearchCommands(CLI::App& app) {
  // Static because CLI11 writes into these variables during parsing, after this function has
  // returned; both subcommands bind the same options object.
  static SearchOptions options;
  static bool rebuild = false;

  auto* search = app.add_subcommand(
      "search",
      "Search every installed base and the issue: VERSION<TAB>KIND<TAB>TITLE<TAB>DATE per hit");
  search
      ->add_option("QUERY", options.query,
                   "Words, \"a phrase\" and prefix* words; every one must occur")
      ->required();
  search->add_option("--registry", options.registry_file,
                     "Registry file (.reg export or Wine's system.reg)");
  search->add_option("--base", options.base,
                     "Only this base: 2001, 2002v1, 2002v2, 2003 ... 2006 or issue");
  search->add_option("--kind", options.kind, "Only cheat, walk or console records");
  search->add_option("--limit", options.limit, "At most N hits, best first (default 100)");
  search->add_flag("--json", options.json, "A JSON array of hits");
  search->callback(
      [] { RunCommand([] { SetExitCode(RunSearch(Completed(options), std::cout, std::cerr)); }); });

  auto* index = app.add_subcommand("index", "Build or refresh the full-text index of the bases");
  index->add_option("--registry", options.registry_file,
                    "Registry file (.reg export or Wine's system.reg)");
  index->add_flag("--rebuild", rebuild, "Read every base again");
  // Unlike search, the index callback sets no exit code, as RunIndex only ever returns kExitOk.
  index->callback(
      [] { RunCommand([] { RunIndex(Completed(options), rebuild, std::cout, std::cerr); }); });
}

}  // namespace hintarium::tool
