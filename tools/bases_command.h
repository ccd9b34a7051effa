#pragma once

#include <ostream>

#include "platform/registry.h"

namespace hintarium::tool {

// One line per version in the viewer's probe order: "<version> <installed|not-installed> <folder>".
void PrintBases(const Registry& registry, std::ostream& out);

}  // namespace hintarium::tool
