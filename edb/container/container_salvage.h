#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hintarium {

class TESingleFileSystem;

// What could be read of one file inside a container. Pages that failed to read (checksum,
// decryption, short file) read as zeros and are listed; the rest of the file is as stored.
struct TSalvagedFile {
  std::string Name;
  std::string Bytes;
  int32_t PageDataSize = 0;       // file bytes per container page
  std::vector<int64_t> BadPages;  // the file's own page indexes (0 = its first page), ascending
  std::string Fault;              // set when the file could not be read at all

  // Every byte read as stored.
  bool Complete() const { return Fault.empty() && BadPages.empty(); }
  // Whether [offset, offset + size) lies inside the file and only in pages that read well.
  bool Readable(int64_t offset, int64_t size) const;
  // Why a file is not complete: its fault, or the pages that failed.
  std::string Damage() const;
};

// A container opened read-only whose files are read page by page, so that a damaged page
// costs only its own bytes. Nothing is ever written to the container.
class TContainerSalvage {
 public:
  // Raises the container's message when it can't be opened (header, directory, password).
  TContainerSalvage(const std::string& file_name, const std::string& password);
  ~TContainerSalvage();
  TContainerSalvage(const TContainerSalvage&) = delete;
  TContainerSalvage& operator=(const TContainerSalvage&) = delete;

  // Names of the files in the container's root, in directory order.
  std::vector<std::string> FileNames();
  bool FileExists(const std::string& name);
  // Never throws for damage: what failed is recorded in the result.
  TSalvagedFile Read(const std::string& name);
  int32_t PageSize() const;

 private:
  std::unique_ptr<TESingleFileSystem> sfs_;
};

}  // namespace hintarium
