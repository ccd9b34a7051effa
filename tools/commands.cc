#include "tools/commands.h"

#include <functional>
#include <iostream>
#include <string>

#include "platform/file_registry.h"
#include "platform/settings.h"
#include "tools/bases_command.h"
#include "tools/demo_command.h"
#include "tools/edb_commands.h"

namespace hintarium::tool {
namespace {

int exit_code = 0;

// Values of the options of every subcommand; CLI11 writes them while parsing.
struct Options {
  std::string dir;
  std::string registry;
  std::string database;
  std::string name;
  std::string password;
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
  auto* bases = app.add_subcommand("bases", "List the installed bases, in the viewer's probe order");
  bases->add_option("--registry", options.registry, "Registry file (.reg export or Wine's system.reg)");
  bases->callback([] {
    Run([] {
      std::string file = options.registry.empty() ? Settings::Load().RegistryFile() : options.registry;
      PrintBases(FileRegistry::Load(file), std::cout);
    });
  });

  auto* edb = app.add_subcommand("edb", "Inspect .edb databases");
  edb->require_subcommand(1);
  auto* ls = edb->add_subcommand("ls", "Files inside the database: NAME<TAB>SIZE per line");
  ls->add_option("DB", options.database, "The .edb file")->required();
  ls->add_option("--password", options.password, "Database password");
  ls->callback([] { Run([] { ListContainer(options.database, options.password, std::cout); }); });
  auto* cat = edb->add_subcommand("cat", "An inner file's bytes to standard output");
  cat->add_option("DB", options.database, "The .edb file")->required();
  cat->add_option("NAME", options.name, "Inner file name")->required();
  cat->add_option("--password", options.password, "Database password");
  cat->callback([] { Run([] { CatContainerFile(options.database, options.name, options.password, std::cout); }); });

  auto* demo = app.add_subcommand("demo", "Prepare the sample issue, demo bases and a registry file in DIR");
  demo->add_option("DIR", options.dir, "Folder of the demo set-up")->required();
  demo->callback([] { Run([] { PrepareDemo(options.dir); }); });
}

int ExitCode() { return exit_code; }

}  // namespace hintarium::tool
