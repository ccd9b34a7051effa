/*
 * Steps the issue table from its first record to Eof, making each record current for the action
 * and reporting its zero-based index, then puts the bar at its maximum.
 */
#include "update/transfer_pass.h"

#include <algorithm>

namespace hintarium {

void TransferPass(Dataset& issue, ProgressBar& progress, PassMaximum maximum,
                  const std::function<void()>& action) {
  issue.First();
  int count = issue.RecordCount();
  int top = std::max(0, maximum == PassMaximum::kRecordCount ? count : count - 1);
  progress.SetMinimum(0);
  progress.SetMaximum(top);
  for (int index = 0; !issue.Eof(); ++index) {
    progress.SetPosition(index);
    action();
    issue.Next();
  }
  progress.SetPosition(top);
}

}  // namespace hintarium
