/*
 * Runs the built program as a child process with its own settings file, home and runtime folder,
 * and checks what --print-counts, --help, --version and wrong arguments print and return. Expected
 * counts come from opening the same .mti copies directly with TMiniTable, so the program is
 * compared with the table reader instead of fixed numbers. Each fixture owns two ScratchFolders:
 * home_ for the settings file and environment, issue_ for the copied sample issue.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "mti/mini_table.h"
#include "platform/scratch_folder.h"

namespace hintarium {

using mti::TMiniTable;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  QString out, err;
};

// Starts the built program with a settings file of its own.
class PrintCountsTest : public ::testing::Test {
 protected:
  ProgramRun PrintCounts(const std::string& issue_folder) {
    return Start({QStringLiteral("--print-counts")}, issue_folder, QStringLiteral("offscreen"));
  }

  // `platform` names Qt's window system; empty: a machine without any (X11 asked for, no
  // display), where starting the windows would fail.
  ProgramRun Start(const QStringList& arguments, const std::string& issue_folder,
                   const QString& platform) {
    // IssueFolder points at the folder under test; RegistryFile points at a file in home_ that
    // this fixture never creates.
    std::string config =
        home_.Write("hintarium.ini", "[General]\nIssueFolder=" + issue_folder +
                                         "\nRegistryFile=" + (home_ / "none.reg") + "\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no platform named, xcb is asked for and both display variables are removed, so opening
    // a window system fails; --help and --version must still succeed there.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               platform.isEmpty() ? QStringLiteral("xcb") : platform);
    if (platform.isEmpty()) {
      env.remove(QStringLiteral("DISPLAY"));
      env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    env.insert(QStringLiteral("HINTARIUM_CONFIG"), QString::fromStdString(config));
    // HOME and XDG_RUNTIME_DIR point into the scratch folder, so the child's settings and its
    // single-instance socket stay apart from the real user's.
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home_.path()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home_.path()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(HINTARIUM_PROGRAM), arguments);
    ProgramRun run;
    // A run that never finishes leaves exit_code at -1; a crash also gives -1 rather than a code.
    if (!program.waitForFinished(-1)) return run;
    run.exit_code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
  }

  // A copy of the sample issue the build made (other tests read the built one), its files
  // read-only when asked.
  std::string CopyOfBuiltIssue(bool read_only) {
    fs::path built = HINTARIUM_ISSUE_DIR;
    // Every file named News, walks or kons is copied whatever its extension; files without an
    // extension are skipped.
    for (const char* stem : {"News", "walks", "kons"}) {
      for (const auto& entry : fs::directory_iterator(built)) {
        if (entry.path().stem() != stem || entry.path().extension().empty()) continue;
        fs::path copy = fs::path(issue_.path()) / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        // read_only clears every write bit, so the program has to count without opening anything
        // for writing.
        if (read_only)
          fs::permissions(copy,
                          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
    }
    // The trailing slash matters: callers append file names directly, as in folder + "News.mti".
    return issue_.path() + "/";
  }

  static int Count(const std::string& table_path) {
    TMiniTable table;
    table.SetTableName(table_path);
    table.SetReadOnly(true);
    table.Open();
    return table.RecordCount();
  }

  static QString ExpectedCounts(const std::string& folder) {
    return QStringLiteral("News: %1\nwalks: %2\nkons: %3\n")
        .arg(Count(folder + "News.mti"))
        .arg(Count(folder + "walks.mti"))
        .arg(Count(folder + "kons.mti"));
  }

  ScratchFolder home_;
  ScratchFolder issue_;
};

TEST_F(PrintCountsTest, PrintsTheCountOfEveryIssueTable) {
  std::string folder = CopyOfBuiltIssue(false);
  QString expected = ExpectedCounts(folder);
  ProgramRun run = PrintCounts(folder);
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.toStdString(), expected.toStdString());
  EXPECT_FALSE(expected.contains(QStringLiteral(": 0\n")));  // the sample issue is no empty one
}

TEST_F(PrintCountsTest, ReadOnlyIssueFolderStillCounts) {
  std::string folder = CopyOfBuiltIssue(true);
  QString expected = ExpectedCounts(folder);
  ProgramRun run = PrintCounts(folder);
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.toStdString(), expected.toStdString());
}

TEST_F(PrintCountsTest, TableThatFailsGivesItsMessageAndExitCodeOne) {
  ScratchFolder empty;
  ProgramRun run = PrintCounts(empty.path() + "/");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.toStdString(), "");
  // In an empty folder News.mti is the first table to fail, so its message is the only line on
  // stderr and stdout stays empty.
  EXPECT_EQ(run.err.toStdString(), "File not found: " + empty.path() + "/News.mti\n");
}

// --help and --version answer without a window system; a wrong argument is a usage error (2).
TEST_F(PrintCountsTest, HelpVersionAndUsageErrors) {
  const std::string issue = CopyOfBuiltIssue(false);
  ProgramRun help = Start({QStringLiteral("--help")}, issue, QString());
  EXPECT_EQ(help.exit_code, 0) << help.err.toStdString();
  EXPECT_TRUE(help.out.contains(QStringLiteral("--print-counts"))) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
  ProgramRun version = Start({QStringLiteral("--version")}, issue, QString());
  EXPECT_EQ(version.exit_code, 0) << version.err.toStdString();
  EXPECT_EQ(version.out.toStdString(), "hintarium " HINTARIUM_VERSION "\n");

  // An unknown option and a positional argument must each exit with 2 and point to --help;
  // offscreen ensures the failure cannot come from the window system.
  for (const QString& wrong : {QStringLiteral("--no-such-option"), QStringLiteral("News.mti")}) {
    SCOPED_TRACE(wrong.toStdString());
    ProgramRun run = Start({wrong}, issue, QStringLiteral("offscreen"));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out.toStdString(), "");
    EXPECT_TRUE(run.err.contains(QStringLiteral("--help"))) << run.err.toStdString();
  }
}

}  // namespace
}  // namespace hintarium
