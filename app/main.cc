#include <QApplication>
#include <QCoreApplication>
#include <iostream>

#include "app/command_line.h"
#include "app/startup.h"

namespace {

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  hintarium::CommandLine line = hintarium::ParseCommandLine(Arguments(argc, argv), false);
  // --help and --version need no screen: no window system is asked for.
  if (line.help || line.version) {
    QCoreApplication core(argc, argv);
    std::cout << (line.help ? hintarium::HelpText()
                            : QStringLiteral("hintarium " HINTARIUM_VERSION "\n"))
                     .toStdString();
    return 0;
  }
  // Printing the counts needs no screen either: without a platform named, it runs offscreen.
  if (line.mode == hintarium::StartMode::kPrintCounts &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  line = hintarium::ParseCommandLine(QApplication::arguments(), true);
  if (!line.error.isEmpty()) {
    std::cerr << "hintarium: " << line.error.toStdString() << "\nTry 'hintarium --help'.\n";
    return 2;
  }
  return hintarium::RunHintarium(line.mode);
}
