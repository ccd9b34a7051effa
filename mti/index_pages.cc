/*
 * Reads and writes the fixed-size pages of an index page file. IndexPage wraps one page image with
 * 1-based entry and prefix slots. TInd1FOps writes each page straight to the file and keeps one
 * page buffer plus a bounded cache of page copies for reads. It tracks free pages in memory
 * (free_, is_free_) and on disk as a chain that starts in page 0's first eight bytes and runs
 * through entry 1 of each free page. Every change to the free list rewrites page 0, and OpenPages
 * must succeed before any page I/O.
 */
#include "mti/index_pages.h"

#include <algorithm>
#include <cstring>

#include "data/little_endian.h"
#include "mti/index_file.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {
namespace {

// 4 MiB of copies holds 1024 large pages or 131072 small ones.
constexpr size_t kPageCacheBytes = 4 << 20;

}  // namespace

IndexGeometry IndexGeometry::Of(IndexFormat format) {
  // The sizes fit their slots. Small: 4 + 7 × 4 = 32 bytes. Large: entries end at 4 + 250 × 4 =
  // 1004, below the prefixes, which run from 1024 to 1024 + 250 × 12 = 4024.
  if (format == IndexFormat::kSmall) return {32, 7, false};
  return {4096, 250, true};
}

IndexPage::IndexPage(IndexFormat format) {
  IndexGeometry g = IndexGeometry::Of(format);
  bytes.assign(size_t(g.page_size), 0);
  capacity_ = g.capacity;
  prefixes_ = g.prefixes;
}

int32_t IndexPage::Count() const { return LoadI32(bytes.data()); }
void IndexPage::SetCount(int32_t count) { StoreI32(bytes.data(), count); }
// Entry i sits at byte 4 × i because entries start at byte 4 and are numbered from 1.
int32_t IndexPage::Entry(int i) const { return LoadI32(bytes.data() + 4 * i); }
void IndexPage::SetEntry(int i, int32_t record) { StoreI32(bytes.data() + 4 * i, record); }

const uint8_t* IndexPage::Prefix(int i) const {
  // Prefix i lies at 1024 + 12 × (i − 1), which has meaning only in the large format.
  return bytes.data() + kPagePrefixOffset + kKeyPrefixSize * (i - 1);
}

void IndexPage::SetPrefix(int i, const uint8_t* prefix) {
  std::memcpy(bytes.data() + kPagePrefixOffset + kKeyPrefixSize * (i - 1), prefix, kKeyPrefixSize);
}

void IndexPage::Fill(const std::vector<int32_t>& records, const std::vector<KeyPrefix>& prefixes) {
  SetCount(int32_t(records.size()));
  static const KeyPrefix kZero{};
  // All capacity slots are rewritten, so stale entries past the new count become -1. Records must
  // not outnumber the capacity, and prefixes must be empty or as many as the records.
  for (int i = 1; i <= capacity_; ++i) {
    bool used = size_t(i) <= records.size();
    SetEntry(i, used ? records[size_t(i - 1)] : -1);
    // An empty prefix list writes zero prefixes; FreePage and TakeFreePage use this to clear a
    // page.
    if (prefixes_)
      SetPrefix(i, used && !prefixes.empty() ? prefixes[size_t(i - 1)].data() : kZero.data());
  }
}

void IndexPage::Extract(std::vector<int32_t>* records, std::vector<KeyPrefix>* prefixes) const {
  int n = Count();
  records->clear();
  prefixes->clear();
  for (int i = 1; i <= n; ++i) {
    records->push_back(Entry(i));
    if (prefixes_) {
      KeyPrefix p;
      std::memcpy(p.data(), Prefix(i), kKeyPrefixSize);
      prefixes->push_back(p);
    }
  }
}

void IndexPage::InsertEntry(int pos, int32_t record, const KeyPrefix& prefix) {
  int n = Count();
  uint8_t* entries = bytes.data() + 4;
  // Moves entries pos to n up one slot, n − pos + 1 of them. For example, n = 3 and pos = 2 moves
  // entries 2 and 3 to slots 3 and 4, which is 8 bytes. With pos = n + 1 nothing moves.
  std::memmove(entries + 4 * pos, entries + 4 * (pos - 1), size_t(4 * (n - pos + 1)));
  SetEntry(pos, record);
  if (prefixes_) {
    uint8_t* p = bytes.data() + kPagePrefixOffset;
    std::memmove(p + kKeyPrefixSize * pos, p + kKeyPrefixSize * (pos - 1),
                 size_t(kKeyPrefixSize * (n - pos + 1)));
    SetPrefix(pos, prefix.data());
  }
  // The count rises only after the data is shifted. The page must hold fewer than Capacity()
  // entries.
  SetCount(n + 1);
}

void IndexPage::RemoveEntry(int pos) {
  int n = Count();
  uint8_t* entries = bytes.data() + 4;
  // Moves entries pos + 1 to n down one slot; the slot left unused at n is then cleared to -1.
  std::memmove(entries + 4 * (pos - 1), entries + 4 * pos, size_t(4 * (n - pos)));
  SetEntry(n, -1);
  if (prefixes_) {
    uint8_t* p = bytes.data() + kPagePrefixOffset;
    std::memmove(p + kKeyPrefixSize * (pos - 1), p + kKeyPrefixSize * pos,
                 size_t(kKeyPrefixSize * (n - pos)));
    static const KeyPrefix kZero{};
    SetPrefix(n, kZero.data());
  }
  SetCount(n - 1);
}

void IndexPage::MakeFree(int32_t next) {
  // Entry 1 doubles as the link to the next free page, so ReadPageHead reads the count and the
  // link together from the first eight bytes.
  SetCount(0);
  SetEntry(1, next);
}

TInd1FOps::TInd1FOps(IndexFormat format)
    : format_(format), geo_(IndexGeometry::Of(format)), buffer_(format) {}

void TInd1FOps::Corrupted() { throw EMiniTbDBError(kMsgIndexCorrupted); }

bool TInd1FOps::OpenPages(const std::string& path, bool writable) {
  if (!file_.Open(path, writable)) return false;
  int64_t size = file_.Size();
  // A page file needs pages 0 and 1 and at least one data page. A trailing partial page is ignored
  // because the size is divided down.
  if (size < 0 || size / geo_.page_size < 3 || size / geo_.page_size > INT32_MAX) {
    file_.Close();
    return false;
  }
  page_count_ = int32_t(size / geo_.page_size);
  page0_.assign(size_t(geo_.page_size), 0);
  if (file_.ReadAt(0, page0_.data(), geo_.page_size) != geo_.page_size) {
    file_.Close();
    return false;
  }
  // Drops the buffer, cache and free list of any earlier file. The free list stays empty until
  // ReadFreeChain, ScanFreePages or SetFreeList fills it.
  buffer_.number = -1;
  cache_.clear();
  free_.clear();
  is_free_.assign(size_t(page_count_), false);
  return true;
}

void TInd1FOps::ClosePages() {
  file_.Close();
  cache_.clear();
  buffer_.number = -1;
  free_.clear();
  is_free_.clear();
  page_count_ = 0;
}

void TInd1FOps::Remember(const IndexPage& page) {
  // Once the cache holds 4 MiB and the page is not yet cached, one entry is evicted.
  // unordered_map's begin() follows no order, so any cached page may go.
  if (cache_.size() * size_t(geo_.page_size) >= kPageCacheBytes && !cache_.count(page.number))
    cache_.erase(cache_.begin());
  cache_[page.number] = page.bytes;
}

const IndexPage& TInd1FOps::ReadPage(int32_t page) {
  // Returns the shared buffer. Its content changes on the next ReadPage, WritePage or
  // TakeFreePage, so callers must copy anything they keep.
  if (page == buffer_.number) return buffer_;
  if (page < kFirstDataPage || page >= page_count_) Corrupted();
  // The number is cleared before the bytes change, so a throw from a short read never leaves the
  // number naming bytes of another page.
  buffer_.number = -1;
  auto cached = cache_.find(page);
  if (cached != cache_.end()) {
    buffer_.bytes = cached->second;
    buffer_.number = page;
    return buffer_;
  }
  if (file_.ReadAt(int64_t(page) * geo_.page_size, buffer_.bytes.data(), geo_.page_size) !=
      geo_.page_size)
    Corrupted();
  buffer_.number = page;
  Remember(buffer_);
  return buffer_;
}

void TInd1FOps::WritePage(const IndexPage& page) {
  if (page.number < kFirstDataPage || page.number >= page_count_) Corrupted();
  // Copying into the buffer lets a ReadPage of this page right after return without I/O. Writing
  // the buffer itself skips the copy.
  if (&page != &buffer_) {
    buffer_.number = -1;
    buffer_.bytes = page.bytes;
  }
  if (file_.WriteAt(int64_t(page.number) * geo_.page_size, page.bytes.data(), geo_.page_size) !=
      geo_.page_size) {
    // After a failed write the page's content in the file is unknown, so neither the buffer nor
    // the cache may answer for it.
    buffer_.number = -1;
    cache_.erase(page.number);
    Corrupted();
  }
  buffer_.number = page.number;
  Remember(buffer_);
}

void TInd1FOps::ReadPageHead(int32_t page, int32_t* count, int32_t* first) {
  // The cache is tried before the range check. A page that is not cached is range-checked, and
  // then only its first 8 bytes are read.
  auto cached = cache_.find(page);
  if (cached != cache_.end()) {
    *count = LoadI32(cached->second.data());
    *first = LoadI32(cached->second.data() + 4);
    return;
  }
  uint8_t head[8];
  if (page < kFirstDataPage || page >= page_count_ ||
      file_.ReadAt(int64_t(page) * geo_.page_size, head, 8) != 8)
    Corrupted();
  *count = LoadI32(head);
  *first = LoadI32(head + 4);
}

void TInd1FOps::TruncatePages(int32_t pages) {
  if (!file_.Truncate(int64_t(pages) * geo_.page_size)) Corrupted();
  page_count_ = pages;
  // Pages beyond the new end leave the buffer and the cache; free_ is left unchanged.
  is_free_.resize(size_t(pages), false);
  if (buffer_.number >= pages) buffer_.number = -1;
  for (auto it = cache_.begin(); it != cache_.end();)
    it = it->first >= pages ? cache_.erase(it) : std::next(it);
}

void TInd1FOps::ResetPages(const IndexPage& empty) {
  free_.clear();
  cache_.clear();
  // Pages 0 and 1 survive the truncate to three pages. `empty` must carry number 2, because
  // WritePage then accepts only page 2.
  is_free_.assign(3, false);
  page_count_ = 3;
  if (!file_.Truncate(3 * int64_t(geo_.page_size))) Corrupted();
  WritePage(empty);
  WritePage0();
}

void TInd1FOps::ReadFreeChain(const std::vector<bool>& data_pages) {
  free_.clear();
  std::fill(is_free_.begin(), is_free_.end(), false);
  int32_t stated = LoadI32(page0_.data());
  int32_t page = LoadI32(page0_.data() + 4);
  // Both the stated count and the page count bound the walk, and is_free_ catches a chain that
  // loops back. data_pages needs an entry for every page.
  for (int32_t n = 0; n < stated && n < page_count_; ++n) {
    if (page < kFirstDataPage || page >= page_count_ || is_free_[size_t(page)] ||
        data_pages[size_t(page)])
      break;
    int32_t count, next;
    ReadPageHead(page, &count, &next);
    // A count other than 0 means the page holds entries, so the chain is taken to end there; pages
    // found before it stay free.
    if (count != 0) break;
    free_.push_back(page);
    is_free_[size_t(page)] = true;
    page = next;
  }
}

void TInd1FOps::ScanFreePages(const std::vector<bool>& data_pages) {
  std::deque<int32_t> pages;
  for (int32_t p = kFirstDataPage; p < page_count_; ++p) {
    if (data_pages[size_t(p)]) continue;
    int32_t count, next;
    ReadPageHead(p, &count, &next);
    // Pages are visited in ascending order, so the rebuilt list is sorted; SetFreeList then
    // rewrites their links.
    if (count == 0) pages.push_back(p);
  }
  SetFreeList(std::move(pages));
}

void TInd1FOps::SetFreeList(std::deque<int32_t> pages) {
  std::fill(is_free_.begin(), is_free_.end(), false);
  free_ = std::move(pages);
  for (size_t i = 0; i < free_.size(); ++i) {
    is_free_[size_t(free_[i])] = true;
    // Each page links to the next one in the list, and the last links to -1. Every page number
    // must lie inside the file, because is_free_ is indexed without a check.
    WriteLink(free_[i], i + 1 < free_.size() ? free_[i + 1] : -1);
  }
  WritePage0();
}

void TInd1FOps::WriteFreeChainSorted() {
  std::deque<int32_t> pages = free_;
  std::sort(pages.begin(), pages.end());
  SetFreeList(std::move(pages));
}

int32_t TInd1FOps::TakeFreePage(IndexPage& content) {
  if (free_.empty()) {
    int32_t first_new = page_count_;
    // Growth is refused when four more pages would pass INT32_MAX.
    if (first_new > INT32_MAX - kPagesPerGrowth) Corrupted();
    page_count_ += kPagesPerGrowth;
    is_free_.resize(size_t(page_count_), false);
    IndexPage blank(format_);
    for (int32_t p = first_new; p < page_count_; ++p) {
      blank.Fill({}, {});
      // Example: with 10 pages, pages 10 to 13 are written as free pages linked 10, 11, 12, 13 and
      // then -1; writing them extends the file.
      blank.MakeFree(p + 1 < page_count_ ? p + 1 : -1);
      blank.number = p;
      WritePage(blank);
      free_.push_back(p);
      is_free_[size_t(p)] = true;
    }
  }
  // The front page is taken, and page 0 then points at the page that followed it.
  int32_t page = free_.front();
  free_.pop_front();
  is_free_[size_t(page)] = false;
  content.number = page;
  WritePage(content);
  // Page 0 now states one fewer free page and names the new front.
  WritePage0();
  return page;
}

void TInd1FOps::FreePage(int32_t page) {
  // Refuses pages 0 and 1, pages past the file and pages already free, so no page can enter the
  // list twice.
  if (page < kFirstDataPage || page >= page_count_ || is_free_[size_t(page)]) Corrupted();
  IndexPage image(format_);
  image.Fill({}, {});
  // The freed page goes to the front and links to the old front, so the page freed most recently
  // is reused first.
  image.MakeFree(free_.empty() ? -1 : free_.front());
  image.number = page;
  WritePage(image);
  free_.push_front(page);
  is_free_[size_t(page)] = true;
  WritePage0();
}

bool TInd1FOps::IsFreePage(int32_t page) const {
  return page >= 0 && size_t(page) < is_free_.size() && is_free_[size_t(page)];
}

TableHeaderRecord TInd1FOps::ReadHeaderRecord() {
  uint8_t b[20];
  if (file_.ReadAt(geo_.page_size, b, 20) != 20) Corrupted();
  // Page 1 starts at byte page_size. Its first 20 bytes are five little-endian int32 values in
  // TableHeaderRecord's field order.
  return {LoadI32(b), LoadI32(b + 4), LoadI32(b + 8), LoadI32(b + 12), LoadI32(b + 16)};
}

void TInd1FOps::WriteHeaderRecord(const TableHeaderRecord& h) {
  uint8_t b[20];
  StoreI32(b, h.free_count);
  StoreI32(b + 4, h.first_free);
  StoreI32(b + 8, h.next_auto_inc);
  StoreI32(b + 12, h.change_counter);
  StoreI32(b + 16, h.reserved);
  if (file_.WriteAt(geo_.page_size, b, 20) != 20) Corrupted();
}

void TInd1FOps::WritePage0() {
  // Only the first eight bytes change; the rest of page 0, as read at open, is written back
  // unchanged.
  StoreI32(page0_.data(), int32_t(free_.size()));
  StoreI32(page0_.data() + 4, free_.empty() ? -1 : free_.front());
  if (file_.WriteAt(0, page0_.data(), geo_.page_size) != geo_.page_size) Corrupted();
}

void TInd1FOps::WriteLink(int32_t page, int32_t next) {
  uint8_t b[4];
  StoreI32(b, next);
  if (file_.WriteAt(int64_t(page) * geo_.page_size + 4, b, 4) != 4) Corrupted();
  // The link is also patched in the buffer and cache copies, so a later ReadPage or ReadPageHead
  // sees the new link and not the old one.
  if (buffer_.number == page) buffer_.SetEntry(1, next);
  auto cached = cache_.find(page);
  if (cached != cache_.end()) StoreI32(cached->second.data() + 4, next);
}

}  // namespace hintarium::mti
