#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace hintarium::edb {

// The stored proof of a password (container header offset 52, directory entry offset 48).
constexpr size_t kPasswordBlockSize = 172;
using PasswordBlock = std::array<uint8_t, kPasswordBlockSize>;

// Size of the key string CheckPassword returns: 32 bytes of R and one zero character.
constexpr size_t kKeyStringSize = 33;

// The fixed key the optional question text is encrypted under.
extern const char kQuestionKey[];

// A new password block with fresh random R. Question and answer are stored only when both
// are given. Raises Exception for a password over 32 or a question over 100 characters.
PasswordBlock MakePasswordBlock(const std::string& password, const std::string& question,
                                const std::string& answer);

// Bytes of the system's random source (password blocks, new names).
void RandomBytes(uint8_t* p, size_t size);
// Tests pin the random bytes; an empty function restores the system's source.
void SetRandomSourceForTesting(std::function<void(uint8_t*, size_t)> source);

// Decrypts R from `block` (172 bytes) under `password` into key_string (always 33
// characters, useless when the check fails) and returns whether R's CRC matches. An empty
// password always fails.
bool CheckPassword(const uint8_t* block, const std::string& password, std::string& key_string);

}  // namespace hintarium::edb
