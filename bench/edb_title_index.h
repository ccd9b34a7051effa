#pragma once

#include <string>

namespace hintarium::bench {

// Adds an index "ByTitle" on "Titel" to the "cheat" table of the .edb base in `folder`.
// (Kept apart from the .mti headers, whose open result names clash with the .edb ones.)
void AddEdbTitleIndex(const std::string& folder, const std::string& password);

}  // namespace hintarium::bench
