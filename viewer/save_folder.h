#pragma once

#include <QString>
#include <string>

namespace hintarium {

class Settings;

// The folder the save dialog starts in: the one a text was saved to last, kept in the user's
// settings file as "SaveFolder" so that the next run starts there as well.
class SaveFolder {
 public:
  explicit SaveFolder(const Settings& settings);

  // "" before the first save: the dialog's own choice.
  const QString& Folder() const { return folder_; }
  // The proposed file name in the start folder.
  QString Proposal(const QString& file_name) const;
  // The folder of `saved_file` becomes the start folder, here and in the user's file.
  void Remember(const QString& saved_file);

 private:
  QString folder_;
  std::string settings_file_;
};

}  // namespace hintarium
