/*
 * Tests the guard that stops an update while a base program is running. It checks that the two MTI
 * programs are terminated in a fixed order. It also checks that a refusal happens, with one
 * message shown, only when a window of class "TApplication" has the exact title for the chosen
 * base version. The fakes record the terminated programs, the window questions asked and the texts
 * shown.
 */
#include "update/running_copy_guard.h"

#include <gtest/gtest.h>

#include "platform/fake_process_control.h"
#include "platform/fake_window_finder.h"

namespace hintarium {
namespace {

// The order matters: Hdb0401.exe must come before Base2002.exe.
TEST(RunningCopyGuardTest, TerminatesTheMtiProgramsInOrder) {
  FakeProcessControl processes;
  TerminateMtiBasePrograms(processes);
  EXPECT_EQ(processes.terminated, (std::vector<std::string>{"Hdb0401.exe", "Base2002.exe"}));
}

struct GuardCase {
  BaseVersion version;
  std::string title;
  std::string message;
};

class RefuseTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RefuseTest, RefusesOnlyWhenTheVersionsWindowIsThere) {
  const GuardCase& c = GetParam();
  FakeWindowFinder windows;
  std::vector<std::string> shown;
  auto show = [&](const std::string& text) { shown.push_back(text); };
  // With no windows present, the guard shows nothing but must still have asked for the version's
  // class and title pair, which the last recorded question checks.
  EXPECT_FALSE(RefuseIfBaseProgramRunning(windows, c.version, show));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(windows.questions.back(), std::make_pair(std::string("TApplication"), c.title));

  // Once the exact window exists, the same call refuses and shows exactly one message.
  windows.windows.insert({"TApplication", c.title});
  EXPECT_TRUE(RefuseIfBaseProgramRunning(windows, c.version, show));
  EXPECT_EQ(shown, std::vector<std::string>{c.message});
}

// The expected refusal text for a year, with a "\r\n" line break between its two sentences.
std::string Message(const std::string& year) {
  return "Please CLOSE your Copy of Hintarium-DataBase " + year +
         "\r\nthen come back and try again Update your TipLedger!";
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RefuseTest,
    ::testing::Values(GuardCase{BaseVersion::k2003, "Hintarium-DataBase 2003 v1.o",
                                Message("2003")},
                      GuardCase{BaseVersion::k2004, "Hintarium-DataBase 2004", Message("2004")},
                      GuardCase{BaseVersion::k2005, "Hintarium-DataBase 2005", Message("2005")},
                      GuardCase{BaseVersion::k2006, "Hintarium-DataBase 2006", Message("2006")}));

TEST(RunningCopyGuardTest, OtherTitlesAreNotRecognised) {
  FakeWindowFinder windows;
  windows.windows.insert(
      {"TApplication", "Hintarium-DataBase 2003 v1.0"});  // a zero, not the letter o
  // This has the right title but the class is TForm1, so it must not count.
  windows.windows.insert({"TForm1", "Hintarium-DataBase 2004"});
  int shown = 0;
  auto show = [&](const std::string&) { ++shown; };
  EXPECT_FALSE(RefuseIfBaseProgramRunning(windows, BaseVersion::k2003, show));
  EXPECT_FALSE(RefuseIfBaseProgramRunning(windows, BaseVersion::k2004, show));
  // With these windows present, the 2002 v2 check also finds no match.
  EXPECT_FALSE(RefuseIfBaseProgramRunning(windows, BaseVersion::k2002v2, show));
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace hintarium
