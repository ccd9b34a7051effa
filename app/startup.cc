#include "app/startup.h"

#include <QApplication>
#include <memory>

#include "app/single_instance.h"
#include "app/start_dialog.h"
#include "platform/file_registry.h"
#include "platform/proc_process_control.h"
#include "platform/settings.h"
#include "platform/x11_window_finder.h"
#include "platform/xdg_mail.h"
#include "platform/xdg_shell.h"
#include "viewer/guarded.h"
#include "viewer/issue_tables.h"
#include "viewer/user_dialogs.h"
#include "viewer/viewer_window.h"
#include "viewer/window_look.h"

namespace hintarium {

int RunHintarium(const QString& title) {
  SingleInstance instance(title);
  if (instance.ActivateRunningCopy()) return 0;
  instance.Listen();

  QApplication::setApplicationName(title);
  ApplyWindowLook();
  Settings settings = Settings::Load();
  FileRegistry registry = FileRegistry::Load(settings.RegistryFile());
  ProcProcessControl processes;
  X11WindowFinder windows;
  XdgShell shell;
  XdgMail mail;
  UserDialogs dialogs;
  WindowServices services{settings, registry, processes, windows, shell, mail, dialogs,
                          QString::fromStdString(ProgramFolder())};

  // A viewer whose tables do not open cannot be made: the error box, and the program ends.
  std::unique_ptr<TForm1> viewer;
  try {
    viewer = std::make_unique<TForm1>(services, OpenIssueTables(settings.IssueFolder()));
  } catch (const std::exception& error) {
    dialogs.ShowError(nullptr, QString::fromStdString(error.what()));
    return 1;
  }
  TForm4 start(services, *viewer);
  QObject::connect(&start, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  QObject::connect(&instance, &SingleInstance::activationRequested, &start, [&] {
    RestoreOrRaise(viewer->isVisible() ? static_cast<QWidget&>(*viewer) : static_cast<QWidget&>(start));
  });
  start.show();
  return QApplication::exec();
}

}  // namespace hintarium
