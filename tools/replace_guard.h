#pragma once

#include <string>
#include <vector>

namespace hintarium::tool {

// Raises, naming the first one, when any of `paths` exists (with `links_only`: is a symbolic
// link), so that a create command neither empties an existing table nor writes through a link
// unless --force is given.
void RefuseToReplace(const std::vector<std::string>& paths, bool links_only = false);

}  // namespace hintarium::tool
