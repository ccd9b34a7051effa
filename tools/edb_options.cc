#include "tools/edb_options.h"

#include "platform/settings.h"
#include "tools/commands.h"
#include "update/edb_initial_block.h"

namespace hintarium::tool {
namespace {

// The value of --initial-block; CLI11 writes it while parsing.
std::string initial_block;

}  // namespace

void AddInitialBlockOption(CLI::App& command) {
  initial_block.clear();  // nothing carries over from an earlier command line
  command.add_option(
      "--initial-block", initial_block,
      "Initial chaining block of the database's ciphers, 32 hexadecimal digits (default: the "
      "setting EdbInitialBlock, else the built-in block)");
}

void RunEdbCommand(const std::function<void()>& body) {
  RunCommand([&] {
    if (initial_block.empty()) {
      UseEdbInitialBlock(Settings::Load().EdbInitialBlock(), "The setting EdbInitialBlock");
    } else {
      UseEdbInitialBlock(initial_block, "--initial-block");
    }
    body();
  });
}

}  // namespace hintarium::tool
