#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edb/container/dir_array.h"

namespace hintarium::edb {

class TPageFileManager;

// What could be read of one file inside a container. Pages that failed to read (checksum,
// decryption, short file, or a page map page that names them failed) read as zeros and are
// listed; the rest of the file is as stored.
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
// costs only its own bytes. Only the header (and the password block) must read: the
// free-space maps are not consulted, a directory page that fails costs the entries in it, and
// a map page that fails costs the data pages it names. Nothing is ever written to the
// container.
class TContainerSalvage {
 public:
  // Raises the container's message when its header can't be read or the password is wrong.
  TContainerSalvage(const std::string& file_name, const std::string& password);
  ~TContainerSalvage();
  TContainerSalvage(const TContainerSalvage&) = delete;
  TContainerSalvage& operator=(const TContainerSalvage&) = delete;

  // Names of the files in the container's root whose entries read, in directory order.
  std::vector<std::string> FileNames() const;
  bool FileExists(const std::string& name) const;
  // A file of the root. Never throws for damage: what failed is recorded in the result.
  TSalvagedFile Read(const std::string& name);
  int32_t PageSize() const;
  // What of the directory could not be read ("directory page 12 can't be read (error -11):
  // entries 7 to 13 are lost"); empty when every entry read.
  const std::vector<std::string>& DirectoryFaults() const { return directory_faults_; }

 private:
  // The directory slot of a file of the root, or -1.
  int32_t FindFile(const std::string& name) const;
  void ReadPages(const std::vector<int32_t>& pages, TSalvagedFile& file);

  std::unique_ptr<TPageFileManager> pages_;
  std::vector<std::string> directory_faults_;
  TDIRArray directory_;
};

}  // namespace hintarium::edb
