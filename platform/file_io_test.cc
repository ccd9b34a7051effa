#include "platform/file_io.h"

#include <gtest/gtest.h>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

TEST(FileIoTest, CanWriteFileAnswersForFilesThatAreThereOnly) {
  ScratchFolder folder;
  struct Case {
    std::string path;
    bool writable;
  } cases[] = {
      {folder.Write("table.mti", "bytes"), true},
      {folder / "missing.mti", false},
      {folder / "gone/table.mti", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanWriteFile(c.path), c.writable) << c.path;
}

}  // namespace
}  // namespace hintarium
