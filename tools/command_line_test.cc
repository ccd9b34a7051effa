// Runs the built hintarium-tool as a user would and judges its exit codes, its password
// sources and what it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "edb/container/single_file_system.h"
#include "mti/definition_lock.h"
#include "mti/table_files.h"
#include "platform/scratch_folder.h"
#include "tools/edb_commands.h"
#include "tools/exit_codes.h"
#include "tools/mti_commands.h"

namespace hintarium::tool {

using edb::fmOpenReadWrite;
using edb::fmShareExclusive;
using edb::kNormalPageSize;
using edb::kNormalPagesPerExtent;
using edb::TESingleFileSystem;
using mti::DefinitionLock;
using mti::TableFiles;
using mti::TableOpenMode;

namespace {

// An .mti table with a string field of size 41 as primary key and a memo; the second record in
// kMtiRecords leaves the memo out.
const char* kMtiSchema =
    R"({"fields": [{"name": "Titel", "type": "S", "size": 41}, {"name": "Text", "type": "M"}],
  "indexes": [{"name": "Primary", "fields": ["Titel"], "options": ["primary"]}]})";
const char* kMtiRecords = R"([{"Titel": "Alpha", "Text": "Press X"}, {"Titel": "Beta"}])";
// One encrypted table with a password of its own, kTablePassword, so reading its records needs
// both the database password and the table password.
const char* kEdbSchema =
    R"({"tables": [{"name": "cheat", "encrypted": true, "password": "table-secret",
  "fields": [{"name": "Titel", "type": "String", "size": 40}, {"name": "Text", "type": "Memo"}],
  "indexes": [{"name": "ByTitle", "fields": "Titel"}]}]})";
const char* kEdbRecords = R"({"cheat": [{"Titel": "Alpha", "Text": "Press X"}]})";

// The database password; the password files written in SetUp hold it followed by a line end.
constexpr char kPassword[] = "db-secret";
constexpr char kTablePassword[] = "table-secret";

// What one run left behind; exit_code stays -1 when the process did not end with a normal exit.
struct ToolRun {
  int exit_code = -1;
  std::string out, err;
};

// The whole file as bytes; a file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp builds a good table and a copy with three bytes appended to its data file, plus an
    // encrypted database and a copy with one byte overwritten, along with password files and a
    // settings file.
    mti_ = folder_ / "good/cheat.mti";
    std::filesystem::create_directories(folder_ / "good");
    CreateMtiTable(mti_, nlohmann::json::parse(kMtiSchema), nlohmann::json::parse(kMtiRecords));
    // The copy matches the good table until the append below lengthens its data file, which check
    // must then report.
    std::filesystem::copy(folder_ / "good", folder_ / "damaged");
    std::ofstream(TableFiles(folder_ / "damaged/cheat.mti").Data(),
                  std::ios::app | std::ios::binary)
        << "xyz";
    edb_ = folder_ / "base.edb";
    CreateEdbDatabase(edb_, nlohmann::json::parse(kEdbSchema), nlohmann::json::parse(kEdbRecords),
                      kPassword);
    damaged_edb_ = folder_ / "damaged.edb";
    std::filesystem::copy_file(edb_, damaged_edb_);
    {  // spoil the checksum of the container's first free-space page (page 1)
      std::fstream raw(damaged_edb_, std::ios::in | std::ios::out | std::ios::binary);
      raw.seekp(280 + 4096 + 32 + 10);
      raw.put('\x5a');
    }
    // The two files end in \n and \r\n, so the file cases in PasswordSources pass only if the tool
    // drops either line end when it reads a password file.
    password_file_ = folder_.Write("password", std::string(kPassword) + "\n");
    table_password_file_ = folder_.Write("table-password", std::string(kTablePassword) + "\r\n");
    wrong_password_file_ = folder_.Write("wrong-password", "not-the-one\n");
    // RegistryFile names none.reg, which SetUp never writes.
    config_ =
        folder_.Write("hintarium.ini", "[General]\nRegistryFile=" + (folder_ / "none.reg") + "\n");
  }

  // The environment of a run: a settings file of its own, no password variables but `extra`.
  std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    // execve gets only this list, so nothing from the test process's own environment reaches the
    // tool.
    std::vector<std::string> env = {"HINTARIUM_CONFIG=" + config_, "HOME=" + folder_.path(),
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The array execve wants: each entry points into `strings`, which must outlive the call and stay
  // unchanged until then, and a null entry ends it.
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  // Runs the tool with standard input from /dev/null.
  ToolRun Run(std::vector<std::string> args, const std::vector<std::string>& extra_env = {}) {
    // argv[0] is the tool's path itself.
    args.insert(args.begin(), HINTARIUM_TOOL);
    std::vector<std::string> env = Environment(extra_env);
    // Output goes to files rather than pipes, so the parent need not drain anything while it
    // waits; both files are read only after waitpid.
    const std::string out = folder_ / "stdout", err = folder_ / "stderr";
    pid_t pid = fork();
    // In the child, standard input becomes /dev/null, so a password prompt gets no answer, and
    // standard output and error go to the two files.
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      execve(args[0].c_str(), Pointers(args).data(), Pointers(env).data());
      // Reached only when execve failed; _exit ends the child without running the test process's
      // exit handlers, and 127 becomes its exit code.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }

  // Runs the tool on a terminal of its own, answering its password prompt with `answer`;
  // everything the terminal showed. Exit code kNoTerminal when the machine has no
  // pseudo-terminals.
  static constexpr int kNoTerminal = -2;
  ToolRun RunOnTerminal(std::vector<std::string> args, const std::string& answer) {
    args.insert(args.begin(), HINTARIUM_TOOL);
    std::vector<std::string> env = Environment({});
    int terminal = -1;
    // forkpty gives the child a new pseudo-terminal as its standard streams and hands the parent
    // the master side in `terminal`.
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return {kNoTerminal, "", ""};
    if (pid == 0) {
      execve(args[0].c_str(), Pointers(args).data(), Pointers(env).data());
      _exit(127);
    }
    ToolRun run;
    char buffer[256];
    bool answered = false;
    // Reads everything the terminal shows until the tool ends; the prompt is searched for in all
    // output so far, so a prompt split across two reads is still found.
    for (;;) {
      ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the tool has ended
      run.out.append(buffer, size_t(n));
      // Answers once, at the first prompt, typing the answer and a newline onto the terminal as a
      // user would.
      if (!answered && run.out.find("Password of ") != std::string::npos) {
        std::string line = answer + "\n";
        EXPECT_EQ(write(terminal, line.data(), line.size()), ssize_t(line.size()));
        answered = true;
      }
    }
    // The process is reaped only after reading has ended, so its exit status is final.
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  ScratchFolder folder_;
  std::string mti_, edb_, damaged_edb_, password_file_, table_password_file_, wrong_password_file_,
      config_;
};

// Every exit code, from the cases that give it: 0 done, 1 failed, 2 usage, 3 could not open.
TEST_F(CommandLine, ExitCodes) {
  // Held open read-write for the whole test, so the tool's run on locked/cheat.mti must fail to
  // open it.
  DefinitionLock writer;  // another program writing to a copy of the table
  std::filesystem::copy(folder_ / "good", folder_ / "locked");
  ASSERT_TRUE(writer.TryOpen(folder_ / "locked/cheat.mti", TableOpenMode::kReadWrite));
  std::filesystem::copy_file(edb_, folder_ / "held.edb");
  // Opened with exclusive sharing and kept open until the test ends, so the tool cannot open
  // held.edb.
  TESingleFileSystem holder(folder_ / "held.edb", -1, kNormalPagesPerExtent, kNormalPageSize, "",
                            "", kPassword, false, fmOpenReadWrite | fmShareExclusive);
  // Two tables in one folder make folder_/two a base rather than a single table, for the export
  // case that must refuse it.
  for (const char* name : {"two/a.mti", "two/b.mti"}) {
    std::filesystem::create_directories(folder_ / "two");
    CreateMtiTable(folder_ / name, nlohmann::json::parse(kMtiSchema),
                   nlohmann::json::parse(kMtiRecords));
  }
  const std::string pw = "--password-file=" + password_file_,
                    tpw = "--table-password-file=" + table_password_file_;
  // Each command line, paired with the exit code it must end with.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"--version"}, kExitOk},
      {{"mti", "check", mti_}, kExitOk},
      {{"mti", "dump", mti_, "--json"}, kExitOk},
      {{"edb", "check", edb_, pw, tpw}, kExitOk},
      {{"edb", "dump", edb_ + ":cheat", pw, tpw}, kExitOk},
      {{"count", edb_, "cheat", pw, tpw}, kExitOk},

      {{"mti", "check", folder_ / "damaged/cheat.mti"}, kExitFailed},
      {{"edb", "check", damaged_edb_, pw, tpw}, kExitFailed},
      {{"export", mti_, "--format", "csv", "--out", password_file_},
       kExitFailed},  // exists, no --force

      {{}, kExitUsage},
      {{"frobnicate"}, kExitUsage},
      {{"mti", "check"}, kExitUsage},
      {{"export", mti_, "--format", "xml"}, kExitUsage},
      {{"schema", mti_, "--dialect", "oracle"}, kExitUsage},
      {{"update", "--order", "sideways"}, kExitUsage},
      {{"edb", "ls", edb_, "--password", kPassword, pw}, kExitUsage},
      {{"edb", "dump", edb_, pw}, kExitUsage},  // no table named
      {{"count", mti_, "cheat"}, kExitUsage},
      {{"export", folder_ / "two", "--format", "csv"}, kExitUsage},  // a base is not one table

      {{"mti", "check", folder_ / "missing.mti"}, kExitCannotOpen},
      {{"mti", "check", folder_ / "locked/cheat.mti"}, kExitCannotOpen},
      {{"mti", "dump", folder_ / "missing.mti"}, kExitCannotOpen},
      {{"mti", "create", folder_ / "new.mti", "--schema", folder_ / "missing.json"},
       kExitCannotOpen},
      {{"edb", "check", folder_ / "missing.edb", pw}, kExitCannotOpen},
      {{"edb", "check", edb_, "--password-file=" + wrong_password_file_}, kExitCannotOpen},
      {{"edb", "check", edb_, "--password-file=" + (folder_ / "missing")}, kExitCannotOpen},
      {{"edb", "check", folder_ / "held.edb", pw}, kExitCannotOpen},
      {{"edb", "ls", edb_}, kExitCannotOpen},                 // no password, no terminal to ask on
      {{"edb", "dump", edb_, "cheat", pw}, kExitCannotOpen},  // encrypted table, no table password
      {{"export", edb_ + ":nope", "--format", "csv", pw}, kExitCannotOpen},
  };
  // Each case runs in a fresh process, and the trace shows the command line of a failing case.
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // Success writes nothing to standard error; any other code must print something, either a
    // fault line or an error message.
    if (c.exit_code == kExitOk) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.out + run.err, "");  // a fault found or an error message
    }
  }
  // The refused export named the password file as --out, so the file's bytes must be unchanged.
  EXPECT_EQ(ReadFile(password_file_), std::string(kPassword) + "\n");
}

// Each password source opens the database and its encrypted table; none of them, nor a wrong
// password, is ever printed.
TEST_F(CommandLine, PasswordSources) {
  // Dumping the encrypted table needs both passwords, and each case supplies them in its own way.
  const std::vector<std::string> dump = {"edb", "dump", edb_, "cheat", "--json"};
  struct Case {
    const char* source;
    std::vector<std::string> args, env;
  } cases[] = {
      {"options", {"--password", kPassword, "--table-password", kTablePassword}, {}},
      {"files",
       {"--password-file", password_file_, "--table-password-file", table_password_file_},
       {}},
      {"environment",
       {},
       {std::string("HINTARIUM_PASSWORD=") + kPassword,
        std::string("HINTARIUM_TABLE_PASSWORD=") + kTablePassword}},
      {"option before environment",
       {"--password", kPassword},
       {"HINTARIUM_PASSWORD=not-the-one",
        std::string("HINTARIUM_TABLE_PASSWORD=") + kTablePassword}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> args = dump;
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The case's variables are added to the fixed environment of the run.
    ToolRun run = Run(args, c.env);
    EXPECT_EQ(run.exit_code, kExitOk) << run.err;
    // The JSON dump holds its records in a "records" array, and Alpha is the only record.
    EXPECT_EQ(nlohmann::json::parse(run.out)["records"][0]["Titel"], "Alpha");
    // No password, whether right or wrong, may appear on either stream.
    for (const char* secret : {kPassword, kTablePassword, "not-the-one"}) {
      EXPECT_EQ((run.out + run.err).find(secret), std::string::npos) << secret;
    }
  }
  // A wrong password read from a file must fail to open the database without printing that
  // password.
  ToolRun wrong = Run({"edb", "ls", edb_, "--password-file", wrong_password_file_});
  EXPECT_EQ(wrong.exit_code, kExitCannotOpen);
  EXPECT_EQ((wrong.out + wrong.err).find("not-the-one"), std::string::npos) << wrong.err;
}

// On a terminal the tool asks for a missing database password without echoing what is typed.
TEST_F(CommandLine, PromptsWithoutEchoOnATerminal) {
  // No password is given, so the tool must prompt on the terminal, and the database password is
  // typed in answer.
  ToolRun run = RunOnTerminal({"edb", "ls", edb_}, kPassword);
  if (run.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminal on this machine";
  EXPECT_EQ(run.exit_code, kExitOk) << run.out;
  EXPECT_NE(run.out.find("Password of " + edb_ + ": "), std::string::npos) << run.out;
  // A listing line, an inner file name followed by a tab, shows that the database opened.
  EXPECT_NE(run.out.find("cheat.dat\t"), std::string::npos) << run.out;
  // Echo was off, so the typed password never came back through the terminal.
  EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;

  // A wrong typed password fails to open the database and is not echoed either.
  ToolRun wrong = RunOnTerminal({"edb", "ls", edb_}, "not-the-one");
  EXPECT_EQ(wrong.exit_code, kExitCannotOpen) << wrong.out;
  EXPECT_EQ(wrong.out.find("not-the-one"), std::string::npos) << wrong.out;
}

}  // namespace
}  // namespace hintarium::tool
