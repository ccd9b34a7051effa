/*
 * Checks the issue tables before a run touches any base. First each table's file check runs, then
 * every record is read through a TransferTables session that covers all viewer lists. Any fault,
 * whether thrown or reported, ends in IssueDamaged, with a rebuild command when the tables can
 * give one. Records with an empty title do not stop the run; they are only collected and returned.
 */
#include "update/issue_check.h"

#include <exception>

#include "update/repair_hint.h"
#include "update/transfer_fields.h"
#include "update/transfer_tables.h"

namespace hintarium {
namespace {

[[noreturn]] void Damaged(BaseTables& tables, IssueTable table, const std::string& fault) {
  std::string message =
      std::string("The issue table ") + IssueFileName(table) + " is damaged: " + fault;
  std::string command = tables.IssueRebuildCommand(table);
  // An empty command means the tables offer no rebuild, and the hint is left out.
  if (!command.empty())
    message += "\r\n\r\nThe table can be rebuilt from what is still readable:\r\n" + command;
  message += "\r\n\r\nThe update stopped before any base was touched.";
  throw IssueDamaged(message);
}

}  // namespace

const char* IssueFileName(IssueTable table) {
  return table == IssueTable::kNews    ? "news.mti"
         : table == IssueTable::kWalks ? "walks.mti"
                                       : "kons.mti";
}

std::vector<std::string> CheckIssue(BaseTables& tables) {
  const IssueTable all[] = {IssueTable::kNews, IssueTable::kWalks, IssueTable::kKons};
  for (IssueTable table : all) {
    std::vector<std::string> faults;
    try {
      faults = tables.CheckIssueTable(table);
    } catch (const std::exception& e) {
      faults.push_back(e.what());
    }
    // Only the first fault goes into the message. The loop stops at the first damaged table,
    // before any record of any table is read.
    if (!faults.empty()) Damaged(tables, table, faults.front());
  }
  std::vector<std::string> untitled;
  TransferTables session(tables, ViewerLists::kAll);
  std::vector<Dataset*> opened;
  for (IssueTable table : all) {
    try {
      Dataset& issue = session.Open(tables.Issue(table));
      opened.push_back(&issue);
      issue.First();
      // number counts from 1, so the message gives the record's position as a person counts it.
      for (int number = 1; !issue.Eof(); ++number, issue.Next()) {
        if (transfer::Untitled(issue)) {
          untitled.push_back(std::string(IssueFileName(table)) + " record " +
                             std::to_string(number) + " (no title)");
        }
      }
    } catch (const std::exception& e) {
      Damaged(tables, table, e.what());
    }
  }
  // Damaged throws on any failure, so these closes and Finish run only when all three tables were
  // read to the end.
  for (Dataset* issue : opened) issue->Close();
  session.Finish({});
  return untitled;
}

}  // namespace hintarium
