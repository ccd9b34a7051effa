/*
 * Shared test helpers: capturing an exception's text, reading a disk file or an open file whole,
 * creating an empty container, and a minimal dataset link that connects to a database the way a
 * table does.
 */
#pragma once

// Helpers of the plain file system, database and session tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "edb/container/abstract_file.h"
#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/container/easy_dataset_link.h"
#include "edb/container/pfs_manager.h"
#include "platform/scratch_folder.h"

namespace hintarium::edb {
namespace pfs_test {

namespace fs = std::filesystem;

inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  // An empty string means nothing was thrown.
  return "";
}

inline std::string ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadAll(TAbstractFile& file) {
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  // Rewinds first, so the whole file is read whatever the current position.
  file.SetPosition(0);
  file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// A table dataset as the database objects see it.
class FakeDataset : public TEasyDatasetLink {
 public:
  explicit FakeDataset(TEasyDatabase& database) : database_(database) {}
  void Open() {
    // Takes the manager handle before attaching and connecting, so CloseLink has a manager to
    // disconnect from.
    manager_ = database_.Handle();
    database_.AttachDataset(this);
    manager_->ConnectDataset(*this);
    active_ = true;
  }
  bool LinkReadOnly() const override { return read_only_; }
  void SetLinkReadOnly(bool read_only) override { read_only_ = read_only; }
  bool LinkInMemory() const override { return in_memory_; }
  bool LinkActive() const override { return active_; }
  void CloseLink() override {
    active_ = false;
    database_.DetachDataset(this);
    // manager_ is cleared before DisconnectDataset, so a CloseLink reached again during it does
    // not disconnect twice.
    TEasyDatabaseManager* manager = manager_;
    manager_ = nullptr;
    if (manager != nullptr) manager->DisconnectDataset(*this);
  }
  TEasyDatabase* LinkDatabase() const override { return &database_; }

  bool read_only_ = false;
  bool in_memory_ = false;
  bool active_ = false;

 private:
  TEasyDatabase& database_;
  TEasyDatabaseManager* manager_ = nullptr;
};

// An empty container made through the plain file system registry (closed again).
inline std::string MakeContainer(const std::string& path, const std::string& password) {
  // Not in memory, so the container is written and closed again at once.
  EXPECT_TRUE(TPFSManager::Instance().CreatePFS(path, password, dfmCompact, false));
  return path;
}

}  // namespace pfs_test
}  // namespace hintarium::edb
