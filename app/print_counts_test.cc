#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "mti/mini_table.h"
#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  QString out, err;
};

// Starts the built program with "--print-counts" and a settings file of its own.
class PrintCountsTest : public ::testing::Test {
 protected:
  ProgramRun PrintCounts(const std::string& issue_folder) {
    std::string config = home_.Write("hintarium.ini", "[General]\nIssueFolder=" + issue_folder +
                                                          "\nRegistryFile=" + (home_ / "none.reg") + "\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HINTARIUM_CONFIG"), QString::fromStdString(config));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home_.path()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home_.path()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(HINTARIUM_PROGRAM), {QStringLiteral("--print-counts")});
    ProgramRun run;
    if (!program.waitForFinished(-1)) return run;
    run.exit_code = program.exitCode();
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
  }

  // A copy of the sample issue the build made (other tests read the built one), its files
  // read-only when asked.
  std::string CopyOfBuiltIssue(bool read_only) {
    fs::path built = HINTARIUM_ISSUE_DIR;
    for (const char* stem : {"News", "walks", "kons"}) {
      for (const auto& entry : fs::directory_iterator(built)) {
        if (entry.path().stem() != stem || entry.path().extension().empty()) continue;
        fs::path copy = fs::path(issue_.path()) / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        if (read_only) fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
    }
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
  EXPECT_EQ(run.err.toStdString(), "File not found: " + empty.path() + "/News.mti\n");
}

}  // namespace
}  // namespace hintarium
