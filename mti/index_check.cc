/*
 * Checks one index's page and directory files against its table, reporting faults as text instead
 * of failing. IndexChecker reads both files whole and loads the directory entries. It then marks
 * pages as data (from the directory) or free (from the chain in page 0) and flags any page that is
 * neither. Last, it walks every entry of every data page in directory order and compares each with
 * the live records through the caller's callbacks. The page states are shared between passes, so
 * the directory pass must run before the free-chain pass and the entry pass.
 */
#include "mti/index_check.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "data/little_endian.h"
#include "mti/index_pages.h"
#include "mti/random_file.h"

namespace hintarium::mti {
namespace {

// Fault keeps up to one more than this, and Run uses that extra entry as its sign to cut the list
// and add a note.
constexpr size_t kMaxFaults = 100;
constexpr int kBlockSize = 4096;
// In the large format, block 0 starts with the entry count. Each later block holds up to 200
// entries of 20 bytes: page, first record, then the key prefix at byte 8.
constexpr int32_t kEntriesPerBlock = 200;

struct Entry {
  int32_t page;
  int32_t first;
  KeyPrefix prefix;
};

class IndexChecker {
 public:
  IndexChecker(const TableDefinition& def, int index, const IndexCheckSource& source)
      : def_(def),
        source_(source),
        format_(def.LargeIndexFormat() ? IndexFormat::kLarge : IndexFormat::kSmall),
        geo_(IndexGeometry::Of(format_)),
        name_(def.indexes[size_t(index)].name) {
    if (format_ == IndexFormat::kLarge) layout_ = KeyPrefixLayout(def, index);
  }

  std::vector<std::string> Run(const IndexFileNames& files) {
    if (!ReadWholeFile(files.pages, &pages_)) return Stop("page file cannot be read");
    if (!ReadWholeFile(files.directory, &dir_bytes_)) return Stop("directory file cannot be read");
    // A ragged size is reported but checking continues; the integer division ignores the partial
    // page.
    if (pages_.size() % size_t(geo_.page_size) != 0)
      Fault("page file size " + std::to_string(pages_.size()) +
            " is not a multiple of the page size");
    page_count_ = int64_t(pages_.size() / size_t(geo_.page_size));
    if (page_count_ < 3) return Stop("page file holds fewer than three pages");
    // ReadDirectory has already recorded why it stopped.
    if (!ReadDirectory()) return faults_;
    state_.assign(size_t(page_count_), kUnknown);
    CheckDirectoryPages();
    CheckFreeChain();
    for (int64_t p = kFirstDataPage; p < page_count_; ++p)
      if (state_[size_t(p)] == kUnknown)
        Fault("page " + std::to_string(p) + " is neither in the directory nor free");
    CheckEntries();
    if (faults_.size() > kMaxFaults) {
      faults_.resize(kMaxFaults);
      faults_.push_back(Prefix() + "further faults not listed");
    }
    return faults_;
  }

 private:
  enum PageState : uint8_t { kUnknown, kData, kFree };

  std::string Prefix() const { return "Index " + name_ + ": "; }
  void Fault(const std::string& text) {
    // Faults beyond the limit are dropped.
    if (faults_.size() <= kMaxFaults) faults_.push_back(Prefix() + text);
  }
  std::vector<std::string> Stop(const std::string& text) {
    Fault(text);
    return faults_;
  }
  const uint8_t* Page(int64_t p) const {
    // Valid only for 0 <= p < page_count_; callers check the range first.
    return reinterpret_cast<const uint8_t*>(pages_.data()) + p * geo_.page_size;
  }
  int32_t PageCountField(int64_t p) const { return LoadI32(Page(p)); }

  bool ReadDirectory() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(dir_bytes_.data());
    if (format_ == IndexFormat::kSmall) {
      if (dir_bytes_.size() % 8 != 0) Fault("directory file size is not a multiple of 8");
      // Small format: 8-byte entries without a prefix; a partial trailing entry is ignored.
      for (size_t i = 0; i + 8 <= dir_bytes_.size(); i += 8)
        entries_.push_back({LoadI32(bytes + i), LoadI32(bytes + i + 4), {}});
    } else {
      if (dir_bytes_.size() < size_t(2 * kBlockSize)) {
        Fault("directory file holds fewer than two blocks");
        return false;
      }
      int32_t count = LoadI32(bytes);
      // Rounds up: a count of 201 needs 2 entry blocks, so the file must hold at least 3 * 4096 =
      // 12288 bytes.
      int64_t blocks = count > 0 ? (int64_t(count) + kEntriesPerBlock - 1) / kEntriesPerBlock : 0;
      if (count < 1 || (blocks + 1) * kBlockSize > int64_t(dir_bytes_.size())) {
        Fault("directory count " + std::to_string(count) + " does not fit the directory file");
        return false;
      }
      // A file larger than the count needs is reported, but its entries are still read.
      if (dir_bytes_.size() != size_t((blocks + 1) * kBlockSize))
        Fault("directory file size does not match its count of " + std::to_string(count));
      for (int32_t k = 0; k < count; ++k) {
        const uint8_t* e =
            bytes + (k / kEntriesPerBlock + 1) * kBlockSize + (k % kEntriesPerBlock) * 20;
        Entry entry{LoadI32(e), LoadI32(e + 4), {}};
        std::memcpy(entry.prefix.data(), e + 8, kKeyPrefixSize);
        entries_.push_back(entry);
      }
    }
    if (entries_.empty()) {
      Fault("directory is empty");
      return false;
    }
    return true;
  }

  // An empty index has exactly one entry, whose first record is -1; that entry's page must count 0
  // entries.
  bool EmptyIndex() const { return entries_.size() == 1 && entries_[0].first == -1; }

  void CheckDirectoryPages() {
    for (size_t k = 0; k < entries_.size(); ++k) {
      const Entry& e = entries_[k];
      std::string at = "directory entry " + std::to_string(k) + " ";
      if (e.page < kFirstDataPage || e.page >= page_count_) {
        Fault(at + "names page " + std::to_string(e.page) + " outside the page file");
        continue;
      }
      // A page named twice keeps its first claim, and the duplicate entry is skipped.
      if (state_[size_t(e.page)] == kData) {
        Fault(at + "names page " + std::to_string(e.page) + " a second time");
        continue;
      }
      state_[size_t(e.page)] = kData;
      int32_t count = PageCountField(e.page);
      if (EmptyIndex()) {
        if (count != 0)
          Fault("empty index, but page " + std::to_string(e.page) + " counts " +
                std::to_string(count));
        continue;
      }
      if (count < 1 || count > geo_.capacity) {
        Fault("page " + std::to_string(e.page) + " has entry count " + std::to_string(count) +
              " out of range");
        continue;
      }
      // The word at offset 4 of a data page is its first record number, which the directory entry
      // repeats.
      if (LoadI32(Page(e.page) + 4) != e.first)
        Fault(at + "first record " + std::to_string(e.first) + " disagrees with page " +
              std::to_string(e.page));
      if (geo_.prefixes &&
          std::memcmp(Page(e.page) + kPagePrefixOffset, e.prefix.data(), kKeyPrefixSize) != 0)
        Fault(at + "key prefix disagrees with page " + std::to_string(e.page));
    }
  }

  void CheckFreeChain() {
    // Page 0 holds the stated free-page count followed by the head of the free chain; -1 ends the
    // chain.
    int32_t stated = LoadI32(Page(0));
    int32_t page = LoadI32(Page(0) + 4);
    int32_t walked = 0;
    while (page != -1) {
      if (page < kFirstDataPage || page >= page_count_) {
        Fault("free chain leaves the file at page " + std::to_string(page));
        break;
      }
      // Because pages are marked as they are walked, a repeated page shows a loop and stops the
      // walk.
      if (state_[size_t(page)] == kFree) {
        Fault("free chain loops at page " + std::to_string(page));
        break;
      }
      // Data pages were marked by CheckDirectoryPages, which must run before this.
      if (state_[size_t(page)] == kData) {
        Fault("free chain names data page " + std::to_string(page));
        break;
      }
      if (PageCountField(page) != 0)
        Fault("free page " + std::to_string(page) + " has entry count " +
              std::to_string(PageCountField(page)));
      state_[size_t(page)] = kFree;
      ++walked;
      // Each free page links to the next through its word at offset 4.
      page = LoadI32(Page(page) + 4);
    }
    if (walked != stated)
      Fault("page 0 counts " + std::to_string(stated) + " free pages, the chain holds " +
            std::to_string(walked));
  }

  // Records seen so far: a bit each for the live records' range, a set for numbers beyond it
  // (which name no live record, but may still be listed twice).
  class SeenRecords {
   public:
    explicit SeenRecords(const std::vector<int32_t>& live) {
      int32_t last = live.empty() ? -1 : *std::max_element(live.begin(), live.end());
      // Holds one bit for each number from 0 to the highest live record. With no live records the
      // vector is empty and every number goes to the set.
      bits_.resize(size_t(last + 1));
    }
    // False when `record` was seen before.
    bool Insert(int32_t record) {
      if (record >= 0 && size_t(record) < bits_.size()) {
        if (bits_[size_t(record)]) return false;
        bits_[size_t(record)] = true;
        return true;
      }
      // Negative numbers and numbers above the highest live record land here.
      return beyond_.insert(record).second;
    }
    bool Contains(int32_t record) const {
      if (record >= 0 && size_t(record) < bits_.size()) return bits_[size_t(record)];
      return beyond_.count(record) != 0;
    }

   private:
    std::vector<bool> bits_;
    std::set<int32_t> beyond_;
  };

  void CheckEntries() {
    SeenRecords seen(source_.live_records);
    std::vector<uint8_t> previous, image;
    int64_t position = 0;
    for (const Entry& e : entries_) {
      // Pages already reported out of range or empty in CheckDirectoryPages are skipped, so they
      // are not read twice.
      if (EmptyIndex() || e.page < kFirstDataPage || e.page >= page_count_) continue;
      int32_t count = PageCountField(e.page);
      if (count < 1 || count > geo_.capacity) continue;
      for (int i = 1; i <= count; ++i) {
        // position counts entries across all pages, starting at 1.
        ++position;
        // Record numbers follow the count word, at offsets 4, 8, and so on, so the first one
        // equals the page's first record.
        int32_t record = LoadI32(Page(e.page) + 4 * i);
        // Built only for a fault: most entries have none.
        auto at = [&] {
          return "entry " + std::to_string(position) + " (record " + std::to_string(record) + ") ";
        };
        if (!seen.Insert(record)) Fault(at() + "is listed twice");
        image.clear();
        // Without a read callback every entry is reported as naming no live record.
        if (!source_.read_record || !source_.read_record(record, &image)) {
          Fault(at() + "names no live record");
          // Clearing previous keeps the next entry from being compared across the gap.
          previous.clear();
          continue;
        }
        if (!previous.empty() && source_.compare &&
            source_.compare(previous.data(), image.data()) >= 0)
          Fault(at() + "is out of order");
        // The prefix is built only from an image at least a full record long.
        if (geo_.prefixes && image.size() >= size_t(def_.record_size)) {
          KeyPrefix built = layout_.Build(image.data());
          // The page's stored prefixes form an array indexed from entry 1.
          if (std::memcmp(built.data(), Page(e.page) + kPagePrefixOffset + kKeyPrefixSize * (i - 1),
                          kKeyPrefixSize) != 0)
            Fault(at() + "has a stored key prefix that differs from its record");
        }
        // Swapping keeps this record for the next comparison and reuses the old buffer as the next
        // image.
        previous.swap(image);
      }
    }
    // Every live record must appear in some entry.
    for (int32_t r : source_.live_records)
      if (!seen.Contains(r)) Fault("record " + std::to_string(r) + " is missing");
  }

  const TableDefinition& def_;
  const IndexCheckSource& source_;
  IndexFormat format_;
  IndexGeometry geo_;
  std::string name_;
  KeyPrefixLayout layout_;
  std::string pages_, dir_bytes_;
  int64_t page_count_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint8_t> state_;
  std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> CheckIndexFiles(const TableDefinition& def, int index,
                                         const IndexFileNames& files,
                                         const IndexCheckSource& source) {
  // An undefined index yields a single fault, and no file is read.
  if (index < 0 || size_t(index) >= def.indexes.size())
    return {"Index " + std::to_string(index) + ": not defined"};
  return IndexChecker(def, index, source).Run(files);
}

}  // namespace hintarium::mti
