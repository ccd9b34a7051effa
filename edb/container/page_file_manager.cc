/*
 * Stores a container as fixed-size pages in one huge file. Page 0 holds the container header, and
 * every other page holds a page header followed by a data area that is checksummed and, for
 * encryption type 1, coded with the key checked against the password block. The constructor either
 * creates the file and writes the header, or opens it, loads and validates the header and checks
 * the password. Between BeginDeferredWrites and EndDeferredWrites, writes wait in waiting_, with
 * newest_waiting_ mapping each page number to its latest copy. SendWaiting later passes them to
 * StorePages, which codes, checksums and writes runs of adjacent pages together; header, resize
 * and flush operations send the waiting pages first.
 */
#include "edb/container/page_file_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "edb/container/checksum.h"
#include "edb/container/cipher.h"
#include "edb/container/container_error.h"
#include "edb/container/password_block.h"
#include "platform/file_io.h"

namespace hintarium::edb {

namespace {

constexpr int32_t kMinPageSize = 2048;
// Larger pages are taken as damage: no file mode makes them.
constexpr int32_t kMaxPageSize = 65536;
// An open mode of all ones means create; any other mode is read as bit flags in the constructor.
constexpr uint16_t kCreateMode = 0xFFFF;
// Pages moved by one write of the file at most.
constexpr int32_t kPagesPerRun = 256;
// Pages moved by one read of the file at most: two buffers each, within the system's limit
// of 1024 buffers per call.
constexpr int32_t kPagesPerRead = 512;
// Pages a write batch keeps waiting at most.
constexpr size_t kMaxWaitingPages = 128;

const char kCorruptedHeader[] =
    "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.";

// Allows eight pages per byte of a page's data area, that is (page_size − kPageHeaderSize) × 8.
int32_t MaxPagesPerExtent(int32_t page_size) { return (page_size - kPageHeaderSize) * 8; }

}  // namespace

std::string FileNameOnly(const std::string& path) {
  // Splits only at '/': a path without one comes back whole, and a trailing slash gives an empty
  // name.
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileInUseMessage(const std::string& file_name) {
  return "File " + FileNameOnly(file_name) + " is in use by another program.";
}

TPageFileManager::TPageFileManager(const std::string& file_name, int64_t part_size,
                                   int32_t pages_per_extent, int32_t page_size, bool in_memory,
                                   const std::string& question, const std::string& answer,
                                   const std::string& password, uint16_t open_mode)
    : file_name_(file_name), in_memory_(in_memory) {
  bool create = open_mode == kCreateMode;
  // Mode bits 0–1 both clear mean read-only, and bit 0x10 asks for exclusive access; creating is
  // always writable and exclusive.
  read_only_ = !create && (open_mode & 3) == 0;
  exclusive_ = create || (open_mode & 0x10) != 0;
  if (create) {
    // The checks run in this order, so a bad page size is reported before a bad extent count, and
    // the extent upper bound is computed only from an already bounded page size.
    if (page_size < kMinPageSize) {
      throw EContainerError("TPageFileManager.Create - page size should be >= " +
                            std::to_string(kMinPageSize) + "bytes .");
    }
    if (pages_per_extent < 1) {
      throw EContainerError("TPageFileManager.Create - extent page count should be >= 1 Page.");
    }
    if (page_size > kMaxPageSize) {
      throw EContainerError("TPageFileManager.Create - page size should be <= " +
                            std::to_string(kMaxPageSize) + "bytes .");
    }
    if (pages_per_extent > MaxPagesPerExtent(page_size)) {
      throw EContainerError("TPageFileManager.Create - extent page count should be <= " +
                            std::to_string(MaxPagesPerExtent(page_size)) + " Pages.");
    }
  }
  // The file object exists before CreateNew or OpenExisting runs. On open, LoadHeader later
  // replaces these page size and extent values with the stored ones.
  file_ = std::make_unique<TESFSHugeFile>(file_name, part_size, in_memory, exclusive_, read_only_);
  header_.PageSize = page_size;
  header_.PagesPerExtent = pages_per_extent;
  if (create) {
    CreateNew(question, answer, password);
  } else {
    OpenExisting(password);
  }
}

TPageFileManager::~TPageFileManager() {
  // Any pages still waiting are sent even inside an unfinished deferred batch, and only then are
  // the key bytes overwritten.
  SendWaiting();
  std::fill(key_.begin(), key_.end(), '\0');
}

void TPageFileManager::CreateNew(const std::string& question, const std::string& answer,
                                 const std::string& password) {
  if (!file_->Open(true)) {
    // A refused lock is told apart from other failures, so the message can say the file is in use.
    if (file_->LockRefused()) throw EContainerError(FileInUseMessage(file_name_));
    throw EContainerError("Cannot create file \"" + file_name_ + "\"");
  }
  // An empty password leaves Encryption unset. Otherwise the password block is built first, and
  // the key is derived from it by the same check used on open.
  if (!password.empty()) {
    header_.Password = MakePasswordBlock(password, question, answer);
    header_.Encryption = 1;
    CheckPassword(header_.Password.data(), password, key_);
  }
  SaveHeader();
}

void TPageFileManager::OpenExisting(const std::string& password) {
  // A missing file gets its own message rather than an open error.
  if (!SystemFileIo().Exists(file_name_)) {
    throw EContainerError("File '" + file_name_ + "' not found");
  }
  if (!file_->Open(false)) {
    if (file_->LockRefused()) throw EContainerError(FileInUseMessage(file_name_));
    // A file the system won't open is no damaged one.
    if (file_->OpenError() != 0) {
      throw EContainerError("File " + file_name_ +
                            " cannot be opened: " + OpenFailureText(file_->OpenError()));
    }
    // A file that fails to open without a system error code is reported as having a corrupted
    // header.
    throw EContainerError("File " + FileNameOnly(file_name_) + " has corrupted header.");
  }
  LoadHeader();
  // On a wrong password the key is cleared before throwing. On an unencrypted file it is cleared
  // too, so key_ holds a key only after a good password on a coded container.
  if (Encrypted() && !CheckPassword(header_.Password.data(), password, key_)) {
    key_.clear();
    throw EContainerError("TESingleFileSystem.Create - invalid password specified, file name = \"" +
                          file_name_ + "\"" + kPasswordOrInitialBlockHint);
  }
  if (!Encrypted()) key_.clear();
}

bool TPageFileManager::ValidHeader() const {
  const TESFSHeader& h = header_;
  // Accepts only headers within the create bounds: exactly one page before the extents, no
  // negative counts, at least the header page, and encryption type 0 or 1.
  return h.PageSize >= kMinPageSize && h.PageSize <= kMaxPageSize && h.PagesPerExtent >= 1 &&
         h.PagesPerExtent <= MaxPagesPerExtent(h.PageSize) && h.PagesBeforeExtents == 1 &&
         h.GAMPageCount >= 0 && h.PFSPageCount >= 0 && h.DIRPageCount >= 0 &&
         h.DIREntryCount >= 0 && h.PageCount >= 1 && h.Encryption <= 1;
}

void TPageFileManager::LoadHeader() {
  // Waiting pages are stored before the header is read back from the file.
  SendWaiting();
  uint8_t bytes[kContainerHeaderSize];
  // The comma expression seeks only after the size check passes. A short file, a short read, an
  // undecodable header or one failing ValidHeader all raise the same corruption error.
  bool read = file_->GetSize() >= kContainerHeaderSize && (file_->Seek(0, 0), true) &&
              file_->Read(bytes, kContainerHeaderSize) == kContainerHeaderSize;
  if (!read || !TESFSHeader::Decode(bytes, header_) || !ValidHeader()) {
    throw EContainerError(kCorruptedHeader);
  }
}

void TPageFileManager::SaveHeader() {
  // Nothing is written on a read-only container, or when waiting pages could not all be stored.
  if (read_only_ || !SendWaiting()) return;
  auto bytes = header_.Encode();
  file_->Seek(0, 0);
  file_->WriteBuffer(bytes.data(), kContainerHeaderSize);
  // Page number 0 with an empty page header tells the listener that the container header was
  // written.
  if (OnPageWritten) OnPageWritten(0, TPageHeader());
}

bool TPageFileManager::ReadPage(TPageHeader& header, int32_t page_no, uint8_t* data,
                                int32_t data_size, bool raw, const std::string* key) {
  // A negative or oversized request means the whole data area; for example, data_size −1 reads
  // DataSize() bytes.
  if (data_size < 0 || data_size > DataSize()) data_size = DataSize();
  // A waiting copy answers the read only when it fits the request. Otherwise the waiting pages are
  // stored and the page is read from the file; a failed store fails the read.
  if (!waiting_.empty() && newest_waiting_.count(page_no) != 0) {
    if (ReadWaiting(header, page_no, data, data_size, raw, key)) return true;
    if (!SendWaiting()) return false;
  }
  int64_t offset = static_cast<int64_t>(page_no) * PageSize();
  // Page 0 is the header; a page number past the container or the file is a short read.
  if (page_no <= 0 || page_no >= PageCount() || offset + kPageHeaderSize > file_->GetSize()) {
    last_error_ = kEsfsHeaderReadShort;
    return false;
  }
  // The range check comes first, so an out-of-range page with null data returns false instead of
  // throwing.
  if (data_size > 0 && data == nullptr) {
    throw EContainerError("TPageFileManager.ReadPage - pData is nil.");
  }
  int32_t total = kPageHeaderSize + data_size;
  scratch_.resize(static_cast<size_t>(total));
  file_->Seek(0, offset);
  int32_t got = file_->Read(scratch_.data(), total);
  if (got < kPageHeaderSize) {
    last_error_ = kEsfsHeaderReadShort;
    return false;
  }
  header = TPageHeader::Decode(scratch_.data());
  // With data_size 0 only the page header is wanted, so a decoded header is success.
  if (data_size == 0) return true;
  if (got < total) {
    last_error_ = kEsfsDataReadShort;
    return false;
  }
  std::memcpy(data, scratch_.data() + kPageHeaderSize, static_cast<size_t>(data_size));
  // The checksum covers the stored bytes and is checked before decoding. A raw read skips decoding
  // and returns the coded bytes.
  if (!CheckChecksum(data, static_cast<size_t>(data_size), header.ChecksumType, header.Checksum)) {
    last_error_ = kEsfsChecksum;
    return false;
  }
  // A key passed in overrides the container key for this page only.
  if (!raw && !ciphers_.Decode(header.Encryption, key ? *key : key_, data,
                               static_cast<size_t>(data_size))) {
    last_error_ = kEsfsDecrypt;
    return false;
  }
  return true;
}

bool TPageFileManager::WritePage(TPageHeader& header, int32_t page_no, const uint8_t* data,
                                 int32_t data_size, const std::string* key) {
  if (data_size < 0 || data_size > DataSize()) data_size = DataSize();
  // Null data writes only the page header.
  if (data == nullptr) data_size = 0;
  if (!Writable(page_no)) return false;
  std::vector<TWaitingPage> page;
  page.push_back(Waiting(header, page_no, data, data_size, key));
  // A header alone goes over the stored data at once; so does a page no cipher knows, to
  // fail as it would.
  if (data_size > 0 && header.Encryption <= 1 && deferred_depth_ > 0) return Defer(page) == 1;
  // Outside a deferred batch, the waiting pages are stored first, so an older waiting copy of this
  // page cannot land after it.
  if (!SendWaiting()) return false;
  bool stored = StorePages(page) == 1;
  // The caller's header receives the checksum that StorePages computed over the stored bytes.
  header.Checksum = page[0].header.Checksum;
  return stored;
}

bool TPageFileManager::Writable(int32_t page_no) {
  // Page 0 is the header and is never written here; page numbers at or past PageCount fail as a
  // short header write.
  if (read_only_ || page_no <= 0 || page_no >= PageCount()) {
    last_error_ = kEsfsHeaderWriteShort;
    return false;
  }
  return true;
}

// Runs of every length alternate (a long run, then the rest of a read): the buffer only
// grows, so that it isn't cleared again for each long run.
void TPageFileManager::GrowRunBuffer(size_t size) {
  if (run_buffer_.size() < size) run_buffer_.resize(size);
}

bool TPageFileManager::RunInFile(int32_t first_page, int32_t count) const {
  int64_t end = int64_t{first_page} + count;
  // The end is computed in 64 bits. Example: first_page 10, count 512, page size 4096 needs
  // PageCount ≥ 522 and a file of at least 522 × 4096 bytes.
  return first_page > 0 && count > 0 && end <= PageCount() && end * PageSize() <= file_->GetSize();
}

// A payload wanted whole is read straight into `out`; the pages' headers and the payloads of
// pages wanted in part go to a scratch area that is never cleared (every byte of it that is
// looked at was just read). Each page is checked and decoded where it landed.
int32_t TPageFileManager::ReadPages(int32_t first_page, int32_t count, int64_t skip, int64_t size,
                                    uint8_t* out, const std::string* key, TPageHeader* headers,
                                    bool raw) {
  const int32_t page_size = PageSize(), data_size = DataSize();
  const std::string& cipher_key = key ? *key : key_;
  // With a page of the range waiting, the pages go one by one (ReadPage knows the waiting).
  bool any_waiting = false;
  // The scan stops at the first waiting page found, and does not run at all when nothing waits.
  for (int32_t i = 0; i < count && !waiting_.empty() && !any_waiting; ++i) {
    any_waiting = newest_waiting_.count(first_page + i) != 0;
  }
  int32_t good = 0;
  // skip and size count data bytes only, page headers excluded: skip bytes of the range's data are
  // passed over, then up to size bytes go to out.
  while (good < count && size > 0) {
    int32_t run = std::min(count - good, kPagesPerRead);
    int32_t first = first_page + good;
    // Pages the run can't cover whole (past the container or the file) go one by one, with
    // the errors of ReadPage.
    if (any_waiting || !RunInFile(first, run)) run = 1;
    bool batched = run > 1;
    if (batched) {
      // The scratch area holds run page headers followed by run data areas; it is replaced only
      // when too small.
      const size_t slots = size_t(run) * (kPageHeaderSize + data_size);
      if (read_scratch_size_ < slots) {
        read_scratch_.reset(new uint8_t[slots]);
        read_scratch_size_ = slots;
      }
      uint8_t* scratch = read_scratch_.get() + size_t(run) * kPageHeaderSize;
      if (read_vectors_.size() < size_t(run) * 2) read_vectors_.resize(size_t(run) * 2);
      int64_t at = skip, left = size;
      uint8_t* target = out;
      for (int32_t i = 0; i < run; ++i) {
        // A page goes straight into out only when none of it is skipped and all of it is wanted.
        // Example: data_size 4000, skip 100, size 10000 reads page 0 in part (3900 bytes), page 1
        // whole, and page 2 in part (2100 bytes).
        const bool whole = at == 0 && left >= data_size;
        read_vectors_[size_t(i) * 2] = {read_scratch_.get() + size_t(i) * kPageHeaderSize,
                                        size_t(kPageHeaderSize)};
        read_vectors_[size_t(i) * 2 + 1] = {whole ? target : scratch + size_t(i) * data_size,
                                            size_t(data_size)};
        const int64_t take = at < data_size ? std::min<int64_t>(data_size - at, left) : 0;
        target += take;
        left -= take;
        // at becomes the skip left for the next page; it reaches 0 once the skipped bytes are used
        // up.
        at = std::max<int64_t>(at - data_size, 0);
      }
      file_->Seek(0, int64_t{first} * page_size);
      // Anything short of run whole pages drops to reading the run's first page alone through
      // ReadPage; the next pass retries the rest.
      batched = file_->ReadScattered(read_vectors_.data(), run * 2) == int64_t{run} * page_size;
      if (!batched) run = 1;
    }
    for (int32_t i = 0; i < run && size > 0; ++i) {
      uint8_t* data;
      TPageHeader header;
      if (batched) {
        header = TPageHeader::Decode(read_scratch_.get() + size_t(i) * kPageHeaderSize);
        data = static_cast<uint8_t*>(read_vectors_[size_t(i) * 2 + 1].iov_base);
        // A failed page ends the read, and good counts only the pages before it.
        if (!CheckChecksum(data, size_t(data_size), header.ChecksumType, header.Checksum)) {
          last_error_ = kEsfsChecksum;
          return good;
        }
        // Decoding happens where the bytes landed, which may be inside out itself.
        if (!raw && !ciphers_.Decode(header.Encryption, cipher_key, data, size_t(data_size))) {
          last_error_ = kEsfsDecrypt;
          return good;
        }
      } else {
        page_buffer_.resize(static_cast<size_t>(data_size));
        data = page_buffer_.data();
        // ReadPage gives waiting pages and out-of-range pages their own handling and errors.
        if (!ReadPage(header, first + i, data, data_size, raw, key)) return good;
      }
      if (skip < data_size) {
        int64_t take = std::min<int64_t>(data_size - skip, size);
        // A whole page read straight into out already has data == out, so only pages wanted in
        // part are copied.
        if (data != out) std::memcpy(out, data + skip, static_cast<size_t>(take));
        out += take;
        size -= take;
      }
      skip = std::max<int64_t>(skip - data_size, 0);
      if (headers) headers[good] = header;
      ++good;
    }
  }
  // Pages after size bytes have been delivered are not read and are not counted.
  return good;
}

int32_t TPageFileManager::WritePages(TPageHeader* headers, int32_t first_page, int32_t count,
                                     const uint8_t* const* data, const std::string* key,
                                     TTrailingPage* trailing) {
  std::vector<TWaitingPage> pages;
  // Collection stops at the first page that is not writable, so only the leading writable pages
  // are kept.
  for (int32_t i = 0; i < count && Writable(first_page + i); ++i) {
    pages.push_back(Waiting(headers[i], first_page + i, data[i], DataSize(), key));
  }
  const size_t given = pages.size();
  if (trailing) {
    trailing->stored = false;
    // The trailing page rides along only when every full page was accepted, and its size is cut to
    // one data area.
    if (given == size_t(count) && trailing->data != nullptr && trailing->size > 0 &&
        Writable(trailing->page_no)) {
      pages.push_back(Waiting(trailing->header, trailing->page_no, trailing->data,
                              std::min(trailing->size, DataSize()), nullptr));
    }
  }
  bool known = std::all_of(pages.begin(), pages.end(),
                           [](const TWaitingPage& page) { return page.header.Encryption <= 1; });
  size_t stored = 0;
  // Pages are deferred only when all have a known type; otherwise the waiting pages are sent and
  // these are stored now, so an unknown type fails at once.
  if (deferred_depth_ > 0 && known) {
    stored = Defer(pages);
  } else if (SendWaiting()) {
    stored = StorePages(pages);
  }
  // Checksums go back only to the given headers. The count returned leaves out the trailing page,
  // which reports through trailing->stored.
  for (size_t i = 0; i < std::min(stored, given); ++i)
    headers[i].Checksum = pages[i].header.Checksum;
  if (trailing && pages.size() > given && stored == pages.size()) {
    trailing->stored = true;
    trailing->header.Checksum = pages.back().header.Checksum;
  }
  return int32_t(std::min(stored, given));
}

bool TPageFileManager::AppendPages(int32_t n) {
  // n is bounded so that PageCount + n fits in int32_t, and waiting pages are sent before the file
  // is resized.
  if (read_only_ || n < 0 || PageCount() > INT_MAX - n || !SendWaiting()) return false;
  int64_t target = (static_cast<int64_t>(PageCount()) + n) * PageSize();
  try {
    file_->SetSize(target);
  } catch (const Exception&) {
    return false;
  }
  // A resize that leaves any other size counts as failure; the page count rises only once the file
  // has the room, and SaveHeader then writes it.
  if (file_->GetSize() != target) return false;
  header_.PageCount += n;
  SaveHeader();
  return true;
}

void TPageFileManager::Flush() {
  SendWaiting();
  file_->Flush();
}

// ---- deferred writes ----------------------------------------------------------------------

void TPageFileManager::BeginDeferredWrites() { ++deferred_depth_; }

bool TPageFileManager::EndDeferredWrites() {
  // Only the outermost end sends the waiting pages. Inner ends report whether any store has failed
  // so far, and the failure flag is reset only at the outermost end.
  if (deferred_depth_ == 0) return true;
  if (--deferred_depth_ > 0) return !deferred_failed_;
  bool stored = SendWaiting();
  deferred_failed_ = false;
  return stored;
}

TPageFileManager::TWaitingPage TPageFileManager::Waiting(const TPageHeader& header, int32_t page_no,
                                                         const uint8_t* data, int32_t data_size,
                                                         const std::string* key) {
  TWaitingPage page;
  // Page buffers left from earlier batches are reused instead of allocated again.
  if (!spare_pages_.empty()) {
    page = std::move(spare_pages_.back());
    spare_pages_.pop_back();
  }
  page.header = header;
  page.page_no = page_no;
  page.size = data_size;
  // The key is kept with the page, so it is coded with the key given at write time.
  page.key.assign(key ? *key : key_);
  // A page taken back has its size already: the header bytes are filled in when it is stored,
  // the data here.
  page.page.resize(size_t(kPageHeaderSize + data_size));
  if (data_size > 0) std::memcpy(page.page.data() + kPageHeaderSize, data, size_t(data_size));
  return page;
}

size_t TPageFileManager::Defer(std::vector<TWaitingPage>& pages) {
  // A long batch (edits in place that never grow the file) goes out in parts, in order.
  if (waiting_.size() >= kMaxWaitingPages) SendWaiting();
  if (deferred_failed_) return 0;
  for (TWaitingPage& page : pages) {
    // A page written twice points at its later entry. Both copies stay in order, so the later
    // write lands last.
    newest_waiting_[page.page_no] = waiting_.size();
    waiting_.push_back(std::move(page));
  }
  return pages.size();
}

bool TPageFileManager::ReadWaiting(TPageHeader& header, int32_t page_no, uint8_t* data,
                                   int32_t data_size, bool raw, const std::string* key) {
  const TWaitingPage& page = waiting_[newest_waiting_.at(page_no)];
  // The waiting copy is still uncoded, so a raw read, another size or another key cannot be served
  // from it; false makes ReadPage store and read the file.
  if (raw || data == nullptr || data_size != page.size || page.key != (key ? *key : key_))
    return false;
  header = page.header;
  std::memcpy(data, page.page.data() + kPageHeaderSize, size_t(data_size));
  return true;
}

bool TPageFileManager::SendWaiting() {
  if (waiting_.empty()) return !deferred_failed_;
  // waiting_ and the index map are emptied before storing, so they do not depend on how far
  // StorePages gets.
  std::vector<TWaitingPage> pages = std::move(waiting_);
  waiting_.clear();
  newest_waiting_.clear();
  // After one failure, later batches are not stored until the outermost EndDeferredWrites resets
  // the flag.
  if (!deferred_failed_ && StorePages(pages) < pages.size()) deferred_failed_ = true;
  // The buffers serve the next batch.
  for (TWaitingPage& page : pages) {
    if (spare_pages_.size() >= kMaxWaitingPages) break;
    spare_pages_.push_back(std::move(page));
  }
  return !deferred_failed_;
}

size_t TPageFileManager::StorePages(std::vector<TWaitingPage>& pages) {
  // Pages up to the first one no cipher knows can be coded; the pages of each key are coded
  // side by side, and a key that can't code ends what is stored at its first page.
  size_t codable = 0;
  // Header-only pages need no coding, so only a page with data and an unknown type ends the
  // codable prefix.
  while (codable < pages.size() &&
         (pages[codable].size == 0 || pages[codable].header.Encryption <= 1)) {
    ++codable;
  }
  const size_t unknown = codable;
  std::map<std::string, std::vector<size_t>> by_key;
  for (size_t i = 0; i < codable; ++i) {
    // Pages are grouped by key so that each key's cipher codes all its pages in one call.
    if (pages[i].header.Encryption == 1 && pages[i].size > 0) by_key[pages[i].key].push_back(i);
  }
  for (const auto& [key, indexes] : by_key) {
    std::vector<uint8_t*> buffers;
    std::vector<size_t> sizes;
    for (size_t i : indexes) {
      buffers.push_back(pages[i].page.data() + kPageHeaderSize);
      sizes.push_back(size_t(pages[i].size));
    }
    try {
      ciphers_.EncodePages(1, key, buffers.data(), sizes.data(), buffers.size());
    } catch (const ECipherException&) {
      // A key that cannot code cuts storing back to just before that key's first page.
      codable = std::min(codable, indexes.front());
    }
  }
  for (size_t i = 0; i < codable; ++i) {
    TWaitingPage& page = pages[i];
    if (page.size > 0) {
      // The checksum is taken after coding, matching ReadPage, which checks before decoding.
      page.header.Checksum =
          Checksum(page.page.data() + kPageHeaderSize, size_t(page.size), page.header.ChecksumType);
    }
    auto bytes = page.header.Encode();
    std::memcpy(page.page.data(), bytes.data(), kPageHeaderSize);
  }
  // Whole pages that follow each other in the file go in one write.
  const int32_t page_size = PageSize();
  for (size_t i = 0; i < codable;) {
    size_t run = 1;
    // A run continues only past a page that fills its whole data area, so the next page starts
    // exactly page_size bytes later. Example: full pages 5, 6, 7 go out in one write.
    while (i + run < codable && pages[i + run - 1].size == DataSize() &&
           pages[i + run].page_no == pages[i + run - 1].page_no + 1 && run < size_t(kPagesPerRun)) {
      ++run;
    }
    // Example: for three pages the write is 2 × page_size + kPageHeaderSize + the last page's size
    // bytes.
    int64_t total = int64_t(run - 1) * page_size + kPageHeaderSize + pages[i + run - 1].size;
    const uint8_t* bytes = pages[i].page.data();
    if (run > 1) {
      GrowRunBuffer(size_t(total));
      for (size_t k = 0; k < run; ++k) {
        std::memcpy(run_buffer_.data() + int64_t(k) * page_size, pages[i + k].page.data(),
                    pages[i + k].page.size());
      }
      bytes = run_buffer_.data();
    }
    int64_t written = 0;
    try {
      file_->Seek(0, int64_t{pages[i].page_no} * page_size);
      written = file_->Write(bytes, static_cast<int32_t>(total));
    } catch (const Exception&) {
      written = 0;
    }
    // On a short write only fully written pages count; 1.5 pages written of a run of 3 gives whole
    // 1.
    size_t whole = written == total ? run : size_t(written / page_size);
    for (size_t k = 0; k < whole; ++k) {
      if (OnPageWritten) OnPageWritten(pages[i + k].page_no, pages[i + k].header);
    }
    if (whole < run) {
      int64_t part = written - int64_t(whole) * page_size;
      // The partial page's byte count picks the error: fewer bytes than a page header is a header
      // short write.
      last_error_ = part < kPageHeaderSize ? kEsfsHeaderWriteShort : kEsfsDataWriteShort;
      return i + whole;
    }
    i += run;
  }
  // When only an unknown type stopped the batch, this raises as the cipher would. A key that could
  // not code instead returns the stored count with kEsfsEncrypt.
  if (codable == unknown && unknown < pages.size()) {
    throw EContainerError("TPageFileManager.EncodeBuffer - Unknown encryption type");
  }
  if (codable < pages.size()) last_error_ = kEsfsEncrypt;
  return codable;
}

}  // namespace hintarium::edb
