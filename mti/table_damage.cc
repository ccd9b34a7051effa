/*
 * Builds the text reported for a damaged table, ending with a rebuild command whose table path is
 * made absolute and quoted as one shell word.
 */
#include "mti/table_damage.h"

#include "platform/command_word.h"

namespace hintarium::mti {

std::string TableDamageMessage(const std::string& definition_name, const std::string& fault) {
  return "Table " + definition_name + " is damaged: " + fault +
         ". Suggest rebuild: " + MtiRebuildCommand(definition_name);
}

std::string MtiRebuildCommand(const std::string& definition_name) {
  return "hintarium-tool mti rebuild " + ShellWord(AbsolutePath(definition_name));
}

}  // namespace hintarium::mti
