#include "update/base_file_name.h"

#include <filesystem>
#include <system_error>

#include "data/text_codec.h"

namespace hintarium {

std::string BaseFileName(const std::string& folder, const std::string& name) {
  std::string exact = folder + name;
  std::error_code error;
  if (std::filesystem::exists(exact, error)) return exact;
  std::filesystem::directory_iterator entries(folder.empty() ? std::string(".") : folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::string entry = entries->path().filename().string();
    if (EqualsIgnoreCase(entry, name)) return folder + entry;
  }
  return exact;
}

}  // namespace hintarium
