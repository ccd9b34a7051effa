#pragma once

#include <QString>
#include <exception>

#include "viewer/user_dialogs.h"

namespace hintarium {

// Runs a handler; an error ends it and is shown in the standard error box.
template <typename Handler>
void Guarded(UserDialogs& dialogs, QWidget* parent, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    dialogs.ShowError(parent, QString::fromStdString(error.what()));
  }
}

}  // namespace hintarium
