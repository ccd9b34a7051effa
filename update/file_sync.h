#pragma once

#include <string>

namespace hintarium {

// Writes the file's data and metadata to the disk (fsync). Throws with the system's message.
void SyncFile(const std::string& path);
// Writes a folder's entries (new, renamed and removed names) to the disk. Throws with the
// system's message.
void SyncFolder(const std::string& folder);

// Copies the regular file `from` to the new file `to` (which must not exist) and syncs it.
// Throws with the system's message; a partly written `to` is removed.
void CopyFileSynced(const std::string& from, const std::string& to);

// The system's message for errno `error`, as "No space left on device".
std::string SystemMessage(int error);

}  // namespace hintarium
