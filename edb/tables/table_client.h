#pragma once

#include <cstdint>
#include <string>

namespace hintarium::edb {

// What a table's data manager needs of a dataset that attaches to it or creates the table.
// The table datasets implement it; TTableClientSettings holds plain values for tools and
// tests.
class TEasyTableClient {
 public:
  virtual ~TEasyTableClient() = default;

  virtual bool ClientInMemory() const = 0;
  virtual bool ClientTemporary() const = 0;
  // The dataset's Encrypted property (creating: encrypt; joining: check the password).
  virtual bool ClientEncrypted() const = 0;
  // The table password; a secret, never shown or logged.
  virtual std::string ClientPassword() const = 0;
  virtual bool ClientReadOnly() const = 0;
  virtual void SetClientReadOnly(bool read_only) = 0;
  // CacheEnabled: whole-table record caching allowed.
  virtual bool ClientCacheEnabled() const = 0;
  // The record-cache size parameter (default 1000; -1: pages of 1000 records).
  virtual int32_t ClientRecordCacheSize() const = 0;
  // Creating: blob compression level and .bdf block size.
  virtual uint8_t ClientBLOBCompression() const = 0;
  virtual int32_t ClientBLOBBlockSize() const = 0;
  // Progress of an index build (percent 0-100; start and finish reports).
  virtual void BuildIndexesProgress(int /*percent_done*/, bool /*start*/, bool /*finish*/) {}
};

// A client with plain, settable values and the datasets' defaults.
class TTableClientSettings : public TEasyTableClient {
 public:
  bool InMemory = false;
  bool Temporary = false;
  bool Encrypted = false;
  std::string Password;
  bool ReadOnly = false;
  bool CacheEnabled = true;
  int32_t RecordCacheSize = 1000;
  uint8_t BLOBCompression = 0;
  int32_t BLOBBlockSize = 512;

  bool ClientInMemory() const override { return InMemory; }
  bool ClientTemporary() const override { return Temporary; }
  bool ClientEncrypted() const override { return Encrypted; }
  std::string ClientPassword() const override { return Password; }
  bool ClientReadOnly() const override { return ReadOnly; }
  void SetClientReadOnly(bool read_only) override { ReadOnly = read_only; }
  bool ClientCacheEnabled() const override { return CacheEnabled; }
  int32_t ClientRecordCacheSize() const override { return RecordCacheSize; }
  uint8_t ClientBLOBCompression() const override { return BLOBCompression; }
  int32_t ClientBLOBBlockSize() const override { return BLOBBlockSize; }
};

}  // namespace hintarium::edb
