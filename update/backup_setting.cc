/*
 * Reads BackupBeforeUpdate from the settings that Settings::Load gives for `user_file`.
 */
#include "update/backup_setting.h"

#include "platform/settings.h"

namespace hintarium {

bool BackupBeforeUpdateSetting(const std::string& user_file) {
  return Settings::Load(user_file).BackupBeforeUpdate();
}

}  // namespace hintarium
