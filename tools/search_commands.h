#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace hintarium::tool {

// Registers "search" and "index".
void AddSearchCommands(CLI::App& app);

// Where the index and the bases are, and what to look for.
struct SearchOptions {
  std::string query;
  std::string base;  // a version name or "issue"; "" for all
  std::string kind;  // cheat, walk or console; "" for all
  int limit = 100;
  bool json = false;
  std::string registry_file;
  std::string issue_folder;
  std::string index_file;
  std::string password;  // the installed-base password, a secret
};

// Refreshes the index, then writes the hits: "VERSION<TAB>KIND<TAB>TITLE<TAB>DATE" lines or a
// JSON array. Bases that could not be read are named on `err`. Returns 0 with hits, 1
// without, 2 for an unknown base, kind or a limit below 1.
int RunSearch(const SearchOptions& options, std::ostream& out, std::ostream& err);

// Builds (all bases with `rebuild`) or refreshes the index with a progress bar on `terminal`
// and one line per base on `out`; returns 0.
int RunIndex(const SearchOptions& options, bool rebuild, std::ostream& out, std::ostream& terminal);

}  // namespace hintarium::tool
