#pragma once

namespace hintarium {

// What an open file is used for.
enum class FileAccess { kRead, kWrite, kReadWrite };

// What an open file lets other opens of the same file do at the same time.
enum class FileShare { kDenyNone, kDenyRead, kDenyWrite, kExclusive };

// Claims an access and share mode for the open file `fd` (opened for reading, whatever `access`), as Windows share modes work between
// opens of one file (in this process or another): the claim fails when another open's share
// mode refuses this access, or this share mode refuses another open's access. A failed claim
// leaves nothing behind; a claim ends when the file is closed. The claims are advisory locks
// (open-file-description locks), so only opens that claim are checked. On a file system without
// such locks every claim succeeds.
bool ClaimShareMode(int fd, FileAccess access, FileShare share);

}  // namespace hintarium
