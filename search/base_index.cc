#include "search/base_index.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace hintarium::search {
namespace fs = std::filesystem;

namespace {

// "HntS": what marks an SQLite file as this index.
constexpr int kApplicationId = 0x486e7453;
constexpr int kSchemaVersion = 4;

bool Writable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace

std::string DefaultIndexPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path folder;
  if (cache != nullptr && *cache == '/') {
    folder = cache;
  } else {
    const char* home = std::getenv("HOME");
    folder = fs::path(home != nullptr ? home : ".") / ".cache";
  }
  return (folder / "hintarium" / "bases.sqlite").string();
}

BaseIndex::BaseIndex(const std::string& path) : path_(path) { OpenFile(); }

BaseIndex::~BaseIndex() = default;

void BaseIndex::OpenFile() {
  fs::path file(path_);
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  bool writable = fs::is_directory(file.parent_path(), error) && Writable(file.parent_path()) &&
                  (!fs::exists(file, error) || Writable(file));
  if (!writable) {
    note_ = "The index can't be kept in " + file.parent_path().string() +
            ": every search reads all bases (slower).";
    db_ = std::make_unique<SqliteDb>(":memory:", true);
    CreateSchema();
    return;
  }
  try {
    db_ = std::make_unique<SqliteDb>(path_, true);
    if (!SchemaIsOurs()) {
      MoveAside();
      return;
    }
    UseFile();
    CreateSchema();
  } catch (const SqliteError& e) {
    if (!e.Damaged()) throw;
    MoveAside();
  }
}

// Readers search while a refresh writes. Freed pages are not overwritten: they hold nothing the
// live tables did not, and dropping a base's tables would otherwise write them all again.
void BaseIndex::UseFile() {
  db_->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=OFF;");
}

// An empty file (a new index), or one that carries the mark and the schema version.
bool BaseIndex::SchemaIsOurs() {
  SqliteStatement tables = db_->Prepare("SELECT count(*) FROM sqlite_master");
  tables.Step();
  if (tables.Integer(0) == 0) return true;
  SqliteStatement id = db_->Prepare("PRAGMA application_id");
  id.Step();
  SqliteStatement version = db_->Prepare("PRAGMA user_version");
  version.Step();
  return id.Integer(0) == kApplicationId && version.Integer(0) == kSchemaVersion;
}

void BaseIndex::CreateSchema() {
  db_->Exec(
      "PRAGMA application_id=" + std::to_string(kApplicationId) +
      "; PRAGMA user_version=" + std::to_string(kSchemaVersion) +
      ";"
      "CREATE TABLE IF NOT EXISTS bases(name TEXT PRIMARY KEY, position INTEGER NOT NULL, "
      "  folder TEXT NOT NULL, stamp TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS records(id INTEGER PRIMARY KEY, base TEXT NOT NULL, kind TEXT "
      "NOT NULL, "
      "  system TEXT NOT NULL, title TEXT NOT NULL, date TEXT NOT NULL, source TEXT NOT NULL, "
      "  record_id INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS records_base ON records(base);");
}

// The damaged or foreign file (and its journal) goes to "<path>.damaged"; a new index is made.
void BaseIndex::MoveAside() {
  db_.reset();
  std::error_code error;
  fs::rename(path_, path_ + ".damaged", error);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(path_ + suffix, error);
  needs_refresh_ = true;
  db_ = std::make_unique<SqliteDb>(path_, true);
  UseFile();
  CreateSchema();
}

std::vector<std::string> BaseIndex::Bases() {
  std::vector<std::string> names;
  SqliteStatement select = db_->Prepare("SELECT name FROM bases ORDER BY position");
  while (select.Step()) names.push_back(select.Text(0));
  return names;
}

}  // namespace hintarium::search
