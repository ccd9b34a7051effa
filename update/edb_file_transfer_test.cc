// The transfer into an .edb base on a real, encrypted "hintarium.edb" written by the engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "edb/container/esfs_disk_file.h"
#include "platform/fake_process_control.h"
#include "platform/fake_registry.h"
#include "platform/fake_shell.h"
#include "platform/fake_window_finder.h"
#include "update/base_update.h"
#include "update/edb_demo_base.h"
#include "update/edb_transfer.h"
#include "update/fake_update_run_ui.h"
#include "update/file_base_tables.h"
#include "update/transfer_test_support.h"
#include "update/update_run.h"

namespace hintarium {

using edb::TESFSDiskFile;

namespace {

using namespace transfer_test;

// The demo base and the fixture's FileBaseTables both use this password, so the fixture can open
// the encrypted file.
constexpr const char kPassword[] = "base password";
// The number of made-up rows in each content table. Every size check below adds it to the rows the
// test sets up.
constexpr int kInvented = 4;

// Reads the whole file as raw bytes. The tests use it to show that failed or refused steps leave
// the file unchanged byte for byte, and that record text does not appear in it.
std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// System is the last parameter because only console records need it, while the returned aggregate
// follows the field order of EdbBaseRecord.
EdbBaseRecord Base(const std::string& table, const std::string& title, double date,
                   double update_date = 0, const std::string& system = "") {
  return {table, title, system, date, update_date};
}

// The issue as .mti files beside an .edb base made by CreateEdbBase.
class EdbFileTransferTest : public ::testing::Test {
 protected:
  // The issue tables are written as .mti files in the issue folder. The base gets the same records
  // as the memory-table test, plus four invented rows per table.
  EdbFileTransferTest() : folder_(files_.BaseFolder()), tables_(files_.IssueFolder(), kPassword) {
    std::vector<Row> news;
    for (const char* title : {"Alpha", "Beta", "Gamma", "Kappa", "Delta", "Epsilon"}) {
      news.push_back({{"Titel", T(title)},
                      {"Text", T(std::string(title) + " issue")},
                      {"Date", D(kIssueDate)},
                      {"Seite", T("12")}});
    }
    // This row has no "Date", so its issue date is 0. That is not later than the base's 0.5, so
    // "Undated" keeps its base text.
    news.push_back({{"Titel", T("Undated")}, {"Text", T("Undated issue")}, {"Seite", T("13")}});
    files_.Create(files_.IssueFolder() + "news.mti", IssueCheatColumns(), news);
    std::vector<Row> walks;
    for (const char* title : {"Walk A", "Walk B", "Walk C"}) {
      walks.push_back({{"Titel", T(title)},
                       {"Text", T(std::string(title) + " issue")},
                       {"Date", D(kIssueDate)},
                       {"Seite", T("40")}});
    }
    files_.Create(files_.IssueFolder() + "walks.mti", IssueCheatColumns(), walks);
    std::vector<Row> kons;
    for (auto [title, system] : {std::pair{"Crash", "Playstation"},
                                 {"Spyro", "playstation"},
                                 {"Sonic", "Saturn"},
                                 {"Mario", "Nintendo 64"},
                                 {"Rayman", "Playstation"}}) {
      kons.push_back(IssueConsoleRow(title, system));
    }
    files_.Create(files_.IssueFolder() + "kons.mti", IssueConsoleColumns(), kons);

    // Each base record covers one case of the merge: Alpha is older with no "UDate"; Beta is held
    // by an equal "UDate"; Gamma has an equal "ADate"; Kappa is held by a newer "UDate"; "delta"
    // differs in case from the issue's Delta; the console records are matched by title and mapped
    // system.
    CreateEdbBase(folder_, kPassword, kInvented,
                  {Base("cheat", "Alpha", kOlder), Base("cheat", "Beta", kOlder, kIssueDate),
                   Base("cheat", "Gamma", kIssueDate), Base("cheat", "Kappa", kOlder, kNewer),
                   Base("cheat", "delta", kOlder), Base("cheat", "Undated", 0.5),
                   Base("walk", "Walk A", kOlder, kNewer), Base("walk", "Walk C", kIssueDate),
                   Base("konsole", "Crash", kOlder, 0, "Playstation 1"),
                   Base("konsole", "Sonic", kOlder, 0, "Dreamcast"),
                   Base("konsole", "Mario", kOlder, kIssueDate, "Nintendo 64")});
  }

  // Goes through EdbDatabaseFile so that the path matches the one the transfer uses.
  std::string File() const { return EdbDatabaseFile(folder_); }
  std::vector<Row> Read(const std::string& name) {
    // Reads through the fixture's own FileBaseTables, the same object Transfer writes through.
    return ReadRows(tables_.EdbTable(File(), name));
  }
  void Transfer() {
    // The base test runs before the transfer, so an unusable base throws before any table is
    // written.
    TestEdbBase(tables_, folder_);
    TransferIntoEdbBase(tables_, folder_, progress_);
  }

  MtiFileBackend files_;  // the issue's .mti files
  std::string folder_;
  FileBaseTables tables_;
  RecordingProgressBar progress_;
};

TEST_F(EdbFileTransferTest, MergesTheIssueIntoTheBase) {
  Transfer();

  std::vector<Row> cheat = Read("cheat");
  // 4 invented rows + 6 base rows + Delta and Epsilon = 12. "Undated" is matched by title, not
  // added.
  ASSERT_EQ(cheat.size(), kInvented + 8u);  // Delta and Epsilon added
  Row alpha = RowWith(cheat, "Alpha");      // older "ADate", no "UDate": replaced
  EXPECT_EQ(Text(alpha, "Text"), "Alpha issue");
  EXPECT_EQ(Number(alpha, "UDate"), kIssueDate);
  EXPECT_EQ(Number(alpha, "ADate"), kOlder);
  // "Flag" stays 1 because ReplaceText changes only "Text" and "UDate".
  EXPECT_EQ(alpha.at("Flag"), I(1));
  // "UDate" equal, "ADate" equal, "UDate" newer, other letter case, no issue date: kept.
  for (const char* kept : {"Beta", "Gamma", "Kappa", "delta", "Undated"}) {
    EXPECT_EQ(Text(RowWith(cheat, kept), "Text"), std::string(kept) + " base") << kept;
  }
  Row delta = RowWith(cheat, "Delta");
  Row expected = {{"Titel", T("Delta")},    {"Text", T("Delta issue")},
                  {"ADate", F(kIssueDate)}, {"Flag", I(2)},
                  {"NoteFlag", T("No")},    {"FileFlag", T("No")},
                  {"FileFlag1", T("No")},   {"Graphicflag", T("No")},
                  {"wieoft", I(0)},         {"favorit", I(0)},
                  {"rate", I(0)},           {"Seite", T("12")}};
  EXPECT_EQ(delta, expected);
  // No issue title matches the invented rows, so they keep their text.
  EXPECT_EQ(Text(RowWith(cheat, "Game 1"), "Text"), "Game 1 base");

  std::vector<Row> walk = Read("walk");
  // 4 invented rows + Walk A and Walk C + the added Walk B = 7.
  ASSERT_EQ(walk.size(), kInvented + 3u);
  EXPECT_EQ(Text(RowWith(walk, "Walk A"), "Text"),
            "Walk A issue");  // no "UDate" test for walkthroughs
  EXPECT_EQ(Text(RowWith(walk, "Walk C"), "Text"), "Walk C base");
  EXPECT_EQ(Number(RowWith(walk, "Walk B"), "ADate"), kIssueDate);

  std::vector<Row> konsole = Read("konsole");
  // 4 invented rows + 3 base rows + Spyro, Sonic on "Saturn" and Rayman = 10. Crash matches once
  // "Playstation" is mapped to "Playstation 1".
  ASSERT_EQ(konsole.size(), kInvented + 6u);
  Row crash = RowWith(konsole, "Crash", "Playstation 1");
  EXPECT_EQ(Text(crash, "Text"), "Crash issue");
  EXPECT_EQ(crash.at("Datumup"), D(kIssueDate));
  EXPECT_EQ(Number(crash, "UDate"), kIssueDate);
  // Rayman is added under the mapped name, while Spyro's lowercase "playstation" passes through
  // unmapped.
  EXPECT_EQ(RowWith(konsole, "Rayman").at("System"), T("Playstation 1"));
  EXPECT_EQ(RowWith(konsole, "Spyro").at("System"), T("playstation"));
  EXPECT_EQ(Text(RowWith(konsole, "Sonic", "Dreamcast"), "Text"), "Sonic base");
  Row saturn = RowWith(konsole, "Sonic", "Saturn");
  EXPECT_EQ(saturn.at("Datum"), D(kIssueDate));
  // A newly added console record gets "Datum" but neither update date.
  EXPECT_FALSE(Has(saturn, "UDate") || Has(saturn, "Datumup"));
  EXPECT_EQ(Text(RowWith(konsole, "Mario"), "Text"), "Mario base");

  // The demo base's 08/2006 row stays first, and RecordIssue appends the issue's own row after it.
  EXPECT_EQ(Read("update"),
            (std::vector<Row>{{{"Issue", T("Hintarium 08/2006")}, {"Ok", T("Yes")}},
                              {{"Issue", T("Hintarium 09/2006")}, {"Ok", T("Yes")}}}));
}

TEST_F(EdbFileTransferTest, ASecondRunChangesNothing) {
  // After the first run, every matched record's dates equal the issue date and every added record
  // exists. A second run therefore finds nothing later and nothing missing.
  Transfer();
  std::vector<Row> cheat = Read("cheat"), walk = Read("walk"), konsole = Read("konsole"),
                   update = Read("update");
  Transfer();
  EXPECT_EQ(Read("cheat"), cheat);
  EXPECT_EQ(Read("walk"), walk);
  EXPECT_EQ(Read("konsole"), konsole);
  EXPECT_EQ(Read("update"), update);
}

TEST_F(EdbFileTransferTest, TheChangesAreInTheFileForTheNextProgram) {
  {
    FileBaseTables run(files_.IssueFolder(), kPassword);
    TransferIntoEdbBase(run, folder_, progress_);
  }
  // The container is encrypted: no text of the records shows in the file.
  EXPECT_EQ(Bytes(File()).find("Alpha issue"), std::string::npos);
  EXPECT_EQ(Text(RowWith(Read("cheat"), "Alpha"), "Text"), "Alpha issue");
}

TEST_F(EdbFileTransferTest, AWrongOrMissingPasswordFailsTheBaseTestAndLeavesTheFile) {
  std::string before = Bytes(File());
  // Both an empty password and a wrong one must make the base test throw Exception.
  for (const char* password : {"wrong password", ""}) {
    FileBaseTables other(files_.IssueFolder(), password);
    EXPECT_THROW(TestEdbBase(other, folder_), Exception) << password;
  }
  // The file keeps its bytes, and the right password still opens it afterwards, so the failed
  // opens left nothing behind that blocks the next one.
  EXPECT_EQ(Bytes(File()), before);
  TestEdbBase(tables_, folder_);
}

TEST_F(EdbFileTransferTest, ADamagedDatabaseFailsTheBaseTestAndOthersStillOpen) {
  ScratchFolder damaged;
  // A file of 3000 'x' bytes under the expected name passes the file check but must fail when the
  // table is opened.
  std::string file = damaged.Write("hintarium.edb", std::string(3000, 'x'));
  EXPECT_THROW(TestEdbBase(tables_, damaged.path() + "/"), Exception);
  EXPECT_EQ(Bytes(file), std::string(3000, 'x'));
  // The good base still opens after the database was pointed elsewhere, also after a base
  // without a password (opening that one clears the database's password).
  TestEdbBase(tables_, folder_);
  ScratchFolder plain;
  // A base with an empty password and no rows, opened between two opens of the encrypted base.
  CreateEdbBase(plain.path() + "/", "", 0, {});
  TestEdbBase(tables_, plain.path() + "/");
  TestEdbBase(tables_, folder_);
}

TEST_F(EdbFileTransferTest, TheDemoBaseIsNotMadeOverAnExistingOne) {
  std::string before = Bytes(File());
  // CreateEdbBase checks for the file before opening anything, so the throw leaves the old bytes
  // in place.
  EXPECT_THROW(CreateEdbBase(folder_, kPassword, 1, {}), Exception);
  EXPECT_EQ(Bytes(File()), before);
}

// A whole run with the 2004 base installed: transferred with the installed-base password,
// passed by with another one and named at the end, untouched.
TEST_F(EdbFileTransferTest, TheUpdateRunTransfersTheBaseOrPassesItByOnAWrongPassword) {
  FakeRegistry registry;
  // The fake registry points the 2004 base at folder_, so that RunUpdate finds the demo base
  // there.
  registry.SetString(RegistryKeyOf(BaseVersion::k2004), "Cheat", folder_);
  registry.SetInteger(RegistryKeyOf(BaseVersion::k2004), "Zahl", 7);
  FakeProcessControl processes;
  FakeWindowFinder windows;
  FakeShell shell;
  std::string before = Bytes(File());
  {
    // With the wrong password RunUpdate still completes. It skips the 2004 base and reports it in
    // a message that names the folder and the failed base test.
    FileBaseTables wrong(files_.IssueFolder(), "wrong password");
    FakeUpdateRunUi ui;
    EXPECT_EQ(
        RunUpdate(UpdateEntry::kUpdateButton, {registry, processes, windows, shell, wrong}, ui),
        UpdateRunEnd::kCompleted);
    // Five UI events: index 2 is the skip and index 3 the closing message.
    ASSERT_EQ(ui.events.size(), 5u);
    EXPECT_EQ(ui.events[2], "skipped 2004");
    EXPECT_TRUE(ui.events[3].starts_with(
        "message No Hintarium-DataBase was updated:\r\n\r\nHintarium-Database 2004 in " + folder_ +
        ": not updated - stopped while testing the base: "))
        << ui.events[3];
  }
  // The skipped base keeps its bytes.
  EXPECT_EQ(Bytes(File()), before);

  FakeUpdateRunUi ui;
  EXPECT_EQ(
      RunUpdate(UpdateEntry::kUpdateButton, {registry, processes, windows, shell, tables_}, ui),
      UpdateRunEnd::kCompleted);
  // With the right password the base is transferred, and the UI events come in this order.
  EXPECT_EQ(ui.events,
            (std::vector<std::string>{"wait cursor", "line " + folder_, "transferred 2004",
                                      "check mark 5", "normal cursor"}));
  // The 08/2006 row plus the new issue's row.
  EXPECT_EQ(Read("update").size(), 2u);
  EXPECT_EQ(Text(RowWith(Read("cheat"), "Alpha"), "Text"), "Alpha issue");
}

// A writer of the container, as another program's open of the base.
bool WriterOpens(const std::string& file) {
  // Opens its own TESFSDiskFile with the same arguments as the writer in the test below. The
  // result tells whether another writer could open the container at that moment.
  TESFSDiskFile writer(file, false, false);
  return writer.Open(false);
}

TEST_F(EdbFileTransferTest, WritersAreRefusedFromBeforeTheCopyUntilAfterTheSwap) {
  InstalledBase base;
  base.version = BaseVersion::k2004;
  base.installed = true;
  base.folder = folder_;
  std::string before = Bytes(File());
  {
    // This handle stays open through the whole call, so the update has to fail.
    TESFSDiskFile writer(File(), false, false);  // started before the update
    ASSERT_TRUE(writer.Open(false));
    try {
      // Expected to throw BaseUpdateError at the copy step, with a message saying the file cannot
      // be opened for exclusive use.
      UpdateBaseOnWorkingCopy(tables_, base, progress_, BaseUpdateOptions{});
      ADD_FAILURE() << "the update went on beside a writer";
    } catch (const BaseUpdateError& e) {
      EXPECT_EQ(e.Step(), BaseUpdateStep::kCopy);
      EXPECT_NE(std::string(e.what()).find(File() + " cannot be opened for exclusive use."),
                std::string::npos)
          << e.what();
    }
  }
  // The refused update leaves the base untouched.
  EXPECT_EQ(Bytes(File()), before);

  std::vector<std::string> refused_at;  // steps of the swap at which a writer was refused
  BaseUpdateOptions options;
  // Called at each swap step with the step's name. At steps that do not start with "move new", a
  // reader must still be able to open the file, and a refused writer adds the step to refused_at.
  options.swap_hook = [&](const std::string& step) {
    TESFSDiskFile reader(File(), false, true);
    EXPECT_TRUE(step.starts_with("move new") || reader.Open(false))
        << "readers share the base: " << step;
    if (!step.starts_with("move new") && !WriterOpens(File())) refused_at.push_back(step);
  };
  bool writer_refused_before_transfer = false;
  // The last argument runs before the transfer. It checks that a writer is already refused at that
  // point, and returns true so the update goes on.
  UpdateBaseOnWorkingCopy(tables_, base, progress_, options, [&] {
    writer_refused_before_transfer = !WriterOpens(File());
    return true;
  });
  EXPECT_TRUE(writer_refused_before_transfer);
  // Writers are refused at exactly these three steps among those not named "move new".
  EXPECT_EQ(refused_at,
            (std::vector<std::string>{"journal", "backup folder", "move old hintarium.edb"}));
  // Once the update has ended, a writer can open the file again.
  EXPECT_TRUE(WriterOpens(File())) << "the hold ends with the update";
  EXPECT_EQ(Text(RowWith(Read("cheat"), "Alpha"), "Text"), "Alpha issue");
}

}  // namespace
}  // namespace hintarium
