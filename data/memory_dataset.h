#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"

namespace hintarium {

// A dataset held in memory, in insertion order: the stand-in table for tests of the layers
// above the engines.
class MemoryDataset : public Dataset {
 public:
  struct FieldDef {
    std::string name;
    FieldKind kind = FieldKind::String;
    int size = 0;
  };

  explicit MemoryDataset(std::vector<FieldDef> fields);
  ~MemoryDataset() override;
  MemoryDataset(const MemoryDataset&) = delete;
  MemoryDataset& operator=(const MemoryDataset&) = delete;

  // Adds a record directly, values in field order; for setting up fixtures.
  void AddRecord(std::vector<Value> values);

  void Open() override;
  void Close() override;
  DatasetState State() const override { return state_; }

  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override { return eof_; }
  bool Bof() const override { return bof_; }

  int RecordCount() override;
  int RecNo() override;
  void SetRecNo(int rec_no) override;

  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  Field& FieldAt(int index) override;

  bool Locate(const std::string& key_fields, const std::vector<Value>& values,
              unsigned options) override;

  void Edit() override;
  void Append() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;

 private:
  class MemoryField;
  friend class MemoryField;

  void RequireActive() const;
  void Move(int index);

  std::vector<std::unique_ptr<MemoryField>> fields_;
  std::vector<std::vector<Value>> records_;
  std::vector<Value> buffer_;  // the record being edited or inserted
  DatasetState state_ = DatasetState::Inactive;
  int current_ = -1;  // index into records_
  bool eof_ = true;
  bool bof_ = true;
};

}  // namespace hintarium
