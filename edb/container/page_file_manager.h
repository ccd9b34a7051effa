#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "edb/container/container_header.h"
#include "edb/container/huge_file.h"
#include "edb/container/page_cipher.h"
#include "edb/container/page_header.h"

namespace hintarium::edb {

// A page written after the pages of one write, such as the directory page that records the
// write: `stored` tells whether it went to the file.
struct TTrailingPage {
  TPageHeader header;
  int32_t page_no = 0;
  const uint8_t* data = nullptr;
  int32_t size = 0;
  bool stored = false;
};

// The container header and the reading and writing of single pages, with checksums and
// encryption. Page n lies at logical offset n * PageSize; page 0 holds the header.
class TPageFileManager {
 public:
  // open_mode 0xFFFF creates (a password sets encryption 1 and a password block); other
  // modes open: read-only when the low two bits are 0, exclusive with bit 0x10.
  TPageFileManager(const std::string& file_name, int64_t part_size, int32_t pages_per_extent,
                   int32_t page_size, bool in_memory, const std::string& question,
                   const std::string& answer, const std::string& password, uint16_t open_mode);
  ~TPageFileManager();

  // Raises "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.".
  void LoadHeader();
  // Skipped when read-only.
  void SaveHeader();

  // data_size -1 = DataSize(); 0 reads the header only. raw skips the decryption. key
  // nullptr = the container key. False and LastError on failure.
  bool ReadPage(TPageHeader& header, int32_t page_no, uint8_t* data, int32_t data_size = -1,
                bool raw = false, const std::string* key = nullptr);
  // Encrypts a copy of data with header.Encryption and stores the checksum in header.
  // data_size 0 writes the header only.
  bool WritePage(TPageHeader& header, int32_t page_no, const uint8_t* data, int32_t data_size = -1,
                 const std::string* key = nullptr);
  // Reads `count` consecutive pages with the checks of ReadPage and copies bytes
  // [skip, skip + size) of their data, taken as one stream, to out; one read of the file for
  // the run; headers (when given) get the page headers; raw skips the decryption. The number
  // of pages read good; LastError tells why the next one failed.
  int32_t ReadPages(int32_t first_page, int32_t count, int64_t skip, int64_t size, uint8_t* out,
                    const std::string* key = nullptr, TPageHeader* headers = nullptr,
                    bool raw = false);
  // Writes `count` consecutive pages, page i from data[i] (DataSize bytes) with headers[i]
  // (its checksum set here), in one write of the file; OnPageWritten hears of each page in
  // order. When every page can be stored, `trailing` (under the container key) is written
  // after them, its data coded beside theirs. The number of pages stored (`trailing` not counted);
  // LastError tells why the next one failed.
  int32_t WritePages(TPageHeader* headers, int32_t first_page, int32_t count,
                     const uint8_t* const* data, const std::string* key = nullptr,
                     TTrailingPage* trailing = nullptr);
  // Grows the container by n pages and saves the header.
  bool AppendPages(int32_t n);
  void Flush();

  // Between BeginDeferredWrites and EndDeferredWrites (nested pairs count once) the pages
  // written wait in memory and go to the file together, in the order they were written:
  // coded side by side, neighbouring whole pages in one write. A read of a waiting page gets
  // it from memory; whatever else reaches the file (the header, its size, a flush, a raw or
  // header-only read, File()) sends the waiting pages first. Once a page could not be stored
  // no later page is, every write fails until the end, and EndDeferredWrites says false
  // (LastError tells why; the pages before that one are stored).
  void BeginDeferredWrites();
  bool EndDeferredWrites();

  TESFSHeader& Header() { return header_; }
  const TESFSHeader& Header() const { return header_; }
  int32_t PageSize() const { return header_.PageSize; }
  int32_t PagesPerExtent() const { return header_.PagesPerExtent; }
  int32_t DataSize() const { return header_.PageSize - kPageHeaderSize; }
  int32_t PageCount() const { return header_.PageCount; }
  bool ReadOnly() const { return read_only_; }
  bool Exclusive() const { return exclusive_; }
  bool InMemory() const { return in_memory_; }
  bool Encrypted() const { return header_.Encryption != 0; }
  // The key string of the container (33 characters), empty without a password.
  const std::string& ContainerKey() const { return key_; }
  TESFSHugeFile& File() {
    SendWaiting();
    return *file_;
  }
  int32_t LastError() const { return last_error_; }
  void SetLastError(int32_t code) { last_error_ = code; }

  // Told of every page stored (page 0: the header), in the order of the writes; for checks.
  std::function<void(int32_t page_no, const TPageHeader& header)> OnPageWritten;

 private:
  void OpenExisting(const std::string& password);
  void CreateNew(const std::string& question, const std::string& answer,
                 const std::string& password);
  bool ValidHeader() const;
  // True when pages [first_page, first_page + count) are all inside the container and file.
  bool RunInFile(int32_t first_page, int32_t count) const;
  // False (LastError -8) for page 0, a page past the container, or a read-only container.
  bool Writable(int32_t page_no);
  // A page to be written: its header, room for the header bytes, then its plain data.
  struct TWaitingPage {
    TPageHeader header;
    int32_t page_no;
    int32_t size;
    std::string key;
    std::vector<uint8_t> page;
  };
  TWaitingPage Waiting(const TPageHeader& header, int32_t page_no, const uint8_t* data,
                       int32_t data_size, const std::string* key);
  // Puts the pages behind the waiting ones; how many (0 once a deferred page failed).
  size_t Defer(std::vector<TWaitingPage>& pages);
  // Codes the pages (side by side) and stores them in order, neighbouring whole pages in one
  // write of the file; the number stored, LastError telling why the next one was not. A page
  // no cipher knows raises "TPageFileManager.EncodeBuffer - Unknown encryption type" after
  // the pages before it are stored.
  size_t StorePages(std::vector<TWaitingPage>& pages);
  // Stores the waiting pages; false (and nothing stored from then on) when one fails.
  bool SendWaiting();
  // Reads a waiting page whose data is wanted whole and decrypted; false when not waiting.
  bool ReadWaiting(TPageHeader& header, int32_t page_no, uint8_t* data, int32_t data_size, bool raw,
                   const std::string* key);

  std::string file_name_;
  std::unique_ptr<TESFSHugeFile> file_;
  TESFSHeader header_;
  bool in_memory_;
  bool read_only_;
  bool exclusive_;
  std::string key_;
  TPageCipher ciphers_;
  std::vector<uint8_t> scratch_;
  void GrowRunBuffer(size_t size);
  std::vector<uint8_t> run_buffer_;   // the pages of one batched read or write
  std::vector<uint8_t> page_buffer_;  // one page's data for ReadPages
  // Headers and partly wanted payloads of a batched read; grown without clearing.
  std::unique_ptr<uint8_t[]> read_scratch_;
  size_t read_scratch_size_ = 0;
  std::vector<iovec> read_vectors_;  // header and payload places of a batched read
  int deferred_depth_ = 0;
  bool deferred_failed_ = false;
  std::vector<TWaitingPage> waiting_;
  std::unordered_map<int32_t, size_t> newest_waiting_;  // page number -> its last waiting write
  std::vector<TWaitingPage> spare_pages_;  // buffers of stored pages, for the next ones
  int32_t last_error_ = 0;
};

// "File <name> is in use by another program.": the share modes refused the open.
std::string FileInUseMessage(const std::string& file_name);
// The file name without its directory.
std::string FileNameOnly(const std::string& path);

}  // namespace hintarium::edb
