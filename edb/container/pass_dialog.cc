/*
 * Holds one process-wide password callback behind a mutex; asking copies it under the lock and
 * calls the copy unlocked.
 */
#include "edb/container/pass_dialog.h"

#include <mutex>

namespace hintarium {

namespace {

std::mutex dialog_lock;
TPassDialog& Dialog() {
  static TPassDialog dialog;
  return dialog;
}

}  // namespace

void SetPassDialog(TPassDialog dialog) {
  std::lock_guard<std::mutex> guard(dialog_lock);
  Dialog() = std::move(dialog);
}

bool ShowPasswordDialog(const std::string& table_name, std::string& password) {
  TPassDialog dialog;
  {
    std::lock_guard<std::mutex> guard(dialog_lock);
    dialog = Dialog();
  }
  if (!dialog) return false;
  std::string entered;
  if (!dialog(table_name, entered)) return false;
  // Only OK writes password: 300 entered characters become 255; Cancel leaves it unchanged.
  password = entered.substr(0, 255);
  return true;
}

}  // namespace hintarium
