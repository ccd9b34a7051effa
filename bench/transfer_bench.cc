// The update's merge of an issue of 2,000 cheats (half new titles, half known titles with a
// later date) into bases of 100,000 cheats: a 2002 v2 .mti base and a 2004 .edb base, beside
// the same merge done by SQLite on the same data (indexed title, one transaction). Each run
// works on a fresh copy of its base; peak memory is measured from the start of the merge.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "bench/edb_title_index.h"
#include "bench/sqlite_table.h"
#include "mti/mini_table.h"
#include "mti/table_definition.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"
#include "update/base_update.h"
#include "update/edb_demo_base.h"
#include "update/edb_transfer.h"
#include "update/file_base_tables.h"
#include "update/mti_transfer.h"
#include "update/progress_bar.h"

namespace hintarium::bench {

using mti::CreateTable;
using mti::kIndexPrimary;
using mti::TableSchema;
using mti::TableSchemaField;
using mti::TMiniTable;

namespace {

const int kBaseCount = ScaledRecordCount(100000);
constexpr int kIssueNew = 1000;
constexpr int kIssueKnown = 1000;
constexpr double kIssueDate = 39330.5;  // later than every base date
constexpr char kEdbPassword[] = "bench-base";

namespace fs = std::filesystem;

ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// The issue: 1,000 titles the base lacks, then 1,000 of its titles (every hundredth).
std::vector<BenchRecord> IssueRecords(const std::vector<BenchRecord>& all) {
  std::vector<BenchRecord> issue;
  for (int i = 0; i < kIssueNew; ++i) issue.push_back(all[static_cast<size_t>(kBaseCount + i)]);
  for (int i = 0; i < kIssueKnown; ++i) {
    BenchRecord r = all[static_cast<size_t>(i) * (kBaseCount / kIssueKnown) + 7];
    r.memo = "Issue text: " + r.memo;
    issue.push_back(r);
  }
  for (BenchRecord& r : issue) r.date = kIssueDate;
  return issue;
}

struct Column {
  std::string name;
  char type;
  int size = 0;
};

void CreateMti(const std::string& path, const std::vector<Column>& columns, bool with_system) {
  TableSchema schema;
  for (const Column& c : columns) {
    TableSchemaField field;
    field.name = c.name;
    field.type = c.type;
    field.size = c.size;
    schema.fields.push_back(field);
  }
  std::vector<std::string> key = {"Titel"};
  if (with_system) key.push_back("System");
  schema.indexes = {{"Primary", key, kIndexPrimary}};
  CreateTable(path, schema);
}

std::vector<Column> IssueColumns(bool console) {
  std::vector<Column> c = {{"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}, {"Seite", 'S', 11}};
  if (console) c.insert(c.end(), {{"System", 'S', 31}, {"art", 'S', 21}});
  return c;
}

std::vector<Column> Flags() {
  return {{"NoteFlag", 'S', 4}, {"FileFlag", 'S', 4}, {"Graphicflag", 'S', 4}};
}

std::vector<Column> With(std::vector<Column> a, const std::vector<Column>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The three issue tables: "news.mti" holds the issue, the other two are empty.
void WriteIssue(const std::string& folder, const std::vector<BenchRecord>& issue) {
  fs::create_directories(folder);
  CreateMti(folder + "news.mti", IssueColumns(false), false);
  CreateMti(folder + "walks.mti", IssueColumns(false), false);
  CreateMti(folder + "kons.mti", IssueColumns(true), true);
  TMiniTable news;
  news.SetTableName(folder + "news.mti");
  news.Open();
  for (const BenchRecord& r : issue) {
    news.Append();
    news.FieldByName("Titel").SetAsString(r.title);
    news.FieldByName("Text").SetAsString(r.memo);
    news.FieldByName("Date").SetAsDateTime(r.date);
    news.FieldByName("Seite").SetAsString("12");
    news.Post();
  }
  news.Close();
}

// A 2002 v2 base: "cheat.mti" with the base records, "walk.mti" and "konsole.mti" empty.
void WriteMtiBase(const std::string& folder, const std::vector<BenchRecord>& all) {
  fs::create_directories(folder);
  CreateMti(folder + "cheat.mti",
            With({{"Titel", 'S', 81},
                  {"Text", 'M'},
                  {"Date", 'D'},
                  {"FDate", 'F'},
                  {"UDate", 'D'},
                  {"FUDate", 'F'},
                  {"Flag", 'S', 3}},
                 With(Flags(), {{"wieoft", 'I'}, {"favorit", 'I'}, {"rate", 'I'}})),
            false);
  CreateMti(folder + "walk.mti",
            With({{"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}},
                 With(Flags(), {{"wieoft", 'I'}, {"favorit", 'I'}})),
            false);
  CreateMti(folder + "konsole.mti",
            With({{"Titel", 'S', 81},
                  {"Text", 'M'},
                  {"System", 'S', 31},
                  {"art", 'S', 21},
                  {"Date", 'D'},
                  {"FDate", 'F'},
                  {"UDate", 'D'},
                  {"FUDate", 'F'}},
                 With(Flags(), {{"rate", 'I'}, {"wieoft", 'I'}, {"favorit", 'I'}})),
            true);
  TMiniTable cheat;
  cheat.SetTableName(folder + "cheat.mti");
  cheat.Open();
  for (int i = 0; i < kBaseCount; ++i) {
    const BenchRecord& r = all[static_cast<size_t>(i)];
    cheat.Append();
    cheat.FieldByName("Titel").SetAsString(r.title);
    cheat.FieldByName("Text").SetAsString(r.memo);
    cheat.FieldByName("Date").SetAsDateTime(r.date);
    cheat.FieldByName("FDate").SetAsFloat(r.date);
    cheat.FieldByName("Flag").SetAsString("1");
    cheat.Post();
  }
  cheat.Close();
}

// A 2004 base whose "cheat" table holds the base titles ("Text" is the title and " base").
void WriteEdbBase(const std::string& folder, const std::vector<BenchRecord>& all) {
  std::vector<EdbBaseRecord> records;
  for (int i = 0; i < kBaseCount; ++i) {
    const BenchRecord& r = all[static_cast<size_t>(i)];
    records.push_back({"cheat", r.title, "", r.date, 0});
  }
  CreateEdbBase(folder, kEdbPassword, 0, records);
}

// Every file of the benchmark, written once; the records are freed afterwards so that they
// do not count in the merges' peak memory.
struct Files {
  std::string issue = Dir() / "issue/";
  std::string mti_base = Dir() / "mti-base/";
  std::string edb_base = Dir() / "edb-base/";
  std::string edb_indexed_base = Dir() / "edb-indexed-base/";
  std::string sqlite_base = Dir() / "base.sqlite";
  std::vector<BenchRecord> issue_records;

  Files() {
    std::vector<BenchRecord> all = MakeRecords(kBaseCount + kIssueNew);
    issue_records = IssueRecords(all);
    WriteIssue(issue, issue_records);
    WriteMtiBase(mti_base, all);
    WriteEdbBase(edb_base, all);
    WriteEdbBase(edb_indexed_base, all);
    AddEdbTitleIndex(edb_indexed_base, kEdbPassword);
    std::vector<BenchRecord> base(all.begin(), all.begin() + kBaseCount);
    all.clear();
    all.shrink_to_fit();
    SqliteTable(sqlite_base, kEdbCacheBytes).InsertAll(base);
    base.clear();
    base.shrink_to_fit();
    malloc_trim(0);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

// Writes a file's bytes through to the disk, so that the copy's write-back isn't paid by
// the engine that syncs first.
void SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  ::fsync(fd);
  ::close(fd);
}

// A copy of a base folder, on the disk before the timing starts.
std::string FreshCopy(const std::string& folder, const std::string& name) {
  std::string copy = Dir() / name;
  fs::remove_all(copy);
  fs::copy(folder, copy, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    if (entry.is_regular_file()) SyncFile(entry.path().string());
  }
  SyncFile(copy);
  return copy + "/";
}

// Prints every 200th position, so that a slow run shows its rate.
class NoProgress : public ProgressBar {
 public:
  void SetMinimum(int) override {}
  void SetMaximum(int) override {}
  void SetPosition(int position) override {
    if (position % 200 == 0) std::fprintf(stderr, "position %d\n", position);
  }
};

// The update of one base as a run makes it: the working copy (one copy of the base, synced),
// the base test and the transfer on it, the table check of every table written, the swap
// under its journal. HINTARIUM_BENCH_TRANSFER_ONLY=1 measures the transfer alone, as before
// the working copy, for a comparison in one run.
bool TransferOnly() {
  const char* only = std::getenv("HINTARIUM_BENCH_TRANSFER_ONLY");
  return only != nullptr && std::string(only) == "1";
}

void UpdateBase(BaseTables& tables, BaseVersion version, const std::string& base,
                ProgressBar& progress) {
  if (TransferOnly()) {
    if (version == BaseVersion::k2002v2) return TransferInto2002v2Base(tables, base, progress);
    return TransferIntoEdbBase(tables, base, progress);
  }
  InstalledBase installed{version, true, base, ""};
  UpdateBaseOnWorkingCopy(tables, installed, progress, BaseUpdateOptions{});
}

void BM_TransferMti(benchmark::State& state) {
  Files& files = TheFiles();
  std::string base = FreshCopy(files.mti_base, "mti-run");
  NoProgress progress;
  PeakGrowth peak;
  for (auto _ : state) {
    FileBaseTables tables(files.issue);
    UpdateBase(tables, BaseVersion::k2002v2, base, progress);
  }
  state.counters["peak_bytes"] = double(peak.Bytes());
}

void BM_TransferEdb(benchmark::State& state, bool indexed) {
  Files& files = TheFiles();
  std::string base = FreshCopy(indexed ? files.edb_indexed_base : files.edb_base, "edb-run");
  NoProgress progress;
  PeakGrowth peak;
  for (auto _ : state) {
    FileBaseTables tables(files.issue, kEdbPassword);
    UpdateBase(tables, BaseVersion::k2004, base, progress);
  }
  state.counters["peak_bytes"] = double(peak.Bytes());
}

// SQLite's page cache gets the room of the engine it is set beside.
void BM_TransferSqlite(benchmark::State& state, int64_t cache_bytes) {
  Files& files = TheFiles();
  std::string base = Dir() / "run.sqlite";
  fs::copy_file(files.sqlite_base, base, fs::copy_options::overwrite_existing);
  SyncFile(base);
  PeakGrowth peak;
  int written = 0;
  for (auto _ : state) {
    SqliteTable table(base, cache_bytes);
    written = table.MergeIssue(files.issue_records);
  }
  state.counters["written"] = written;
  state.counters["peak_bytes"] = double(peak.Bytes());
}

// One merge per repetition, each on a fresh copy of its base; the report takes the median.
BENCHMARK(BM_TransferMti)
    ->Name("transfer/Mti2002v2/Mti")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransferSqlite, mti, kMtiCacheBytes)
    ->Name("transfer/Mti2002v2/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransferEdb, indexed, true)
    ->Name("transfer/Edb2004/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransferSqlite, edb, kEdbCacheBytes)
    ->Name("transfer/Edb2004/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The base as CreateEdbBase writes it, without a title index (as the demo base is): Locate
// searches the title through the in-memory index it builds on the first search.
BENCHMARK_CAPTURE(BM_TransferEdb, unindexed, false)
    ->Name("transfer/Edb2004NoIndex/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
