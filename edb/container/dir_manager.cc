/*
 * Keeps a container's directory in memory as a TDIRArray loaded from a chain of directory pages,
 * each holding DataSize / 512 entries, and writes every change back a whole page at a time through
 * TPageFileManager. pages_list_ and next_pages_ mirror the chain in page order, open_counts_ gives
 * each slot a count of opens, and unsaved_pages_ marks pages whose last write failed. Paths split
 * on either slash and resolve from the root, whose id is -1; directory lookups treat results below
 * -1 as path errors. Until Load runs the directory is empty, and AddItem takes new directory pages
 * from TFreeSpaceManager, links them into the chain and saves the header.
 */
#include "edb/container/dir_manager.h"

#include <atomic>
#include <cstring>
#include <set>

#include "edb/container/container_error.h"
#include "edb/container/file_time.h"
#include "edb/container/free_space_manager.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/password_block.h"
#include "edb/container/wildcard.h"

namespace hintarium::edb {

namespace {

// Read by AddItem: once the directory has more pages than this, new pages are requested with the
// uniform flag set.
std::atomic<int32_t> g_pages_per_extent_threshold{8};

constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

bool IsRootPath(const std::string& path) { return path == "\\" || path == "/"; }

// Splits on both separators and keeps empty parts; e.g. "\\a/b" gives "", "a", "b" and "a\\" gives
// "a", "".
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = path.find_first_of("\\/", start);
    parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Names are stored cut to kMaxEntryNameLength, so lookups cut the same way to find them.
std::string CutName(const std::string& name) { return name.substr(0, kMaxEntryNameLength); }

std::string PageMessage(const char* operation, const char* what, int32_t page) {
  return std::string(operation) + " - " + what + ", pageNo = " + std::to_string(page);
}

}  // namespace

void SetESFSPagesPerExtentThreshold(int32_t pages_per_extent) {
  g_pages_per_extent_threshold = pages_per_extent;
}

int32_t ESFSPagesPerExtentThreshold() { return g_pages_per_extent_threshold; }

TDIRManager::TDIRManager(TPageFileManager& pages, TFreeSpaceManager& free_space)
    : pages_(pages), free_space_(free_space), per_page_(pages.DataSize() / kDirEntrySize) {}

void TDIRManager::Load() {
  items_.Clear();
  unsaved_pages_.clear();
  pages_list_.clear();
  next_pages_.clear();
  open_counts_.clear();
  const TESFSHeader& h = pages_.Header();
  // Directory pages are added one at a time as entries need them and entries are never taken
  // away, so the page count follows from the entry count; a header whose entry count leaves
  // directory pages unused (0 entries among them) is damaged, not an empty container.
  int64_t pages_needed = (int64_t{h.DIREntryCount} + per_page_ - 1) / per_page_;
  // E.g. with 8 entries per page, 17 entries need exactly 3 pages, so a header claiming 2 or 4 is
  // rejected, as is one with as many directory pages as pages in all.
  if (h.DIRPageCount >= h.PageCount || h.DIREntryCount < 0 || h.DIRPageCount != pages_needed) {
    throw EContainerError(
        "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
  }
  std::vector<uint8_t> data(size_t(per_page_) * kDirEntrySize);
  std::vector<TDIREntry> loaded;
  std::set<int32_t> seen;
  int32_t page = h.FirstDIRPageNo;
  for (int32_t i = 0; i < h.DIRPageCount; ++i) {
    TPageHeader header;
    // A chain that comes back to a page it has passed is damage, as an unreadable page is.
    if (!seen.insert(page).second ||
        !pages_.ReadPage(header, page, data.data(), per_page_ * kDirEntrySize)) {
      throw EContainerError(PageMessage("TDIRManager.Load", "can not load page", page));
    }
    pages_list_.push_back(page);
    next_pages_.push_back(header.NextPageNo);
    // Entries past DIREntryCount on the last page are not decoded.
    for (int32_t j = 0; j < per_page_ && int32_t(loaded.size()) < h.DIREntryCount; ++j) {
      loaded.push_back(TDIREntry::Decode(data.data() + size_t(j) * kDirEntrySize));
    }
    page = header.NextPageNo;
  }
  // Append indexes only live entries, but deleted ones still take their slots here, so slot
  // numbers stay equal to positions in the pages.
  for (const TDIREntry& entry : loaded) {
    items_.Append(entry);
    open_counts_.push_back(0);
  }
}

// Rebuilds the whole page at index from memory, with entry standing in for slot; slots past the
// last entry stay zero. Without keep_next the header's NextPageNo stays as the caller's header has
// it.
void TDIRManager::EncodeDirPage(int32_t index, bool keep_next, int32_t slot, const TDIREntry& entry,
                                TPageHeader& header, std::vector<uint8_t>& data) const {
  if (keep_next) header.NextPageNo = next_pages_.at(size_t(index));
  header.PageType = kPageDirectory;
  header.Encryption = pages_.Header().Encryption;
  header.ChecksumType = 0;
  data.assign(size_t(per_page_) * kDirEntrySize, 0);
  for (int32_t j = 0; j < per_page_; ++j) {
    int32_t s = index * per_page_ + j;
    const TDIREntry* item = s == slot                ? &entry
                            : s < items_.ItemCount() ? &items_.ReadItem(s)
                                                     : nullptr;
    if (item) item->Encode(data.data() + size_t(j) * kDirEntrySize);
  }
}

void TDIRManager::WriteDirPage(int32_t slot, bool keep_next, const char* operation) {
  int32_t index = slot / per_page_;
  int32_t page = pages_list_.at(size_t(index));
  TPageHeader header;
  std::vector<uint8_t> data;
  EncodeDirPage(index, keep_next, slot, items_.ReadItem(slot), header, data);
  // Until the page is stored, memory is ahead of the file.
  unsaved_pages_.insert(index);
  if (!pages_.WritePage(header, page, data.data(), per_page_ * kDirEntrySize)) {
    throw EContainerError(PageMessage(operation, "can not save page", page));
  }
  // After a failed write the index stays in unsaved_pages_, so Unchanged reports a change for that
  // page and the next write stores it again instead of skipping it.
  unsaved_pages_.erase(index);
}

// Compares encoded bytes, so a difference only in what the record drops, such as name bytes past
// 259, counts as no change.
bool TDIRManager::Unchanged(int32_t slot, const TDIREntry& entry) const {
  if (unsaved_pages_.count(slot / per_page_) != 0) return false;
  uint8_t now[kDirEntrySize] = {}, then[kDirEntrySize] = {};
  entry.Encode(now);
  items_.ReadItem(slot).Encode(then);
  return std::memcmp(now, then, kDirEntrySize) == 0;
}

void TDIRManager::WriteItem(int32_t slot, const TDIREntry& entry) {
  bool unchanged = Unchanged(slot, entry);  // the page would be stored as it is
  // Memory is updated first because WriteDirPage encodes the page from items_.
  if (!unchanged) items_.UpdateItem(slot, entry);
  // A deleted slot loses its open count even when nothing needs writing.
  if (entry.Deleted) open_counts_[size_t(slot)] = 0;
  if (!unchanged) WriteDirPage(slot, true, "TDIRManager.WriteItem");
}

// First step of a two-step write: fills page with the encoded directory page, its data pointing
// into bytes, which must outlive it, and leaves items_ untouched; once the caller has stored the
// page, ItemStored applies the entry to memory. Returns false when the page would not change.
bool TDIRManager::PrepareItem(int32_t slot, const TDIREntry& entry, TTrailingPage& page,
                              std::vector<uint8_t>& bytes) const {
  if (Unchanged(slot, entry)) return false;
  int32_t index = slot / per_page_;
  page.header = TPageHeader();
  EncodeDirPage(index, true, slot, entry, page.header, bytes);
  page.page_no = pages_list_.at(size_t(index));
  page.data = bytes.data();
  page.size = per_page_ * kDirEntrySize;
  page.stored = false;
  return true;
}

void TDIRManager::ItemStored(int32_t slot, const TDIREntry& entry) {
  items_.UpdateItem(slot, entry);
  if (entry.Deleted) open_counts_[size_t(slot)] = 0;
}

bool TDIRManager::AddItem(const TDIREntry& entry) {
  // The lowest deleted slot is reused, so the entry count and the page chain grow only when no
  // deleted slot is left.
  for (int32_t slot = 0; slot < items_.ItemCount(); ++slot) {
    if (items_.ReadItem(slot).Deleted) {
      WriteItem(slot, entry);
      return true;
    }
  }
  TESFSHeader& h = pages_.Header();
  int32_t slot = items_.ItemCount();
  // All pages are full: e.g. with 8 entries per page and 2 pages, slot 16 needs a third page, and
  // since 16 % 8 is 0 its page is written without keeping a stored NextPageNo.
  if (int64_t{per_page_} * static_cast<int64_t>(pages_list_.size()) == slot) {
    // The free-space search is hinted near the last directory page, or at page 1 for the first
    // one.
    int32_t hint = pages_list_.empty() ? 1 : pages_list_.back();
    bool uniform = static_cast<int32_t>(pages_list_.size()) > ESFSPagesPerExtentThreshold();
    std::vector<int32_t> got;
    if (!free_space_.GetPages(1, hint, got, uniform)) {
      last_error_ = kEsfsNoSpace;
      return false;
    }
    // The old last page's header is read and rewritten with the new page as its NextPageNo,
    // passing no data buffer, so the chain on disk matches pages_list_.
    if (!pages_list_.empty()) {
      int32_t last = pages_list_.back();
      TPageHeader header;
      if (!pages_.ReadPage(header, last, nullptr, 0)) {
        throw EContainerError(PageMessage("TDIRManager.AddItem", "can not load last page", last));
      }
      header.NextPageNo = got[0];
      if (!pages_.WritePage(header, last, nullptr, 0)) {
        throw EContainerError(PageMessage("TDIRManager.AddItem", "can not save last page", last));
      }
      next_pages_.back() = got[0];
    } else {
      h.FirstDIRPageNo = got[0];
    }
    ++h.DIRPageCount;
    pages_list_.push_back(got[0]);
    next_pages_.push_back(-1);
  }
  // The header counts change in memory here and reach the file through SaveHeader after the page
  // write.
  ++h.DIREntryCount;
  items_.Append(entry);
  open_counts_.push_back(0);
  WriteDirPage(slot, slot % per_page_ != 0, "TDIRManager.AddItem");
  pages_.SaveHeader();
  return true;
}

int32_t TDIRManager::FindItem(const std::string& path) const {
  // An empty path also resolves to the root, since its only part is empty and leading.
  if (IsRootPath(path)) return -1;
  std::vector<std::string> parts = SplitPath(path);
  int32_t current = -1;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) {
      if (i == 0 || i + 1 == parts.size()) continue;  // leading or trailing separator
      // Two adjacent separators inside a path.
      return kEsfsBadPath;
    }
    if (part == "..") {
      // At the root ".." stays at the root.
      if (current >= 0) current = items_.ReadItem(current).ParentID;
      // A ParentID outside -1 to ItemCount - 1 ends the lookup as not found.
      if (current < -1 || current >= items_.ItemCount()) return kEsfsNotFound;
      continue;
    }
    current = items_.Find(current, CutName(part));
    if (current < 0) return kEsfsNotFound;
  }
  return current;
}

// Splits at the last separator: name gets the part after it, and the result is the slot of the
// part before it, -1 when there is no separator or it comes first, or FindItem's error; e.g.
// "a\\b.dat" gives name "b.dat" and the slot of "a".
int32_t TDIRManager::ResolveDirectory(const std::string& path, std::string& name) const {
  size_t at = path.find_last_of("\\/");
  if (at == std::string::npos) {
    name = path;
    return -1;
  }
  name = path.substr(at + 1);
  std::string directory = path.substr(0, at);
  return directory.empty() ? -1 : FindItem(directory);
}

// Returns the new slot, or -1 for the root, an unresolved directory, an empty name (a path ending
// in a separator) or no free page, with last_error_ then kEsfsNoSpace.
int32_t TDIRManager::CreateFile(const std::string& path, const std::string& password,
                                const std::string& question, const std::string& answer) {
  last_error_ = 0;
  if (IsRootPath(path)) return -1;
  std::string name;
  int32_t parent = ResolveDirectory(path, name);
  if (parent < -1 || name.empty()) return -1;
  TDIREntry entry;
  entry.Name = CutName(name);
  entry.ParentID = parent;
  entry.CreationTime = entry.LastWriteTime = entry.LastAccessTime = NowFileTime();
  if (!password.empty()) {
    entry.HasPassword = true;
    entry.Password = MakePasswordBlock(password, question, answer);
  }
  if (!AddItem(entry)) return -1;
  // AddItem may have reused a deleted slot, so the slot is looked up again by name.
  return items_.Find(parent, entry.Name);
}

int32_t TDIRManager::OpenFile(const std::string& path, const std::string& password,
                              std::string& file_key) {
  int32_t slot = FindItem(path);
  if (slot < 0) return -1;
  TDIREntry entry = items_.ReadItem(slot);
  if (entry.IsDirectory || (entry.Attributes & faDirectory) != 0) return -1;
  // The open is counted before any password check; file_key is cleared, then handed to
  // CheckPassword only for an entry with a password.
  ++open_counts_[size_t(slot)];
  file_key.clear();
  if (entry.HasPassword) edb::CheckPassword(entry.Password.data(), password, file_key);
  // On a writable container each open stamps LastAccessTime, which rewrites the entry's directory
  // page.
  if (!pages_.ReadOnly()) {
    entry.LastAccessTime = NowFileTime();
    WriteItem(slot, entry);
  }
  return slot;
}

void TDIRManager::CloseFile(int32_t slot) {
  // Counts never drop below zero, and slots out of range are ignored.
  if (slot >= 0 && slot < int32_t(open_counts_.size()) && open_counts_[size_t(slot)] > 0) {
    --open_counts_[size_t(slot)];
  }
}

void TDIRManager::AddOpen(int32_t slot) {
  if (slot >= 0 && slot < int32_t(open_counts_.size())) ++open_counts_[size_t(slot)];
}

int32_t TDIRManager::OpenCount(int32_t slot) const {
  return slot >= 0 && slot < int32_t(open_counts_.size()) ? open_counts_[size_t(slot)] : 0;
}

bool TDIRManager::CheckPassword(const std::string& path, const std::string& password) const {
  int32_t slot = FindItem(path);
  if (slot < 0) return false;
  const TDIREntry& entry = items_.ReadItem(slot);
  // An entry without a password accepts any password.
  if (!entry.HasPassword) return true;
  std::string key;
  return edb::CheckPassword(entry.Password.data(), password, key);
}

bool TDIRManager::Rename(const std::string& old_path, const std::string& new_path) {
  int32_t new_slot = FindItem(new_path);
  int32_t old_slot = FindItem(old_path);
  // Renaming onto its own slot is allowed, so a new name equal under the collation, such as one
  // differing only in case, still goes through.
  if (new_slot >= 0 && new_slot != old_slot) return false;
  if (old_slot < 0 || OpenCount(old_slot) > 0) return false;
  std::string name = new_path;
  int32_t parent = -1;
  size_t at = new_path.find_last_of("\\/");
  if (at != std::string::npos) {
    name = new_path.substr(at + 1);
    std::string directory = new_path.substr(0, at);
    if (!directory.empty()) {
      // Missing target directories are made first.
      if (!DirectoryExists(directory) && !ForceDirectories(directory)) return false;
      parent = FindItem(directory);
      if (parent < -1) return false;
    }
  }
  if (name.empty()) return false;
  // One write moves the entry: it is never seen deleted on disk, not even for a moment.
  TDIREntry entry = items_.ReadItem(old_slot);
  entry.Name = CutName(name);
  entry.ParentID = parent;
  entry.LastWriteTime = entry.LastAccessTime = NowFileTime();
  // WriteItem reindexes the slot under its new name and parent.
  WriteItem(old_slot, entry);
  return true;
}

bool TDIRManager::CreateDir(const std::string& path) {
  std::string trimmed = path;
  // Trailing separators are dropped but one character is kept, so "\\" stays the root and "a\\b\\"
  // becomes "a\\b".
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/'))
    trimmed.pop_back();
  if (IsRootPath(trimmed) || FindItem(trimmed) >= 0) return false;
  std::string name;
  int32_t parent = ResolveDirectory(trimmed, name);
  if (parent < -1 || name.empty() || name == "..") return false;
  TDIREntry entry;
  entry.Name = CutName(name);
  entry.ParentID = parent;
  entry.Attributes = faDirectory;
  entry.IsDirectory = true;
  entry.CreationTime = entry.LastWriteTime = entry.LastAccessTime = NowFileTime();
  return AddItem(entry);
}

// Joins the non-empty parts into backslash prefixes and makes each one that does not exist; e.g.
// "x/y/z" checks "x", "x\\y", "x\\y\\z". A level that can't be made raises when more levels follow
// it and returns false when it is the last.
bool TDIRManager::ForceDirectories(const std::string& path) {
  std::vector<std::string> levels;
  for (const std::string& part : SplitPath(path)) {
    if (!part.empty()) levels.push_back(part);
  }
  std::string prefix;
  for (size_t i = 0; i < levels.size(); ++i) {
    prefix += (i == 0 ? "" : "\\") + levels[i];
    if (FindItem(prefix) >= 0) continue;
    if (!CreateDir(prefix)) {
      if (i + 1 < levels.size()) {
        throw EContainerError("TDIRManager.ForceDirectories - ForceDirectories error!");
      }
      return false;
    }
  }
  return true;
}

bool TDIRManager::DirectoryExists(const std::string& path) const {
  if (IsRootPath(path) || path == ".") return true;
  int32_t slot = FindItem(path);
  if (slot < 0) return false;
  const TDIREntry& entry = items_.ReadItem(slot);
  return entry.IsDirectory || (entry.Attributes & faDirectory) != 0;
}

void TDIRManager::FillSearch(int32_t slot, TESFSSearchRec& search) const {
  const TDIREntry& entry = items_.ReadItem(slot);
  search.Attr = entry.Attributes;
  // Time holds LastWriteTime converted to DOS date and time.
  search.Time = FileTimeToDosDateTime(entry.LastWriteTime);
  search.Size = entry.Size;
  search.Name = entry.Name;
  search.CreationTime = entry.CreationTime;
  search.LastWriteTime = entry.LastWriteTime;
  search.LastAccessTime = entry.LastAccessTime;
}

int TDIRManager::FindFirst(const std::string& mask, int32_t attributes,
                           TESFSSearchRec& search) const {
  search = TESFSSearchRec();
  std::string name_mask;
  int32_t directory = ResolveDirectory(mask, name_mask);
  // A directory part that does not resolve gives kPathNotFound; a mask without a separator
  // searches the root.
  if (directory < -1) return kPathNotFound;
  // An entry carrying any of these attributes is skipped unless attributes asks for it; entries
  // with none of them always pass.
  constexpr int32_t kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
  // Matches are collected once, in slot order, and handed out by FindNext.
  for (int32_t slot : items_.Children(directory)) {
    const TDIREntry& entry = items_.ReadItem(slot);
    if ((entry.Attributes & kSpecial & ~attributes) != 0) continue;
    if (MatchesMask(entry.Name, name_mask)) search.Matches.push_back(slot);
  }
  return FindNext(search);
}

// Returns 0 with search filled from the next match that still exists, skipping slots deleted since
// FindFirst, or kNoMoreFiles when none is left.
int TDIRManager::FindNext(TESFSSearchRec& search) const {
  while (search.Next < search.Matches.size()) {
    int32_t slot = search.Matches[search.Next++];
    if (slot < items_.ItemCount() && !items_.ReadItem(slot).Deleted) {
      FillSearch(slot, search);
      return 0;
    }
  }
  return kNoMoreFiles;
}

void TDIRManager::FindClose(TESFSSearchRec& search) const {
  search.Matches.clear();
  search.Next = 0;
}

}  // namespace hintarium::edb
