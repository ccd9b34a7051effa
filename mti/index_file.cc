/*
 * Opens and edits one index made of a page file and a directory file. TIndex takes page I/O and
 * free-page handling from TInd1FOps and picks a directory class by format. In memory it keeps
 * counts_, the entry count of each data page by directory position, and total_. Search sets
 * search_, which Insert, Delete and Replace need and act on; navigation moves cursor_, and
 * SaveCursor copies it to saved_. Each edit updates the page, the directory and counts_, then
 * adjusts all three cursors through the Track methods.
 */
#include "mti/index_file.h"

#include <algorithm>

#include "mti/index_directory.h"
#include "mti/index_directory_large.h"
#include "mti/index_directory_small.h"
#include "mti/mti_errors.h"
#include "platform/file_name_case.h"

namespace hintarium::mti {

IndexFileNames IndexFileNamesFor(const std::string& base, int index) {
  // Index 0 uses the suffixes ma1 for pages and ma2 for the directory, and index 1 uses mb1 and
  // mb2. Each path is matched to an existing file regardless of case.
  std::string stem = base + ".m" + char('a' + index);
  return {ExistingPathIgnoringCase(stem + "1"), ExistingPathIgnoringCase(stem + "2")};
}

TIndex::TIndex(IndexFormat format) : TInd1FOps(format), format_(format) {}

TIndex::~TIndex() { CloseFiles(); }

void TIndex::Create(const IndexFileNames& files, IndexFormat format) {
  IndexGeometry g = IndexGeometry::Of(format);
  // Three pages: page 0 with an empty free chain, page 1 left zeroed, and page 2 as the empty
  // first data page.
  std::vector<uint8_t> bytes(size_t(3 * g.page_size), 0);
  IndexPage page0(format), page2(format);
  page0.SetEntry(1, -1);  // no free pages
  page2.Fill({}, {});
  page2.SetEntry(1, -1);
  std::copy(page0.bytes.begin(), page0.bytes.end(), bytes.begin());
  std::copy(page2.bytes.begin(), page2.bytes.end(), bytes.begin() + 2 * g.page_size);
  RandomFile file;
  if (!file.Create(files.pages) ||
      file.WriteAt(0, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()) ||
      !CreateEmptyDirectory(files.directory, format == IndexFormat::kLarge))
    throw EMiniTbDBError(kMsgIndexCorrupted);
}

void TIndex::Open(const TableDefinition& def, int index, const IndexFileNames& files,
                  bool writable) {
  // Closing first lets an open index be reopened with other files or another mode.
  CloseFiles();
  if (index < 0 || size_t(index) >= def.indexes.size() ||
      def.LargeIndexFormat() != (format_ == IndexFormat::kLarge))
    throw EMiniTbDBError(kMsgIndexCorrupted);
  index_ = index;
  writable_ = writable;
  if (format_ == IndexFormat::kLarge) layout_ = KeyPrefixLayout(def, index);
  if (format_ == IndexFormat::kLarge)
    dir_ = std::make_unique<TKeyBufSecondIndex>();
  else
    dir_ = std::make_unique<TIndex2V1>();
  // Any failure, including one from the load or the repair, closes both files before it
  // propagates, so IsOpen is false afterwards.
  try {
    if (!OpenPages(files.pages, writable) || !dir_->Open(files.directory, writable))
      throw EMiniTbDBError(kMsgIndexCorrupted);
    LoadDirectoryCounts();
    if (writable) Repair();
  } catch (...) {
    CloseFiles();
    throw;
  }
}

// Reads every directory entry and the head of its page: pages in range and used once, counts
// within the page capacity, first records agreeing. Reads the free chain.
void TIndex::LoadDirectoryCounts() {
  int32_t n = dir_->Count();
  // Pages 0 and 1 are no data pages, so a file of 10 pages has room for at most 8 directory
  // entries.
  if (n > PageCount() - kFirstDataPage) Corrupted();
  std::vector<bool> data_pages(size_t(PageCount()), false);
  counts_.Assign(size_t(n), 0);
  total_ = 0;
  for (int32_t k = 0; k < n; ++k) {
    DirEntry e = dir_->Get(k);
    // data_pages records each page already seen, so a page named by two entries is refused.
    if (e.page < kFirstDataPage || e.page >= PageCount() || data_pages[size_t(e.page)]) Corrupted();
    data_pages[size_t(e.page)] = true;
    int32_t count, first;
    ReadPageHead(e.page, &count, &first);
    // The one exception to the 1 .. capacity rule: an index with no records has a single empty
    // page with first record -1.
    bool empty_index = n == 1 && e.first == -1;
    if (empty_index ? count != 0 : (count < 1 || count > Geometry().capacity || first != e.first))
      Corrupted();
    counts_.Set(size_t(k), count);
    total_ += count;
  }
  ReadFreeChain(data_pages);
  cursor_ = saved_ = search_ = Cursor{};
}

void TIndex::Repair() {
  std::vector<bool> data_pages(size_t(PageCount()), false);
  for (int32_t k = 0; k < dir_->Count(); ++k) data_pages[size_t(dir_->Get(k).page)] = true;
  // The counts add up when every page other than pages 0 and 1 and the data pages is on the free
  // list.
  auto consistent = [&] {
    return PageCount() - int32_t(FreePages().size()) == dir_->Count() + kFirstDataPage;
  };
  bool scanned = false;
  // On a mismatch the free pages are scanned again using the data-page map.
  if (!consistent()) {
    ScanFreePages(data_pages);
    scanned = true;
  }
  // Fewer than six free pages are left as they are.
  if (FreePages().size() < 6) return;
  if (!scanned) ScanFreePages(data_pages);
  if (consistent()) CompactPages();
}

// Moves every data page at or beyond keep = data pages + 6 into the lowest free page below it,
// then truncates the file to keep pages, leaving four free pages.
void TIndex::CompactPages() {
  int32_t keep = dir_->Count() + kFirstDataPage + kPagesPerGrowth;
  // Maps a page number to its directory position; -1 marks a page that holds no data.
  std::vector<int32_t> where(size_t(PageCount()), -1);  // page -> directory position
  for (int32_t k = 0; k < dir_->Count(); ++k) where[size_t(dir_->Get(k).page)] = k;
  std::deque<int32_t> low;
  for (int32_t p : FreePages())
    if (p < keep) low.push_back(p);
  std::sort(low.begin(), low.end());
  for (int32_t p = keep; p < PageCount(); ++p) {
    int32_t k = where[size_t(p)];
    if (k < 0) continue;
    // When the counts are consistent, the free pages below keep number the data pages at or beyond
    // keep plus kPagesPerGrowth, so the queue does not run out.
    if (low.empty()) Corrupted();
    IndexPage copy = ReadPage(p);
    copy.number = low.front();
    low.pop_front();
    WritePage(copy);
    DirEntry e = dir_->Get(k);
    e.page = copy.number;
    dir_->Update(k, e);
  }
  TruncatePages(keep);
  // The free pages left unused below keep become the free list.
  SetFreeList(std::move(low));
}

void TIndex::Close() {
  if (!IsOpen()) return;
  bool ok = true;
  if (writable_) {
    try {
      // A failed write is remembered and thrown only after both files are closed, so the index
      // never stays half open.
      WriteFreeChainSorted();
    } catch (const Exception&) {
      ok = false;
    }
  }
  CloseFiles();
  if (!ok) throw EMiniTbDBError(kMsgIndexCorrupted);
}

void TIndex::CloseFiles() {
  if (dir_) dir_->Close();
  dir_.reset();
  ClosePages();
  counts_.Clear();
  total_ = 0;
  cursor_ = saved_ = search_ = Cursor{};
}

void TIndex::Reset() {
  IndexPage empty(format_);
  empty.Fill({}, {});
  empty.number = kFirstDataPage;
  ResetPages(empty);
  dir_->Reset();
  counts_.Assign(1, 0);
  total_ = 0;
  cursor_ = saved_ = search_ = Cursor{};
}

const IndexPage& TIndex::PageAt(int32_t dir_position) {
  DirEntry e = dir_->Get(dir_position);
  const IndexPage& page = ReadPage(e.page);
  // counts_ is kept in step by every edit, so a page whose count disagrees signals damage.
  if (page.Count() != counts_[size_t(dir_position)]) Corrupted();
  return page;
}

int TIndex::CompareEntry(const uint8_t* key, int32_t record, const uint8_t* prefix,
                         const IndexRecordCompare& compare) const {
  // In the large format the stored prefix settles most comparisons without reading the record.
  // compare(record) runs only when the prefixes tie, or when key is null.
  if (format_ == IndexFormat::kLarge && key != nullptr) {
    KeyPrefix p;
    std::copy(prefix, prefix + kKeyPrefixSize, p.begin());
    int c = layout_.Compare(key, p);
    if (c != 0) return c;
  }
  return compare(record);
}

IndexSearchResult TIndex::Search(const uint8_t* key, const IndexRecordCompare& compare) {
  if (!IsOpen()) Corrupted();
  IndexSearchResult result;
  search_ = Cursor{};
  int32_t n = dir_->Count();
  DirEntry e = dir_->Get(0);
  int32_t d = 0;
  // With a single page, or an empty index, position 0 is the page to search.
  if (n > 1 && e.first != -1) {
    int32_t lo = 0, hi = n - 1;
    while (lo < hi) {
      // Rounding mid upward keeps the loop moving: lo 0 and hi 1 give mid 1, and then either hi =
      // 0 or lo = 1 ends it. The loop ends on the last page whose first entry is not above the
      // key.
      int32_t mid = dir_->PreferredMid(lo, lo + (hi - lo + 1) / 2, hi);
      DirEntry m = dir_->Get(mid);
      int c = CompareEntry(key, m.first, m.prefix.data(), compare);
      if (c == 0) {
        result.found = true;
        lo = mid;
        break;
      }
      if (c < 0)
        hi = mid - 1;
      else
        lo = mid;
    }
    d = lo;
  }
  const IndexPage& page = PageAt(d);
  // Entries are numbered from 1. lo ends on an equal entry or on the first entry above the key.
  // For entries 10, 20, 30, key 25 ends at 3, and key 35 ends at 4, one past the end, giving
  // record -1.
  int32_t lo = 1, hi = page.Count();
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    const uint8_t* prefix = page.HasPrefixes() ? page.Prefix(mid) : nullptr;
    int c = CompareEntry(key, page.Entry(mid), prefix, compare);
    if (c == 0) {
      result.found = true;
      lo = mid;
      break;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  // The position is kept even when it lies past the end, where Insert appends to that page.
  search_ = Cursor{true, d, lo};
  result.record = lo <= page.Count() ? page.Entry(lo) : -1;
  return result;
}

TIndex::Cursor TIndex::ResolvedSearchPosition() const {
  if (!search_.valid || search_.dir >= int32_t(counts_.size())) Corrupted();
  Cursor c = search_;
  // A position past a page's last entry resolves to the first entry of the next page; past the
  // last page there is no entry.
  if (c.pos > counts_[size_t(c.dir)]) {
    if (c.dir + 1 >= int32_t(counts_.size())) return Cursor{};
    c = Cursor{true, c.dir + 1, 1};
  }
  if (counts_[size_t(c.dir)] == 0) return Cursor{};
  return c;
}

int32_t TIndex::SeekSearchPosition() {
  cursor_ = ResolvedSearchPosition();
  return RecordAt(cursor_);
}

int32_t TIndex::PeekSearchPosition() { return RecordAt(ResolvedSearchPosition()); }

void TIndex::RequireSearchEntry(int32_t& dir, int32_t& pos) {
  if (!search_.valid || search_.dir >= dir_->Count()) Corrupted();
  dir = search_.dir;
  pos = search_.pos;
}

void TIndex::Insert(int32_t record, const uint8_t* image) {
  int32_t d, pos;
  RequireSearchEntry(d, pos);
  IndexPage page = PageAt(d);
  int32_t n = page.Count();
  // pos may be n + 1, which appends after the page's last entry.
  if (pos < 1 || pos > n + 1) Corrupted();
  // The prefix is built from the record image. With no image, or in the small format, it stays
  // zero.
  KeyPrefix prefix = (format_ == IndexFormat::kLarge && image) ? layout_.Build(image) : KeyPrefix{};
  int cap = Geometry().capacity;
  if (n < cap) {
    page.InsertEntry(pos, record, prefix);
    WritePage(page);
    // A new first entry changes the page's directory entry, which Search compares against.
    if (pos == 1) dir_->Update(d, DirEntry{page.number, record, prefix});
    counts_.Set(size_t(d), n + 1);
    ++total_;
    TrackInsert(d, pos);
    return;
  }
  std::vector<int32_t> records;
  std::vector<KeyPrefix> prefixes;
  page.Extract(&records, &prefixes);
  records.insert(records.begin() + (pos - 1), record);
  if (page.HasPrefixes()) prefixes.insert(prefixes.begin() + (pos - 1), prefix);
  // Split: the page keeps (capacity + 1) / 2 entries, the rest go to a new page.
  int32_t keep = (cap + 1) / 2;
  // For example, a full page of capacity 6 plus the new entry makes 7: 3 entries stay and 4 move
  // to the new page.
  std::vector<int32_t> moved(records.begin() + keep, records.end());
  std::vector<KeyPrefix> moved_prefixes;
  records.resize(size_t(keep));
  if (page.HasPrefixes()) {
    moved_prefixes.assign(prefixes.begin() + keep, prefixes.end());
    prefixes.resize(size_t(keep));
  }
  IndexPage fresh(format_);
  fresh.Fill(moved, moved_prefixes);
  int32_t fresh_number = TakeFreePage(fresh);
  page.Fill(records, prefixes);
  WritePage(page);
  if (pos == 1) dir_->Update(d, DirEntry{page.number, record, prefix});
  // The directory entry for the new page goes right after d, so key order is preserved.
  dir_->Insert(d + 1, DirEntry{fresh_number, moved.front(),
                               page.HasPrefixes() ? moved_prefixes.front() : KeyPrefix{}});
  counts_.Set(size_t(d), keep);
  counts_.Insert(size_t(d) + 1, int32_t(moved.size()));
  ++total_;
  TrackInsert(d, pos);
  // TrackInsert shifts the cursors and points search_ at (d, pos) first; TrackSplit then moves any
  // cursor beyond keep to the new page.
  TrackSplit(d, keep);
}

void TIndex::Delete() {
  int32_t d, pos;
  RequireSearchEntry(d, pos);
  IndexPage page = PageAt(d);
  int32_t n = page.Count();
  if (pos < 1 || pos > n) Corrupted();
  // A page stays while it has other entries, or while it is the only page, which may then become
  // empty with first record -1.
  if (n > 1 || dir_->Count() == 1) {
    page.RemoveEntry(pos);
    WritePage(page);
    if (pos == 1) {
      DirEntry e{page.number, n > 1 ? page.Entry(1) : -1, KeyPrefix{}};
      if (page.HasPrefixes() && n > 1)
        std::copy(page.Prefix(1), page.Prefix(1) + kKeyPrefixSize, e.prefix.begin());
      dir_->Update(d, e);
    }
    counts_.Set(size_t(d), n - 1);
    --total_;
    TrackDelete(d, pos, false);
    return;
  }
  // Removing a page's last entry frees the page and drops its directory entry and its count.
  FreePage(page.number);
  dir_->Remove(d);
  counts_.Erase(size_t(d));
  --total_;
  TrackDelete(d, pos, true);
}

void TIndex::Replace(int32_t record) {
  int32_t d, pos;
  RequireSearchEntry(d, pos);
  IndexPage page = PageAt(d);
  if (pos < 1 || pos > page.Count()) Corrupted();
  // Only the record number changes; the stored prefix is left as it was.
  page.SetEntry(pos, record);
  WritePage(page);
  if (pos == 1) {
    DirEntry e = dir_->Get(d);
    e.first = record;
    dir_->Update(d, e);
  }
}

// Cursor tracking. An insert at (dir, pos) shifts the entries at and after pos on that page.
void TIndex::TrackInsert(int32_t dir, int32_t pos) {
  for (Cursor* c : {&cursor_, &saved_})
    if (c->valid && c->dir == dir && c->pos >= pos) ++c->pos;
  // The search position now names the entry just inserted.
  search_ = Cursor{true, dir, pos};
}

// A split of the page at `dir` keeps `keep` entries; the rest now lie on the page after it.
void TIndex::TrackSplit(int32_t dir, int32_t keep) {
  for (Cursor* c : {&cursor_, &saved_, &search_}) {
    if (!c->valid) continue;
    if (c->dir > dir) {
      ++c->dir;
    } else if (c->dir == dir && c->pos > keep) {
      c->dir = dir + 1;
      c->pos -= keep;
    }
  }
}

void TIndex::TrackDelete(int32_t dir, int32_t pos, bool page_removed) {
  for (Cursor* c : {&cursor_, &saved_, &search_}) {
    if (!c->valid) continue;
    // When the page is gone, cursors on it now refer to the page that moved into its directory
    // position.
    if (page_removed) {
      if (c->dir > dir) {
        --c->dir;
      } else if (c->dir == dir) {
        c->pos = 1;  // the first entry of the page that followed
      }
    } else if (c->dir == dir && c->pos > pos) {
      --c->pos;
    }
    // A cursor past the end of its page moves to the next page's first entry.
    if (c->dir < dir_->Count() && c->pos > counts_[size_t(c->dir)]) {
      ++c->dir;
      c->pos = 1;
    }
    // A cursor beyond the last page, or on the empty only page, becomes invalid.
    if (c->dir >= dir_->Count() || counts_[size_t(c->dir)] == 0) *c = Cursor{};
  }
}

int32_t TIndex::RecordAt(const Cursor& c) {
  if (!c.valid) return -1;
  const IndexPage& page = PageAt(c.dir);
  if (c.pos < 1 || c.pos > page.Count()) Corrupted();
  return page.Entry(c.pos);
}

int32_t TIndex::First() {
  // A closed or empty index has no current entry, and the call returns -1.
  if (!IsOpen() || total_ == 0) {
    cursor_ = Cursor{};
    return -1;
  }
  cursor_ = Cursor{true, 0, 1};
  return RecordAt(cursor_);
}

int32_t TIndex::Last() {
  if (!IsOpen() || total_ == 0) {
    cursor_ = Cursor{};
    return -1;
  }
  int32_t d = dir_->Count() - 1;
  cursor_ = Cursor{true, d, counts_[size_t(d)]};
  return RecordAt(cursor_);
}

int32_t TIndex::Next() {
  if (!cursor_.valid) return -1;
  Cursor c = cursor_;
  if (c.pos < counts_[size_t(c.dir)]) {
    ++c.pos;
  } else if (c.dir + 1 < dir_->Count()) {
    c = Cursor{true, c.dir + 1, 1};
  } else {
    return -1;
  }
  cursor_ = c;
  return RecordAt(cursor_);
}

int32_t TIndex::Prior() {
  if (!cursor_.valid) return -1;
  Cursor c = cursor_;
  if (c.pos > 1) {
    --c.pos;
  } else if (c.dir > 0) {
    c = Cursor{true, c.dir - 1, counts_[size_t(c.dir - 1)]};
  } else {
    return -1;
  }
  cursor_ = c;
  return RecordAt(cursor_);
}

int32_t TIndex::Current() { return RecordAt(cursor_); }

int32_t TIndex::Position() const {
  if (!cursor_.valid) return 0;
  // The position is 1-based over the whole index: the entries on earlier pages plus pos. With
  // pages of 5 and 4 entries, cursor (1, 2) gives 7.
  return int32_t(counts_.Before(size_t(cursor_.dir)) + cursor_.pos);
}

int32_t TIndex::MoveToPosition(int32_t ordinal) {
  if (!IsOpen() || ordinal < 1 || ordinal > total_) {
    cursor_ = Cursor{};
    return -1;
  }
  int32_t d, pos;
  counts_.Locate(ordinal, &d, &pos);
  cursor_ = Cursor{true, d, pos};
  return RecordAt(cursor_);
}

void TIndex::SaveCursor() { saved_ = cursor_; }

int32_t TIndex::RestoreCursor() {
  cursor_ = saved_;
  // Edits since SaveCursor may have shrunk the index, so the saved position is clamped to the last
  // page and then to its entries.
  if (!cursor_.valid || total_ == 0) {
    cursor_ = Cursor{};
    return -1;
  }
  int32_t last = dir_->Count() - 1;
  if (cursor_.dir > last) cursor_ = Cursor{true, last, counts_[size_t(last)]};
  if (cursor_.pos > counts_[size_t(cursor_.dir)]) cursor_.pos = counts_[size_t(cursor_.dir)];
  if (cursor_.pos < 1) cursor_.pos = 1;
  return RecordAt(cursor_);
}

TableHeaderRecord TIndex::ReadTableHeader() {
  if (!IsOpen()) Corrupted();
  return ReadHeaderRecord();
}

void TIndex::WriteTableHeader(const TableHeaderRecord& header) {
  if (!IsOpen()) Corrupted();
  WriteHeaderRecord(header);
}

}  // namespace hintarium::mti
