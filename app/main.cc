#include <QApplication>
#include <cstring>

#include "app/startup.h"

int main(int argc, char** argv) {
  // Printing the counts needs no screen: without a platform named, it runs offscreen.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--print-counts") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  }
  QApplication app(argc, argv);
  return hintarium::RunHintarium(hintarium::StartModeOf(QApplication::arguments()));
}
