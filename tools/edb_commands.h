#pragma once

#include <ostream>
#include <string>

namespace hintarium::tool {

// "NAME<TAB>SIZE" for every file inside the container, opened read-only.
void ListContainer(const std::string& container, const std::string& password, std::ostream& out);

// The bytes of one inner file.
void CatContainerFile(const std::string& container, const std::string& name, const std::string& password,
                      std::ostream& out);

// Prints "ok" or one line per fault of the container; returns whether it is consistent.
bool CheckEdbContainer(const std::string& container, const std::string& password, std::ostream& out);

}  // namespace hintarium::tool
