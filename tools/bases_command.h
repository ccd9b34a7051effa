#pragma once

#include <ostream>

#include "platform/registry.h"

namespace hintarium::tool {

// One line per version in the viewer's probe order: "<version> <installed|not-installed> <folder>",
// an installed one followed by the registry key that answered, as "(HKLM\<key>)".
void PrintBases(const Registry& registry, std::ostream& out);

}  // namespace hintarium::tool
