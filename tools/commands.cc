#include "tools/commands.h"

#include <functional>
#include <iostream>
#include <string>

#include "tools/demo_command.h"

namespace hintarium::tool {
namespace {

int exit_code = 0;

// Values of the options of every subcommand; CLI11 writes them while parsing.
struct Options {
  std::string dir;
} options;

// Runs a subcommand's body; an engine error prints its message and makes the exit code 1.
void Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    exit_code = 1;
  }
}

}  // namespace

void AddCommands(CLI::App& app) {
  auto* demo = app.add_subcommand("demo", "Prepare the sample issue, demo bases and a registry file in DIR");
  demo->add_option("DIR", options.dir, "Folder of the demo set-up")->required();
  demo->callback([] { Run([] { PrepareDemo(options.dir); }); });
}

int ExitCode() { return exit_code; }

}  // namespace hintarium::tool
