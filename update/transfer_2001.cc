#include "update/base_file_name.h"
#include "update/later_date.h"
#include "update/mti_transfer.h"
#include "update/transfer_fields.h"
#include "update/transfer_pass.h"
#include "update/transfer_tables.h"

namespace hintarium {

using namespace transfer;

namespace {

// The cheats flagged "2" by the previous issue become ordinary ones ("1").
void ResetIssueFlags(Dataset& cheat, ProgressBar& progress) {
  TransferPass(cheat, progress, PassMaximum::kRecordCount, [&] {
    if (Text(cheat, "Flag") != "2") return;
    cheat.Edit();
    SetText(cheat, "Flag", "1");
    cheat.Post();
  });
}

// New and newer cheats of the issue, flagged "2". The date goes through its text form.
void MergeCheats(Dataset& news, Dataset& cheat, ProgressBar& progress) {
  TransferPass(news, progress, PassMaximum::kRecordCount, [&] {
    if (Untitled(news)) return;
    if (LocateTitle(cheat, news)) {
      if (!IsLater(Date(news, "Date"), Date(cheat, "Date"))) return;
      cheat.Edit();
    } else {
      cheat.Append();
    }
    SetText(cheat, "Titel", Text(news, "Titel"));
    SetText(cheat, "Text", Text(news, "Text"));
    // An undated issue cheat stays undated (null), not 30.12.1899.
    if (news.FieldByName("Date").IsNull()) {
      cheat.FieldByName("Date").Clear();
    } else {
      SetText(cheat, "Date", Text(news, "Date"));
    }
    SetText(cheat, "Flag", "2");
    cheat.Post();
  });
}

// "new.mti" holds the cheats of the latest issue: title and text.
void CopyIssueCheats(Dataset& news, Dataset& latest, ProgressBar& progress) {
  TransferPass(news, progress, PassMaximum::kRecordCountMinusOne, [&] {
    if (Untitled(news)) return;
    latest.Append();
    SetText(latest, "Titel", Text(news, "Titel"));
    SetText(latest, "Text", Text(news, "Text"));
    latest.Post();
  });
}

}  // namespace

void TransferInto2001Base(BaseTables& tables, const std::string& folder, ProgressBar& progress) {
  TransferTables session(tables, ViewerLists::kPcCheats);
  Dataset& cheat = session.Open(tables.MtiTable(BaseFileName(folder, "cheat.mti")));
  Dataset& news = session.Open(tables.Issue(IssueTable::kNews));
  Dataset& latest = session.Open(tables.MtiTable(BaseFileName(folder, "new.mti")));

  ResetIssueFlags(cheat, progress);
  MergeCheats(news, cheat, progress);
  tables.EmptyTable(latest);
  CopyIssueCheats(news, latest, progress);

  session.Finish({&cheat, &news, &latest});
}

}  // namespace hintarium
