#include "tools/edb_commands.h"

#include <memory>
#include <vector>

#include "data/exception.h"
#include "edb/container/container_check.h"
#include "edb/container/single_file_system.h"

namespace hintarium::tool {
namespace {

constexpr uint16_t kOpenReadOnly = fmOpenRead | fmShareDenyNone;

std::unique_ptr<TESingleFileSystem> OpenReadOnly(const std::string& container, const std::string& password) {
  return std::make_unique<TESingleFileSystem>(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "",
                                              password, false, kOpenReadOnly);
}

}  // namespace

void ListContainer(const std::string& container, const std::string& password, std::ostream& out) {
  auto sfs = OpenReadOnly(container, password);
  TESFSSearchRec rec;
  for (int found = sfs->FindFirst("*", faAnyFile, rec); found == 0; found = sfs->FindNext(rec)) {
    if (rec.Attr & faDirectory) continue;
    out << rec.Name << '\t' << rec.Size << '\n';
  }
  sfs->FindClose(rec);
}

void CatContainerFile(const std::string& container, const std::string& name, const std::string& password,
                      std::ostream& out) {
  auto sfs = OpenReadOnly(container, password);
  int32_t handle = sfs->FileOpen(name, kOpenReadOnly);
  if (handle < 0) throw Exception("Cannot open \"" + name + "\" in " + container + ", error " + std::to_string(handle));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    int32_t n = sfs->FileRead(handle, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n <= 0) break;
    out.write(buffer.data(), n);
  }
  int32_t error = sfs->LastError();
  sfs->FileClose(handle);
  if (error != 0) throw Exception("Reading \"" + name + "\" failed, error " + std::to_string(error));
}

bool CheckEdbContainer(const std::string& container, const std::string& password, std::ostream& out) {
  std::vector<std::string> faults = CheckContainer(container, password);
  if (faults.empty()) out << "ok\n";
  for (const std::string& fault : faults) out << fault << "\n";
  return faults.empty();
}

}  // namespace hintarium::tool
