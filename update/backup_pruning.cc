/*
 * Recognizes the folder names that base backups get and deletes all but the newest few of them in
 * a base folder. PruneBackups lists the folder's entries and keeps only real folders, not links,
 * whose names pass IsBackupFolderName. It orders them by the time in the name and then by the
 * numeric suffix, and removes the oldest until `keep` remain.
 */
#include "update/backup_pruning.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "data/exception.h"

namespace fs = std::filesystem;

namespace hintarium {
namespace {

// True only when all `count` characters from `from` exist and are ASCII digits; a range past the
// end gives false, not an error.
bool Digits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  return std::all_of(text.begin() + long(from), text.begin() + long(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The number after the time: 1 for none, 2 for "-2", ...
long Sequence(const std::string& name) { return name.size() > 24 ? std::stol(name.substr(25)) : 1; }

}  // namespace

bool IsBackupFolderName(const std::string& name) {
  // backup-2006-09-01-120000[-N]
  if (name.size() < 24 || name.compare(0, 7, "backup-") != 0) return false;
  // The fields sit at fixed places: the year at 7, the month at 12, the day at 15 and the time at
  // 18, with a '-' after each of the first three.
  if (!Digits(name, 7, 4) || name[11] != '-' || !Digits(name, 12, 2) || name[14] != '-' ||
      !Digits(name, 15, 2) || name[17] != '-' || !Digits(name, 18, 6)) {
    return false;
  }
  if (name.size() == 24) return true;
  // The suffix is '-' and one to four digits (length 26 to 29), so a bare "-" is refused and
  // Sequence's stol always gets a short number such as "17".
  return name[24] == '-' && name.size() > 25 && name.size() < 30 &&
         Digits(name, 25, name.size() - 25);
}

std::vector<std::string> PruneBackups(const std::string& folder, int keep) {
  std::vector<std::pair<std::pair<std::string, long>, std::string>> backups;
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? std::string(".") : folder, error), end;
       !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code kind;
    // is_directory follows links, so the is_symlink test is what keeps a link to a folder out of
    // remove_all.
    if (!it->is_directory(kind) || it->is_symlink(kind) || !IsBackupFolderName(name)) continue;
    backups.push_back({{name.substr(0, 24), Sequence(name)}, name});
  }
  if (error) throw Exception("Could not read the base folder " + folder + ": " + error.message());
  // The 24-character prefix sorts as text in time order because every field is zero-padded; the
  // number then puts "-10" after "-2".
  std::sort(backups.begin(), backups.end());
  std::vector<std::string> removed;
  // A negative keep counts as 0 and removes every backup; the loop spares the last `kept` entries,
  // which are the newest.
  size_t kept = size_t(std::max(0, keep));
  for (size_t i = 0; i + kept < backups.size(); ++i) {
    std::string path = folder + backups[i].second + "/";
    fs::remove_all(path, error);
    if (error) throw Exception("Could not remove the old backup " + path + ": " + error.message());
    removed.push_back(path);
  }
  return removed;
}

}  // namespace hintarium
