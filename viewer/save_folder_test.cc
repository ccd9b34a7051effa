/*
 * Checks that SaveFolder proposes names in the stored folder, moves to the folder of each saved
 * file and writes it back so a fresh load sees it, keeping the file's earlier text. With default
 * settings it falls back to the bare name and holds the folder only in memory.
 */
#include "viewer/save_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/scratch_folder.h"
#include "platform/settings.h"

namespace hintarium {
namespace {

TEST(SaveFolderTest, TheFolderUsedLastIsKeptInTheUsersFile) {
  ScratchFolder home;
  std::string file =
      home.Write("config/hintarium.ini", "; my own\n[General]\nSaveFolder=/srv/texts\n");
  SaveFolder folder(Settings::Load(file));
  EXPECT_EQ(folder.Proposal(QStringLiteral("Quake")), QStringLiteral("/srv/texts/Quake"));

  folder.Remember(QString::fromStdString(home / "saved/Doom.txt"));
  EXPECT_EQ(folder.Proposal(QStringLiteral("Quake")), QString::fromStdString(home / "saved/Quake"));
  EXPECT_EQ(SaveFolder(Settings::Load(file)).Folder(), QString::fromStdString(home / "saved"))
      << "the next run";
  std::ifstream in(file);
  // The first 20 bytes still begin with the user's own comment and section line, so the rewrite
  // keeps the text that stood before the key.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 20),
            "; my own\n[General]\nS");

  SaveFolder defaults{Settings()};
  EXPECT_EQ(defaults.Proposal(QStringLiteral("Quake")), QStringLiteral("Quake")) << "no folder yet";
  defaults.Remember(QStringLiteral("/tmp/x.txt"));  // no user file: kept for this run only
  EXPECT_EQ(defaults.Folder(), QStringLiteral("/tmp"));
}

}  // namespace
}  // namespace hintarium
