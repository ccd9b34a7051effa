/*
 * Merges the issue tables news, walks and kons into a 2002 base's cheat.mti, walk.mti and
 * konsole.mti. Each merge is one TransferPass over an issue table that skips untitled records. A
 * located record gets its text replaced under the date rules of its generation; any other record
 * is appended with its counters and flags preset. A TransferTables session closes the viewer's
 * lists, opens the six tables, and on Finish closes them in the same order and reopens the lists.
 * If a pass throws, the session's destructor closes whatever was opened.
 */
#include "update/base_file_name.h"
#include "update/later_date.h"
#include "update/mti_transfer.h"
#include "update/transfer_fields.h"
#include "update/transfer_pass.h"
#include "update/transfer_tables.h"

namespace hintarium {

using namespace transfer;

namespace {

// Selects the field set: kV2 bases also carry the float date copies "FDate" and "FUDate" and the
// counters "favorit" and "rate".
enum class Generation { kV1, kV2 };

// The tables of a 2002 base and of the issue, open for one transfer.
struct Tables2002 {
  Dataset* cheat;
  Dataset* news;
  Dataset* walks;
  Dataset* kons;
  Dataset* walk;
  Dataset* konsole;
};

// Every table is opened through the session, so a failure partway through still gets the earlier
// tables closed.
Tables2002 Open2002Tables(BaseTables& tables, TransferTables& session, const std::string& folder) {
  Tables2002 t;
  t.cheat = &session.Open(tables.MtiTable(BaseFileName(folder, "cheat.mti")));
  t.news = &session.Open(tables.Issue(IssueTable::kNews));
  t.walks = &session.Open(tables.Issue(IssueTable::kWalks));
  t.kons = &session.Open(tables.Issue(IssueTable::kKons));
  t.walk = &session.Open(tables.MtiTable(BaseFileName(folder, "walk.mti")));
  t.konsole = &session.Open(tables.MtiTable(BaseFileName(folder, "konsole.mti")));
  return t;
}

// A record whose "UDate" is set keeps its text unless the issue is later than that date.
bool HeldByUpdateDate(Dataset& record, double issue_date) {
  // Example: with "UDate" at 39400.75 and an issue dated 39330.5, the issue is not later, so the
  // record is held; an empty "UDate" never holds.
  return !Empty(record, "UDate") && !IsLater(issue_date, Date(record, "UDate"));
}

void SetNoFlags(Dataset& record) {
  SetText(record, "NoteFlag", "No");
  SetText(record, "FileFlag", "No");
  SetText(record, "Graphicflag", "No");
}

void MergeCheats(Generation generation, Dataset& news, Dataset& cheat, ProgressBar& progress) {
  TransferPass(news, progress, PassMaximum::kRecordCount, [&] {
    if (Untitled(news)) return;
    // The issue date is read once and used both for the comparison and for the writes.
    double date = Date(news, "Date");
    if (LocateTitle(cheat, news)) {
      // The issue must be strictly later than "Date", so equal dates leave the cheat untouched; a
      // replaced cheat keeps its title and its original "Date".
      if (HeldByUpdateDate(cheat, date) || !IsLater(date, Date(cheat, "Date"))) return;
      cheat.Edit();
      SetText(cheat, "Text", Text(news, "Text"));
      SetDate(cheat, "UDate", date);
      // v1 marks an updated cheat with the flag "2", while v2 records the update day as a float
      // instead.
      if (generation == Generation::kV1) {
        SetText(cheat, "Flag", "2");
      } else {
        SetFloat(cheat, "FUDate", date);
      }
      cheat.Post();
      return;
    }
    cheat.Append();
    SetText(cheat, "Titel", Text(news, "Titel"));
    SetText(cheat, "Text", Text(news, "Text"));
    SetDate(cheat, "Date", date);
    // "FDate" holds the same day number as "Date", stored as a float.
    if (generation == Generation::kV2) SetFloat(cheat, "FDate", date);
    // A new cheat gets the flag "2" in both generations, and its note, file and graphic flags
    // start at "No".
    SetText(cheat, "Flag", "2");
    SetNoFlags(cheat);
    SetInteger(cheat, "wieoft", 0);
    if (generation == Generation::kV2) {
      SetInteger(cheat, "favorit", 0);
      SetInteger(cheat, "rate", 0);
    }
    cheat.Post();
  });
}

// 2002 v1 replaces a known walkthrough whatever the dates and writes no date; 2002 v2 replaces
// it when the issue is later and keeps the date with it.
void MergeWalkthroughs(Generation generation, Dataset& walks, Dataset& walk,
                       ProgressBar& progress) {
  // Unlike the cheat pass, this bar's maximum is the record count minus one.
  TransferPass(walks, progress, PassMaximum::kRecordCountMinusOne, [&] {
    if (Untitled(walks)) return;
    double date = Date(walks, "Date");
    if (LocateTitle(walk, walks)) {
      // v1 replaces the text whatever the dates; only v2 compares them.
      if (generation == Generation::kV2 && !IsLater(date, Date(walk, "Date"))) return;
      walk.Edit();
      SetText(walk, "Text", Text(walks, "Text"));
      if (generation == Generation::kV2) SetDate(walk, "Date", date);
      walk.Post();
      return;
    }
    walk.Append();
    SetText(walk, "Titel", Text(walks, "Titel"));
    SetText(walk, "Text", Text(walks, "Text"));
    if (generation == Generation::kV2) SetDate(walk, "Date", date);
    SetNoFlags(walk);
    SetInteger(walk, "wieoft", 0);
    if (generation == Generation::kV2) SetInteger(walk, "favorit", 0);
    walk.Post();
  });
}

// Console cheats are keyed by title and system. 2002 v1 keeps the date of a replaced record
// and notes the issue's in "EDate"; 2002 v2 tests "UDate" first and moves "Date" on.
void MergeConsoleCheats(Generation generation, Dataset& kons, Dataset& konsole,
                        ProgressBar& progress) {
  TransferPass(kons, progress, PassMaximum::kRecordCountMinusOne, [&] {
    if (Untitled(kons)) return;
    double date = Date(kons, "Date");
    std::string system = Text(kons, "System");
    // The key is the title and the system, so the same title on another system is appended as a
    // new record.
    if (LocateTitleAndSystem(konsole, kons, system)) {
      // Only v2 consults "UDate"; v1 ignores it.
      if (generation == Generation::kV2 && HeldByUpdateDate(konsole, date)) return;
      // v1 leaves "Date" unchanged, so a later run still compares with the record's original date.
      if (!IsLater(date, Date(konsole, "Date"))) return;
      konsole.Edit();
      SetText(konsole, "Text", Text(kons, "Text"));
      if (generation == Generation::kV1) {
        SetDate(konsole, "EDate", date);
      } else {
        SetDate(konsole, "Date", date);
        SetFloat(konsole, "FUDate", date);
      }
      konsole.Post();
      return;
    }
    konsole.Append();
    SetText(konsole, "Titel", Text(kons, "Titel"));
    SetText(konsole, "Text", Text(kons, "Text"));
    SetText(konsole, "System", system);
    SetText(konsole, "art", Text(kons, "art"));
    SetDate(konsole, "Date", date);
    if (generation == Generation::kV2) SetFloat(konsole, "FDate", date);
    SetNoFlags(konsole);
    if (generation == Generation::kV2) SetInteger(konsole, "rate", 0);
    SetInteger(konsole, "wieoft", 0);
    if (generation == Generation::kV2) SetInteger(konsole, "favorit", 0);
    konsole.Post();
  });
}

// Every viewer list stays closed from here until Finish, or until the session is destroyed after
// an error.
void TransferInto2002Base(Generation generation, BaseTables& tables, const std::string& folder,
                          ProgressBar& progress) {
  TransferTables session(tables, ViewerLists::kAll);
  Tables2002 t = Open2002Tables(tables, session, folder);
  MergeCheats(generation, *t.news, *t.cheat, progress);
  MergeWalkthroughs(generation, *t.walks, *t.walk, progress);
  MergeConsoleCheats(generation, *t.kons, *t.konsole, progress);
  session.Finish({t.cheat, t.news, t.walks, t.kons, t.walk, t.konsole});
}

}  // namespace

void TransferInto2002v1Base(BaseTables& tables, const std::string& folder, ProgressBar& progress) {
  TransferInto2002Base(Generation::kV1, tables, folder, progress);
}

void TransferInto2002v2Base(BaseTables& tables, const std::string& folder, ProgressBar& progress) {
  TransferInto2002Base(Generation::kV2, tables, folder, progress);
}

}  // namespace hintarium
