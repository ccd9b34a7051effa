#pragma once

#include <string>

namespace hintarium::edb {

// Names of table files and database locations compare without regard to letter case
// (Windows-1252 letters), as the file system of the platform the bases come from does.
bool SameFileName(const std::string& a, const std::string& b);

// ".dat" of "cheat.dat"; empty when the last component has no period.
std::string FileExtension(const std::string& name);
// "cheat" of "cheat.dat".
std::string WithoutExtension(const std::string& name);

}  // namespace hintarium::edb
