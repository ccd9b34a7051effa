#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "mti/index_key_prefix.h"
#include "mti/random_file.h"

namespace hintarium::mti {

// Small: 32-byte pages of 7 entries, 8-byte directory entries (format version below 3.0).
// Large: 4096-byte pages of 250 entries with 12-byte key prefixes, directory in blocks.
// Byte layouts: docs/formats.md, sections 2.5 to 2.7.
enum class IndexFormat { kSmall, kLarge };

struct IndexGeometry {
  int page_size;
  int capacity;   // entries per page
  bool prefixes;  // entries carry key prefixes
  static IndexGeometry Of(IndexFormat format);
};

// Offset of the first key prefix inside a large page.
inline constexpr int kPagePrefixOffset = 1024;
// Pages of a page file before the first data page: the free-page header and the table header.
inline constexpr int32_t kFirstDataPage = 2;
// Pages appended when the free list runs dry.
inline constexpr int32_t kPagesPerGrowth = 4;

// The five values at page 1 of index 0's page file.
struct TableHeaderRecord {
  int32_t free_count = 0;
  int32_t first_free = -1;
  int32_t next_auto_inc = 0;
  int32_t change_counter = 0;
  int32_t reserved = 0;
};

// A page image: i32 count, i32 entries from byte 4, key prefixes from byte 1024 (large).
// Entries are numbered from 1; for a free page entry 1 links to the next free page.
class IndexPage {
 public:
  explicit IndexPage(IndexFormat format);

  int32_t number = -1;  // page number the image belongs to, -1 for none
  std::vector<uint8_t> bytes;

  int Capacity() const { return capacity_; }
  bool HasPrefixes() const { return prefixes_; }
  int32_t Count() const;
  void SetCount(int32_t count);
  int32_t Entry(int i) const;
  void SetEntry(int i, int32_t record);
  const uint8_t* Prefix(int i) const;
  void SetPrefix(int i, const uint8_t* prefix);
  // Count n and entries 1..n; slots after n get -1 and zero prefixes.
  void Fill(const std::vector<int32_t>& records, const std::vector<KeyPrefix>& prefixes);
  // Entries 1..Count() (and their prefixes, empty for the small format).
  void Extract(std::vector<int32_t>* records, std::vector<KeyPrefix>* prefixes) const;
  // Inserts an entry at `pos` (1 .. Count() + 1) of a page that is not full.
  void InsertEntry(int pos, int32_t record, const KeyPrefix& prefix);
  // Removes entry `pos`; the freed slot gets -1 and a zero prefix.
  void RemoveEntry(int pos);
  // A free page: count 0, entry 1 = next free page.
  void MakeFree(int32_t next);

 private:
  int capacity_;
  bool prefixes_;
};

// The page file of one index: page I/O, the free-page header (page 0), the free list and its
// chain, and the table header record (page 1).
class TInd1FOps {
 public:
  explicit TInd1FOps(IndexFormat format);
  virtual ~TInd1FOps() = default;

  IndexFormat Format() const { return format_; }
  const IndexGeometry& Geometry() const { return geo_; }
  int32_t PageCount() const { return page_count_; }
  // The free list in chain order.
  const std::deque<int32_t>& FreePages() const { return free_; }

 protected:
  // Opens the page file; false when it cannot be opened or holds fewer than three pages.
  bool OpenPages(const std::string& path, bool writable);
  void ClosePages();
  bool PagesOpen() const { return file_.IsOpen(); }

  // Reads page `page` into the page buffer (kept while it stays the page last read).
  const IndexPage& ReadPage(int32_t page);
  // Writes an image at its page number; the page buffer then holds it.
  void WritePage(const IndexPage& page);
  // Count and entry 1 of a page, read without touching the page buffer.
  void ReadPageHead(int32_t page, int32_t* count, int32_t* first);
  void TruncatePages(int32_t pages);
  // Rewrites the page file as pages 0, 1 (kept) and `empty` (page 2), no free pages.
  void ResetPages(const IndexPage& empty);

  // Walks the chain from page 0 for at most its stated count; stops at links to pages 0, 1,
  // beyond the file, to a page already seen, to a data page or to a page whose count is not 0.
  void ReadFreeChain(const std::vector<bool>& data_pages);
  // Rebuilds the free list from every page >= 2 that is not a data page and has count 0,
  // sorted ascending, and rewrites the chain and page 0.
  void ScanFreePages(const std::vector<bool>& data_pages);
  // Takes the first free page (appending four when none is left), writes `content` there and
  // rewrites page 0. Returns the page number.
  int32_t TakeFreePage(IndexPage& content);
  // Turns a page into a free page at the front of the free list and rewrites page 0.
  void FreePage(int32_t page);
  // The free list as given, written as the chain with page 0 (used after compaction / close).
  void SetFreeList(std::deque<int32_t> pages);
  void WriteFreeChainSorted();
  bool IsFreePage(int32_t page) const;
  // The table header record at page 1.
  TableHeaderRecord ReadHeaderRecord();
  void WriteHeaderRecord(const TableHeaderRecord& header);

  [[noreturn]] static void Corrupted();

 private:
  void WritePage0();
  void WriteLink(int32_t page, int32_t next);

  IndexFormat format_;
  IndexGeometry geo_;
  RandomFile file_;
  int32_t page_count_ = 0;
  IndexPage buffer_;
  // Copies of pages read or written, so that searches need not read them again; bounded.
  std::unordered_map<int32_t, std::vector<uint8_t>> cache_;
  void Remember(const IndexPage& page);
  std::vector<uint8_t> page0_;  // page 0 as read; only its first eight bytes are ours
  std::deque<int32_t> free_;
  std::vector<bool> is_free_;
};

}  // namespace hintarium::mti
