/*
 * Writes export files atomically. OutputFile claims a uniquely named empty temporary file beside
 * the target, the caller writes into it, and Commit syncs it and renames it onto the target; the
 * destructor removes the temporary file unless Commit succeeded. WriteFileAtomically runs that
 * sequence around a stream callback, and RefuseExisting is the early check for an existing target.
 */
#include "export/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <fstream>

#include "data/exception.h"
#include "platform/file_io.h"
#include "platform/system_services.h"

namespace hintarium::exporting {
namespace {

std::string Failure(const std::string& what, const std::string& file) {
  // errno is read when the message is built, so this must be called right after the failing call,
  // before anything else can change it.
  return what + " " + file + ": " + SystemMessage(errno);
}

}  // namespace

void RefuseExisting(const std::string& target, bool replace) {
  if (!replace && SystemFileIo().Exists(target)) {
    throw Exception(target + " already exists (--force replaces it)");
  }
}

OutputFile::OutputFile(const std::string& target, bool replace)
    : target_(target), replace_(replace) {
  RefuseExisting(target, replace);
  FileIo& io = SystemFileIo();
  // Names take the form target.part-<pid>-<attempt>. O_EXCL makes creation fail with EEXIST when a
  // name is taken, and the loop then tries the next attempt. Up to 102 names (attempts 0 through
  // 101) are tried, and any other error raises at once.
  for (int attempt = 0; temporary_.empty(); ++attempt) {
    std::string name =
        target + ".part-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt);
    int fd = io.Open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      // Only the name is kept; the stream that writes the data opens the file again.
      io.Close(fd);
      temporary_ = name;
    } else if (errno != EEXIST || attempt > 100) {
      throw Exception(Failure("Cannot create", name));
    }
  }
}

OutputFile::~OutputFile() {
  // This runs too when the writer throws between construction and Commit, so a partial file is not
  // left behind.
  if (!committed_) SystemFileIo().Remove(temporary_);
}

void OutputFile::Commit() {
  FileIo& io = SystemFileIo();
  // The file is reopened only to fsync it, so its bytes are on disk before the rename makes them
  // visible under the target's name.
  int fd = io.Open(temporary_, O_RDONLY);
  if (fd < 0 || io.Sync(fd) != 0) {
    std::string message = Failure("Cannot write", temporary_);
    if (fd >= 0) io.Close(fd);
    throw Exception(message);
  }
  io.Close(fd);
  bool renamed =
      (replace_ ? io.Rename(temporary_, target_) : io.RenameNoReplace(temporary_, target_)) == 0;
  if (!renamed) {
    if (errno == EEXIST) throw Exception(target_ + " already exists (--force replaces it)");
    throw Exception(Failure("Cannot write", target_));
  }
  // This is set only after a successful rename, so any throw above leaves the temporary file for
  // the destructor to remove.
  committed_ = true;
}

void WriteFileAtomically(const std::string& target, bool replace,
                         const std::function<void(std::ostream&)>& write) {
  OutputFile file(target, replace);
  {
    std::ofstream out(file.TemporaryPath(), std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Cannot write " + file.TemporaryPath());
    write(out);
    out.flush();
    // Checked after the flush, so a failed write in the callback or in the flush raises before
    // Commit and the target stays untouched.
    if (!out) throw Exception("Cannot write " + file.TemporaryPath());
  }
  file.Commit();
}

}  // namespace hintarium::exporting
