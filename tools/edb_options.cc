#include "tools/edb_options.h"

#include "data/text_codec.h"

namespace hintarium::tool {

CLI::Option* AddPasswordOption(CLI::App& command, const std::string& name, std::string& password,
                               const std::string& description) {
  return command.add_option(name, password, description)
      ->transform([](std::string utf8) { return Utf8ToCp1252(utf8); }, "", "");
}

}  // namespace hintarium::tool
