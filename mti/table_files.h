#pragma once

#include <string>
#include <vector>

#include "mti/index_file.h"

namespace hintarium::mti {

// The names of a table's files, built by replacing the definition file name's extension. Each
// name is found on disk without regard to letter case ("CHEAT.MTD" serves for "cheat.MTD"); a
// name that does not exist yet keeps the case it was built in. A name two files answer to (they
// differ only in case) raises an Exception naming both.
class TableFiles {
 public:
  explicit TableFiles(const std::string& definition_name);

  const std::string& Definition() const { return definition_; }
  // The definition file name without its extension.
  const std::string& Base() const { return base_; }
  std::string Data() const;
  std::string Blob() const;
  // ".ma1", ".mb1", ... for index 0, 1, ...
  std::string IndexPages(int index) const;
  // ".ma2", ".mb2", ...
  std::string IndexDirectory(int index) const;

  // Every file of a family with `index_count` indexes, the blob file included.
  std::vector<std::string> Family(int index_count) const;
  // Why the family's files cannot all be opened, as far as names tell: "File not found: <file>"
  // for the first one missing, or the message about two files differing only in case; "" when
  // every file is there once.
  std::string MissingFile(int index_count, bool has_blob_file) const;

 private:
  std::string definition_;
  std::string base_;  // the name without its extension
};

}  // namespace hintarium::mti
