/*
 * Test helpers that read a whole file as bytes, overwrite it, and damage one byte in place.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/scratch_folder.h"

namespace hintarium::edb::sfs_test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unopenable file reads as empty.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void FlipByte(const std::string& path, size_t offset) {
  std::string bytes = ReadBytes(path);
  // std::string::at throws for an offset past the end. Applying the same XOR twice restores the
  // byte.
  bytes.at(offset) ^= 0x5A;
  WriteBytes(path, bytes);
}

}  // namespace hintarium::edb::sfs_test
