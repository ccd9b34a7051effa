#pragma once

#include <string>

namespace hintarium::mti {

// How a table's definition file is opened, with the share mode of each (claimed through the
// platform's share modes).
enum class TableOpenMode {
  kDesignTime,  // read, sharing reading and writing
  kReadOnly,    // read, writers denied
  kReadWrite,   // read and write, writers denied
};

// The definition file, held open (and locked) for as long as its table is open. A writer
// refuses other writers and read-only openers; read-only openers share with each other; the
// design-time open shares with everything.
class DefinitionLock {
 public:
  DefinitionLock() = default;
  ~DefinitionLock();
  DefinitionLock(const DefinitionLock&) = delete;
  DefinitionLock& operator=(const DefinitionLock&) = delete;

  // One attempt; false when the file is missing or another opener's lock conflicts.
  bool TryOpen(const std::string& path, TableOpenMode mode);
  // Tries once, then up to `retries` more times 200 milliseconds apart.
  bool Open(const std::string& path, TableOpenMode mode, int retries);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The whole file's bytes; false on a read failure.
  bool ReadAll(std::string* contents) const;

 private:
  int fd_ = -1;
};

}  // namespace hintarium::mti
