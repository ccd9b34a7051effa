/*
 * Runs the update of one installed base all or nothing: the base's files are held against writers,
 * copied into a working folder, tested and filled from the issue through TablesInUse, then
 * checked, synced and swapped in under a journal. `step` follows the progress so that Fail can
 * name the stage an exception came from. Fail releases the tables, removes the working copy,
 * rewrites working paths into the base's own and throws BaseUpdateError. The sync runs on its own
 * thread while the .mti tables are checked in parallel and the .edb files one after another. A
 * swap failure is answered by RecoverSwap, and only a completed recovery lets the update go on.
 */
#include "update/base_update.h"

#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>

#include "data/text_codec.h"
#include "edb/container/esfs_disk_file.h"
#include "mti/definition_lock.h"
#include "platform/file_io.h"
#include "platform/file_sync.h"
#include "platform/folder_lock.h"
#include "update/backup_pruning.h"
#include "update/base_backup.h"
#include "update/base_file_name.h"
#include "update/edb_transfer.h"
#include "update/mti_transfer.h"
#include "update/repair_hint.h"
#include "update/tables_in_use.h"
#include "update/working_copy.h"

namespace fs = std::filesystem;

namespace hintarium {

using edb::WriterRefusal;
using mti::DefinitionLock;
using mti::MtiRebuildCommand;
using mti::TableOpenMode;

namespace {

// Dispatches the base test on the version's storage; only the .mti test is told the version.
void TestBase(BaseTables& tables, BaseVersion version, const std::string& folder) {
  if (StorageOf(version) == BaseStorage::kEdb) {
    TestEdbBase(tables, folder);
  } else {
    TestMtiBase(tables, version, folder);
  }
}

void Transfer(BaseTables& tables, BaseVersion version, const std::string& folder,
              ProgressBar& progress) {
  // Each .mti version has its own transfer; every other version (2003 to 2006, all stored as .edb)
  // takes the single .edb transfer.
  switch (version) {
    case BaseVersion::k2001:
      return TransferInto2001Base(tables, folder, progress);
    case BaseVersion::k2002v1:
      return TransferInto2002v1Base(tables, folder, progress);
    case BaseVersion::k2002v2:
      return TransferInto2002v2Base(tables, folder, progress);
    default:
      return TransferIntoEdbBase(tables, folder, progress);
  }
}

// The file whose presence makes a folder hold the base: the one the base test opens.
std::string TestFileName(BaseVersion version) {
  if (StorageOf(version) == BaseStorage::kEdb) return "hintarium.edb";
  // The 2001 base has no konsole.mti (its tables are cheat.mti and new.mti), so it is recognised
  // by new.mti; both 2002 versions by konsole.mti.
  return version == BaseVersion::k2001 ? "new.mti" : "konsole.mti";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` matches at every position, and with an empty `to` the loop would never
  // advance, so the text comes back unchanged.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a `to` containing `from` is not replaced again:
  // replacing "a" by "aa" in "ab" gives "aab" and stops.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// What an error at `step` means for the user.
std::string Meaning(BaseUpdateStep step, const std::string& message, const std::string& folder) {
  std::string left = " The base was left exactly as it was before this update.";
  // Wording for refused writes and for a full disk is tested before the step, so it gives the same
  // meaning at whichever step it arrives.
  if (Contains(message, "Permission denied") || Contains(message, "Read-only file system") ||
      Contains(message, "Operation not permitted") || Contains(message, "table is read only")) {
    return "The base folder " + folder + " or its files can't be written." + left;
  }
  if (Contains(message, "No space left") || Contains(message, "Disk quota exceeded") ||
      Contains(message, "File too large")) {
    return "There is no space for the working copy of the base on the disk of " + folder +
           " (it needs about as much free space again as the base takes)." + left;
  }
  switch (step) {
    case BaseUpdateStep::kCopy:
      // The text that HoldMtiTables and HoldEdbFiles throw for a file held by a writer.
      if (Contains(message, "exclusive use"))
        return "Another program holds the base open; close it and update again." + left;
      // substr(1) drops the leading space that joins `left` to a sentence before it.
      return left.substr(1);
    case BaseUpdateStep::kTest:
      return "The base can't be opened: it may be damaged, or held by another program." + left;
    case BaseUpdateStep::kCheck:
      return "The update would have left a damaged table, so it was not put in place." + left;
    default:
      return left.substr(1);
  }
}

// A failure at `step`: the working copy goes, the message speaks of the base's own files.
[[noreturn]] void Fail(BaseTables& tables, TablesInUse& in_use, const InstalledBase& base,
                       const std::string& working, BaseUpdateStep step, const std::string& error,
                       std::string table = "") {
  // The tables are released first so that no file of the working copy stays open when it is
  // removed below.
  try {
    tables.ReleaseBase();
  } catch (...) {
    // The error that stopped the update is what the user must see.
  }
  // When the caller named no table, TablesInUse looks one up in the error text.
  if (table.empty()) table = in_use.TableNamedIn(error);
  std::vector<std::string> repairs;
  // Repair commands are asked for only when the error reads as damage; failing to produce them
  // just leaves the message without a repair hint.
  if (IsDamageMessage(error)) {
    try {
      repairs = in_use.RepairCommands(error);
    } catch (...) {
    }
  }
  try {
    // The working copy goes whatever happened; a removal failure must not hide the update's own
    // error.
    RemoveWorkingCopy(base.folder);
  } catch (...) {
  }
  std::string where =
      "stopped while " + StepText(step) + (table.empty() ? "" : " (table " + table + ")");
  // Paths in the engine's words point into the working folder; they are rewritten to the base
  // folder, and the meaning is judged on the rewritten text.
  std::string text = Replaced(error, working, base.folder);
  std::string message = where + ": " + text + "\r\n" + Meaning(step, text, base.folder);
  // Without repair commands, a failed check on a named table instead gets the commands that test
  // the base's own table and rebuild it, since only the working copy's table was seen damaged.
  if (!repairs.empty()) {
    for (std::string& command : repairs) command = Replaced(command, working, base.folder);
    message = WithRepairHint(message, repairs);
  } else if (step == BaseUpdateStep::kCheck && !table.empty()) {
    bool edb = StorageOf(base.version) == BaseStorage::kEdb;
    std::string container = BaseFileName(base.folder, "hintarium.edb");
    message +=
        "\r\n\r\nWhether the base's own table is damaged as well, this tells: hintarium-tool " +
        (edb ? "edb check " + container : "mti check " + base.folder + table) +
        "\r\nIf it is, it can be rebuilt from what is still readable:\r\n" +
        (edb ? EdbRebuildCommand(container, table) : MtiRebuildCommand(base.folder + table));
  }
  throw BaseUpdateError(message, step, table);
}

// Holds the definition files of the base's .mti tables open read-only, writers denied, from
// before the copy until after the swap: no other program writes into the base meanwhile.
// Nothing is written to them. Throws with the engine's words for a table held by a writer.
std::vector<std::unique_ptr<DefinitionLock>> HoldMtiTables(const std::vector<std::string>& files) {
  // Each lock is owned by a unique_ptr in `locks`, so when a later file throws, the locks already
  // taken are destroyed with the vector.
  std::vector<std::unique_ptr<DefinitionLock>> locks;
  for (const std::string& path : files) {
    std::string name = fs::path(path).filename().string();
    // Only files ending in .mti, in any letter case, are definition files to lock; other files are
    // skipped, and a name under four characters can't carry the extension.
    if (name.size() < 4 || !EqualsIgnoreCase(name.substr(name.size() - 4), ".mti")) continue;
    auto lock = std::make_unique<DefinitionLock>();
    if (!lock->TryOpen(path, TableOpenMode::kReadOnly)) {
      throw Exception(path + " cannot be opened for exclusive use.");
    }
    locks.push_back(std::move(lock));
  }
  return locks;
}

// Holds the container of an .edb base and its part files open for reading, writers refused,
// from before the copy until after the swap, as HoldMtiTables does for the .mti tables.
std::vector<std::unique_ptr<WriterRefusal>> HoldEdbFiles(const std::vector<std::string>& files) {
  std::vector<std::unique_ptr<WriterRefusal>> holds;
  for (const std::string& path : files) {
    auto hold = std::make_unique<WriterRefusal>();
    // Every file of an .edb base is held, not only the container; the first refusal stops the loop
    // with the exclusive-use text that Meaning recognises.
    if (!hold->Hold(path)) throw Exception(path + " cannot be opened for exclusive use.");
    holds.push_back(std::move(hold));
  }
  return holds;
}

// Runs on its own thread during the checks; an exception here surfaces when the future's get is
// called.
void SyncWorkingCopy(const std::string& working) {
  for (const std::string& name : FileNamesIn(working)) SyncFile(working + name);
  SyncFolder(working);
}

}  // namespace

std::string StepText(BaseUpdateStep step) {
  switch (step) {
    case BaseUpdateStep::kCopy:
      return "copying the base into its working copy";
    case BaseUpdateStep::kTest:
      return "testing the base";
    case BaseUpdateStep::kTransfer:
      return "carrying the issue into the base";
    case BaseUpdateStep::kCheck:
      return "checking the updated tables";
    case BaseUpdateStep::kSync:
      return "writing the updated tables to the disk";
    case BaseUpdateStep::kSwap:
      return "putting the updated tables in place";
  }
  // Reached only for a value outside the enum.
  return "";
}

BaseUpdateResult UpdateBaseOnWorkingCopy(BaseTables& tables, const InstalledBase& base,
                                         ProgressBar& progress, const BaseUpdateOptions& options,
                                         const std::function<bool()>& may_transfer) {
  // An empty folder stands for the current directory; a missing folder is BaseNotFound, since
  // nothing has been started.
  if (!SystemFileIo().IsFolder(base.folder.empty() ? std::string(".") : base.folder)) {
    throw BaseNotFound("the folder " + base.folder +
                       " no longer exists (a stale registry entry); nothing to update there");
  }
  std::vector<std::string> files = BaseFiles(base.version, base.folder);
  // The base test's file decides whether the folder holds a base of this version at all.
  std::string test_file = BaseFileName(base.folder, TestFileName(base.version));
  if (!SystemFileIo().IsFile(test_file)) {
    throw BaseNotFound(test_file +
                       " is not there: the folder holds no base; nothing to update there");
  }

  // The folder lock keeps two updates of one base apart; the second throws directly rather than
  // through Fail, because Fail would remove the working copy that belongs to the running update.
  FolderLock folder_lock;
  if (!folder_lock.TryLock(base.folder)) {
    throw BaseUpdateError("stopped while " + StepText(BaseUpdateStep::kCopy) +
                              ": another update of this base is running.\r\nThe base was left as "
                              "that update leaves it.",
                          BaseUpdateStep::kCopy, "");
  }
  // TablesInUse wraps `tables` for the test and the transfer; its MtiPaths and EdbFiles lists are
  // what the checks below go through.
  TablesInUse in_use(tables);
  std::string working;
  BaseUpdateStep step = BaseUpdateStep::kCopy;
  std::vector<std::unique_ptr<DefinitionLock>> held;
  std::vector<std::unique_ptr<WriterRefusal>> held_edb;
  // Writers are shut out before the copy is made and stay shut out through the swap, since `held`
  // and `held_edb` live until the function returns.
  try {
    if (StorageOf(base.version) == BaseStorage::kEdb) {
      held_edb = HoldEdbFiles(files);
    } else {
      held = HoldMtiTables(files);
    }
    working = MakeWorkingCopy(base.folder, files);
    step = BaseUpdateStep::kTest;
    TestBase(in_use, base.version, working);
    // A refusal after the test changes nothing: the copy is discarded and `refused` is reported
    // with no backup.
    if (may_transfer && !may_transfer()) {
      tables.ReleaseBase();
      RemoveWorkingCopy(base.folder);
      return {true, ""};
    }
    step = BaseUpdateStep::kTransfer;
    Transfer(in_use, base.version, working, progress);
    // The tables must be closed before the checks read their files.
    tables.ReleaseBase();
  } catch (const BaseUpdateError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(tables, in_use, base, working, step, e.what());
  }

  // The working copy goes to the disk while it is checked: the checks only read it.
  std::future<void> synced =
      std::async(std::launch::async, [working] { SyncWorkingCopy(working); });
  // Every check failure waits for the sync first, because Fail removes the working copy that the
  // sync thread may still be flushing.
  auto fail_check = [&](const std::string& fault, const std::string& table) {
    synced.wait();
    Fail(tables, in_use, base, working, BaseUpdateStep::kCheck, fault, table);
  };
  // The .mti tables are checked side by side: each check only reads its own table's files.
  std::vector<std::future<std::vector<std::string>>> checks;
  for (const std::string& path : in_use.MtiPaths()) {
    // `path` is copied into the task because the loop variable moves on; an exception inside a
    // check becomes that table's single fault, so every future yields a list.
    checks.push_back(std::async(std::launch::async, [&in_use, path]() -> std::vector<std::string> {
      try {
        return in_use.CheckMtiTable(path);
      } catch (const std::exception& e) {
        return {e.what()};
      }
    }));
  }
  // Results are taken in MtiPaths order, so the first damaged table in that order is reported even
  // if a later check finished sooner.
  for (size_t i = 0; i < checks.size(); ++i) {
    std::vector<std::string> faults = checks[i].get();
    if (!faults.empty()) {
      // The remaining checks are waited for before Fail, so no thread still reads the working copy
      // when it is removed.
      for (size_t j = i + 1; j < checks.size(); ++j) checks[j].wait();
      fail_check(faults.front(), fs::path(in_use.MtiPaths()[i]).filename().string());
    }
  }
  // The .edb files are checked one after another, after all .mti checks have passed.
  for (const std::string& file : in_use.EdbFiles()) {
    std::vector<std::string> faults;
    try {
      faults = in_use.CheckEdbDatabase(file);
    } catch (const std::exception& e) {
      faults.push_back(e.what());
    }
    if (!faults.empty()) {
      // A table's fault reads like "walk: index broken", and the text before the first colon names
      // the table; without a colon, find gives npos, the substring is the whole text and no table
      // is named.
      std::string table = faults.front().substr(0, faults.front().find(':'));
      fail_check(faults.front(), table.size() < faults.front().size() ? table : "");
    }
  }

  SwapPlan plan;
  try {
    // get rethrows a failure of the sync thread, which is reported as the sync step.
    synced.get();
    plan.folder = base.folder;
    plan.working = working;
    plan.backup = NewBackupFolderName(base.folder, options.now);
    for (const std::string& path : files)
      plan.old_files.push_back(fs::path(path).filename().string());
    // new_files lists the working folder as the transfer left it, while old_files holds the base's
    // own file names.
    plan.new_files = FileNamesIn(working);
    plan.keep_backup = options.keep_backup;
  } catch (const std::exception& e) {
    Fail(tables, in_use, base, working, BaseUpdateStep::kSync, e.what());
  }

  try {
    SwapInWorkingCopy(plan, options.swap_hook);
  } catch (const std::exception& e) {
    std::string message = e.what();
    // Completed or rolled back at once; what the base holds now decides what is said.
    SwapRecovery recovery = SwapRecovery::kNothing;
    try {
      // RecoverSwap completes or undoes the swap from its journal; if recovery itself fails, the
      // journal stays for the next update to act on.
      recovery = RecoverSwap(base.folder);
    } catch (const std::exception& again) {
      throw BaseUpdateError("stopped while " + StepText(BaseUpdateStep::kSwap) + ": " + message +
                                "; " + again.what() + "\r\nThe journal " + base.folder +
                                kSwapJournalName +
                                " stays; the next update completes or rolls back the swap.",
                            BaseUpdateStep::kSwap, "");
    }
    if (recovery != SwapRecovery::kCompleted) {
      // Rolled back, or nothing to recover: the base holds its old files, and the message says so
      // through Meaning.
      throw BaseUpdateError("stopped while " + StepText(BaseUpdateStep::kSwap) + ": " + message +
                                "\r\n" + Meaning(BaseUpdateStep::kSwap, message, base.folder),
                            BaseUpdateStep::kSwap, "");
    }
  }

  if (options.keep_backup) {
    try {
      // Pruning happens only after a successful swap, so a pruning failure cannot affect the base.
      PruneBackups(base.folder, options.backups_kept);
    } catch (const std::exception&) {
      // The base is updated; an old backup that stays is no failure of the update.
    }
  }
  // The backup folder is reported only with keep_backup on and backups_kept above 0; otherwise ""
  // is returned.
  return {false, options.keep_backup && options.backups_kept > 0 ? plan.backup : std::string()};
}

}  // namespace hintarium
