#pragma once

#include <string>
#include <vector>

namespace hintarium::edb {

// Checks a container without writing a byte to it: the header, the checksum of every page in
// use, the free-space maps (PFS, GAM, SGAM) against the pages the directory and the page maps
// actually use, the directory chain and its entries, and every file's page map. Returns one
// text per fault, empty when the container is consistent. A container that can't be opened
// (wrong password, damaged header, missing file) gives one fault, the engine's message.
// Never throws; damaged chains are followed only as far as they stay sound.
std::vector<std::string> CheckContainer(const std::string& file_name, const std::string& password);

}  // namespace hintarium::edb
