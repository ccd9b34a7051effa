/*
 * Tests the name rule on a table of paths, then FindProcessesByName on a fake /proc tree built in
 * a scratch folder, on a root that does not exist, and on the real /proc. Each fake process is a
 * folder named by its id, holding an "exe" symlink and a "cmdline" file with NUL-separated words.
 */
#include "platform/proc_process_control.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

TEST(ExecutableMatchesTest, ComparesTheFileNamePartUpperCased) {
  struct Case {
    const char* executable;
    bool matches;
  };
  // Matching compares whole names, not substrings: a folder named like the executable, an extra
  // prefix, an extra suffix and an empty name all fail.
  const Case cases[] = {
      {"/opt/hintarium/Hdb0401.exe", true},
      {"/opt/hintarium/HDB0401.EXE", true},
      {"C:\\Program Files\\Hintarium\\hdb0401.exe", true},
      {"Hdb0401.exe", true},
      {"/opt/Hdb0401.exe/wine", false},
      {"/opt/XHdb0401.exe", false},
      {"/opt/Hdb0401.exe.bak", false},
      {"/opt/Hdb0401", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExecutableMatches(c.executable, "Hdb0401.exe"), c.matches) << c.executable;
  // UTF-8 "ü" (C3 BC) becomes Windows-1252 FC, which upper-cases to DC, so it equals the wanted
  // name.
  EXPECT_TRUE(ExecutableMatches("C:\\x\\M\xC3\xBCller.exe", "M\xDCLLER.EXE"))
      << "UTF-8 names, Windows-1252 case";
}

// A /proc-like folder: one folder per process with its "exe" link and "cmdline".
class ProcRootTest : public ::testing::Test {
 protected:
  void AddProcess(const std::string& pid, const std::string& exe, const std::string& cmdline) {
    fs::path process = fs::path(root_.path()) / pid;
    fs::create_directories(process);
    // An empty argument leaves the link or file out, so a process can be given only one of its two
    // name sources.
    if (!exe.empty()) fs::create_symlink(exe, process / "exe");
    if (!cmdline.empty()) root_.Write(pid + "/cmdline", cmdline);
  }

  ScratchFolder root_;
};

TEST_F(ProcRootTest, FindsEveryProcessByExecutableOrArgv0) {
  using namespace std::string_literals;
  AddProcess("101", "/home/u/bases/base2002.exe", "/home/u/bases/base2002.exe\0-x\0"s);
  AddProcess("102", "/home/u/other/base2002.exe", "");
  AddProcess("103", "/usr/bin/wine64-preloader", "C:\\Program Files\\Hintarium\\BASE2002.EXE\0"s);
  AddProcess("104", "/usr/bin/wine64-preloader", "C:\\windows\\system32\\explorer.exe\0"s);
  AddProcess("105", "/opt/base2002.exe (deleted)", "");
  AddProcess("106", "", "base2002.exe\0"s);
  AddProcess("107", "/usr/bin/bash", "-bash\0base2002.exe\0"s);
  AddProcess("self", "/opt/base2002.exe", "");
  AddProcess("0", "/opt/base2002.exe", "");
  root_.Write("12x/cmdline", "base2002.exe");
  ProcProcessControl control(root_.path());
  // 101 matches by both names, 102 and 105 by exe alone (105 after " (deleted)" is stripped), 103
  // by a Wine argv0, and 106 by argv0 alone. 104 runs another Windows program. 107 has the name
  // only as a later argument. The folders "self", "0" and "12x" fail ParsePid.
  EXPECT_EQ(control.FindProcessesByName("Base2002.exe"),
            (std::vector<pid_t>{101, 102, 103, 105, 106}));
  EXPECT_TRUE(control.FindProcessesByName("Hdb0401.exe").empty());
  // Another user's programs are never found, so never ended.
  EXPECT_TRUE(
      ProcProcessControl(root_.path(), getuid() + 1).FindProcessesByName("Base2002.exe").empty());
}

TEST_F(ProcRootTest, AMissingProcFolderFindsNothing) {
  // This folder is never created, so the directory iterator fails at once.
  ProcProcessControl control(root_ / "missing");
  EXPECT_TRUE(control.FindProcessesByName("Base2002.exe").empty());
  // Ending by name with nothing found must return quietly.
  control.TerminateProcessesByName("Base2002.exe");
}

TEST(ProcProcessControlTest, FindsProcessesOfTheRealProcFolder) {
  // Against the real /proc, the test binary's own base name must find at least this process,
  // because it belongs to the current user; nothing is ended here.
  std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  std::vector<pid_t> found = ProcProcessControl().FindProcessesByName(self);
  EXPECT_NE(std::find(found.begin(), found.end(), getpid()), found.end());
}

}  // namespace
}  // namespace hintarium
