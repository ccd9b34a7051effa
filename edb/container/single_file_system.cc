/*
 * Implements files inside one container file. The constructor proves the password, then builds the
 * page manager, free-space manager, directory and page-map manager, each holding references to the
 * ones before it. Open files are numbered handles in handles_, each with a directory slot, a
 * position and a file key. Reads and writes turn positions into data pages through the page maps,
 * group consecutive pages into runs and do one container I/O per run. A write also codes its
 * updated directory entry to be stored after the data. A failed write batch rebuilds the directory
 * and free space from the file.
 */
#include "edb/container/single_file_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "edb/container/cipher.h"
#include "edb/container/dir_manager.h"
#include "edb/container/file_time.h"
#include "edb/container/free_space_manager.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/password_block.h"
#include "platform/file_io.h"

namespace hintarium::edb {

namespace {

// kRight also covers an unencrypted container, where no password is checked.
enum class Probe { kRight, kWrong, kUnreadable };

// Reads the header of a container on its own, read-only, and proves the password.
Probe ProbeContainer(const std::string& file_name, const std::string& password, bool* encrypted) {
  TESFSHugeFile file(file_name, 2147483647, false, false, true);
  if (!file.Open(false)) return Probe::kUnreadable;
  uint8_t bytes[kContainerHeaderSize];
  TESFSHeader header;
  // The size check comes first, so a short file is unreadable rather than half-decoded.
  if (file.GetSize() < kContainerHeaderSize ||
      file.Read(bytes, kContainerHeaderSize) != kContainerHeaderSize ||
      !TESFSHeader::Decode(bytes, header)) {
    return Probe::kUnreadable;
  }
  // Set only once the header decodes; an unreadable file leaves *encrypted unchanged.
  if (encrypted) *encrypted = header.Encryption != 0;
  if (header.Encryption == 0) return Probe::kRight;
  std::string key;
  // Only the pass or fail result is used; the derived key is dropped.
  return CheckPassword(header.Password.data(), password, key) ? Probe::kRight : Probe::kWrong;
}

// Far beyond what int32 page numbers can address; positions past it are refused before any
// arithmetic on them can overflow.
constexpr int64_t kMaxPosition = int64_t{1} << 52;

// How many pages from `at` on follow each other in the container (page n, n + 1, ...).
size_t RunLength(const int32_t* pages, size_t count, size_t at, size_t limit) {
  // A run is at least one page. Example: pages {10, 11, 12, 20} from 0 with limit 4 give 3. The
  // int64 arithmetic keeps page + run from overflowing.
  size_t run = 1;
  while (run < limit && at + run < count &&
         int64_t{pages[at + run]} == int64_t{pages[at]} + int64_t(run)) {
    ++run;
  }
  return run;
}

// Rounds up: 5000 bytes in 4096-byte pages need 2 pages; 0 bytes need 0.
int64_t PagesFor(int64_t bytes, int32_t data_size) { return (bytes + data_size - 1) / data_size; }

}  // namespace

TESingleFileSystem::TESingleFileSystem(const std::string& file_name, int64_t part_size,
                                       int32_t pages_per_extent, int32_t page_size,
                                       const std::string& question, const std::string& answer,
                                       const std::string& password, bool in_memory,
                                       uint16_t open_mode)
    : file_name_(file_name), open_mode_(open_mode), in_memory_(in_memory) {
  // A memory container made over an existing one loads it instead of replacing it.
  if (in_memory && open_mode_ == fmCreate && SystemFileIo().Exists(file_name))
    open_mode_ = fmOpenReadWrite;
  // A wrong password throws before the page manager opens the file. An unreadable probe does not
  // throw here and is left to the page manager.
  if (open_mode_ != fmCreate && ProbeContainer(file_name, password, nullptr) == Probe::kWrong) {
    throw EContainerError("TESingleFileSystem.Create - invalid password specified, file name = \"" +
                          file_name + "\"" + kPasswordOrInitialBlockHint);
  }
  // The order matters: each manager takes references to those already built, and the directory is
  // loaded before the page maps are made.
  page_manager_ =
      std::make_unique<TPageFileManager>(file_name, part_size, pages_per_extent, page_size,
                                         in_memory, question, answer, password, open_mode_);
  free_space_ = std::make_unique<TFreeSpaceManager>(*page_manager_);
  dir_ = std::make_unique<TDIRManager>(*page_manager_, *free_space_);
  dir_->Load();
  page_maps_ = std::make_unique<TUserFilePageMapManager>(*page_manager_, *free_space_);
  // The password is kept only for encrypted containers, and the destructor overwrites it.
  if (page_manager_->Encrypted()) password_ = password;
}

TESingleFileSystem::~TESingleFileSystem() {
  handles_.clear();
  // Flush errors are swallowed so that the destructor never throws.
  try {
    Flush();
  } catch (...) {
  }
  std::fill(password_.begin(), password_.end(), '\0');
}

bool TESingleFileSystem::IsEncrypted() const { return page_manager_->Encrypted(); }
bool TESingleFileSystem::ReadOnly() const { return page_manager_->ReadOnly(); }
bool TESingleFileSystem::Exclusive() const { return page_manager_->Exclusive(); }
void TESingleFileSystem::Flush() { page_manager_->Flush(); }

void TESingleFileSystem::BeginWriteBatch() {
  // Batches nest; only the outermost failing EndWriteBatch reloads state.
  ++write_batch_depth_;
  page_manager_->BeginDeferredWrites();
}

bool TESingleFileSystem::EndWriteBatch() {
  // An End with no open batch does nothing and reports success.
  if (write_batch_depth_ == 0) return true;
  --write_batch_depth_;
  bool stored = page_manager_->EndDeferredWrites();
  if (!stored && write_batch_depth_ == 0) {
    // The error is taken before the reload reads the file again through the same page manager.
    last_error_ = page_manager_->LastError();
    ReloadFromFile();
  }
  return stored;
}

void TESingleFileSystem::ReloadFromFile() {
  page_manager_->LoadHeader();
  // The new managers are built before any member is replaced. The old page maps and directory,
  // which refer to the old free space, are destroyed before that free space is.
  auto free_space = std::make_unique<TFreeSpaceManager>(*page_manager_);
  auto dir = std::make_unique<TDIRManager>(*page_manager_, *free_space);
  dir->Load();
  // Files still open are marked open again, so OpenCount stays right and FileDelete keeps refusing
  // them.
  for (const auto& [number, handle] : handles_) dir->AddOpen(handle.Slot);
  page_maps_ = std::make_unique<TUserFilePageMapManager>(*page_manager_, *free_space);
  dir_ = std::move(dir);
  free_space_ = std::move(free_space);
}

void TESingleFileSystem::SetError(int32_t code) {
  last_error_ = code;
  // OnDiskFull fires only for a no-space error and only when it is set.
  if (code == kEsfsNoSpace && OnDiskFull) OnDiskFull();
}

TUserFileHandle* TESingleFileSystem::FindHandle(int32_t handle) {
  auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &found->second;
}

int64_t TESingleFileSystem::FileSize(int32_t handle) const {
  auto found = handles_.find(handle);
  // An unknown handle returns the error code in place of a size, so callers must check for
  // negatives.
  if (found == handles_.end()) return kEsfsInvalidHandle;
  // The size comes from the directory, so every handle on a file sees the same size.
  return dir_->ReadItem(found->second.Slot).Size;
}

bool TESingleFileSystem::AskPassword(const std::string& name, std::string& password) {
  // False when no callback is set.
  return OnPasswordQuery && OnPasswordQuery(name, password);
}

int32_t TESingleFileSystem::FileOpen(const std::string& name, uint16_t mode,
                                     const std::string& password) {
  if (mode == fmCreate) {
    if (ReadOnly()) {
      last_error_ = kEsfsHeaderWriteShort;
      return last_error_;
    }
    int32_t existing = dir_->FindItem(name);
    // An existing file is replaced by deleting it first. A refused delete of a file that is not
    // open returns -1 without setting last_error_.
    if (existing >= 0 && !FileDelete(name)) {
      if (dir_->OpenCount(existing) > 0) {
        last_error_ = kEsfsFileIsOpen;
        return kEsfsFileIsOpen;
      }
      return -1;
    }
    if (dir_->CreateFile(name, password, "", "") < 0) {
      // The directory's error is used only when it is negative; otherwise the result is -1.
      int32_t code = dir_->LastError() < 0 ? dir_->LastError() : -1;
      SetError(code);
      return code;
    }
  }
  std::string file_password = password;
  int32_t slot = dir_->FindItem(name);
  if (slot >= 0 && dir_->ReadItem(slot).HasPassword) {
    // Asks again after each failed check until the password passes or the callback declines.
    while (!dir_->CheckPassword(name, file_password)) {
      if (!AskPassword(name, file_password)) {
        last_error_ = kEsfsNoPassword;
        return kEsfsNoPassword;
      }
    }
  }
  std::string key;
  slot = dir_->OpenFile(name, file_password, key);
  // A negative result from OpenFile is passed straight through.
  if (slot < 0) return slot;
  TUserFileHandle handle;
  handle.Slot = slot;
  handle.Mode = mode;
  handle.FileKey = key;
  // Numbers come from a counter that is increased on each open, so a closed number is not handed
  // out again.
  int32_t number = next_handle_++;
  handles_[number] = std::move(handle);
  return number;
}

void TESingleFileSystem::FileClose(int32_t handle) {
  auto found = handles_.find(handle);
  // Unknown handles are ignored; CloseFile lowers the file's open count.
  if (found == handles_.end()) return;
  dir_->CloseFile(found->second.Slot);
  handles_.erase(found);
}

int32_t TESingleFileSystem::FileRead(int32_t handle, void* buffer, int32_t count) {
  last_error_ = 0;
  TUserFileHandle* h = FindHandle(handle);
  if (h == nullptr || h->Position < 0 || h->Position > kMaxPosition) return 0;
  const TDIREntry& entry = dir_->ReadItem(h->Slot);
  // Clipped to the file's end: size 100, position 90 and count 50 give n = 10.
  int64_t n = std::min<int64_t>(count, entry.Size - h->Position);
  if (n <= 0) return 0;
  // The cached page list is read in place: a read changes no page of the file.
  const int32_t data_size = page_manager_->DataSize();
  const std::vector<int32_t>* all =
      entry.FirstMapPageNo == -1 ? nullptr : &page_maps_->DataPages(entry);
  const size_t first = size_t(h->Position / data_size);
  // Here n > 0 means the file has bytes, so a missing map or page list is treated as corrupt.
  if (all == nullptr || first >= all->size()) {
    throw EContainerError("TESingleFileSystem.FileRead - no pages were found by UFM.");
  }
  // With data_size 4096, position 5000 and n 4000, first = 1 and end = 8999 / 4096 + 1 = 3, so the
  // read covers list pages 1 and 2 and starts at offset 904.
  const size_t end = std::min(all->size(), size_t((h->Position + n - 1) / data_size) + 1);
  const int32_t* pages = all->data() + first;
  const size_t page_count = end - first;
  // Only a password-protected file passes its own key.
  const std::string* key = entry.HasPassword ? &h->FileKey : nullptr;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t offset = h->Position % data_size;
  int64_t done = 0;
  // Each run of consecutive pages is one read of the container.
  for (size_t i = 0; i < page_count && done < n;) {
    // Limits the run to the pages the remaining bytes span.
    size_t needed = size_t(PagesFor(offset + n - done, data_size));
    size_t run = RunLength(pages, page_count, i, needed);
    // Continuing the example: one run of 2 pages gives min(8192 - 904, 4000) = 4000.
    int64_t want = std::min<int64_t>(int64_t(run) * data_size - offset, n - done);
    int32_t good = page_manager_->ReadPages(pages[i], int32_t(run), offset, want, out + done, key);
    if (size_t(good) < run) {
      // Counts only the bytes from pages that did read, clamped to 0 when the first page failed.
      done += std::max<int64_t>(int64_t{good} * data_size - offset, 0);
      last_error_ = page_manager_->LastError();
      break;
    }
    done += want;
    // Only the first page read starts mid-page.
    offset = 0;
    i += run;
  }
  // Advances by the bytes actually delivered, including a partial read.
  h->Position += done;
  return static_cast<int32_t>(done);
}

// Bytes past the end of a file may still hold what a shrink cut off; when the end moves past
// them without writing them (a set size or a write that leaves a gap), they become zeros.
bool TESingleFileSystem::ZeroTail(const TDIREntry& entry, const TUserFileHandle& handle,
                                  int64_t to) {
  const int32_t data_size = page_manager_->DataSize();
  int64_t from = entry.Size;
  // There is nothing to zero when the old end falls on a page boundary, when the file does not
  // grow, or when it has no pages.
  if (from < 0 || from % data_size == 0 || to <= from || entry.FirstMapPageNo == -1) return true;
  std::vector<int32_t> pages;
  TDIREntry copy = entry;
  // Looks up only the page holding the old end, without allocating. The copy throws away any
  // change the call makes to the entry.
  page_maps_->GetFilePages(copy, false, pages, 1, from);
  if (pages.empty()) return true;
  const std::string* key = entry.HasPassword ? &handle.FileKey : nullptr;
  std::vector<uint8_t> page_data(static_cast<size_t>(data_size));
  TPageHeader header;
  if (!page_manager_->ReadPage(header, pages[0], page_data.data(), data_size, false, key)) {
    last_error_ = page_manager_->LastError();
    return false;
  }
  int64_t start = from % data_size;
  // The zeroing stops at the page end or at `to`: from 5000 to 6000 in 4096-byte pages zeroes
  // bytes 904 to 1903.
  int64_t end = std::min<int64_t>(data_size, start + (to - from));
  std::fill(page_data.begin() + start, page_data.begin() + end, 0);
  if (!page_manager_->WritePage(header, pages[0], page_data.data(), data_size, key)) {
    last_error_ = page_manager_->LastError();
    return false;
  }
  return true;
}

int32_t TESingleFileSystem::FileWrite(int32_t handle, const void* buffer, int32_t count) {
  last_error_ = 0;
  TUserFileHandle* h = FindHandle(handle);
  // A count of 0 or less, or an unknown handle, writes nothing and leaves last_error_ at 0.
  if (count <= 0 || h == nullptr || h->Position < 0) return 0;
  if (ReadOnly()) {
    last_error_ = kEsfsHeaderWriteShort;
    return 0;
  }
  if (h->Position > kMaxPosition) {
    SetError(kEsfsNoSpace);
    return 0;
  }
  TDIREntry entry = dir_->ReadItem(h->Slot);
  // The gap between the old end and the position is zeroed before any page is allocated.
  if (h->Position > entry.Size && !ZeroTail(entry, *h, h->Position)) return 0;
  std::vector<int32_t> pages;
  if (!page_maps_->GetFilePages(entry, true, pages, count, h->Position)) {
    SetError(page_maps_->LastError() < 0 ? page_maps_->LastError() : kEsfsNoSpace);
    // The entry is written back only when its first map page changed during the failed call, so
    // the directory agrees with the map that call left.
    if (entry.FirstMapPageNo != dir_->ReadItem(h->Slot).FirstMapPageNo)
      dir_->WriteItem(h->Slot, entry);
    return 0;
  }
  if (pages.empty()) return 0;
  const std::string* key = entry.HasPassword ? &h->FileKey : nullptr;
  // Pages are coded when the file has a password or the container is encrypted.
  uint8_t encryption = entry.HasPassword || IsEncrypted() ? 1 : 0;
  // The entry as a whole write leaves it; its directory page is coded beside the data and
  // stored after it. A write cut short stores the entry it did leave instead.
  TDIREntry after = entry;
  // A write never shrinks the file: size 100, position 50 and count 10 keep the size at 100.
  after.Size = std::max(entry.Size, h->Position + count);
  after.LastWriteTime = NowFileTime();
  TTrailingPage dir_page;
  // If preparing fails, the data goes without the directory page and the entry is written
  // separately below.
  bool prepared = dir_->PrepareItem(h->Slot, after, dir_page, dir_page_bytes_);
  int64_t done = WriteRuns(pages, static_cast<const uint8_t*>(buffer), count,
                           h->Position % page_manager_->DataSize(), encryption, key,
                           prepared ? &dir_page : nullptr);
  h->Position += done;
  // When all bytes and the directory page were stored together, the directory only records the
  // entry.
  if (done == count && (!prepared || dir_page.stored)) {
    if (prepared) dir_->ItemStored(h->Slot, after);
    return static_cast<int32_t>(done);
  }
  // Otherwise the entry takes the end the write actually reached.
  if (h->Position > entry.Size) entry.Size = h->Position;
  entry.LastWriteTime = after.LastWriteTime;
  dir_->WriteItem(h->Slot, entry);
  return static_cast<int32_t>(done);
}

// Writes `count` bytes from `in` over the pages, starting `offset` bytes into the first; each
// run of consecutive pages is one write of the container, in the order of the pages. The
// partial pages at the ends of a run are read first; a page that fails stops the write after
// the pages before it, as one page at a time would. The bytes written.
int64_t TESingleFileSystem::WriteRuns(const std::vector<int32_t>& pages, const uint8_t* in,
                                      int64_t count, int64_t offset, uint8_t encryption,
                                      const std::string* key, TTrailingPage* trailing) {
  TPageFileManager& pm = *page_manager_;
  const int32_t data_size = pm.DataSize();
  // Read whole before they are used, so kept between writes rather than cleared for each.
  if (edge_pages_.size() < size_t(data_size) * 2) edge_pages_.resize(size_t(data_size) * 2);
  uint8_t* edges = edge_pages_.data();
  std::vector<TPageHeader> headers;
  std::vector<const uint8_t*> data;
  int64_t done = 0;
  for (size_t i = 0; i < pages.size() && done < count;) {
    size_t run = RunLength(pages.data(), pages.size(), i,
                           size_t(PagesFor(offset + count - done, data_size)));
    int64_t bytes = std::min<int64_t>(int64_t(run) * data_size - offset, count - done);
    size_t last = run - 1;
    // The bytes landing in the run's last page. With data_size 4096, offset 1000, run 2 and bytes
    // 5000 this is 1000 + 5000 - 4096 = 1904, so that page is partial.
    int64_t last_take = offset + bytes - int64_t(last) * data_size;
    bool first_partial = offset != 0 || (run == 1 && bytes < data_size);
    // Only a run of more than one page has a separate last page; a single page is covered by
    // first_partial.
    bool last_partial = run > 1 && last_take < data_size;
    headers.assign(run, TPageHeader());
    // Old contents of the partial pages; `usable` pages go to the file before a failed read.
    size_t usable = run;
    int32_t read_error = 0;
    // When both partial pages are neighbours, they are read in one call.
    if (first_partial && last_partial && run == 2) {
      TPageHeader both[2];
      int32_t good = pm.ReadPages(pages[i], 2, 0, 2 * int64_t{data_size}, edges, key, both);
      // If only the first page reads, that page alone is written.
      if (good < 2) usable = size_t(good), read_error = pm.LastError();
      headers[0] = both[0];
      headers[1] = both[1];
    } else {
      if (first_partial && !pm.ReadPage(headers[0], pages[i], edges, data_size, false, key)) {
        usable = 0, read_error = pm.LastError();
      }
      if (usable == run && last_partial &&
          !pm.ReadPage(headers[last], pages[i + last], edges + data_size, data_size, false, key)) {
        // The pages before the unreadable last page are still written.
        usable = last, read_error = pm.LastError();
      }
    }
    data.resize(run);
    int64_t at = 0;  // bytes of `in` (from done) before page k
    for (size_t k = 0; k < run; ++k) {
      int64_t start = k == 0 ? offset : 0;
      int64_t take = std::min<int64_t>(data_size - start, bytes - at);
      if (k == 0 && first_partial) {
        std::memcpy(edges + start, in + done, size_t(take));
        // Partial pages are merged into the scratch copy, while whole pages point straight into
        // the caller's buffer.
        data[k] = edges;
      } else if (k == last && last_partial) {
        std::memcpy(edges + data_size, in + done + at, size_t(take));
        data[k] = edges + data_size;
      } else {
        data[k] = in + done + at;
      }
      headers[k].PageType = kPageData;
      headers[k].Encryption = encryption;
      headers[k].ChecksumType = 0;
      at += take;
    }
    // The trailing page goes with the run that ends the write.
    TTrailingPage* after = usable == run && done + bytes == count ? trailing : nullptr;
    int32_t stored = usable == 0 ? 0
                                 : pm.WritePages(headers.data(), pages[i], int32_t(usable),
                                                 data.data(), key, after);
    // Counts the bytes in stored pages past the start offset: 1 stored page at offset 1000 counts
    // 3096.
    int64_t written = std::min<int64_t>(int64_t{stored} * data_size - offset, bytes);
    done += std::max<int64_t>(written, 0);
    if (size_t(stored) < usable) {
      last_error_ = pm.LastError();
      break;
    }
    // A read failure ends the write after the usable pages, with the read's error.
    if (usable < run) {
      last_error_ = read_error;
      break;
    }
    // Only the first run starts mid-page.
    offset = 0;
    i += run;
  }
  return done;
}

int64_t TESingleFileSystem::FileSeek(int32_t handle, int origin, int64_t offset) {
  TUserFileHandle* h = FindHandle(handle);
  // An unknown handle returns 0.
  if (h == nullptr) return 0;
  switch (origin) {
    case 0:
      // No bounds are checked here; reads and writes refuse negative or too-large positions later.
      h->Position = offset;
      break;
    case 1:
      h->Position += offset;
      break;
    case 2:
      h->Position = dir_->ReadItem(h->Slot).Size + offset;
      break;
    // An unknown origin leaves the position unchanged.
    default:
      break;
  }
  return h->Position;
}

int64_t TESingleFileSystem::FileSetSize(int32_t handle, int64_t size) {
  TUserFileHandle* h = FindHandle(handle);
  if (h == nullptr) return kEsfsInvalidHandle;
  // A read-only container and a negative size change nothing.
  if (ReadOnly() || size < 0) {
    last_error_ = kEsfsHeaderWriteShort;
    return last_error_;
  }
  if (size > kMaxPosition) {
    SetError(kEsfsNoSpace);
    return kEsfsNoSpace;
  }
  TDIREntry entry = dir_->ReadItem(h->Slot);
  // The tail is zeroed before the file grows, so the new bytes read as zeros.
  if (size > entry.Size && !ZeroTail(entry, *h, size)) return last_error_;
  if (!page_maps_->SetFileSize(entry, true, size)) {
    int32_t code = page_maps_->LastError() < 0 ? page_maps_->LastError() : kEsfsNoSpace;
    SetError(code);
    return code;
  }
  entry.Size = size;
  entry.LastWriteTime = NowFileTime();
  dir_->WriteItem(h->Slot, entry);
  // The position moves to the new end.
  h->Position = size;
  return size;
}

// The entry is written (deleted, without pages) before its pages are released: a stop in
// between leaves unused pages behind, never a live entry pointing at free pages.
bool TESingleFileSystem::FileDelete(const std::string& name) {
  int32_t slot = dir_->FindItem(name);
  // Refuses a missing file, an open file and a read-only container.
  if (slot < 0 || dir_->OpenCount(slot) > 0 || ReadOnly()) return false;
  TDIREntry entry = dir_->ReadItem(slot);
  std::vector<int32_t> released;
  if (entry.FirstMapPageNo != -1) {
    std::vector<int32_t> maps, data;
    try {
      page_maps_->GetMaps(entry, maps, data);
      released = data;
      released.insert(released.end(), maps.begin(), maps.end());
    } catch (const EContainerError&) {
      released.clear();  // a broken map: its pages stay allocated rather than freed wrongly
    }
    // Drops the cached page list of the map.
    page_maps_->Forget(entry.FirstMapPageNo);
  }
  entry.Deleted = true;
  entry.LastWriteTime = entry.LastAccessTime = NowFileTime();
  entry.FirstMapPageNo = -1;
  entry.Size = 0;
  dir_->WriteItem(slot, entry);
  free_space_->FreePages(released);
  return true;
}

bool TESingleFileSystem::FileRename(const std::string& old_name, const std::string& new_name) {
  if (ReadOnly()) return false;
  // Name checks are left to the directory.
  return dir_->Rename(old_name, new_name);
}

bool TESingleFileSystem::FileExists(const std::string& name) { return dir_->FindItem(name) >= 0; }

int TESingleFileSystem::FindFirst(const std::string& mask, int32_t attributes,
                                  TESFSSearchRec& search) {
  return dir_->FindFirst(mask, attributes, search);
}

int TESingleFileSystem::FindNext(TESFSSearchRec& search) { return dir_->FindNext(search); }

void TESingleFileSystem::FindClose(TESFSSearchRec& search) { dir_->FindClose(search); }

bool TESingleFileSystem::CheckContainerPassword(const std::string& file_name,
                                                const std::string& password) {
  // Both a wrong password and an unreadable file give false.
  return ProbeContainer(file_name, password, nullptr) == Probe::kRight;
}

bool TESingleFileSystem::IsContainerEncrypted(const std::string& file_name) {
  bool encrypted = false;
  // An unreadable file leaves the flag false; the password is not used, because only the flag is
  // read.
  ProbeContainer(file_name, "", &encrypted);
  return encrypted;
}

}  // namespace hintarium::edb
