#include "viewer/window_update_run.h"

#include <QString>
#include <exception>

#include "data/text_codec.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "viewer/viewer_window.h"
#include "viewer/window_update_run_ui.h"

namespace hintarium {
namespace {

// Opens a program named without a folder from the issue folder, never from whatever folder
// the program happened to be started in; addresses and paths pass unchanged. The shell takes
// Windows-1252 text like every target; the folder is a native (UTF-8) path.
class IssueFolderShell : public Shell {
 public:
  IssueFolderShell(Shell& shell, std::string folder) : shell_(shell), folder_(std::move(folder)) {}

  void Open(const std::string& target) override {
    bool bare_name = target.find_first_of("/\\:") == std::string::npos;
    shell_.Open(bare_name ? Utf8ToCp1252(folder_) + target : target);
  }

 private:
  Shell& shell_;
  std::string folder_;
};

}  // namespace

void RunUpdateFromWindow(UpdateEntry entry, const WindowServices& services, BaseTables& tables,
                         WindowUpdateRunUi& ui) {
  IssueFolderShell shell(services.shell, services.settings.IssueFolder());
  UpdateRunOptions options;
  options.backup_before_update = services.settings.BackupBeforeUpdate();
  options.backups_kept = services.settings.BackupsKept();
  try {
    RunUpdate(entry, {services.registry, services.processes, services.windows, shell, tables}, ui,
              options);
  } catch (const std::exception& error) {
    ui.RestoreCursor();
    ui.ShowError(QString::fromStdString(error.what()));
  }
}

}  // namespace hintarium
