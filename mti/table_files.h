#pragma once

#include <string>

namespace hintarium {

// The names of a table's files, built by replacing the definition file name's extension.
class TableFiles {
 public:
  explicit TableFiles(std::string definition_name);

  const std::string& Definition() const { return definition_; }
  // The definition file name without its extension.
  const std::string& Base() const { return base_; }
  std::string Data() const { return base_ + ".MTD"; }
  std::string Blob() const { return base_ + ".blb"; }
  // ".ma1", ".mb1", ... for index 0, 1, ...
  std::string IndexPages(int index) const;
  // ".ma2", ".mb2", ...
  std::string IndexDirectory(int index) const;

 private:
  std::string definition_;
  std::string base_;  // the name without its extension
};

}  // namespace hintarium
