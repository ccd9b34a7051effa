#pragma once

#include <functional>
#include <string>

namespace hintarium {

// The table password question ("Table authentication"), answered by the windows when they
// set it: shown with the table's name, it gives true and the entered text for OK, false for
// Cancel. The engine has no windows of its own.
using TPassDialog = std::function<bool(const std::string& table_name, std::string& password)>;

// Sets (or, with an empty function, removes) the dialog of the process.
void SetPassDialog(TPassDialog dialog);

// Asks for a table's password: true for OK, with the text cut to 255 characters in
// password; false for Cancel and when no dialog is set.
bool ShowPasswordDialog(const std::string& table_name, std::string& password);

}  // namespace hintarium
