// Opens arbitrary bytes as a container, read-only and as a memory image that is written to,
// lists the files and reads each of them. Errors are exceptions; anything else is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/exception.h"
#include "edb/container/single_file_system.h"
#include "fuzz/fixture_folder.h"

namespace {

using hintarium::Exception;
using hintarium::edb::TESFSSearchRec;
using hintarium::edb::TESingleFileSystem;

// The input is stored in the fixture folder of this process.
struct ScratchFile {
  // The path is the same for the whole process, so each run overwrites one file.
  ScratchFile() : path(hintarium::fuzz::FixtureFolder() + "/input.edb") {}
  std::string path;
};

std::vector<std::string> ListAndRead(TESingleFileSystem& sfs) {
  std::vector<std::string> names;
  TESFSSearchRec search;
  // The listing stops at the first nonzero search result or at 64 names, so a directory that
  // repeats itself cannot run forever.
  for (int r = sfs.FindFirst("\\*", hintarium::edb::faAnyFile, search); r == 0 && names.size() < 64;
       r = sfs.FindNext(search)) {
    names.push_back(search.Name);
  }
  sfs.FindClose(search);
  // Each file is read in 64 KiB chunks, at most 16 of them. A read error ends only that file, and
  // its handle is still closed.
  std::vector<uint8_t> buffer(1 << 16);
  for (const std::string& name : names) {
    int32_t h = sfs.FileOpen(name, hintarium::edb::fmOpenRead | hintarium::edb::fmShareDenyNone);
    // A negative handle means the open was refused.
    if (h < 0) continue;
    try {
      for (int i = 0; i < 16 && sfs.FileRead(h, buffer.data(), int32_t(buffer.size())) > 0; ++i) {
      }
    } catch (const Exception&) {
    }
    sfs.FileClose(h);
  }
  return names;
}

void Exercise(const std::string& path, const std::string& password, bool in_memory) {
  // The memory image is opened read-write with deny-write; the on-disk runs are read-only and
  // share everything.
  uint16_t mode = in_memory
                      ? uint16_t(hintarium::edb::fmOpenReadWrite | hintarium::edb::fmShareDenyWrite)
                      : uint16_t(hintarium::edb::fmOpenRead | hintarium::edb::fmShareDenyNone);
  try {
    TESingleFileSystem sfs(path, -1, 8, 4096, "", "", password, in_memory, mode);
    std::vector<std::string> names = ListAndRead(sfs);
    // Only the memory image is changed. It gets a 5000-byte file shrunk to 100 bytes and loses its
    // first listed file, then it is listed again.
    if (!in_memory) return;
    int32_t h = sfs.FileOpen("fuzz.new", hintarium::edb::fmCreate);
    if (h >= 0) {
      std::string text(5000, 'f');
      sfs.FileWrite(h, text.data(), int32_t(text.size()));
      sfs.FileSetSize(h, 100);
      sfs.FileClose(h);
    }
    if (!names.empty()) sfs.FileDelete(names.front());
    ListAndRead(sfs);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  // If the scratch file cannot be created, the input is skipped.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // The input is opened three times: without a password, with "pw" read-only, and with "pw" as a
  // memory image.
  Exercise(path, "", false);
  Exercise(path, "pw", false);
  Exercise(path, "pw", true);
  return 0;
}
