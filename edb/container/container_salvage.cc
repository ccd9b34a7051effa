#include "edb/container/container_salvage.h"

#include <algorithm>
#include <exception>

#include "edb/container/dir_search.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/single_file_system.h"

namespace hintarium {

namespace {

constexpr uint16_t kOpenReadOnly = fmOpenRead | fmShareDenyNone;

}  // namespace

bool TSalvagedFile::Readable(int64_t offset, int64_t size) const {
  if (!Fault.empty() || offset < 0 || size < 0 ||
      offset > static_cast<int64_t>(Bytes.size()) - size) {
    return false;
  }
  if (size == 0 || BadPages.empty()) return true;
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
    if (i == 3) {
      pages += " and " + std::to_string(BadPages.size() - 3) + " more";
      break;
    }
    pages += (i == 0 ? "" : ", ") + std::to_string(BadPages[i]);
  }
  return (BadPages.size() == 1 ? "page " : "pages ") + pages + " of the file can't be read";
}

TContainerSalvage::TContainerSalvage(const std::string& file_name, const std::string& password)
    : sfs_(std::make_unique<TESingleFileSystem>(file_name, -1, kNormalPagesPerExtent,
                                                kNormalPageSize, "", "", password, false,
                                                kOpenReadOnly)) {}

TContainerSalvage::~TContainerSalvage() = default;

int32_t TContainerSalvage::PageSize() const { return sfs_->PageManager().PageSize(); }

std::vector<std::string> TContainerSalvage::FileNames() {
  std::vector<std::string> names;
  TESFSSearchRec rec;
  for (int found = sfs_->FindFirst("*", faAnyFile, rec); found == 0; found = sfs_->FindNext(rec)) {
    if (!(rec.Attr & faDirectory)) names.push_back(rec.Name);
  }
  sfs_->FindClose(rec);
  return names;
}

bool TContainerSalvage::FileExists(const std::string& name) { return sfs_->FileExists(name); }

TSalvagedFile TContainerSalvage::Read(const std::string& name) {
  TSalvagedFile file;
  file.Name = name;
  file.PageDataSize = sfs_->PageManager().DataSize();
  int32_t handle = -1;
  try {
    handle = sfs_->FileOpen(name, kOpenReadOnly);
  } catch (const std::exception& e) {
    file.Fault = e.what();
    return file;
  }
  if (handle < 0) {
    file.Fault = "the file can't be opened (error " + std::to_string(handle) + ")";
    return file;
  }
  const int64_t size = sfs_->FileSize(handle);
  const int64_t capacity = int64_t{sfs_->PageManager().PageCount()} * file.PageDataSize;
  // The engine's files use 32-bit positions; a larger size is a damaged directory entry.
  if (size < 0 || size > capacity || size > INT32_MAX) {
    file.Fault = "its size " + std::to_string(size) + " does not fit the container";
    sfs_->FileClose(handle);
    return file;
  }
  file.Bytes.assign(static_cast<size_t>(size), '\0');
  std::string first_error;
  const int64_t page_count = (size + file.PageDataSize - 1) / file.PageDataSize;
  for (int64_t page = 0; page < page_count; ++page) {
    const int64_t position = page * file.PageDataSize;
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(file.PageDataSize, size - position));
    char* target = file.Bytes.data() + position;
    int32_t got = 0;
    try {
      sfs_->FileSeek(handle, 0, position);
      got = sfs_->FileRead(handle, target, want);
    } catch (const std::exception& e) {
      if (first_error.empty()) first_error = e.what();
    }
    if (got != want) {
      std::fill(target, target + want, '\0');
      file.BadPages.push_back(page);
    }
  }
  sfs_->FileClose(handle);
  if (page_count > 0 && static_cast<int64_t>(file.BadPages.size()) == page_count &&
      !first_error.empty()) {
    file.Fault = first_error;  // the page map itself is damaged
    file.BadPages.clear();
  }
  return file;
}

}  // namespace hintarium
