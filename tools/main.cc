#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"hintarium-tool: inspect and repair the tables of Hintarium bases and issues"};
  app.require_subcommand(1);
  hintarium::tool::AddCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  return hintarium::tool::ExitCode();
}
