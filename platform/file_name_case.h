#pragma once

#include <string>
#include <vector>

namespace hintarium {

// File names match without regard to letter case, as on the system the bases come from: a base
// copied from Windows may hold "CHEAT.MTD" where the program asks for "cheat.MTD".

// The names of the entries of `folder` ("" for the current folder) that equal `name` without
// regard to letter case, sorted.
std::vector<std::string> EntriesNamedLike(const std::string& folder, const std::string& name);

// `path` as its folder holds it: the path of the one entry whose name equals the path's last name
// without regard to letter case; `path` unchanged when there is none (a file to be created keeps
// the case it was given). Two such entries make the name ambiguous: an Exception names both.
std::string ExistingPathIgnoringCase(const std::string& path);

}  // namespace hintarium
