#pragma once

#include <string>

namespace hintarium {

// The setting BackupBeforeUpdate: whether a base is copied before an update writes into it.
// Read from the defaults and then the user's settings file `user_file`
// (Settings::BackupBeforeUpdate).
bool BackupBeforeUpdateSetting(const std::string& user_file);

}  // namespace hintarium
