#pragma once

#include <string>

namespace hintarium {

// `text` as one word of a shell command line: as it is when it holds only safe characters,
// else in single quotes.
std::string ShellWord(const std::string& text);
// `path` made absolute and normal, for a command that may be run from another folder.
std::string AbsolutePath(const std::string& path);

}  // namespace hintarium
