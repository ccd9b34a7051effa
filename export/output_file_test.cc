#include "export/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/exception.h"
#include "platform/scratch_folder.h"

namespace hintarium::exporting {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t FileCount(const ScratchFolder& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.path()), {}));
}

// The target appears whole on success; a failure or an abandoned file leaves no trace and
// an existing target is kept unless replacing was asked for, also when it appears late.
TEST(OutputFile, TargetAppearsOnlyWhole) {
  ScratchFolder folder;
  std::string target = folder / "out.csv";
  WriteFileAtomically(target, false, [](std::ostream& out) { out << "a,b\r\n"; });
  EXPECT_EQ(Read(target), "a,b\r\n");

  EXPECT_THROW(WriteFileAtomically(target, false, [](std::ostream& out) { out << "new"; }),
               Exception);
  EXPECT_THROW(WriteFileAtomically(target, true,
                                   [](std::ostream& out) {
                                     out << "half";
                                     throw Exception("read error");
                                   }),
               Exception);
  EXPECT_EQ(Read(target), "a,b\r\n");
  EXPECT_EQ(FileCount(folder), 1u);

  std::string late = folder / "late.csv";
  {
    OutputFile file(late, false);
    folder.Write("late.csv", "theirs");
    std::ofstream(file.TemporaryPath()) << "mine";
    EXPECT_THROW(file.Commit(), Exception);
  }
  EXPECT_EQ(Read(late), "theirs");
  EXPECT_EQ(FileCount(folder), 2u);

  WriteFileAtomically(target, true, [](std::ostream& out) { out << "replaced"; });
  EXPECT_EQ(Read(target), "replaced");
}

}  // namespace
}  // namespace hintarium::exporting
