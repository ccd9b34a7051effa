/*
 * Reads files out of a container through a read-only page manager and a directory read tolerantly,
 * so that pages which fail are recorded instead of thrown. Read finds a root entry, checks its
 * size against the container and allocates a zeroed buffer. It then passes the file's page list,
 * with unreadable map entries marked as lost, to ReadPages. ReadPages reads runs of consecutive
 * pages in one call each and records every page that fails. TSalvagedFile then tells which byte
 * ranges are sound and describes the damage.
 */
#include "edb/container/container_salvage.h"

#include <algorithm>
#include <climits>

#include "edb/container/dir_search.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/salvage_directory.h"
#include "edb/container/salvage_page_map.h"
#include "edb/container/single_file_system.h"

namespace hintarium::edb {

namespace {

constexpr uint16_t kOpenReadOnly = fmOpenRead | fmShareDenyNone;

// What the container answers for a name it can't open as a file.
const char kCannotOpen[] = "the file can't be opened (error -1)";

// How many entries from `at` on are pages that follow each other (page n, n + 1, ...).
size_t RunLength(const std::vector<int32_t>& pages, size_t at) {
  // A lost page forms a run of one by itself. The sums are widened to 64 bits so that a page
  // number near INT32_MAX can't overflow. Example: pages {10, 11, 12, 40} from index 0 give a run
  // of 3.
  size_t run = 1;
  while (at + run < pages.size() && pages[at] != kLostPage &&
         int64_t{pages[at + run]} == int64_t{pages[at]} + int64_t(run)) {
    ++run;
  }
  return run;
}

}  // namespace

bool TSalvagedFile::Readable(int64_t offset, int64_t size) const {
  // The end check is written as offset > size() - size so that offset + size is never formed and
  // can't overflow.
  if (!Fault.empty() || offset < 0 || size < 0 ||
      offset > static_cast<int64_t>(Bytes.size()) - size) {
    return false;
  }
  if (size == 0 || BadPages.empty()) return true;
  // Example with page data size D and BadPages {1}: Readable(D - 1, 2) spans pages 0 to 1, and
  // lower_bound finds 1, which is not past 1, so the range is refused.
  const int64_t first = offset / PageDataSize;
  const int64_t last = (offset + size - 1) / PageDataSize;
  auto bad = std::lower_bound(BadPages.begin(), BadPages.end(), first);
  return bad == BadPages.end() || *bad > last;
}

std::string TSalvagedFile::Damage() const {
  if (!Fault.empty()) return Fault;
  if (BadPages.empty()) return "";
  std::string pages;
  for (size_t i = 0; i < BadPages.size(); ++i) {
    // Only the first three pages are named: {2, 5, 9, 11, 14} gives "pages 2, 5, 9 and 2 more of
    // the file can't be read".
    if (i == 3) {
      pages += " and " + std::to_string(BadPages.size() - 3) + " more";
      break;
    }
    pages += (i == 0 ? "" : ", ") + std::to_string(BadPages[i]);
  }
  return (BadPages.size() == 1 ? "page " : "pages ") + pages + " of the file can't be read";
}

// directory_faults_ is declared before directory_, so it already exists when the tolerant
// directory read fills it during initialization.
TContainerSalvage::TContainerSalvage(const std::string& file_name, const std::string& password)
    : pages_(std::make_unique<TPageFileManager>(file_name, -1, kNormalPagesPerExtent,
                                                kNormalPageSize, false, "", "", password,
                                                kOpenReadOnly)),
      directory_(ReadDirectoryTolerantly(*pages_, directory_faults_)) {}

TContainerSalvage::~TContainerSalvage() = default;

int32_t TContainerSalvage::PageSize() const { return pages_->PageSize(); }

std::vector<std::string> TContainerSalvage::FileNames() const {
  std::vector<std::string> names;
  for (int32_t slot : directory_.Children(-1)) {
    const TDIREntry& entry = directory_.ReadItem(slot);
    if (!entry.IsDirectory && !(entry.Attributes & faDirectory)) names.push_back(entry.Name);
  }
  return names;
}

int32_t TContainerSalvage::FindFile(const std::string& name) const {
  // The name is cut to kMaxEntryNameLength characters first, so a longer name finds the entry
  // stored under its leading characters.
  const int32_t slot = directory_.Find(-1, name.substr(0, kMaxEntryNameLength));
  if (slot < 0) return -1;
  const TDIREntry& entry = directory_.ReadItem(slot);
  return entry.IsDirectory || (entry.Attributes & faDirectory) ? -1 : slot;
}

bool TContainerSalvage::FileExists(const std::string& name) const {
  // Unlike FindFile, this also answers true for a directory entry of the root.
  return directory_.Find(-1, name.substr(0, kMaxEntryNameLength)) >= 0;
}

TSalvagedFile TContainerSalvage::Read(const std::string& name) {
  TSalvagedFile file;
  file.Name = name;
  file.PageDataSize = pages_->DataSize();
  const int32_t slot = FindFile(name);
  // A file with a password of its own asks for it, and a salvage has none to give.
  if (slot < 0 || directory_.ReadItem(slot).HasPassword) {
    file.Fault = kCannotOpen;
    return file;
  }
  const TDIREntry& entry = directory_.ReadItem(slot);
  const int64_t capacity = int64_t{pages_->PageCount()} * file.PageDataSize;
  // The engine's files use 32-bit positions; a larger size is a damaged directory entry.
  if (entry.Size < 0 || entry.Size > capacity || entry.Size > INT32_MAX) {
    file.Fault = "its size " + std::to_string(entry.Size) + " does not fit the container";
    return file;
  }
  file.Bytes.assign(static_cast<size_t>(entry.Size), '\0');
  ReadPages(ReadPageMapTolerantly(*pages_, entry), file);
  return file;
}

void TContainerSalvage::ReadPages(const std::vector<int32_t>& pages, TSalvagedFile& file) {
  const int64_t size = static_cast<int64_t>(file.Bytes.size());
  size_t at = 0;
  while (at < pages.size()) {
    const size_t run = RunLength(pages, at);
    int64_t good = 0;
    if (pages[at] != kLostPage) {
      const int64_t position = int64_t(at) * file.PageDataSize;
      const int64_t bytes = std::min<int64_t>(int64_t(run) * file.PageDataSize, size - position);
      // The result is used as the count of leading pages of the run that read well. The last run
      // asks only for the bytes left in the file, so a short final page is not read past the
      // buffer.
      good = pages_->ReadPages(pages[at], static_cast<int32_t>(run), 0, bytes,
                               reinterpret_cast<uint8_t*>(file.Bytes.data() + position));
    }
    // Example: a run of 3 from index 4 with good = 1 moves at to 5, zeroes and records page 5, and
    // the next pass starts a new run at 6.
    at += static_cast<size_t>(good);
    if (good < int64_t(run)) {
      // The page that failed reads as zeros; the next one starts a new run.
      const int64_t position = int64_t(at) * file.PageDataSize;
      std::fill_n(file.Bytes.begin() + position,
                  std::min<int64_t>(file.PageDataSize, size - position), '\0');
      file.BadPages.push_back(static_cast<int64_t>(at));
      ++at;
    }
  }
}

}  // namespace hintarium::edb
