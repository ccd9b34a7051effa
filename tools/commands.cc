#include "tools/commands.h"

#include <functional>
#include <iostream>
#include <string>

#include "platform/file_registry.h"
#include "platform/settings.h"
#include "tools/bases_command.h"
#include "tools/demo_command.h"
#include "tools/edb_commands.h"
#include "tools/edb_options.h"
#include "tools/edb_rebuild_command.h"
#include "tools/export_commands.h"
#include "tools/mti_commands.h"
#include "tools/mti_rebuild_command.h"
#include "tools/update_command.h"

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
  std::string table_password;
  std::string table;
  MtiDumpOptions dump;
  std::string schema;
  std::string records;
  std::string issue;
  std::string order = "viewer";
} options;

// The issue folder: --issue, else the setting (which finds the tables from the tool's folder).
std::string IssueFolderOption() {
  return options.issue.empty() ? Settings::Load().IssueFolder() : options.issue;
}

void Run(const std::function<void()>& body) { RunCommand(body); }

}  // namespace

void RunCommand(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    exit_code = 1;
  }
}

void AddCommands(CLI::App& app) {
  auto* bases = app.add_subcommand("bases", "List the installed bases, in the viewer's probe order");
  bases->add_option("--registry", options.registry, "Registry file (.reg export or Wine's system.reg)");
  bases->callback([] {
    Run([] {
      std::string file = options.registry.empty() ? Settings::Load().RegistryFile() : options.registry;
      PrintBases(FileRegistry::Load(file), std::cout);
    });
  });

  auto* mti = app.add_subcommand("mti", "Inspect, check and create .mti tables");
  mti->require_subcommand(1);
  auto* info = mti->add_subcommand("info", "Fields, indexes, record count and version of a table");
  info->add_option("TABLE", options.table, "The table's .mti definition file")->required();
  info->callback([] { Run([] { PrintMtiInfo(options.table, std::cout); }); });
  auto* dump = mti->add_subcommand("dump", "Every record in index order");
  dump->add_option("TABLE", options.table, "The table's .mti definition file")->required();
  dump->add_option("--index", options.dump.index, "Index name (default: the primary index)");
  dump->add_option("--filter", options.dump.filter, "Filter expression, as Titel = 'Doom*' and Date > '2006-08-01'");
  dump->add_flag("--case-insensitive", options.dump.case_insensitive, "The filter ignores letter case");
  dump->add_flag("--no-partial", options.dump.no_partial, "A trailing * in the filter is an ordinary character");
  dump->add_flag("--json", options.dump.json, "The JSON dump form");
  dump->callback([] { Run([] { DumpMtiTable(options.table, options.dump, std::cout); }); });
  auto* check = mti->add_subcommand("check", "Full consistency check: \"ok\" or one line per fault");
  check->add_option("TABLE", options.table, "The table's .mti definition file")->required();
  check->callback([] { Run([] {
    if (!CheckMtiTable(options.table, std::cout)) throw std::runtime_error("faults found");
  }); });
  auto* create = mti->add_subcommand("create", "Create a table from a schema, optionally with records");
  create->footer(
      "Schema: {\"version\": 5.0, \"blobBlockSize\": 512, \"fields\": [{\"name\": \"Titel\", \"type\": \"S\", "
      "\"size\": 81, \"required\": false, \"default\": null, \"min\": null, \"max\": null}], \"indexes\": "
      "[{\"name\": \"Primary\", \"fields\": [\"Titel\"], \"options\": [\"primary\", \"descending\", "
      "\"caseInsensitive\"]}]}. Types are the engine's letters (S string, I integer, A auto-increment, F float, "
      "R 6-byte real, C currency, B boolean, D date-time, M memo, E rich memo, G graphic, L blob); a string's "
      "size is its maximum length + 1. Records: a JSON array of objects, text as UTF-8, date-times as "
      "YYYY-MM-DDTHH:MM:SS.mmm, blobs as Base64.");
  create->add_option("TABLE", options.table, "The new table's .mti definition file")->required();
  create->add_option("--schema", options.schema, "Schema JSON file")->required();
  create->add_option("--records", options.records, "Records JSON file");
  create->callback([] { Run([] {
    nlohmann::json records = options.records.empty() ? nlohmann::json() : ReadJsonFile(options.records);
    CreateMtiTable(options.table, ReadJsonFile(options.schema), records);
  }); });

  AddMtiRebuildCommand(*mti);

  auto* edb = app.add_subcommand("edb", "Inspect .edb databases");
  edb->require_subcommand(1);
  auto* ls = edb->add_subcommand("ls", "Files inside the database: NAME<TAB>SIZE per line");
  ls->add_option("DB", options.database, "The .edb file")->required();
  AddPasswordOption(*ls, "--password", options.password, "Database password");
  AddInitialBlockOption(*ls);
  ls->callback([] { RunEdbCommand([] { ListContainer(options.database, options.password, std::cout); }); });
  auto* cat = edb->add_subcommand("cat", "An inner file's bytes to standard output");
  cat->add_option("DB", options.database, "The .edb file")->required();
  cat->add_option("NAME", options.name, "Inner file name")->required();
  AddPasswordOption(*cat, "--password", options.password, "Database password");
  AddInitialBlockOption(*cat);
  cat->callback([] { RunEdbCommand([] { CatContainerFile(options.database, options.name, options.password, std::cout); }); });

  auto* update = app.add_subcommand("update", "Carry the issue into every installed base");
  update->add_option("--registry", options.registry, "Registry file (.reg export or Wine's system.reg)");
  update->add_option("--issue", options.issue, "Folder of the issue tables");
  update->add_option("--order", options.order, "direct (as Direct Update) or viewer (as the Update button)");
  AddInitialBlockOption(*update);
  update->callback([] {
    RunEdbCommand([] { exit_code = RunUpdateCommand(options.registry, IssueFolderOption(), options.order, std::cout, std::cerr); });
  });

  auto* edb_check = edb->add_subcommand("check", "Container and table consistency: \"ok\" or one line per fault");
  edb_check->add_option("DB", options.database, "The .edb file")->required();
  AddPasswordOption(*edb_check, "--password", options.password, "Database password");
  AddPasswordOption(*edb_check, "--table-password", options.table_password, "Password of encrypted tables");
  AddInitialBlockOption(*edb_check);
  edb_check->callback([] { RunEdbCommand([] {
    if (!CheckEdbDatabase(options.database, options.password, options.table_password, std::cout)) {
      throw std::runtime_error("faults found");
    }
  }); });
  auto* edb_dump = edb->add_subcommand("dump", "Every record of a table in index order");
  edb_dump->add_option("DB", options.database, "The .edb file")->required();
  edb_dump->add_option("TABLE", options.table, "Table name")->required();
  AddPasswordOption(*edb_dump, "--password", options.password, "Database password");
  AddPasswordOption(*edb_dump, "--table-password", options.table_password, "Password of an encrypted table");
  edb_dump->add_flag("--json", options.dump.json, "The JSON dump form");
  AddInitialBlockOption(*edb_dump);
  edb_dump->callback([] { RunEdbCommand([] {
    DumpEdbTable(options.database, options.table, options.password, options.table_password, options.dump.json,
                 std::cout);
  }); });
  auto* edb_create = edb->add_subcommand("create", "Create tables in a database (made when missing), optionally with records");
  edb_create->footer(
      "Schema: {\"mode\": \"dfmNormal\", \"tables\": [{\"name\": \"cheat\", \"encrypted\": true, \"password\": \"...\", "
      "\"blobCompression\": 1, \"blobBlockSize\": 512, \"fields\": [{\"name\": \"Titel\", \"type\": \"String\", "
      "\"size\": 80, \"required\": false}], \"indexes\": [{\"name\": \"ByTitle\", \"fields\": \"Titel\", \"options\": "
      "[\"unique\", \"descending\", \"caseInsensitive\"], \"descFields\": \"\", \"caseInsFields\": \"\"}]}]}. "
      "Records: {\"cheat\": [{\"Titel\": \"...\"}]}, values as in the JSON dump form.");
  edb_create->add_option("DB", options.database, "The .edb file")->required();
  edb_create->add_option("--schema", options.schema, "Schema JSON file")->required();
  edb_create->add_option("--records", options.records, "Records JSON file");
  AddPasswordOption(*edb_create, "--password", options.password, "Database password");
  AddInitialBlockOption(*edb_create);
  edb_create->callback([] { RunEdbCommand([] {
    nlohmann::json records = options.records.empty() ? nlohmann::json() : ReadJsonFile(options.records);
    CreateEdbDatabase(options.database, ReadJsonFile(options.schema), records, options.password);
  }); });

  AddEdbRebuildCommand(*edb);
  AddExportCommands(app);

  auto* demo = app.add_subcommand("demo", "Prepare the sample issue, demo bases and a registry file in DIR");
  demo->add_option("DIR", options.dir, "Folder of the demo set-up")->required();
  demo->add_option("--issue", options.issue, "Folder of the issue tables (default: beside the program)");
  demo->callback([] { RunEdbCommand([] { PrepareDemo(options.dir, IssueFolderOption()); }); });
}

int ExitCode() { return exit_code; }

}  // namespace hintarium::tool
