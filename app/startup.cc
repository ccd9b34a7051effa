#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>
#include <QStringList>
#include <array>
#include <iostream>
#include <memory>
#include <optional>

#include "app/single_instance.h"
#include "app/start_dialog.h"
#include "platform/file_registry.h"
#include "platform/proc_process_control.h"
#include "platform/settings.h"
#include "platform/x11_window_finder.h"
#include "platform/xdg_shell.h"
#include "update/edb_initial_block.h"
#include "update/update_recovery.h"
#include "viewer/attachment.h"
#include "viewer/bases_window.h"
#include "viewer/guarded.h"
#include "viewer/issue_tables.h"
#include "viewer/user_dialogs.h"
#include "viewer/viewer_window.h"
#include "viewer/window_look.h"
#include "viewer/xdg_mail_client.h"

namespace hintarium {
namespace {

// The mail attachments' folder in the user's own cache ("~/.cache/hintarium/attachments"),
// made when missing and readable by this user only; attachments older than a day are removed.
QString AttachmentFolder() {
  QString cache =
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/hintarium";
  QString folder = cache + "/attachments";
  QDir().mkpath(folder);
  for (const QString& made : {cache, folder}) {
    QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  RemoveOldAttachments(folder);
  return folder;
}

// The start dialog's counts, one line per issue table by its file stem.
int PrintIssueCounts(TForm4& start) {
  try {
    std::array<int, 3> counts = start.IssueCounts();
    const char* const stems[] = {"News", "walks", "kons"};
    for (size_t i = 0; i < counts.size(); ++i) std::cout << stems[i] << ": " << counts[i] << "\n";
    std::cout.flush();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}

// The "All bases" window over the installed bases and the issue, until it is closed.
int RunBasesWindow() {
  QGuiApplication::setDesktopFileName(QStringLiteral("hintarium"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("hintarium")));
  ApplyWindowLook();
  Settings settings = Settings::Load();
  UserDialogs dialogs;
  BasesWindowSetup setup{
      search::BasesToIndex(FileRegistry::Load(settings.RegistryFile()), settings.IssueFolder()),
      settings.InstalledBasePassword(), search::DefaultIndexPath(), settings.HomePageUrl()};
  BasesWindow window(std::move(setup), dialogs);
  window.show();
  window.StartIndexing();
  return QApplication::exec();
}

}  // namespace

int RunHintarium(StartMode mode, const QString& title) {
  if (mode == StartMode::kBases) return RunBasesWindow();
  const bool print_counts = mode == StartMode::kPrintCounts;
  // Printing the counts neither wakes another copy nor keeps later copies out.
  std::optional<SingleInstance> instance;
  if (!print_counts) {
    instance.emplace(title);
    if (instance->ActivateRunningCopy()) return 0;
    instance->Listen();
  }

  QApplication::setApplicationName(title);
  // The desktop links the windows to the installed menu entry (named after the AppStream id)
  // and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Hintarium"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("hintarium")));
  ApplyWindowLook();
  Settings settings = Settings::Load();
  FileRegistry registry = FileRegistry::Load(settings.RegistryFile());
  ProcProcessControl processes;
  X11WindowFinder windows;
  XdgShell shell;
  XdgMail mail;
  UserDialogs dialogs;
  WindowServices services{settings, registry, processes, windows,
                          shell,    mail,     dialogs,   AttachmentFolder()};

  // An update that was interrupted (killed, power lost) is completed or rolled back before any
  // base is shown or opened, and the user is told.
  if (!print_counts) {
    std::string recovered = RecoveryMessage(RecoverInterruptedUpdates(registry));
    if (!recovered.empty()) {
      dialogs.ShowMessage(
          nullptr, title,
          QString::fromStdString(recovered).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
          QMessageBox::Information);
    }
  }

  // A viewer whose tables do not open cannot be made: the error box, and the program ends. So
  // does a malformed initial block: no base is opened with a block the user did not mean.
  std::unique_ptr<TForm1> viewer;
  try {
    UseEdbInitialBlock(settings.EdbInitialBlock(), "The setting EdbInitialBlock");
    viewer = std::make_unique<TForm1>(services, OpenIssueTables(settings.IssueFolder()));
  } catch (const std::exception& error) {
    if (print_counts) {
      std::cerr << error.what() << "\n";
    } else {
      dialogs.ShowError(nullptr, QString::fromStdString(error.what()));
    }
    return 1;
  }
  TForm4 start(services, *viewer);
  if (print_counts) return PrintIssueCounts(start);
  QObject::connect(&start, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  QObject::connect(&*instance, &SingleInstance::activationRequested, &start, [&] {
    RestoreOrRaise(viewer->isVisible() ? static_cast<QWidget&>(*viewer)
                                       : static_cast<QWidget&>(start));
  });
  start.show();
  return QApplication::exec();
}

}  // namespace hintarium
