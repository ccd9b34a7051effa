#include "export/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace hintarium::exporting {
namespace {

// The bar is redrawn in place when the percentage moves and ends its line with the table.
TEST(ProgressBar, RedrawsOnPercentChangesAndEndsTheLine) {
  std::ostringstream terminal;
  Progress progress = ProgressBar(terminal);
  for (int done = 1; done <= 400; ++done) progress("cheat", done, 400);
  const std::string text = terminal.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 101);  // 0% to 100%
  EXPECT_EQ(text.substr(text.rfind('\r')),
            "\rcheat [##############################] 100%  400/400\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace hintarium::exporting
