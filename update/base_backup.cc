/*
 * Finds the files that make up a base of a given version in its folder and copies them into a new
 * time-stamped folder beside them. BaseFiles picks regular files by name for the version's
 * storage. Stamp turns a day number into the folder name, and MakeBackupFolder creates the first
 * free variant of it with a numeric suffix. BackupBase lists the files before it makes that
 * folder, so a backup never contains itself.
 */
#include "update/base_backup.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data/day_number.h"
#include "data/exception.h"
#include "data/text_codec.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace hintarium {
namespace {

// EDB bases have no table families; BelongsToBase matches them by the container name instead.
std::vector<std::string> TableNamesOf(BaseVersion version) {
  switch (StorageOf(version)) {
    case BaseStorage::kEdb:
      return {};
    case BaseStorage::kMti:
      break;
  }
  // Only the 2001 version uses "cheat" and "new"; every other MTI version uses "cheat", "walk" and
  // "konsole".
  if (version == BaseVersion::k2001) return {"cheat", "new"};
  return {"cheat", "walk", "konsole"};
}

bool BelongsToBase(BaseVersion version, const fs::path& file) {
  std::string name = file.filename().string();
  if (StorageOf(version) == BaseStorage::kEdb) {
    // The container and its further part files "hintarium.edb1", "hintarium.edb2", ...
    if (name.size() < 13 || !EqualsIgnoreCase(name.substr(0, 13), "hintarium.edb")) return false;
    // An empty tail accepts the container itself: "hintarium.edb2" passes and "hintarium.edb.bak"
    // does not.
    return std::all_of(name.begin() + 13, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // Matching by stem takes every extension of a family: "cheat.ma1" and "CHEAT.MTD" belong to
  // "cheat", while "cheater.mti" does not.
  std::string stem = file.stem().string();
  const std::vector<std::string> tables = TableNamesOf(version);
  return std::any_of(tables.begin(), tables.end(),
                     [&](const std::string& table) { return EqualsIgnoreCase(stem, table); });
}

std::string Stamp(double now) {
  CivilDateTime t = DecodeDayNumber(now);
  char text[40];
  std::snprintf(text, sizeof text, "backup-%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

// A folder beside the base's files that does not exist yet, made empty.
std::string MakeBackupFolder(const std::string& folder, double now) {
  std::string stamp = Stamp(now);
  for (int attempt = 1;; ++attempt) {
    std::string name =
        folder + stamp + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
    std::error_code error;
    // create_directory returns false without an error when the name exists, which moves on to
    // "-2", "-3" and so on up to "-100".
    if (fs::create_directory(name, error)) return name + "/";
    if (error || attempt == 100) {
      throw Exception("Could not make the backup folder " + name + ": " +
                      (error ? error.message() : std::string("the name is taken")));
    }
  }
}

}  // namespace

std::string NewBackupFolderName(const std::string& folder, double now) {
  std::string stamp = Stamp(now);
  for (int attempt = 1;; ++attempt) {
    std::string name =
        folder + stamp + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
    if (!SystemFileIo().NameTaken(name)) return name + "/";
    if (attempt == 100)
      throw Exception("Could not name a backup folder " + name + ": the name is taken");
  }
}

std::vector<std::string> BaseFiles(BaseVersion version, const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? std::string(".") : folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code kind_error;
    // Folders are skipped even when their names match, earlier backups among them.
    if (!entries->is_regular_file(kind_error) || !BelongsToBase(version, entries->path())) continue;
    files.push_back(folder + entries->path().filename().string());
  }
  if (error) throw Exception("Could not read the base folder " + folder + ": " + error.message());
  // Plain byte order, so upper-case names come before lower-case ones.
  std::sort(files.begin(), files.end());
  return files;
}

std::string BackupBase(BaseVersion version, const std::string& folder, double now) {
  std::vector<std::string> files = BaseFiles(version, folder);
  std::string backup = MakeBackupFolder(folder, now);
  for (const std::string& file : files) {
    std::error_code error;
    fs::copy_file(file, backup + fs::path(file).filename().string(), error);
    if (error) {
      std::error_code ignored;
      // The partial copy is removed so that it is never left behind looking like a backup.
      fs::remove_all(backup, ignored);
      throw Exception("Could not back up " + file + ": " + error.message());
    }
  }
  return backup;
}

}  // namespace hintarium
