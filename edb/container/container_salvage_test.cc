#include "edb/container/container_salvage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edb/container/dir_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/sfs_test_util.h"
#include "edb/container/single_file_system.h"

namespace hintarium {
namespace {

using sfs_test::ReadBytes;
using sfs_test::TempDir;

constexpr int32_t kData = kNormalPageSize - 32;

std::string Text(size_t n, char seed) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(seed + i % 31);
  return text;
}

// A container with "three" (three pages and a bit) and "one" (less than a page).
void Make(const std::string& path, const std::string& three, const std::string& one) {
  TESingleFileSystem sfs(path, -1, kNormalPagesPerExtent, kNormalPageSize, "", "", "pw", false,
                         fmCreate);
  for (const auto& [name, bytes] : {std::pair{"three", three}, std::pair{"one", one}}) {
    const int32_t handle = sfs.FileOpen(name, fmCreate);
    ASSERT_EQ(sfs.FileWrite(handle, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    sfs.FileClose(handle);
  }
}

// The container page that holds page `index` of an inner file.
int32_t PageOf(const std::string& path, const std::string& name, int32_t index) {
  TESingleFileSystem sfs(path, -1, 0, 0, "", "", "pw", false, fmOpenRead | fmShareDenyNone);
  TDIREntry entry = sfs.DirManager().ReadItem(sfs.DirManager().FindItem(name));
  std::vector<int32_t> pages;
  sfs.PageMapManager().GetFilePages(entry, false, pages, 1, int64_t{index} * kData);
  return pages.at(0);
}

TEST(ContainerSalvage, ADamagedPageCostsOnlyItsOwnBytes) {
  TempDir dir;
  const std::string path = dir.File("c.edb");
  const std::string three = Text(3 * kData + 100, 'a'), one = Text(700, 'A');
  Make(path, three, one);
  const int32_t page = PageOf(path, "three", 1);
  std::string raw = ReadBytes(path);
  raw.at(280 + size_t(page) * kNormalPageSize + 32 + 5) ^= 0x01;
  sfs_test::WriteBytes(path, raw);

  TContainerSalvage salvage(path, "pw");
  EXPECT_EQ(salvage.FileNames(), (std::vector<std::string>{"three", "one"}));
  TSalvagedFile damaged = salvage.Read("three");
  EXPECT_FALSE(damaged.Complete());
  EXPECT_EQ(damaged.BadPages, std::vector<int64_t>{1});
  EXPECT_EQ(damaged.Damage(), "page 1 of the file can't be read");
  ASSERT_EQ(damaged.Bytes.size(), three.size());
  EXPECT_EQ(damaged.Bytes.substr(0, kData), three.substr(0, kData));
  EXPECT_EQ(damaged.Bytes.substr(kData, kData), std::string(kData, '\0'));
  EXPECT_EQ(damaged.Bytes.substr(2 * kData), three.substr(2 * kData));
  EXPECT_TRUE(damaged.Readable(0, kData));
  EXPECT_FALSE(damaged.Readable(kData - 1, 2));  // reaches into the bad page
  EXPECT_TRUE(damaged.Readable(2 * kData, kData + 100));
  EXPECT_FALSE(damaged.Readable(2 * kData, kData + 101));  // past the end

  TSalvagedFile sound = salvage.Read("one");
  EXPECT_TRUE(sound.Complete());
  EXPECT_EQ(sound.Bytes, one);
  EXPECT_FALSE(salvage.Read("none").Fault.empty());
  EXPECT_EQ(ReadBytes(path), raw);  // read-only: not a byte changed
}

TEST(ContainerSalvage, AContainerThatCannotBeOpenedRaisesTheEnginesMessage) {
  TempDir dir;
  const std::string path = dir.File("c.edb");
  Make(path, "x", "y");
  std::string message;
  try {
    TContainerSalvage salvage(path, "wrong");
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("invalid password"), std::string::npos) << message;
}

}  // namespace
}  // namespace hintarium
