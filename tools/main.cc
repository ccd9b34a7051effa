/*
 * Entry point of the command-line tool: builds the CLI11 application, lets AddCommands register
 * the subcommands, parses the arguments and turns the outcome into one of the exit codes listed in
 * the footer.
 */
#include <CLI/CLI.hpp>

#include "tools/commands.h"
#include "tools/exit_codes.h"

int main(int argc, char** argv) {
  CLI::App app{
      "hintarium-tool: inspect, check, export and repair the tables of Hintarium bases and issues"};
  app.set_version_flag("--version", "hintarium-tool " HINTARIUM_VERSION,
                       "Print the version and exit");
  // Exactly one subcommand must be given; giving none is a parse error and yields the usage code.
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 done; 1 the operation failed (damage found, a transfer failed); 2 usage "
      "error; "
      "3 a file, database or table could not be opened (missing, locked, wrong password).");
  hintarium::tool::AddCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse as well; everything else is a usage error.
    return app.exit(e) == 0 ? hintarium::tool::kExitOk : hintarium::tool::kExitUsage;
  }
  // CLI11 runs the chosen subcommand's callback inside parse, so the command has already finished
  // here and its result is read from ExitCode.
  return hintarium::tool::ExitCode();
}
