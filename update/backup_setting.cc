#include "update/backup_setting.h"

#include "data/text_codec.h"
#include "platform/default_settings.h"
#include "platform/ini_file.h"

namespace hintarium {

bool BackupBeforeUpdateSetting(const std::string& user_file) {
  IniValues values = ParseIniGeneral(DefaultSettingsText());
  MergeIniFile(user_file, &values);
  auto found = values.find("BACKUPBEFOREUPDATE");
  if (found == values.end()) return true;
  std::string value = UpperCase1252(found->second);
  return !(value == "0" || value == "FALSE" || value == "NO" || value == "OFF");
}

}  // namespace hintarium
