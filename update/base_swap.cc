/*
 * Replaces a base's files with a checked working copy through a journal, so that a kill at any
 * step leaves the base either as it was or as the update made it. SwapInWorkingCopy writes the
 * journal, moves every old file into the backup folder and then every new file out of the working
 * folder, and FinishSwap clears up with the journal last. RecoverSwap reads the journal back and
 * completes the swap once any new file has left the working folder, and otherwise rolls it back.
 */
#include "update/base_swap.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "data/exception.h"
#include "platform/file_sync.h"
#include "update/working_copy.h"

namespace fs = std::filesystem;

namespace hintarium {
namespace {

// ReadJournal refuses any journal whose first line differs from this.
constexpr const char kJournalHeader[] = "hintarium update journal 1";

std::string JournalPath(const std::string& folder) { return folder + kSwapJournalName; }

// The last component of a folder path ending with "/".
std::string FolderName(const std::string& folder) {
  // Drops the trailing "/" so filename() gives the last component, for example "a/b/" gives "b";
  // the journal stores only such names.
  return fs::path(folder.substr(0, folder.size() - 1)).filename().string();
}

bool Exists(const std::string& path) { return SystemFileIo().NameTaken(path); }

void Rename(const std::string& from, const std::string& to) {
  if (SystemFileIo().Rename(from, to) != 0) {
    throw Exception("Could not move " + from + " to " + to + ": " + SystemMessage(errno));
  }
}

void Step(const SwapStepHook& hook, const std::string& step) {
  if (hook) hook(step);
}

// The journal is written aside, synced and renamed into place: it is there whole or not at all.
void WriteJournal(const SwapPlan& plan) {
  std::ostringstream text;
  text << kJournalHeader << "\n"
       << "working=" << FolderName(plan.working) << "\n"
       << "backup=" << FolderName(plan.backup) << "\n"
       << "keep=" << (plan.keep_backup ? 1 : 0) << "\n";
  for (const std::string& name : plan.old_files) text << "old=" << name << "\n";
  for (const std::string& name : plan.new_files) text << "new=" << name << "\n";
  text << "end\n";
  std::string path = JournalPath(plan.folder);
  std::string aside = path + ".tmp";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    // Checked after close, so a failure while the buffered text is flushed is caught too.
    if (!out)
      throw Exception("Could not write the update journal " + aside + ": " + SystemMessage(errno));
  }
  // The file is synced before the rename and the folder after it, so the journal is on disk whole
  // before any base file moves.
  SyncFile(aside);
  Rename(aside, path);
  SyncFolder(plan.folder);
}

// Each value must name one entry directly inside `folder`, so a line such as "working=../../etc"
// throws, and the journal stays in place.
SwapPlan ReadJournal(const std::string& folder) {
  std::string path = JournalPath(folder);
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kJournalHeader) {
    throw Exception("The update journal " + path + " can't be read");
  }
  SwapPlan plan;
  plan.folder = folder;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    size_t equals = line.find('=');
    // A line without "=" gets an empty value and counts as damaged; "keep" is true only for "1".
    std::string key = line.substr(0, equals),
                value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (value.empty() || value.find('/') != std::string::npos || value == "." || value == "..") {
      throw Exception("The update journal " + path + " is damaged");
    }
    if (key == "working")
      plan.working = folder + value + "/";
    else if (key == "backup")
      plan.backup = folder + value + "/";
    else if (key == "keep")
      plan.keep_backup = value == "1";
    else if (key == "old")
      plan.old_files.push_back(value);
    else if (key == "new")
      plan.new_files.push_back(value);
    else
      throw Exception("The update journal " + path + " is damaged");
  }
  if (!ended || plan.working.empty() || plan.backup.empty()) {
    throw Exception("The update journal " + path + " is damaged");
  }
  return plan;
}

// The new files are in place: the old ones go (unless kept), then the working folder and the
// journal.
void FinishSwap(const SwapPlan& plan, const SwapStepHook& hook) {
  // The journal goes last: a crash before that leaves a journal whose working folder is gone,
  // which RecoverSwap completes, and CompleteSwap then finds nothing left to move.
  std::error_code error;
  if (!plan.keep_backup) {
    Step(hook, "delete old files");
    fs::remove_all(plan.backup, error);
    if (error)
      throw Exception("Could not delete the old files in " + plan.backup + ": " + error.message());
  }
  Step(hook, "remove working folder");
  fs::remove_all(plan.working, error);
  if (error)
    throw Exception("Could not remove the working copy " + plan.working + ": " + error.message());
  SyncFolder(plan.folder);
  Step(hook, "remove journal");
  // Not synced: a journal that comes back after a crash finds every new file in place and only
  // completes what is complete.
  if (SystemFileIo().Remove(JournalPath(plan.folder)) != 0 && errno != ENOENT) {
    throw Exception("Could not remove the update journal " + JournalPath(plan.folder) + ": " +
                    SystemMessage(errno));
  }
}

void CompleteSwap(const SwapPlan& plan) {
  // Every old file had gone into the backup folder before the first new one came in.
  for (const std::string& name : plan.new_files) {
    // Files already moved are no longer in the working folder and are skipped, so a repeated run
    // moves only what is left.
    if (Exists(plan.working + name)) Rename(plan.working + name, plan.folder + name);
  }
  SyncFolder(plan.folder);
  FinishSwap(plan, {});
}

void RollBackSwap(const SwapPlan& plan) {
  // A rollback happens only while no new file has moved, so old files come back where their names
  // are free: after a kill before "move old cheat.mti", cheat.MTD and cheat.blb return and
  // cheat.mti, never moved, stays.
  for (const std::string& name : plan.old_files) {
    if (Exists(plan.backup + name) && !Exists(plan.folder + name))
      Rename(plan.backup + name, plan.folder + name);
  }
  SyncFolder(plan.folder);
  std::error_code error;
  fs::remove(plan.backup, error);  // only when empty: a folder of that name that wasn't ours stays
  fs::remove_all(plan.working, error);
  if (error)
    throw Exception("Could not remove the working copy " + plan.working + ": " + error.message());
  if (SystemFileIo().Remove(JournalPath(plan.folder)) != 0 && errno != ENOENT) {
    throw Exception("Could not remove the update journal " + JournalPath(plan.folder) + ": " +
                    SystemMessage(errno));
  }
  SyncFolder(plan.folder);
}

}  // namespace

void SwapInWorkingCopy(const SwapPlan& plan, const SwapStepHook& before_step) {
  Step(before_step, "journal");
  WriteJournal(plan);
  Step(before_step, "backup folder");
  std::error_code error;
  // An existing backup folder gives false with no error; the swap stops there rather than move old
  // files into a folder that was already there.
  if (!fs::create_directory(plan.backup, error)) {
    throw Exception("Could not make the backup folder " + plan.backup + ": " +
                    (error ? error.message() : std::string("the name is taken")));
  }
  // The backup folder's entry reaches the disk with the folder's sync after the old files moved.
  for (const std::string& name : plan.old_files) {
    Step(before_step, "move old " + name);
    Rename(plan.folder + name, plan.backup + name);
  }
  // Both syncs come before the first new file moves, so on disk every old file is out before any
  // new one arrives.
  SyncFolder(plan.backup);
  SyncFolder(plan.folder);
  for (const std::string& name : plan.new_files) {
    Step(before_step, "move new " + name);
    Rename(plan.working + name, plan.folder + name);
  }
  SyncFolder(plan.folder);
  FinishSwap(plan, before_step);
}

SwapRecovery RecoverSwap(const std::string& folder) {
  std::string journal = JournalPath(folder);
  std::error_code error;
  // A journal written only aside was never renamed into place, so no base file had moved.
  fs::remove(journal + ".tmp", error);
  if (!Exists(journal)) {
    std::string working = WorkingFolderOf(folder);
    if (!Exists(working)) return SwapRecovery::kNothing;
    fs::remove_all(working, error);
    if (error)
      throw Exception("Could not remove the working copy " + working + ": " + error.message());
    SyncFolder(folder);
    return SwapRecovery::kWorkingCopyRemoved;
  }
  SwapPlan plan = ReadJournal(folder);
  // With the test's steps, a kill before "move new cheat.MTD" finds every new file still there and
  // rolls back; a kill one step later finds cheat.MTD gone and completes.
  bool new_files_moving = !Exists(plan.working);
  for (const std::string& name : plan.new_files) {
    if (!Exists(plan.working + name)) new_files_moving = true;
  }
  if (new_files_moving) {
    CompleteSwap(plan);
    return SwapRecovery::kCompleted;
  }
  RollBackSwap(plan);
  return SwapRecovery::kRolledBack;
}

std::string RecoveryText(SwapRecovery recovery) {
  switch (recovery) {
    case SwapRecovery::kNothing:
      return "";
    case SwapRecovery::kCompleted:
      return "an interrupted update of this base was completed: the base holds the updated tables, "
             "the old files "
             "are in its backup folder";
    case SwapRecovery::kRolledBack:
      return "an interrupted update of this base was rolled back: the base is as it was before "
             "that update";
    case SwapRecovery::kWorkingCopyRemoved:
      return "the working copy of an interrupted update was removed; the base itself was not "
             "touched";
  }
  // Reached only for a value that is none of the enumerators.
  return "";
}

}  // namespace hintarium
