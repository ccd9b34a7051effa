#include "edb/container/page_file_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>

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
constexpr uint16_t kCreateMode = 0xFFFF;
// Pages moved by one write of the file at most.
constexpr int32_t kPagesPerRun = 256;
// Pages moved by one read of the file at most: two buffers each, within the system's limit
// of 1024 buffers per call.
constexpr int32_t kPagesPerRead = 512;

const char kCorruptedHeader[] = "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.";

int32_t MaxPagesPerExtent(int32_t page_size) { return (page_size - kPageHeaderSize) * 8; }

}  // namespace

std::string FileNameOnly(const std::string& path) {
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
  read_only_ = !create && (open_mode & 3) == 0;
  exclusive_ = create || (open_mode & 0x10) != 0;
  if (create) {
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
  file_ = std::make_unique<TESFSHugeFile>(file_name, part_size, in_memory, exclusive_, read_only_);
  header_.PageSize = page_size;
  header_.PagesPerExtent = pages_per_extent;
  if (create) {
    CreateNew(question, answer, password);
  } else {
    OpenExisting(password);
  }
}

TPageFileManager::~TPageFileManager() { std::fill(key_.begin(), key_.end(), '\0'); }

void TPageFileManager::CreateNew(const std::string& question, const std::string& answer,
                                 const std::string& password) {
  if (!file_->Open(true)) {
    if (file_->LockRefused()) throw EContainerError(FileInUseMessage(file_name_));
    throw EContainerError("Cannot create file \"" + file_name_ + "\"");
  }
  if (!password.empty()) {
    header_.Password = MakePasswordBlock(password, question, answer);
    header_.Encryption = 1;
    CheckPassword(header_.Password.data(), password, key_);
  }
  SaveHeader();
}

void TPageFileManager::OpenExisting(const std::string& password) {
  if (!SystemFileIo().Exists(file_name_)) {
    throw EContainerError("File '" + file_name_ + "' not found");
  }
  if (!file_->Open(false)) {
    if (file_->LockRefused()) throw EContainerError(FileInUseMessage(file_name_));
    // A file the system won't open is no damaged one.
    if (file_->OpenError() != 0) {
      throw EContainerError("File " + file_name_ + " cannot be opened: " + OpenFailureText(file_->OpenError()));
    }
    throw EContainerError("File " + FileNameOnly(file_name_) + " has corrupted header.");
  }
  LoadHeader();
  if (Encrypted() && !CheckPassword(header_.Password.data(), password, key_)) {
    key_.clear();
    throw EContainerError("TESingleFileSystem.Create - invalid password specified, file name = \"" +
                          file_name_ + "\"" + kPasswordOrInitialBlockHint);
  }
  if (!Encrypted()) key_.clear();
}

bool TPageFileManager::ValidHeader() const {
  const TESFSHeader& h = header_;
  return h.PageSize >= kMinPageSize && h.PageSize <= kMaxPageSize && h.PagesPerExtent >= 1 &&
         h.PagesPerExtent <= MaxPagesPerExtent(h.PageSize) && h.PagesBeforeExtents == 1 &&
         h.GAMPageCount >= 0 && h.PFSPageCount >= 0 && h.DIRPageCount >= 0 &&
         h.DIREntryCount >= 0 && h.PageCount >= 1 && h.Encryption <= 1;
}

void TPageFileManager::LoadHeader() {
  uint8_t bytes[kContainerHeaderSize];
  bool read = file_->GetSize() >= kContainerHeaderSize && (file_->Seek(0, 0), true) &&
              file_->Read(bytes, kContainerHeaderSize) == kContainerHeaderSize;
  if (!read || !TESFSHeader::Decode(bytes, header_) || !ValidHeader()) {
    throw EContainerError(kCorruptedHeader);
  }
}

void TPageFileManager::SaveHeader() {
  if (read_only_) return;
  auto bytes = header_.Encode();
  file_->Seek(0, 0);
  file_->WriteBuffer(bytes.data(), kContainerHeaderSize);
  if (OnPageWritten) OnPageWritten(0, TPageHeader());
}

bool TPageFileManager::ReadPage(TPageHeader& header, int32_t page_no, uint8_t* data,
                                int32_t data_size, bool raw, const std::string* key) {
  if (data_size < 0 || data_size > DataSize()) data_size = DataSize();
  int64_t offset = static_cast<int64_t>(page_no) * PageSize();
  // Page 0 is the header; a page number past the container or the file is a short read.
  if (page_no <= 0 || page_no >= PageCount() || offset + kPageHeaderSize > file_->GetSize()) {
    last_error_ = kEsfsHeaderReadShort;
    return false;
  }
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
  if (data_size == 0) return true;
  if (got < total) {
    last_error_ = kEsfsDataReadShort;
    return false;
  }
  std::memcpy(data, scratch_.data() + kPageHeaderSize, static_cast<size_t>(data_size));
  if (!CheckChecksum(data, static_cast<size_t>(data_size), header.ChecksumType, header.Checksum)) {
    last_error_ = kEsfsChecksum;
    return false;
  }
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
  if (data == nullptr) data_size = 0;
  if (read_only_ || page_no <= 0 || page_no >= PageCount()) {
    last_error_ = kEsfsHeaderWriteShort;
    return false;
  }
  int32_t total = kPageHeaderSize + data_size;
  scratch_.resize(static_cast<size_t>(total));
  uint8_t* stored = scratch_.data() + kPageHeaderSize;
  if (data_size > 0) {
    std::memcpy(stored, data, static_cast<size_t>(data_size));
    try {
      ciphers_.Encode(header.Encryption, key ? *key : key_, stored, static_cast<size_t>(data_size));
    } catch (const ECipherException&) {
      last_error_ = kEsfsEncrypt;
      return false;
    }
    header.Checksum = Checksum(stored, static_cast<size_t>(data_size), header.ChecksumType);
  }
  auto bytes = header.Encode();
  std::memcpy(scratch_.data(), bytes.data(), kPageHeaderSize);
  int32_t written = 0;
  try {
    file_->Seek(0, static_cast<int64_t>(page_no) * PageSize());
    written = file_->Write(scratch_.data(), total);
  } catch (const Exception&) {
    written = 0;
  }
  if (written < total) {
    last_error_ = written < kPageHeaderSize ? kEsfsHeaderWriteShort : kEsfsDataWriteShort;
    return false;
  }
  if (OnPageWritten) OnPageWritten(page_no, header);
  return true;
}

// Runs of every length alternate (a long run, then the rest of a read): the buffer only
// grows, so that it isn't cleared again for each long run.
void TPageFileManager::GrowRunBuffer(size_t size) {
  if (run_buffer_.size() < size) run_buffer_.resize(size);
}

bool TPageFileManager::RunInFile(int32_t first_page, int32_t count) const {
  int64_t end = int64_t{first_page} + count;
  return first_page > 0 && count > 0 && end <= PageCount() && end * PageSize() <= file_->GetSize();
}

// A payload wanted whole is read straight into `out`; the pages' headers and the payloads of
// pages wanted in part go to a scratch area that is never cleared (every byte of it that is
// looked at was just read). Each page is checked and decoded where it landed.
int32_t TPageFileManager::ReadPages(int32_t first_page, int32_t count, int64_t skip, int64_t size,
                                    uint8_t* out, const std::string* key, TPageHeader* headers) {
  const int32_t page_size = PageSize(), data_size = DataSize();
  const std::string& cipher_key = key ? *key : key_;
  int32_t good = 0;
  while (good < count && size > 0) {
    int32_t run = std::min(count - good, kPagesPerRead);
    int32_t first = first_page + good;
    // Pages the run can't cover whole (past the container or the file) go one by one, with
    // the errors of ReadPage.
    if (!RunInFile(first, run)) run = 1;
    bool batched = run > 1;
    if (batched) {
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
        const bool whole = at == 0 && left >= data_size;
        read_vectors_[size_t(i) * 2] = {read_scratch_.get() + size_t(i) * kPageHeaderSize, size_t(kPageHeaderSize)};
        read_vectors_[size_t(i) * 2 + 1] = {whole ? target : scratch + size_t(i) * data_size, size_t(data_size)};
        const int64_t take = at < data_size ? std::min<int64_t>(data_size - at, left) : 0;
        target += take;
        left -= take;
        at = std::max<int64_t>(at - data_size, 0);
      }
      file_->Seek(0, int64_t{first} * page_size);
      batched = file_->ReadScattered(read_vectors_.data(), run * 2) == int64_t{run} * page_size;
      if (!batched) run = 1;
    }
    for (int32_t i = 0; i < run && size > 0; ++i) {
      uint8_t* data;
      TPageHeader header;
      if (batched) {
        header = TPageHeader::Decode(read_scratch_.get() + size_t(i) * kPageHeaderSize);
        data = static_cast<uint8_t*>(read_vectors_[size_t(i) * 2 + 1].iov_base);
        if (!CheckChecksum(data, size_t(data_size), header.ChecksumType, header.Checksum)) {
          last_error_ = kEsfsChecksum;
          return good;
        }
        if (!ciphers_.Decode(header.Encryption, cipher_key, data, size_t(data_size))) {
          last_error_ = kEsfsDecrypt;
          return good;
        }
      } else {
        page_buffer_.resize(static_cast<size_t>(data_size));
        data = page_buffer_.data();
        if (!ReadPage(header, first + i, data, data_size, false, key)) return good;
      }
      if (skip < data_size) {
        int64_t take = std::min<int64_t>(data_size - skip, size);
        if (data != out) std::memcpy(out, data + skip, static_cast<size_t>(take));
        out += take;
        size -= take;
      }
      skip = std::max<int64_t>(skip - data_size, 0);
      if (headers) headers[good] = header;
      ++good;
    }
  }
  return good;
}

int32_t TPageFileManager::WritePages(TPageHeader* headers, int32_t first_page, int32_t count,
                                     const uint8_t* const* data, const std::string* key) {
  const int32_t page_size = PageSize(), data_size = DataSize();
  int32_t done = 0;
  while (done < count) {
    int32_t run = std::min(count - done, kPagesPerRun);
    int32_t first = first_page + done;
    // A page of a type no cipher knows ends the run; alone, it goes as WritePage takes it.
    int32_t known = 0;
    while (known < run && headers[done + known].Encryption <= 1) ++known;
    if (known > 1) run = known;
    int64_t end = int64_t{first} + run;
    if (read_only_ || first <= 0 || end > PageCount() || run == 1 || known <= 1) {
      if (!WritePage(headers[done], first, data[done], data_size, key)) return done;
      ++done;
      continue;
    }
    GrowRunBuffer(static_cast<size_t>(int64_t{run} * page_size));
    std::vector<uint8_t*> coded[2];  // the stored data of the pages, by encryption
    for (int32_t i = 0; i < run; ++i) {
      uint8_t* stored = run_buffer_.data() + int64_t{i} * page_size + kPageHeaderSize;
      std::memcpy(stored, data[done + i], static_cast<size_t>(data_size));
      coded[headers[done + i].Encryption].push_back(stored);
    }
    try {
      ciphers_.EncodePages(1, key ? *key : key_, coded[1].data(), coded[1].size(), size_t(data_size));
    } catch (const ECipherException&) {
      // Page by page, the pages before the first that can't be coded still go.
      for (int32_t i = 0; i < run; ++i, ++done) {
        if (!WritePage(headers[done], first + i, data[done], data_size, key)) return done;
      }
      continue;
    }
    for (int32_t i = 0; i < run; ++i) {
      TPageHeader& header = headers[done + i];
      uint8_t* page = run_buffer_.data() + int64_t{i} * page_size;
      header.Checksum = Checksum(page + kPageHeaderSize, size_t(data_size), header.ChecksumType);
      auto bytes = header.Encode();
      std::memcpy(page, bytes.data(), kPageHeaderSize);
    }
    int64_t total = int64_t{run} * page_size;
    int64_t written = 0;
    try {
      file_->Seek(0, int64_t{first} * page_size);
      written = file_->Write(run_buffer_.data(), static_cast<int32_t>(total));
    } catch (const Exception&) {
      written = 0;
    }
    int32_t whole = static_cast<int32_t>(written / page_size);
    for (int32_t i = 0; i < whole; ++i) {
      if (OnPageWritten) OnPageWritten(first + i, headers[done + i]);
    }
    done += whole;
    if (written < total) {
      int64_t part = written - int64_t{whole} * page_size;
      last_error_ = part < kPageHeaderSize ? kEsfsHeaderWriteShort : kEsfsDataWriteShort;
      return done;
    }
  }
  return done;
}

bool TPageFileManager::AppendPages(int32_t n) {
  if (read_only_ || n < 0 || PageCount() > INT_MAX - n) return false;
  int64_t target = (static_cast<int64_t>(PageCount()) + n) * PageSize();
  try {
    file_->SetSize(target);
  } catch (const Exception&) {
    return false;
  }
  if (file_->GetSize() != target) return false;
  header_.PageCount += n;
  SaveHeader();
  return true;
}

void TPageFileManager::Flush() { file_->Flush(); }

}  // namespace hintarium::edb
