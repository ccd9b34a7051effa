#pragma once

#include <QString>
#include <QStringList>

#include "app/startup.h"

namespace hintarium {

// What the program's command line asks for. A new option is one line in AddOptions
// (command_line.cc) and one where ParseCommandLine reads it.
struct CommandLine {
  StartMode mode = StartMode::kWindows;
  bool help = false;     // --help or --help-all: the help text, no window
  bool version = false;  // --version: "hintarium VERSION", no window
  QString error;         // a usage error; empty when the line is sound
};

// Reads the arguments (the program's path first). Before QApplication has taken out its own
// options (-platform, -style, ...) pass `qt_options_removed` false: unknown options are then let
// through, since they may be Qt's.
CommandLine ParseCommandLine(const QStringList& arguments, bool qt_options_removed);

// Usage, description and every option, for --help.
QString HelpText();

}  // namespace hintarium
