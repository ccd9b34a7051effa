#pragma once

#include <QString>
#include <exception>

#include "viewer/issue_tables.h"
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

// As Guarded, for a handler that works on the issue table `table`: an error that tells of
// damage to it names the command that rebuilds it.
template <typename Handler>
void GuardedTable(UserDialogs& dialogs, QWidget* parent, const Dataset& table, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    dialogs.ShowError(parent, QString::fromStdString(IssueTableErrorText(error.what(), table)));
  }
}

}  // namespace hintarium
