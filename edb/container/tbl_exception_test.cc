/*
 * Checks the full message text and the native code for several codes, with and without a component
 * name and with one or two arguments. It also covers the fallback for an unknown code, and a real
 * database Open that raises code 1081.
 */
#include "edb/container/tbl_exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edb/container/easy_database.h"
#include "edb/container/pfs_test_util.h"

namespace hintarium::edb {
namespace {

using namespace pfs_test;

TEST(TblException, MessagesCarryComponentAndZeroPaddedCode) {
  struct Case {
    int32_t code;
    std::vector<std::string> args;
    std::string component;
    std::string text;
  };
  const Case cases[] = {
      {1081, {}, "EasyDatabase1", "EasyDatabase1: Database name missing - Native error: 01081"},
      {1072, {"Nope"}, "", "Invalid session name 'Nope' - Native error: 01072"},
      {1071,
       {"3"},
       "",
       "Filter expression should be Boolean. Filter type = 3 - Native error: 01071"},
      {32,
       {"cheat", "Titel"},
       "",
       "Distinct index not created. FTableName = 'cheat', FDistinctFields = 'Titel'. - Native "
       "error: 00032"},
      {4711, {}, "T1", "T1: Unknown error - Native error: 04711"},
  };
  for (const Case& c : cases) {
    ETblException e(c.code, c.args, c.component);
    EXPECT_EQ(std::string(e.what()), c.text);
    EXPECT_EQ(e.NativeError(), c.code);
  }
  // 4711 has no row, so it gets row 0, "Unknown error".
  EXPECT_EQ(ETblException(4711).MessageIndex(), 0);

  // The database's name, "EasyDatabase1", becomes the message's component prefix. No database name
  // is set, so Open raises code 1081.
  TEasyDatabase database("EasyDatabase1");
  EXPECT_EQ(MessageOf([&] { database.Open(); }),
            "EasyDatabase1: Database name missing - Native error: 01081");
}

}  // namespace
}  // namespace hintarium::edb
