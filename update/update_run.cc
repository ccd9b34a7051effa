#include "update/update_run.h"

#include <exception>

#include "data/day_number.h"
#include "update/base_backup.h"
#include "update/edb_transfer.h"
#include "update/installed_base.h"
#include "update/mti_transfer.h"
#include "update/repair_hint.h"
#include "update/running_copy_guard.h"
#include "update/tables_in_use.h"

namespace hintarium {
namespace {

void TestBase(BaseTables& tables, const InstalledBase& base) {
  if (StorageOf(base.version) == BaseStorage::kEdb) {
    TestEdbBase(tables, base.folder);
  } else {
    TestMtiBase(tables, base.version, base.folder);
  }
}

void Transfer(BaseTables& tables, const InstalledBase& base, ProgressBar& progress) {
  switch (base.version) {
    case BaseVersion::k2001:
      return TransferInto2001Base(tables, base.folder, progress);
    case BaseVersion::k2002v1:
      return TransferInto2002v1Base(tables, base.folder, progress);
    case BaseVersion::k2002v2:
      return TransferInto2002v2Base(tables, base.folder, progress);
    default:
      return TransferIntoEdbBase(tables, base.folder, progress);
  }
}

// The error, the commands that rebuild a damaged table of the base, and where the copy of
// the base from before the run lies.
std::string TransferErrorText(const std::string& error, const TablesInUse& tables, const std::string& backup) {
  std::string text = IsDamageMessage(error) ? WithRepairHint(error, tables.RepairCommands(error)) : error;
  if (backup.empty()) return text;
  return text + "\r\n\r\nThe base as it was before this update is saved in " + backup;
}

// The transfer into one base that passed its test, with the copy made before it.
void UpdateBase(const UpdateRunServices& services, UpdateRunUi& ui, const UpdateRunOptions& options,
                const InstalledBase& base) {
  std::string backup;
  TablesInUse tables(services.tables);
  try {
    if (options.backup_before_update) backup = BackupBase(base.version, base.folder, NowDayNumber());
    Transfer(tables, base, ui.RunProgressBar());
  } catch (const std::exception& error) {
    throw UpdateTransferError(TransferErrorText(error.what(), tables, backup), backup);
  }
  ui.BaseTransferred(base.version, base.folder, backup);
}

}  // namespace

int InstalledListRow(BaseVersion version) { return static_cast<int>(version) + 1; }

UpdateRunEnd RunUpdate(UpdateEntry entry, const UpdateRunServices& services, UpdateRunUi& ui,
                       const UpdateRunOptions& options) {
  bool direct = entry == UpdateEntry::kDirectUpdate;
  ui.SetWaitCursor();
  TerminateMtiBasePrograms(services.processes);
  if (direct) ui.ShowProgressBar();

  for (BaseVersion version : ProbeOrderOf(direct ? ProbeCaller::kDirectUpdate : ProbeCaller::kUpdateButton)) {
    InstalledBase base = ProbeInstalledBase(services.registry, version);
    if (!base.installed) {
      ui.BaseSkipped(version, SkipReason::kNotInstalled, "");
      continue;
    }
    ui.SetWorkProcessLine(base.folder);
    try {
      TestBase(services.tables, base);
    } catch (const std::exception& error) {
      ui.BaseSkipped(version, SkipReason::kBaseTestFailed, error.what());
      continue;
    } catch (...) {
      ui.BaseSkipped(version, SkipReason::kBaseTestFailed, "");
      continue;
    }
    if (StorageOf(version) == BaseStorage::kEdb &&
        RefuseIfBaseProgramRunning(services.windows, version, [&](const std::string& text) { ui.ShowMessage(text); })) {
      ui.CloseEntryWindow();
      return UpdateRunEnd::kRefused;
    }
    UpdateBase(services, ui, options, base);
    if (!direct) ui.ShowBaseUpdated(version);
  }

  if (direct) {
    ui.ShowMessage("Hintarium-DataBase successfully updated");
    ui.RestoreCursor();
    ui.CloseEntryWindow();
    services.shell.Open("uninstal.exe");
  } else {
    ui.RestoreCursor();
  }
  return UpdateRunEnd::kCompleted;
}

}  // namespace hintarium
