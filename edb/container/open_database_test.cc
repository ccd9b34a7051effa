/*
 * Checks that OpenDatabase refuses a missing container for reading without creating it, and makes
 * it when writing. It also checks that, once the writer's scope has closed it, the same database
 * name and file open again read-only with the creating password.
 */
#include "edb/container/open_database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "edb/container/database_manager.h"
#include "platform/scratch_folder.h"

namespace hintarium::edb {
namespace {

TEST(OpenDatabase, AReadOnlyOpenNeedsTheFileAndAWritableOneMakesIt) {
  ScratchFolder dir;
  const std::string file = dir / "base.edb";
  try {
    OpenDatabase reading("OpenDatabaseTest", file, "", true);
    FAIL() << "a missing container opened for reading";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "File not found: " + file);
  }
  // The failed read-only open must leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(file));
  {
    OpenDatabase writing("OpenDatabaseTest", file, "secret", false);
    EXPECT_EQ(writing.Name(), "OpenDatabaseTest");
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  OpenDatabase reading("OpenDatabaseTest", file, "secret", true);  // the name is free again
  EXPECT_EQ(reading.Manager().Location(), file);
}

}  // namespace
}  // namespace hintarium::edb
