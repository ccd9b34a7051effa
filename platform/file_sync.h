#pragma once

#include <string>

#include "platform/file_io.h"  // SystemMessage

namespace hintarium {

// Writes the file's data and metadata to the disk (fsync). Throws with the system's message.
void SyncFile(const std::string& path);
// Writes a folder's entries (new, renamed and removed names) to the disk. Throws with the
// system's message.
void SyncFolder(const std::string& folder);

// Copies the regular file `from` to the new file `to` (which must not exist), in the kernel
// where it can (copy_file_range), with the same permissions; syncs it when `sync`. Throws with
// the system's message; a partly written `to` is removed.
void CopyFileContents(const std::string& from, const std::string& to, bool sync);

}  // namespace hintarium
