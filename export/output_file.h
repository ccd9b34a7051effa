#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace hintarium::exporting {

// A file written under a temporary name beside its target and renamed into place by Commit,
// so that no half-written target is ever seen. Destroyed without Commit, the temporary file
// is removed and the target stays as it was.
class OutputFile {
 public:
  // Raises when the target exists and `replace` is false, or when the temporary file can't
  // be made.
  OutputFile(const std::string& target, bool replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary file (made empty) to write to.
  const std::string& TemporaryPath() const { return temporary_; }
  // Flushes the temporary file to disk and renames it onto the target; without `replace`,
  // raises when a file of the target's name appeared meanwhile.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  bool replace_;
  bool committed_ = false;
};

// Raises "<target> already exists ..." when the target exists and `replace` is false.
void RefuseExisting(const std::string& target, bool replace);

// Writes a file through `write` with an OutputFile: all of it, or (on any error) nothing.
void WriteFileAtomically(const std::string& target, bool replace,
                         const std::function<void(std::ostream&)>& write);

}  // namespace hintarium::exporting
