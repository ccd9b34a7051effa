#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/exception.h"
#include "data/memory_dataset.h"
#include "update/base_tables.h"
#include "update/working_copy.h"

namespace hintarium {

// A memory table that notes its opens and closes in a journal ("open cheat.mti").
class RecordingDataset : public MemoryDataset {
 public:
  RecordingDataset(std::string name, std::vector<FieldDef> fields,
                   std::vector<std::string>* journal)
      : MemoryDataset(std::move(fields)), name_(std::move(name)), journal_(journal) {}

  void Open() override {
    journal_->push_back("open " + name_);
    if (fail_open) throw Exception("Table " + name_ + " is damaged");
    MemoryDataset::Open();
  }
  void Close() override {
    if (Active()) journal_->push_back("close " + name_);
    MemoryDataset::Close();
  }
  void RemoveAllRecords() {
    while (RecordCount() > 0) {
      First();
      Delete();
    }
  }
  const std::string& name() const { return name_; }

  bool fail_open = false;

 private:
  std::string name_;
  std::vector<std::string>* journal_;
};

// Memory tables by path (.mti) or by database file and table name (.edb), with a journal of
// opens, closes, emptyings and of the viewer's lists. A table never added does not exist.
class FakeBaseTables : public BaseTables {
 public:
  explicit FakeBaseTables(std::string issue_folder = "/issue/")
      : issue_folder_(std::move(issue_folder)) {}

  static std::string EdbKey(const std::string& database_file, const std::string& name) {
    return database_file + "|" + name;
  }
  std::string IssueKey(IssueTable table) const {
    return issue_folder_ + (table == IssueTable::kNews    ? "news.mti"
                            : table == IssueTable::kWalks ? "walks.mti"
                                                          : "kons.mti");
  }

  RecordingDataset& Add(const std::string& key, std::vector<MemoryDataset::FieldDef> fields) {
    std::string name = key.substr(key.find_last_of("/|") + 1);
    auto& table = tables_[key];
    table = std::make_unique<RecordingDataset>(name, std::move(fields), &journal);
    return *table;
  }
  RecordingDataset& Get(const std::string& key) {
    auto found = tables_.find(key);
    if (found == tables_.end()) throw Exception("Table '" + key + "' does not exist");
    return *found->second;
  }

  // An update works on a copy of the base's files in its working folder; the memory tables
  // stand for the base's own files, so the working folder is left out of the key.
  static std::string BaseKey(std::string key) {
    const std::string working = std::string(kWorkingFolderName) + "/";
    size_t at = key.find(working);
    if (at != std::string::npos) key.erase(at, working.size());
    return key;
  }

  Dataset& Issue(IssueTable table) override { return Get(IssueKey(table)); }
  Dataset& MtiTable(const std::string& path) override { return Get(BaseKey(path)); }
  // The files beside the memory tables are no tables: the check finds what a test sets.
  // Called from several threads at once (the checks run side by side).
  std::vector<std::string> CheckMtiTable(const std::string& path) override {
    std::lock_guard<std::mutex> lock(check_mutex_);
    auto found = mti_faults.find(BaseKey(path));
    return found == mti_faults.end() ? std::vector<std::string>{} : found->second;
  }
  void EmptyTable(Dataset& table) override {
    auto& recording = dynamic_cast<RecordingDataset&>(table);
    journal.push_back("empty " + recording.name());
    recording.RemoveAllRecords();
  }
  Dataset& EdbTable(const std::string& database_file, const std::string& name) override {
    return Get(EdbKey(BaseKey(database_file), name));
  }
  void CloseViewerLists(ViewerLists lists) override {
    journal.push_back(lists == ViewerLists::kAll ? "close lists" : "close pc list");
  }
  void ReopenViewerLists(ViewerLists lists) override {
    journal.push_back(lists == ViewerLists::kAll ? "reopen lists" : "reopen pc list");
  }

  std::vector<std::string> journal;
  std::map<std::string, std::vector<std::string>> mti_faults;  // by the base's path

 private:
  std::string issue_folder_;
  std::map<std::string, std::unique_ptr<RecordingDataset>> tables_;
  std::mutex check_mutex_;
};

}  // namespace hintarium
