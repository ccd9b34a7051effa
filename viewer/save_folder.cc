#include "viewer/save_folder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/ini_file.h"
#include "platform/settings.h"

namespace hintarium {

SaveFolder::SaveFolder(const Settings& settings)
    : folder_(QString::fromStdString(settings.SaveFolder())), settings_file_(settings.UserFile()) {}

QString SaveFolder::Proposal(const QString& file_name) const {
  return folder_.isEmpty() ? file_name : QDir(folder_).filePath(file_name);
}

void SaveFolder::Remember(const QString& saved_file) {
  QString folder = QFileInfo(saved_file).absolutePath();
  if (folder == folder_) return;
  folder_ = folder;
  // Not being able to write the settings only loses the folder for the next run.
  if (!settings_file_.empty()) SetIniValue(settings_file_, "SaveFolder", folder.toStdString());
}

}  // namespace hintarium
