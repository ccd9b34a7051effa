/*
 * Walks the dialog through no callback, OK and Cancel, checking what each leaves in password, then
 * removes the callback so later tests see none.
 */
#include "edb/container/pass_dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace hintarium {
namespace {

TEST(PassDialog, AnswersThroughTheCallbackCutTo255Characters) {
  std::string password = "unchanged";
  SetPassDialog({});
  EXPECT_FALSE(ShowPasswordDialog("cheat", password));
  EXPECT_EQ(password, "unchanged");

  std::string asked;
  SetPassDialog([&](const std::string& table, std::string& entered) {
    asked = table;
    entered = std::string(300, 'p');
    return true;
  });
  EXPECT_TRUE(ShowPasswordDialog("cheat", password));
  EXPECT_EQ(asked, "cheat");
  EXPECT_EQ(password, std::string(255, 'p'));

  SetPassDialog([](const std::string&, std::string& entered) {
    entered = "typed";
    return false;  // Cancel
  });
  // Cancel returns false and keeps the earlier 255-character answer, though the callback filled
  // its own buffer.
  EXPECT_FALSE(ShowPasswordDialog("cheat", password));
  EXPECT_EQ(password, std::string(255, 'p'));
  SetPassDialog({});
}

}  // namespace
}  // namespace hintarium
