/*
 * Merges an issue's three content tables into an .edb base's "cheat", "walk" and "konsole" tables,
 * then records the issue in "update". TransferIntoEdbBase opens every table through one
 * TransferTables session, runs one TransferPass per issue table, and finishes the session. Each
 * pass looks up the issue row's title, plus the mapped system for consoles. A found record gets
 * the issue text only when the issue date is later than its "ADate" and, for cheats and consoles,
 * when "UDate" does not hold it. A missing record is appended with "Flag" 2 and zeroed counters.
 */
#include "update/edb_transfer.h"

#include "data/exception.h"
#include "platform/file_io.h"
#include "update/base_file_name.h"
#include "update/later_date.h"
#include "update/transfer_fields.h"
#include "update/transfer_pass.h"
#include "update/transfer_tables.h"

namespace hintarium {

using namespace transfer;

namespace {

// A record whose "UDate" is set keeps its text unless the issue is later than that date.
bool HeldByUpdateDate(Dataset& record, double issue_date) {
  // Equal dates hold the record, since IsLater is false for them: Beta's "UDate", equal to the
  // issue date, keeps its text. An empty "UDate" never holds a record.
  return !Empty(record, "UDate") && !IsLater(issue_date, Number(record, "UDate"));
}

void SetNoFlags(Dataset& record) {
  SetText(record, "NoteFlag", "No");
  SetText(record, "FileFlag", "No");
  SetText(record, "FileFlag1", "No");
  SetText(record, "Graphicflag", "No");
}

// Replaces the text of a known record; "ADate" and "Flag" stay.
void ReplaceText(Dataset& record, Dataset& issue, double date) {
  record.Edit();
  SetText(record, "Text", Text(issue, "Text"));
  // "UDate" takes the issue date, which holds the record against the same issue on a later run.
  SetFloat(record, "UDate", date);
}

void MergeCheats(Dataset& news, Dataset& cheat, ProgressBar& progress) {
  // With kRecordCount the progress maximum is the issue table's record count (8 for 8 news); the
  // other two passes use one less.
  TransferPass(news, progress, PassMaximum::kRecordCount, [&] {
    // Rows without a title are passed over and never added.
    if (Untitled(news)) return;
    double date = Date(news, "Date");
    if (LocateTitle(cheat, news)) {
      // Either reason keeps the base record as it is, with no Edit started.
      if (HeldByUpdateDate(cheat, date) || !IsLater(date, Number(cheat, "ADate"))) return;
      ReplaceText(cheat, news, date);
      cheat.Post();
      return;
    }
    cheat.Append();
    SetText(cheat, "Titel", Text(news, "Titel"));
    SetText(cheat, "Text", Text(news, "Text"));
    SetFloat(cheat, "ADate", date);
    // Added rows get "Flag" 2, while a replaced row keeps its own "Flag".
    SetInteger(cheat, "Flag", 2);
    SetNoFlags(cheat);
    SetInteger(cheat, "wieoft", 0);
    SetInteger(cheat, "favorit", 0);
    SetInteger(cheat, "rate", 0);
    SetText(cheat, "Seite", Text(news, "Seite"));
    cheat.Post();
  });
}

// Walkthroughs know no "UDate" test: a later issue always replaces the text.
void MergeWalkthroughs(Dataset& walks, Dataset& walk, ProgressBar& progress) {
  TransferPass(walks, progress, PassMaximum::kRecordCountMinusOne, [&] {
    if (Untitled(walks)) return;
    double date = Date(walks, "Date");
    if (LocateTitle(walk, walks)) {
      // Only "ADate" decides here: Walk A, with a newer "UDate" and an older "ADate", is replaced.
      if (!IsLater(date, Number(walk, "ADate"))) return;
      ReplaceText(walk, walks, date);
      walk.Post();
      return;
    }
    walk.Append();
    SetText(walk, "Titel", Text(walks, "Titel"));
    SetText(walk, "Text", Text(walks, "Text"));
    SetFloat(walk, "ADate", date);
    SetText(walk, "NoteFlag", "No");
    SetText(walk, "FileFlag", "No");
    SetInteger(walk, "Flag", 2);
    SetText(walk, "FileFlag1", "No");
    SetText(walk, "Graphicflag", "No");
    SetInteger(walk, "rate", 0);
    SetInteger(walk, "wieoft", 0);
    SetInteger(walk, "favorit", 0);
    SetText(walk, "Seite", Text(walks, "Seite"));
    walk.Post();
  });
}

void MergeConsoleCheats(Dataset& kons, Dataset& konsole, ProgressBar& progress) {
  TransferPass(kons, progress, PassMaximum::kRecordCountMinusOne, [&] {
    if (Untitled(kons)) return;
    double date = Date(kons, "Date");
    // The mapped system serves both as the lookup key and as the stored value, so "Playstation" in
    // the issue matches "Playstation 1" and writes it.
    std::string system = MapSystemName(Text(kons, "System"));
    if (LocateTitleAndSystem(konsole, kons, system)) {
      if (HeldByUpdateDate(konsole, date) || !IsLater(date, Number(konsole, "ADate"))) return;
      ReplaceText(konsole, kons, date);
      // Only a replacement sets "Datumup"; new records get "Datum" instead.
      SetDate(konsole, "Datumup", date);
      SetText(konsole, "System", system);
      konsole.Post();
      return;
    }
    konsole.Append();
    SetText(konsole, "Titel", Text(kons, "Titel"));
    SetText(konsole, "Text", Text(kons, "Text"));
    SetText(konsole, "System", system);
    SetText(konsole, "art", Text(kons, "art"));
    SetFloat(konsole, "ADate", date);
    SetDate(konsole, "Datum", date);
    SetInteger(konsole, "Flag", 2);
    SetNoFlags(konsole);
    SetInteger(konsole, "rate", 0);
    SetInteger(konsole, "wieoft", 0);
    SetInteger(konsole, "favorit", 0);
    SetText(konsole, "Seite", Text(kons, "Seite"));
    konsole.Post();
  });
}

// The base's list of received issues gets this issue, marked "Yes".
void RecordIssue(Dataset& update) {
  // A row with the issue's name is edited rather than added, so repeated runs keep a single row
  // and set "Ok" back to "Yes".
  if (update.Locate("Issue", {Value::Text(kIssueName)}, 0)) {
    update.Edit();
  } else {
    update.Append();
    SetText(update, "Issue", kIssueName);
  }
  SetText(update, "Ok", "Yes");
  update.Post();
}

}  // namespace

std::string EdbDatabaseFile(const std::string& folder) {
  return BaseFileName(folder, "hintarium.edb");
}

std::string MapSystemName(const std::string& system) {
  // Only an exact match is mapped; "PlayStation" stays as it is.
  return system == "Playstation" ? std::string("Playstation 1") : system;
}

void TestEdbBase(BaseTables& tables, const std::string& folder) {
  std::string file = EdbDatabaseFile(folder);
  // Checked before any table is asked for, so no database is opened on a missing file.
  if (!SystemFileIo().IsFile(file)) {
    throw Exception("Database file not found: " + file);
  }
  Dataset& update = tables.EdbTable(file, "update");
  // Opening and closing is the whole test: in the tests, a wrong password or a damaged file makes
  // Open throw.
  update.Open();
  update.Close();
}

void TransferIntoEdbBase(BaseTables& tables, const std::string& folder, ProgressBar& progress) {
  std::string file = EdbDatabaseFile(folder);
  // As the journal test shows, the session closes the lists before the first open and reopens them
  // at the end. Tables open in pairs, each base table followed by its issue table.
  TransferTables session(tables, ViewerLists::kAll);
  Dataset& cheat = session.Open(tables.EdbTable(file, "cheat"));
  Dataset& news = session.Open(tables.Issue(IssueTable::kNews));
  Dataset& walk = session.Open(tables.EdbTable(file, "walk"));
  Dataset& walks = session.Open(tables.Issue(IssueTable::kWalks));
  Dataset& konsole = session.Open(tables.EdbTable(file, "konsole"));
  Dataset& kons = session.Open(tables.Issue(IssueTable::kKons));
  Dataset& update = session.Open(tables.EdbTable(file, "update"));

  MergeCheats(news, cheat, progress);
  MergeWalkthroughs(walks, walk, progress);
  MergeConsoleCheats(kons, konsole, progress);
  // RecordIssue runs after all three passes, so the issue is entered only when none of them threw.
  RecordIssue(update);

  // The base tables are finished before the issue tables.
  session.Finish({&cheat, &walk, &konsole, &update, &news, &walks, &kons});
}

}  // namespace hintarium
