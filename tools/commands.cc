/*
 * Builds the hintarium-tool command tree on a CLI11 app, where each subcommand binds its arguments
 * into one file-scoped Options value and registers a callback that runs its work through
 * RunCommand or RunEdbCommand. RunCommand catches any std::exception, prints its message to
 * standard error and stores the code ExitCodeOf gives for it; a body can also set the code with
 * SetExitCode, as the check commands do on faults. AddCommands resets Options before binding
 * anything, and callbacks read Options only after CLI11 has parsed the command line. ExitCode
 * reports the stored code afterwards.
 */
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
#include "tools/exit_codes.h"
#include "tools/export_commands.h"
#include "tools/mti_commands.h"
#include "tools/mti_rebuild_command.h"
#include "tools/password_source.h"
#include "tools/search_commands.h"
#include "tools/table_argument.h"
#include "tools/update_command.h"

namespace hintarium::tool {
namespace {

// Shared by RunCommand, SetExitCode and ExitCode; RunCommand resets it to kExitOk at the start of
// each body.
int exit_code = kExitOk;

// Values of the options of every subcommand; CLI11 writes them while parsing.
struct Options {
  std::string dir;
  std::string registry;
  std::string database;
  std::string name;
  PasswordOptions passwords;
  std::string table;
  TableArgument edb_table;
  MtiDumpOptions dump;
  std::string schema;
  std::string records;
  std::string issue;
  // update uses "viewer" unless --order says otherwise.
  std::string order = "viewer";
  bool force = false;
  bool recover_only = false;
} options;

// The issue folder: --issue, else the setting (which finds the tables from the tool's folder).
std::string IssueFolderOption() {
  // An empty --issue falls back to the settings file, which is loaded only in that case.
  return options.issue.empty() ? Settings::Load().IssueFolder() : options.issue;
}

// Shorthand that lets the callbacks below pass their lambdas straight to RunCommand.
void Run(const std::function<void()>& body) { RunCommand(body); }

// The records file of --records, or null.
nlohmann::json RecordsOption() {
  // A default nlohmann::json is null, which the create commands receive when --records was not
  // given.
  return options.records.empty() ? nlohmann::json() : ReadJsonFile(options.records);
}

// Adds a positional argument for a file, shown as FILE in the help.
CLI::Option* AddFile(CLI::App& command, const std::string& name, std::string& value,
                     const std::string& help) {
  // A required positional argument, so leaving it out is a usage error, as the test case "mti
  // check" with no file shows.
  return command.add_option(name, value, help)->required()->type_name("FILE");
}

// The password of the database of --password and its kin, proven against the database.
std::string Password() {
  // Password reads options.database, so that field must hold the container's path before any call.
  std::string password = DatabasePassword(options.passwords, options.database);
  RequireEdbDatabase(options.database, password);
  return password;
}

void AddMtiCommands(CLI::App& app) {
  auto* mti = app.add_subcommand("mti", "Inspect, check, create and rebuild .mti tables");
  // A bare "mti" with no subcommand is a usage error.
  mti->require_subcommand(1);
  auto* info = mti->add_subcommand("info", "Fields, indexes, record count and version of a table");
  AddFile(*info, "TABLE", options.table, "The table's .mti definition file");
  // CLI11 runs callbacks after parsing, so options.table is already filled here.
  info->callback([] { Run([] { PrintMtiInfo(options.table, std::cout); }); });
  auto* dump = mti->add_subcommand("dump", "Every record in index order");
  AddFile(*dump, "TABLE", options.table, "The table's .mti definition file");
  dump->add_option("--index", options.dump.index, "Index name (default: the primary index)")
      ->type_name("NAME");
  dump->add_option("--filter", options.dump.filter,
                   "Filter expression, as Titel = 'Doom*' and Date > '2006-08-01'")
      ->type_name("EXPRESSION");
  dump->add_flag("--case-insensitive", options.dump.case_insensitive,
                 "The filter ignores letter case");
  dump->add_flag("--no-partial", options.dump.no_partial,
                 "A trailing * in the filter is an ordinary character");
  dump->add_flag("--json", options.dump.json, "The JSON dump form");
  dump->callback([] { Run([] { DumpMtiTable(options.table, options.dump, std::cout); }); });
  auto* check =
      mti->add_subcommand("check", "Full consistency check: \"ok\" or one line per fault");
  AddFile(*check, "TABLE", options.table, "The table's .mti definition file");
  check->callback([] {
    Run([] {
      // The table must open first, so a missing or locked table ends with the open failure's exit
      // code rather than with a fault list.
      RequireMtiTable(options.table);
      // A false result means faults were printed to standard output; the exit code becomes
      // kExitFailed and the output stays.
      if (!CheckMtiTable(options.table, std::cout)) SetExitCode(kExitFailed);
    });
  });
  auto* create =
      mti->add_subcommand("create", "Create a table from a schema, optionally with records");
  create->footer(
      "Schema: {\"version\": 5.0, \"blobBlockSize\": 512, \"fields\": [{\"name\": \"Titel\", "
      "\"type\": \"S\", "
      "\"size\": 81, \"required\": false, \"default\": null, \"min\": null, \"max\": null}], "
      "\"indexes\": "
      "[{\"name\": \"Primary\", \"fields\": [\"Titel\"], \"options\": [\"primary\", "
      "\"descending\", "
      "\"caseInsensitive\"]}]}. Types are the engine's letters (S string, I integer, A "
      "auto-increment, F float, "
      "R 6-byte real, C currency, B boolean, D date-time, M memo, E rich memo, G graphic, L blob); "
      "a string's "
      "size is its maximum length + 1. Records: a JSON array of objects, values as in the JSON "
      "dump form.");
  AddFile(*create, "TABLE", options.table, "The new table's .mti definition file");
  create->add_option("--schema", options.schema, "Schema JSON file")->required()->type_name("FILE");
  create->add_option("--records", options.records, "Records JSON file")->type_name("FILE");
  create->add_flag("--force", options.force,
                   "Replace an existing table, or write through a symbolic link");
  create->callback([] {
    Run([] {
      // --force is passed through, and the create itself refuses to replace a table or write
      // through a link without it.
      CreateMtiTable(options.table, ReadJsonFile(options.schema), RecordsOption(), options.force);
    });
  });
  AddMtiRebuildCommand(*mti);
}

void AddEdbCommands(CLI::App& app) {
  auto* edb = app.add_subcommand("edb", "Inspect, check, create and rebuild .edb databases");
  edb->require_subcommand(1);
  auto* ls = edb->add_subcommand("ls", "Files inside the database: NAME<TAB>SIZE per line");
  AddFile(*ls, "DB", options.database, "The .edb file");
  // ls, cat and create pass false here, while check and dump, the two commands that also read
  // TablePassword, pass true.
  AddPasswordOptions(*ls, options.passwords, false);
  AddInitialBlockOption(*ls);
  ls->callback(
      [] { RunEdbCommand([] { ListContainer(options.database, Password(), std::cout); }); });
  auto* cat = edb->add_subcommand("cat", "An inner file's bytes to standard output");
  AddFile(*cat, "DB", options.database, "The .edb file");
  cat->add_option("NAME", options.name, "Inner file name")->required()->type_name("NAME");
  AddPasswordOptions(*cat, options.passwords, false);
  AddInitialBlockOption(*cat);
  cat->callback([] {
    RunEdbCommand([] { CatContainerFile(options.database, options.name, Password(), std::cout); });
  });
  auto* check =
      edb->add_subcommand("check", "Container and table consistency: \"ok\" or one line per fault");
  AddFile(*check, "DB", options.database, "The .edb file");
  AddPasswordOptions(*check, options.passwords, true);
  AddInitialBlockOption(*check);
  check->callback([] {
    RunEdbCommand([] {
      // The database password is obtained and proven before the check starts, so a wrong one fails
      // to open instead of reporting faults.
      const std::string password = Password();
      if (!CheckEdbDatabase(options.database, password, TablePassword(options.passwords),
                            std::cout)) {
        SetExitCode(kExitFailed);
      }
    });
  });
  auto* dump = edb->add_subcommand("dump", "Every record of a table in index order");
  AddTableArgument(*dump, options.edb_table, "DB", "The .edb file, or DB.edb:TABLE");
  AddPasswordOptions(*dump, options.passwords, true);
  dump->add_flag("--json", options.dump.json, "The JSON dump form");
  AddInitialBlockOption(*dump);
  dump->callback([] {
    RunEdbCommand([] {
      // Splits the "DB.edb:TABLE" form, or the path and a separate table name, into the container
      // and the table.
      EdbTableName name = EdbTableOf(options.edb_table);
      // Password() reads options.database, which the table argument did not fill, so the container
      // is copied there first.
      options.database = name.container;
      DumpEdbTable(name.container, name.table, Password(), TablePassword(options.passwords),
                   options.dump.json, std::cout);
    });
  });
  auto* create = edb->add_subcommand(
      "create", "Create tables in a database (made when missing), optionally with records");
  create->footer(
      "Schema: {\"mode\": \"dfmNormal\", \"tables\": [{\"name\": \"cheat\", \"encrypted\": true, "
      "\"password\": \"...\", "
      "\"blobCompression\": 1, \"blobBlockSize\": 512, \"fields\": [{\"name\": \"Titel\", "
      "\"type\": \"String\", "
      "\"size\": 80, \"required\": false}], \"indexes\": [{\"name\": \"ByTitle\", \"fields\": "
      "\"Titel\", \"options\": "
      "[\"unique\", \"descending\", \"caseInsensitive\"], \"descFields\": \"\", \"caseInsFields\": "
      "\"\"}]}]}. "
      "Records: {\"cheat\": [{\"Titel\": \"...\"}]}, values as in the JSON dump form.");
  AddFile(*create, "DB", options.database, "The .edb file");
  create->add_option("--schema", options.schema, "Schema JSON file")->required()->type_name("FILE");
  create->add_option("--records", options.records, "Records JSON file")->type_name("FILE");
  AddPasswordOptions(*create, options.passwords, false);
  create->add_flag("--force", options.force,
                   "Replace tables the database holds, or write through a symbolic link");
  AddInitialBlockOption(*create);
  create->callback([] {
    RunEdbCommand([] {
      // DatabasePassword without Password(), because proving the password needs a database, and
      // create makes the database when it is missing.
      std::string password = DatabasePassword(options.passwords, options.database);
      CreateEdbDatabase(options.database, ReadJsonFile(options.schema), RecordsOption(), password,
                        options.force);
    });
  });
  AddEdbRebuildCommand(*edb);
}

}  // namespace

void RunCommand(const std::function<void()>& body) {
  // Reset for each body, so a code from an earlier run never leaks into this one.
  exit_code = kExitOk;
  try {
    body();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    // Only the first std::exception a body throws is reported; the body stops at that point.
    exit_code = ExitCodeOf(e);
  }
}

void SetExitCode(int code) { exit_code = code; }

void AddCommands(CLI::App& app) {
  // Options is file-scoped, so a second AddCommands in the same process would otherwise see the
  // values of the earlier parse.
  options = Options();  // nothing carries over from an earlier command line
  auto* bases =
      app.add_subcommand("bases", "List the installed bases, in the viewer's probe order");
  bases
      ->add_option("--registry", options.registry,
                   "Registry file (.reg export or Wine's system.reg)")
      ->type_name("FILE");
  bases->callback([] {
    Run([] {
      // An empty --registry falls back to the registry file named in the settings.
      std::string file =
          options.registry.empty() ? Settings::Load().RegistryFile() : options.registry;
      PrintBases(FileRegistry::Load(file), std::cout);
    });
  });

  AddMtiCommands(app);
  AddEdbCommands(app);

  auto* update = app.add_subcommand("update", "Carry the issue into every installed base");
  update
      ->add_option("--registry", options.registry,
                   "Registry file (.reg export or Wine's system.reg)")
      ->type_name("FILE");
  update->add_option("--issue", options.issue, "Folder of the issue tables")->type_name("DIR");
  update
      ->add_option("--order", options.order,
                   "direct (as Direct Update) or viewer (as the Update button, the default)")
      ->type_name("ORDER")
      ->check(CLI::IsMember({"direct", "viewer"}));
  update->add_flag("--recover-only", options.recover_only,
                   "Only complete or roll back what an interrupted update left in the bases");
  AddInitialBlockOption(*update);
  update->callback([] {
    RunEdbCommand([] {
      // The value RunUpdateCommand returns becomes the exit code directly, replacing the kExitOk
      // that RunCommand set.
      SetExitCode(RunUpdateCommand(options.registry, IssueFolderOption(), options.order, std::cout,
                                   std::cerr, options.recover_only));
    });
  });

  AddExportCommands(app);
  AddSearchCommands(app);

  auto* demo =
      app.add_subcommand("demo", "Prepare the sample issue, demo bases and a registry file in DIR");
  demo->add_option("DIR", options.dir, "Folder of the demo set-up")->required()->type_name("DIR");
  demo->add_option("--issue", options.issue,
                   "Folder of the issue tables (default: beside the program)")
      ->type_name("DIR");
  // The demo shares --issue and its settings fallback with update through IssueFolderOption.
  demo->callback([] { RunEdbCommand([] { PrepareDemo(options.dir, IssueFolderOption()); }); });
}

// Meaningful only after parsing has run the chosen callback; before that it holds kExitOk or the
// last stored code.
int ExitCode() { return exit_code; }

}  // namespace hintarium::tool
