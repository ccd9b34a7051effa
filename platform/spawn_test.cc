/*
 * Checks that started programs receive every argument untouched. It also checks that the xdg-open
 * and xdg-email command lines carry each text as one UTF-8 argument in a fixed order, and that
 * xdg-email's exit codes map to mail results.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>

#include "platform/xdg_mail.h"
#include "platform/xdg_shell.h"

namespace hintarium {
namespace {

TEST(SpawnTest, StartsProgramsWithoutAShell) {
  // A shell would split at ";" and expand "$(...)": test(1) sees the words untouched.
  const std::string tricky = "a; exit 7 $(touch /tmp/hintarium-spawn) `x` * | y";
  // test(1) exits 0 when its two operands are equal, so 0 means the whole string arrived as one
  // argument; against "a;" it exits 1.
  EXPECT_EQ(WaitForProgram(SpawnProgram({"test", tricky, "=", tricky})), 0);
  EXPECT_EQ(WaitForProgram(SpawnProgram({"test", tricky, "=", "a;"})), 1);
  // A program missing from PATH and an empty list both give -1 instead of a child id.
  EXPECT_EQ(SpawnProgram({"hintarium-no-such-program"}), -1);
  EXPECT_EQ(SpawnProgram({}), -1);
}

TEST(XdgShellTest, OpensTheTargetAsOneArgument) {
  EXPECT_EQ(ShellOpenCommand("https://www.hintarium.example/forum/"),
            (std::vector<std::string>{"xdg-open", "https://www.hintarium.example/forum/"}));
  EXPECT_EQ(ShellOpenCommand("mailto:submit@hintarium.example?subject=New Future for DataBase"),
            (std::vector<std::string>{
                "xdg-open", "mailto:submit@hintarium.example?subject=New Future for DataBase"}));
  // The single byte E4 comes out as the two bytes C3 A4, and the rest of the text stays one
  // argument.
  EXPECT_EQ(ShellOpenCommand("K\xE4se; rm -rf ~"),
            (std::vector<std::string>{"xdg-open", "K\xC3\xA4se; rm -rf ~"}));
}

TEST(XdgMailTest, BuildsTheCommandLine) {
  MailMessage message;
  message.to = "friend@example.org";
  message.subject = "New Cheat from Hintarium";
  message.body = "Hi i found this Cheat\non Hintarium-DataBase 2005\n";
  message.attachments = {"/opt/hintarium/Half Life.txt"};
  EXPECT_EQ(MailCommand(message),
            (std::vector<std::string>{
                "xdg-email", "--utf8", "--subject", "New Cheat from Hintarium", "--body",
                "Hi i found this Cheat\non Hintarium-DataBase 2005\n", "--attach",
                "/opt/hintarium/Half Life.txt", "--to", "friend@example.org"}));

  MailMessage bare;
  bare.to = "--attach=/etc/passwd K\xE4se";
  bare.attachments = {"/tmp/a.txt", "/tmp/b.txt"};
  // Text that begins like an option still lands after --to as its value, and two attachments give
  // two --attach pairs.
  EXPECT_EQ(MailCommand(bare),
            (std::vector<std::string>{"xdg-email", "--utf8", "--attach", "/tmp/a.txt", "--attach",
                                      "/tmp/b.txt", "--to", "--attach=/etc/passwd K\xC3\xA4se"}))
      << "an empty subject is left out; the address is always the value of --to";
}

TEST(XdgMailTest, ExitCodesBecomeMailResults) {
  EXPECT_EQ(MailResultOfExitCode(0), MailResult::kSuccess);
  EXPECT_EQ(MailResultOfExitCode(3), MailResult::kLogonFailure);
  // Every exit code other than 0 and 3, including -1 for an abnormal end, maps to kFailure.
  for (int code : {-1, 1, 2, 4, 5})
    EXPECT_EQ(MailResultOfExitCode(code), MailResult::kFailure) << code;
}

}  // namespace
}  // namespace hintarium
