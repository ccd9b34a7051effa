#include "export/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/exception.h"

namespace hintarium::exporting {
namespace {

std::string Failure(const std::string& what, const std::string& file) {
  return what + " " + file + ": " + std::strerror(errno);
}

// Renames without replacing an existing target.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  std::error_code error;
  if (std::filesystem::exists(to, error)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

void RefuseExisting(const std::string& target, bool replace) {
  std::error_code error;
  if (!replace && std::filesystem::exists(target, error)) {
    throw Exception(target + " already exists (--force replaces it)");
  }
}

OutputFile::OutputFile(const std::string& target, bool replace) : target_(target), replace_(replace) {
  RefuseExisting(target, replace);
  for (int attempt = 0; temporary_.empty(); ++attempt) {
    std::string name = target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temporary_ = name;
    } else if (errno != EEXIST || attempt > 100) {
      throw Exception(Failure("Cannot create", name));
    }
  }
}

OutputFile::~OutputFile() {
  if (!committed_) ::unlink(temporary_.c_str());
}

void OutputFile::Commit() {
  int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::string message = Failure("Cannot write", temporary_);
    if (fd >= 0) ::close(fd);
    throw Exception(message);
  }
  ::close(fd);
  bool renamed = replace_ ? std::rename(temporary_.c_str(), target_.c_str()) == 0
                          : RenameNoReplace(temporary_, target_);
  if (!renamed) {
    if (errno == EEXIST) throw Exception(target_ + " already exists (--force replaces it)");
    throw Exception(Failure("Cannot write", target_));
  }
  committed_ = true;
}

void WriteFileAtomically(const std::string& target, bool replace, const std::function<void(std::ostream&)>& write) {
  OutputFile file(target, replace);
  {
    std::ofstream out(file.TemporaryPath(), std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Cannot write " + file.TemporaryPath());
    write(out);
    out.flush();
    if (!out) throw Exception("Cannot write " + file.TemporaryPath());
  }
  file.Commit();
}

}  // namespace hintarium::exporting
