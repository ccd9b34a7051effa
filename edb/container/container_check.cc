/*
 * Checks a container without writing to it and returns each fault found as one line of text.
 * CheckContainer opens the container through TPageFileManager and runs one Checker, whose Run
 * calls its steps in a fixed order: the header, then the PFS, GAM and SGAM map pages, then the
 * directory chain and its entries, then each file's page map and data pages, and last the maps
 * against the recorded usage. Every page is claimed in owners_ before it is read, which is how
 * pages used twice, pages outside the container and leaked or wrongly free pages are found. Runs
 * merges faults on consecutive pages or extents into one line.
 */
#include "edb/container/container_check.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/container/collation.h"
#include "edb/container/container_error.h"
#include "edb/container/dir_entry.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/page_header.h"
#include "edb/container/single_file_system.h"

namespace hintarium::edb {

namespace {

// Read access that denies other openers nothing; the check only reads.
constexpr uint16_t kOpenReadOnly = fmOpenRead | fmShareDenyNone;
// Byte offset and length of the name field inside one raw directory entry; CheckEntry looks for a
// zero byte within it.
constexpr size_t kNameOffset = 224;
constexpr size_t kNameField = 260;
// The bit of TDIREntry::Attributes that must be set exactly when IsDirectory is.
constexpr int32_t kDirectoryAttribute = 16;
// The owner label for directory pages in faults and in owners_.
const char kDirectoryOwner[] = "the directory";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Rounds a / b up and gives 0 for a <= 0: CeilDiv(10, 4) is 3, CeilDiv(0, 4) and CeilDiv(-5, 4)
// are 0. b must be positive.
int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : a / b + (a % b != 0); }

// Turns the engine's last error code after a failed page read into fault text; a code it doesn't
// know is given by number.
std::string ReadFault(int32_t code) {
  switch (code) {
    case kEsfsHeaderReadShort:
      return "its header lies beyond the end of the file";
    case kEsfsDataReadShort:
      return "its data reach beyond the end of the file";
    case kEsfsChecksum:
      return "checksum mismatch";
    case kEsfsDecrypt:
      return "it can't be decrypted";
    default:
      return "read error " + std::to_string(code);
  }
}

// Gathers consecutive numbers that share one text into one fault: "pages 5-9: <text>".
class Runs {
 public:
  // The label strings and the vector are held by pointer and reference, so they must outlive the
  // Runs; `one` labels a single number, `many` a range.
  Runs(const char* one, const char* many, std::vector<std::string>& faults)
      : one_(one), many_(many), faults_(faults) {}
  // The last open run reaches faults_ only here or on Flush, so two Runs on one vector add their
  // lines in the order their runs close, not in page order.
  ~Runs() { Flush(); }
  // Extends the open run when n follows its last number with the same text; otherwise closes it
  // and opens a new one. Example: Add(5, t), Add(6, t), Add(7, t), Add(9, t) give "pages 5-7: t"
  // and, on the next flush, "page 9: t".
  void Add(int64_t n, const std::string& text) {
    if (active_ && n == last_ + 1 && text == text_) {
      last_ = n;
      return;
    }
    Flush();
    active_ = true;
    first_ = last_ = n;
    text_ = text;
  }
  void Flush() {
    if (!active_) return;
    active_ = false;
    if (first_ == last_) {
      faults_.push_back(std::string(one_) + " " + std::to_string(first_) + ": " + text_);
    } else {
      faults_.push_back(std::string(many_) + " " + std::to_string(first_) + "-" +
                        std::to_string(last_) + ": " + text_);
    }
  }

 private:
  const char* one_;
  const char* many_;
  std::vector<std::string>& faults_;
  bool active_ = false;
  int64_t first_ = 0, last_ = 0;
  std::string text_;
};

// One pass over an open container; every finding goes to faults_.
class Checker {
 public:
  explicit Checker(TPageFileManager& pages);
  std::vector<std::string> Run();

 private:
  void CheckHeader();
  void LoadFreeSpaceMaps();
  bool LoadMapPage(int32_t page, const std::string& owner, uint8_t type, int32_t bytes,
                   std::vector<uint8_t>& map);
  void LoadDirectory();
  void CheckEntries();
  void CheckEntry(int32_t slot);
  void CheckParents();
  void CheckNames();
  void CheckFile(int32_t slot);
  void CheckDataPages(const std::vector<int32_t>& pages, const std::string& owner,
                      const TDIREntry& entry);
  // `read` is the page's header when a run read has already found the page readable.
  void CheckDataPage(int32_t page, const std::string& owner, const TDIREntry& entry,
                     const TPageHeader* read);
  void CheckPagesAgainstMaps();
  void CheckExtents();
  void CheckBeyondLastExtent();

  bool Claim(int32_t page, const std::string& owner);
  void Outside(const std::string& owner, int64_t page);
  bool Read(int32_t page, const std::string& owner, uint8_t type, int32_t size, bool decrypt,
            std::vector<uint8_t>& data, TPageHeader& header);
  // The checks of the header of a page read good.
  void Inspect(int32_t page, const std::string& owner, uint8_t type, const TPageHeader& header);
  void Fault(const std::string& text) { faults_.push_back(text); }
  std::string PathOf(int32_t slot) const;
  bool PfsFree(int64_t relative) const;
  static bool Bit(const std::vector<uint8_t>& map, int32_t span, int32_t bytes, int64_t n);
  bool IsFreeSpacePage(int32_t page) const { return free_space_pages_.count(page) > 0; }

  TPageFileManager& pages_;
  const TESFSHeader& h_;
  // Geometry set in the constructor: a PFS page holds one bit per page over pfs_span_ pages, a GAM
  // or SGAM page one bit per extent over gam_span_ extents; the *_bytes values are how many
  // payload bytes of each map page are read.
  int32_t per_extent_, data_size_, pfs_span_, pfs_bytes_, extents_per_pfs_, gam_span_, gam_bytes_;
  int32_t extent_count_;
  std::vector<uint8_t> pfs_, gam_, sgam_;
  bool maps_usable_ = true;     // every map page the extents need was read
  bool usage_complete_ = true;  // every page the directory and the files use is known
  // Page number to the fault label of its first claimant; filled by Claim and read by the map
  // checks.
  std::unordered_map<int32_t, std::string> owners_;
  // PFS, GAM and SGAM pages, which CheckExtents allows in an extent marked wholly free.
  std::set<int32_t> free_space_pages_;
  std::vector<TDIREntry> entries_;
  // The undecoded bytes of each entry, in the same slot order as entries_, for byte-level checks.
  std::vector<std::vector<uint8_t>> raw_entries_;
  std::vector<std::string> faults_;
  std::vector<uint8_t> run_data_;  // the payloads of a run of data pages, read to be checked
  std::vector<TPageHeader> run_headers_;
};

// Example with a 100-byte payload and 3 pages per extent: bits 800, pfs_span_ 798 (whole extents
// only), pfs_bytes_ 100, extents_per_pfs_ 266, gam_span_ 798 (rounded to a multiple of 266, so one
// GAM page covers the extents of whole PFS pages), gam_bytes_ 100. With 25 pages, page 0 lies
// outside the extents and extent_count_ is 24 / 3 = 8.
Checker::Checker(TPageFileManager& pages) : pages_(pages), h_(pages.Header()) {
  per_extent_ = h_.PagesPerExtent;
  data_size_ = pages.DataSize();
  int32_t bits = data_size_ * 8;
  pfs_span_ = bits / per_extent_ * per_extent_;
  pfs_bytes_ = (pfs_span_ + 7) / 8;
  extents_per_pfs_ = pfs_span_ / per_extent_;
  gam_span_ = bits / extents_per_pfs_ * extents_per_pfs_;
  gam_bytes_ = (gam_span_ + 7) / 8;
  extent_count_ = (h_.PageCount - 1) / per_extent_;
}

// The order matters: map, directory and file pages are all claimed before CheckPagesAgainstMaps
// compares owners_ with the PFS bits. The three map checks are skipped when a needed map page
// couldn't be read, since Bit reads missing bits as clear. An exception keeps the faults found so
// far and adds one line.
std::vector<std::string> Checker::Run() {
  try {
    CheckHeader();
    LoadFreeSpaceMaps();
    LoadDirectory();
    CheckEntries();
    for (int32_t slot = 0; slot < static_cast<int32_t>(entries_.size()); ++slot) CheckFile(slot);
    if (maps_usable_) {
      CheckPagesAgainstMaps();
      CheckExtents();
      CheckBeyondLastExtent();
    }
  } catch (const std::exception& e) {
    Fault(std::string("the check stopped: ") + e.what());
  }
  return std::move(faults_);
}

void Checker::CheckHeader() {
  // Only a file larger than page count times page size is reported here; a short file shows up
  // when pages past its end are read.
  int64_t capacity = int64_t{h_.PageCount} * h_.PageSize;
  int64_t size = pages_.File().GetSize();
  if (size > capacity) {
    Fault("header: " + std::to_string(h_.PageCount) + " pages of " + std::to_string(h_.PageSize) +
          " bytes, but the file holds " + std::to_string(size) + " bytes");
  }
  // Page 0 lies outside the extents, so the remaining PageCount - 1 pages must fill whole extents.
  if ((h_.PageCount - 1) % per_extent_ != 0) {
    Fault("header: the page count " + std::to_string(h_.PageCount) +
          " does not end on an extent boundary (" + std::to_string(per_extent_) +
          " pages per extent)");
  }
  // Directory pages hold whole entries only: with a 4064-byte payload and 512-byte entries, 7 fit
  // a page and 9 entries need 2 pages.
  int64_t per_page = data_size_ / kDirEntrySize;
  if (h_.DIRPageCount != CeilDiv(h_.DIREntryCount, per_page)) {
    Fault("header: " + std::to_string(h_.DIRPageCount) + " directory pages for " +
          std::to_string(h_.DIREntryCount) + " entries of " + std::to_string(per_page) +
          " per page");
  }
}

void Checker::Outside(const std::string& owner, int64_t page) {
  Fault(owner + " names page " + std::to_string(page) + ", outside the container (" +
        std::to_string(h_.PageCount) + " pages)");
}

// Page must lie in 1 to PageCount - 1. A second claim keeps the first owner, reports both and
// returns false, so the caller doesn't read or follow the page again; the first claimant is the
// owner the later map checks see.
bool Checker::Claim(int32_t page, const std::string& owner) {
  if (page < 1 || page >= h_.PageCount) {
    Outside(owner, page);
    return false;
  }
  auto [at, inserted] = owners_.emplace(page, owner);
  if (!inserted) {
    Fault("page " + std::to_string(page) + " is used twice: by " + at->second + " and by " + owner);
    return false;
  }
  return true;
}

// Zero-fills data to size, reads the page and checks its header with Inspect. The engine's last
// argument is the inverse of decrypt, so directory pages are decrypted and map and data pages are
// not. On failure one fault is recorded, false is returned and the header is not inspected.
bool Checker::Read(int32_t page, const std::string& owner, uint8_t type, int32_t size, bool decrypt,
                   std::vector<uint8_t>& data, TPageHeader& header) {
  data.assign(static_cast<size_t>(size), 0);
  std::string where = "page " + std::to_string(page) + " (" + owner + "): ";
  if (!pages_.ReadPage(header, page, data.data(), size, !decrypt)) {
    Fault(where + ReadFault(pages_.LastError()));
    return false;
  }
  Inspect(page, owner, type, header);
  return true;
}

void Checker::Inspect(int32_t page, const std::string& owner, uint8_t type,
                      const TPageHeader& header) {
  // The expected type with checksum type 0 or 1 gives no fault.
  if (header.PageType == type && header.ChecksumType <= 1) return;
  std::string where = "page " + std::to_string(page) + " (" + owner + "): ";
  if (header.PageType != type) {
    Fault(where + "page type " + std::to_string(header.PageType) + ", not " + std::to_string(type));
  }
  if (header.ChecksumType > 1) {
    Fault(where + "unknown checksum type " + std::to_string(header.ChecksumType));
  }
}

// The page is claimed and listed as a free-space page before it is read, so even an unreadable map
// page is neither reported as leaked nor as holding pages in an extent. Bit assumes each page
// appends exactly `bytes` bytes in order, which is why callers stop at the first page that fails.
bool Checker::LoadMapPage(int32_t page, const std::string& owner, uint8_t type, int32_t bytes,
                          std::vector<uint8_t>& map) {
  std::vector<uint8_t> data;
  TPageHeader header;
  if (!Claim(page, owner)) return false;
  free_space_pages_.insert(page);
  if (!Read(page, owner, type, bytes, false, data, header)) return false;
  if (header.Encryption != 0) {
    Fault("page " + std::to_string(page) + " (" + owner + "): marked encrypted");
  }
  map.insert(map.end(), data.begin(), data.end());
  return true;
}

// Header counts above what the extents need are reported but still read; counts below leave the
// maps unusable, because some extents would then have no bits.
void Checker::LoadFreeSpaceMaps() {
  int64_t pfs_needed = CeilDiv(extent_count_, extents_per_pfs_);
  int64_t gam_needed = CeilDiv(extent_count_, gam_span_);
  if (h_.PFSPageCount != pfs_needed) {
    Fault("header: " + std::to_string(h_.PFSPageCount) + " PFS pages, the " +
          std::to_string(extent_count_) + " extents need " + std::to_string(pfs_needed));
    if (h_.PFSPageCount < pfs_needed) maps_usable_ = false;
  }
  if (h_.GAMPageCount != gam_needed) {
    Fault("header: " + std::to_string(h_.GAMPageCount) + " GAM pages, the " +
          std::to_string(extent_count_) + " extents need " + std::to_string(gam_needed));
    if (h_.GAMPageCount < gam_needed) maps_usable_ = false;
  }
  // Stop at the first map page outside the container: counts beyond it are damage, not pages.
  for (int64_t i = 0; i < h_.PFSPageCount; ++i) {
    // PFS page i sits at the first page of the span it covers: pages 1, 1 + pfs_span_, 1 + 2 *
    // pfs_span_ and so on.
    int64_t page = 1 + i * pfs_span_;
    if (page >= h_.PageCount) {
      Outside("the PFS page", page);
      maps_usable_ = false;
      break;
    }
    if (!LoadMapPage(int32_t(page), "the PFS page", kPagePFS, pfs_bytes_, pfs_)) {
      maps_usable_ = false;
      break;
    }
  }
  for (int64_t i = 0; i < h_.GAMPageCount; ++i) {
    // Each GAM page covers gam_span_ extents, or gam_span_ * per_extent_ pages, and sits at the
    // second page of its span with its SGAM page right after; with gam_span_ 798 and 3 pages per
    // extent the second pair is at pages 2396 and 2397.
    int64_t page = 2 + i * gam_span_ * per_extent_;
    // Tests page + 1 because the SGAM page must fit as well.
    if (page + 1 >= h_.PageCount) {
      Outside("the GAM page", page);
      maps_usable_ = false;
      break;
    }
    // Both loads run before the test, so the SGAM page is claimed and read even when the GAM page
    // failed.
    bool gam = LoadMapPage(int32_t(page), "the GAM page", kPageGAM, gam_bytes_, gam_);
    bool sgam = LoadMapPage(int32_t(page + 1), "the SGAM page", kPageSGAM, gam_bytes_, sgam_);
    if (!gam || !sgam) {
      maps_usable_ = false;
      break;
    }
  }
}

// Follows the chain from FirstDIRPageNo for DIRPageCount pages, decrypting each. Only per_page
// whole entries are read per page, and decoding stops at DIREntryCount, so the last page's unused
// slots are ignored. A loop, a page outside or used twice, or an unreadable page ends the chain
// and turns off the leak check, because the later directory pages are then unknown.
void Checker::LoadDirectory() {
  int32_t per_page = data_size_ / kDirEntrySize;
  int32_t size = per_page * kDirEntrySize;
  std::set<int32_t> seen;
  int32_t page = h_.FirstDIRPageNo;
  std::vector<uint8_t> data;
  for (int32_t i = 0; i < h_.DIRPageCount; ++i) {
    TPageHeader header;
    // i counts from 0: a first page that links to itself is found at i = 1 and reported as "page 1
    // of N comes back to page P".
    if (!seen.insert(page).second) {
      Fault("directory chain: page " + std::to_string(i) + " of " +
            std::to_string(h_.DIRPageCount) + " comes back to page " + std::to_string(page) +
            ", a loop");
      usage_complete_ = false;
      return;
    }
    if (!Claim(page, kDirectoryOwner) ||
        !Read(page, kDirectoryOwner, kPageDirectory, size, true, data, header)) {
      usage_complete_ = false;
      return;
    }
    if (header.Encryption != h_.Encryption) {
      Fault("page " + std::to_string(page) + " (the directory): encryption " +
            std::to_string(header.Encryption) + ", the container's is " +
            std::to_string(h_.Encryption));
    }
    for (int32_t j = 0; j < per_page && int32_t(entries_.size()) < h_.DIREntryCount; ++j) {
      const uint8_t* bytes = data.data() + size_t(j) * kDirEntrySize;
      raw_entries_.emplace_back(bytes, bytes + kDirEntrySize);
      entries_.push_back(TDIREntry::Decode(bytes));
    }
    page = header.NextPageNo;
  }
}

// Prefixes parent names until ParentID leaves the slot range, as -1 for the root does. Example:
// slot 3 "sub" with parent -1 and slot 5 "inner" with parent 3 give "sub\inner". Deleted parents
// are still named; CheckParents reports them.
std::string Checker::PathOf(int32_t slot) const {
  std::string path = entries_[size_t(slot)].Name;
  int32_t parent = entries_[size_t(slot)].ParentID;
  for (int depth = 0; parent >= 0 && parent < int32_t(entries_.size()); ++depth) {
    if (depth == 32) return "...\\" + path;  // a deeper (or looping) chain is cut
    path = entries_[size_t(parent)].Name + "\\" + path;
    parent = entries_[size_t(parent)].ParentID;
  }
  return path;
}

// Each entry alone, then the parent links, then duplicate names; CheckFile runs on the entries
// afterwards whatever these steps found.
void Checker::CheckEntries() {
  for (int32_t slot = 0; slot < int32_t(entries_.size()); ++slot) CheckEntry(slot);
  CheckParents();
  CheckNames();
}

void Checker::CheckEntry(int32_t slot) {
  const TDIREntry& e = entries_[size_t(slot)];
  const std::vector<uint8_t>& raw = raw_entries_[size_t(slot)];
  std::string where = "entry " + std::to_string(slot) + " " + Quoted(e.Name) + ": ";
  // Bytes 220 to 222 of a raw entry are each expected to be 0 or 1.
  for (size_t offset : {220, 221, 222}) {
    if (raw[offset] > 1)
      Fault(where + "flag byte " + std::to_string(offset) + " is " + std::to_string(raw[offset]));
  }
  // A deleted entry only needs its page map cleared; its name and other fields are not checked.
  if (e.Deleted) {
    if (e.FirstMapPageNo != -1)
      Fault(where + "deleted, but still names map page " + std::to_string(e.FirstMapPageNo));
    return;
  }
  if (std::memchr(raw.data() + kNameOffset, 0, kNameField) == nullptr)
    Fault(where + "the name has no terminator");
  if (e.Name.empty() || e.Name == ".." || e.Name.find_first_of("\\/") != std::string::npos) {
    Fault(where + "not a valid name");
  }
  if (e.IsDirectory != ((e.Attributes & kDirectoryAttribute) != 0)) {
    Fault(where + "the directory flag and the attributes " + std::to_string(e.Attributes) +
          " disagree");
  }
  if (e.IsDirectory && (e.FirstMapPageNo != -1 || e.Size != 0))
    Fault(where + "a directory with pages");
  if (e.Size < 0) Fault(where + "negative size " + std::to_string(e.Size));
  // A positive size needs a map; a size of 0 may have one, and CheckFile follows it if so.
  if (e.Size > 0 && e.FirstMapPageNo == -1) {
    Fault(where + std::to_string(e.Size) + " bytes but no page map");
  }
}

// A parent of -1 is the root; any other parent must be a live slot that is a directory.
void Checker::CheckParents() {
  int32_t count = int32_t(entries_.size());
  auto live = [&](int32_t slot) {
    return slot >= 0 && slot < count && !entries_[size_t(slot)].Deleted;
  };
  for (int32_t slot = 0; slot < count; ++slot) {
    const TDIREntry& e = entries_[size_t(slot)];
    if (e.Deleted || e.ParentID == -1) continue;
    if (!live(e.ParentID) || !entries_[size_t(e.ParentID)].IsDirectory) {
      Fault("entry " + std::to_string(slot) + " " + Quoted(e.Name) + ": its directory, slot " +
            std::to_string(e.ParentID) + ", is not a live directory");
    }
  }
  // Each entry is walked once: 1 = on the walk now, 2 = done.
  std::vector<uint8_t> state(size_t(count), 0);
  // Walks each chain of parents once. A walk stops at the root, at a slot outside the range, at a
  // deleted slot, or at a slot already seen. If that slot is on the current walk (state 1), the
  // walk from it to its end is the loop; slots before it only lead into the loop and aren't
  // reported. Example: 0 -> 1 -> 2 -> 1 walks [0, 1, 2], stops at 1, and reports 1 and 2. Marking
  // the walk done keeps the pass linear.
  for (int32_t start = 0; start < count; ++start) {
    std::vector<int32_t> walk;
    int32_t slot = start;
    while (live(slot) && state[size_t(slot)] == 0) {
      state[size_t(slot)] = 1;
      walk.push_back(slot);
      slot = entries_[size_t(slot)].ParentID;
    }
    if (live(slot) && state[size_t(slot)] == 1) {
      for (auto at = std::find(walk.begin(), walk.end(), slot); at != walk.end(); ++at) {
        Fault("entry " + std::to_string(*at) + " " + Quoted(entries_[size_t(*at)].Name) +
              ": its chain of directories loops");
      }
    }
    for (int32_t s : walk) state[size_t(s)] = 2;
  }
}

// Sorts live slots by parent, then by name under CompareText, then by slot, so equal names in one
// directory end up adjacent and each neighbouring pair is reported; three entries of one name give
// two faults.
void Checker::CheckNames() {
  std::vector<int32_t> live;
  for (int32_t slot = 0; slot < int32_t(entries_.size()); ++slot) {
    if (!entries_[size_t(slot)].Deleted) live.push_back(slot);
  }
  auto less = [this](int32_t a, int32_t b) {
    const TDIREntry &x = entries_[size_t(a)], &y = entries_[size_t(b)];
    if (x.ParentID != y.ParentID) return x.ParentID < y.ParentID;
    int order = CompareText(x.Name, y.Name);
    return order != 0 ? order < 0 : a < b;
  };
  std::sort(live.begin(), live.end(), less);
  for (size_t i = 1; i < live.size(); ++i) {
    const TDIREntry &x = entries_[size_t(live[i - 1])], &y = entries_[size_t(live[i])];
    if (x.ParentID == y.ParentID && CompareText(x.Name, y.Name) == 0) {
      Fault("entries " + std::to_string(live[i - 1]) + " and " + std::to_string(live[i]) +
            ": one directory holds the name " + Quoted(y.Name) + " twice");
    }
  }
}

// Rebuilds the file's page lists and checks them. Example: 9000 bytes with a 4064-byte payload
// need CeilDiv(9000, 4064) = 3 data pages; a map page holds 4064 / 4 = 1016 page numbers, so 1017
// data pages need two map pages. A file of size 0 with a map still has one map page.
void Checker::CheckFile(int32_t slot) {
  const TDIREntry& e = entries_[size_t(slot)];
  // Negative sizes were reported by CheckEntry; entries without a map have no pages to follow.
  if (e.Deleted || e.IsDirectory || e.FirstMapPageNo == -1 || e.Size < 0) return;
  std::string name = Quoted(PathOf(slot));
  int64_t data_count = CeilDiv(e.Size, data_size_);
  // Reported before any page is followed; the leak check is turned off since this file's pages are
  // then unknown.
  if (data_count > h_.PageCount - 1) {
    Fault("file " + name + ": " + std::to_string(e.Size) +
          " bytes need more pages than the container's " + std::to_string(h_.PageCount));
    usage_complete_ = false;
    return;
  }
  int32_t per_map = data_size_ / 4;
  int64_t map_count = std::max<int64_t>(1, CeilDiv(data_count, per_map));
  std::string map_owner = "the page map of " + name;
  std::vector<int32_t> data_pages;
  std::set<int32_t> seen;
  std::vector<uint8_t> buffer;
  int32_t page = e.FirstMapPageNo;
  // Any break keeps the data pages found so far for checking and clears usage_complete_, so pages
  // the rest of the map would name aren't reported as leaked.
  for (int64_t i = 0; i < map_count; ++i) {
    TPageHeader header;
    if (page == -1) {
      Fault("file " + name + ": its page map ends after " + std::to_string(i) + " of " +
            std::to_string(map_count) + " pages");
      usage_complete_ = false;
      break;
    }
    if (!seen.insert(page).second) {
      Fault("file " + name + ": its page map comes back to page " + std::to_string(page));
      usage_complete_ = false;
      break;
    }
    if (!Claim(page, map_owner) ||
        !Read(page, map_owner, kPageMap, data_size_, false, buffer, header)) {
      usage_complete_ = false;
      break;
    }
    if (header.Encryption != 0)
      Fault("page " + std::to_string(page) + " (" + map_owner + "): marked encrypted");
    // Only as many numbers as the file still needs are taken from a page, so unused entries of the
    // last map page are ignored.
    int64_t take = std::min<int64_t>(per_map, data_count - int64_t(data_pages.size()));
    for (int64_t j = 0; j < take; ++j) data_pages.push_back(LoadI32(buffer.data() + 4 * j));
    page = header.NextPageNo;
    // A link beyond the last needed map page is reported but not followed.
    if (i + 1 == map_count && page != -1) {
      Fault("file " + name + ": its page map goes on past its last page, to page " +
            std::to_string(page));
    }
  }
  CheckDataPages(data_pages, "the data of " + name, e);
}

// Pages that follow each other in the container are read together (as they are checked: the
// checksum, no decryption); a page the run can't read good is read again alone, to be reported
// as a page read alone reports it.
void Checker::CheckDataPages(const std::vector<int32_t>& pages, const std::string& owner,
                             const TDIREntry& entry) {
  // At most 64 pages per read, which bounds run_data_ at 64 payloads; the run buffers are reused
  // across runs and files.
  constexpr size_t kRunPages = 64;
  for (size_t i = 0; i < pages.size();) {
    size_t run = 1;
    // A run grows while the next listed page is the next page number: pages 10, 11, 12, 20 give
    // runs of 3 and 1.
    while (i + run < pages.size() && run < kRunPages && pages[i + run] == pages[i] + int32_t(run))
      ++run;
    size_t good = 0;
    if (run > 1) {
      run_data_.resize(run * size_t(data_size_));
      run_headers_.resize(run);
      // The result is taken as how many pages from the start of the run read good; a negative
      // result counts as none. The pages from there on are read again alone in CheckDataPage to
      // get their own fault text. A run of 1 skips this call.
      good = size_t(
          std::max(0, pages_.ReadPages(pages[i], int32_t(run), 0, int64_t(run) * data_size_,
                                       run_data_.data(), nullptr, run_headers_.data(), true)));
    }
    for (size_t j = 0; j < run; ++j)
      CheckDataPage(pages[i + j], owner, entry, j < good ? &run_headers_[j] : nullptr);
    i += run;
  }
}

// `read`, when given, is the header from a good run read, so the page is only claimed and
// inspected; otherwise it is read alone. The claim comes first, so a page used twice is neither
// read nor checked for encryption again.
void Checker::CheckDataPage(int32_t page, const std::string& owner, const TDIREntry& entry,
                            const TPageHeader* read) {
  std::vector<uint8_t> data;
  TPageHeader header;
  if (!Claim(page, owner)) return;
  if (read != nullptr) {
    header = *read;
    Inspect(page, owner, kPageData, header);
  } else if (!Read(page, owner, kPageData, data_size_, false, data, header)) {
    return;
  }
  // Encryption 1 on a data page needs a key, from the container or from the file's own password;
  // values above 1 are always reported.
  bool keyed = h_.Encryption != 0 || entry.HasPassword;
  if (header.Encryption > 1 || (header.Encryption == 1 && !keyed)) {
    Fault("page " + std::to_string(page) + " (" + owner + "): encryption " +
          std::to_string(header.Encryption) + " without a key for it");
  }
}

// Maps are concatenated pages of `bytes` bytes, each covering `span` bits; bit n lies in page n /
// span at bit n % span. Example with span 798 and 100 bytes: n = 800 is page 1, bit 2, so byte
// 100, bit 2. A bit past the loaded maps reads as 0.
bool Checker::Bit(const std::vector<uint8_t>& map, int32_t span, int32_t bytes, int64_t n) {
  size_t at = size_t(n / span) * size_t(bytes) + size_t(n % span) / 8;
  return at < map.size() && ((map[at] >> (n % span % 8)) & 1);
}

// relative is the page number minus 1; a set bit means the page is free.
bool Checker::PfsFree(int64_t relative) const { return Bit(pfs_, pfs_span_, pfs_bytes_, relative); }

// Pages from extent_end on belong to no extent and must be unused. Within the extents a used page
// must not be marked free, and a page marked used must have an owner; that second check needs
// usage_complete_, since otherwise the owner may be a page no chain reached.
void Checker::CheckPagesAgainstMaps() {
  Runs marked_free("page", "pages", faults_);
  Runs leaked("page", "pages", faults_);
  int64_t extent_end = 1 + int64_t{extent_count_} * per_extent_;
  for (int32_t page = 1; page < h_.PageCount; ++page) {
    auto owner = owners_.find(page);
    bool used = owner != owners_.end();
    if (page >= extent_end) {
      if (used) marked_free.Add(page, "used by " + owner->second + " but beyond the last extent");
      continue;
    }
    bool free = PfsFree(page - 1);
    if (used && free) marked_free.Add(page, "used by " + owner->second + " but marked free");
    if (!used && !free && usage_complete_) leaked.Add(page, "marked used but used by nothing");
  }
}

// GAM set means wholly free and SGAM set means mixed use; both at once is reported. An extent
// marked wholly free may hold only map pages, and an extent whose pages are all free in the PFS
// must be marked wholly free.
void Checker::CheckExtents() {
  Runs both("extent", "extents", faults_);
  Runs holds("extent", "extents", faults_);
  Runs lost("extent", "extents", faults_);
  for (int32_t e = 0; e < extent_count_; ++e) {
    bool gam = Bit(gam_, gam_span_, gam_bytes_, e);
    bool sgam = Bit(sgam_, gam_span_, gam_bytes_, e);
    bool all_free = true, holds_pages = false;
    for (int32_t i = 0; i < per_extent_; ++i) {
      int32_t page = 1 + e * per_extent_ + i;
      all_free = all_free && PfsFree(page - 1);
      // The free-space maps' own pages may sit in an extent still marked wholly free.
      holds_pages = holds_pages || (owners_.count(page) > 0 && !IsFreeSpacePage(page));
    }
    if (gam && sgam) both.Add(e, "marked both wholly free and in mixed use");
    if (gam && holds_pages) holds.Add(e, "marked wholly free but holds pages in use");
    if (!gam && all_free)
      lost.Add(e, "every page is free but the extent is not marked wholly free");
  }
}

// Extents added later take these bits as they stand: pages free, extents wholly free.
void Checker::CheckBeyondLastExtent() {
  // PFS bits from the first page after the last extent to the end of the loaded PFS span must all
  // be free; the fault names the page number, relative + 1.
  Runs pages("PFS: page", "PFS: pages", faults_);
  int64_t first = int64_t{extent_count_} * per_extent_;
  for (int64_t relative = first; relative < int64_t{h_.PFSPageCount} * pfs_span_; ++relative) {
    if (!PfsFree(relative)) pages.Add(relative + 1, "beyond the last extent, marked used");
  }
  Runs extents("GAM: extent", "GAM: extents", faults_);
  // GAM bits past the last extent must be set and their SGAM bits clear.
  for (int64_t e = extent_count_; e < int64_t{h_.GAMPageCount} * gam_span_; ++e) {
    if (!Bit(gam_, gam_span_, gam_bytes_, e) || Bit(sgam_, gam_span_, gam_bytes_, e)) {
      extents.Add(e, "beyond the last extent, not marked wholly free");
    }
  }
}

}  // namespace

// A failure to open, or an exception from the constructor or Run, gives a one-line result with the
// exception's text. pages outlives Run because the Checker holds references into it.
std::vector<std::string> CheckContainer(const std::string& file_name, const std::string& password) {
  std::unique_ptr<TPageFileManager> pages;
  try {
    pages = std::make_unique<TPageFileManager>(file_name, -1, 0, 0, false, "", "", password,
                                               kOpenReadOnly);
    return Checker(*pages).Run();
  } catch (const std::exception& e) {
    return {e.what()};
  }
}

}  // namespace hintarium::edb
