#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace hintarium::tool {

// Runs "hintarium-tool ARGS..." as the command line would and gives what it printed; what it
// printed on standard error goes to `errors`.
inline std::string RunTool(std::vector<std::string> args, std::string& errors) {
  CLI::App app;
  AddCommands(app);
  args.insert(args.begin(), "hintarium-tool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  std::streambuf* saved_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* saved_err = std::cerr.rdbuf(err.rdbuf());
  app.parse(static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(saved_out);
  std::cerr.rdbuf(saved_err);
  errors = err.str();
  return out.str();
}

}  // namespace hintarium::tool
