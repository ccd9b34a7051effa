/*
 * Turns the program's arguments into a CommandLine and produces the help text, both from the
 * single parser setup in AddOptions, so parsing and --help always list the same options.
 * ParseCommandLine runs twice in main: first before QApplication exists, with unknown options let
 * through, then on QApplication::arguments() with usage errors reported.
 */
#include "app/command_line.h"

#include <QCommandLineParser>

namespace hintarium {
namespace {

const QCommandLineOption kPrintCounts(
    QStringLiteral("print-counts"),
    QStringLiteral("Print the number of entries of each issue list and exit, "
                   "without a window."));

const QCommandLineOption kBases(
    QStringLiteral("bases"),
    QStringLiteral("Open \"All bases\", a search over every installed base and the issue, "
                   "instead of the start dialog."));

// The program's options, the same for parsing and for the help text.
void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Hintarium 09.2006: the monthly issue of the game-cheat collection, and the update that "
      "merges it into your installed cheat databases. Without options the start dialog opens."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(kPrintCounts);
  parser.addOption(kBases);
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments, bool qt_options_removed) {
  QCommandLineParser parser;
  AddOptions(parser);
  CommandLine line;
  const bool parsed = parser.parse(arguments);
  line.help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
  line.version = parser.isSet(QStringLiteral("version"));
  if (parser.isSet(kPrintCounts)) line.mode = StartMode::kPrintCounts;
  // --bases is checked after --print-counts, so a line with both, such as "--print-counts
  // --bases", starts in kBases.
  if (parser.isSet(kBases)) line.mode = StartMode::kBases;
  // A stray positional argument is an error on both passes, and it is reported before any parser
  // error.
  if (!parser.positionalArguments().isEmpty()) {
    line.error =
        QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
  } else if (!parsed && qt_options_removed) {
    // Before Qt has removed its own options, a parse failure may come from one of them, so it is
    // not an error yet.
    line.error = parser.errorText();
  }
  return line;
}

QString HelpText() {
  QCommandLineParser parser;
  AddOptions(parser);
  return parser.helpText();
}

}  // namespace hintarium
