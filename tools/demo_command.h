#pragma once

#include <filesystem>

namespace hintarium::tool {

// Lays out a demo set-up in DIR: demo base folders, a registry file naming them and a
// settings file that points the program at that registry file.
void PrepareDemo(const std::filesystem::path& dir);

}  // namespace hintarium::tool
