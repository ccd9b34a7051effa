#include "edb/container/salvage_directory.h"

#include <algorithm>
#include <set>

#include "edb/container/page_cipher.h"
#include "edb/container/page_file_manager.h"

namespace hintarium::edb {

namespace {

// "entry 7 is lost", "entries 7 to 13 are lost".
std::string Lost(int32_t first, int32_t end) {
  return end - first == 1
             ? "entry " + std::to_string(first) + " is lost"
             : "entries " + std::to_string(first) + " to " + std::to_string(end - 1) + " are lost";
}

// The names of the live entries in a directory page that failed its check, as far as they
// still read: a damaged page usually loses only the bytes near the damage.
std::string NamesAsFarAsTheyRead(TPageFileManager& pages, int32_t page, uint8_t encryption,
                                 int32_t count) {
  std::vector<uint8_t> data(size_t(count) * kDirEntrySize);
  const int64_t at = int64_t{page} * pages.PageSize() + kPageHeaderSize;
  TESFSHugeFile& file = pages.File();
  if (at + int64_t(data.size()) > file.GetSize()) return "";
  file.Seek(0, at);
  TPageCipher cipher;
  if (file.Read(data.data(), int32_t(data.size())) != int32_t(data.size()) ||
      !cipher.Decode(encryption, pages.ContainerKey(), data.data(), data.size())) {
    return "";
  }
  std::string names;
  for (int32_t slot = 0; slot < count; ++slot) {
    const TDIREntry entry = TDIREntry::Decode(data.data() + size_t(slot) * kDirEntrySize);
    const bool printable =
        !entry.Name.empty() && std::all_of(entry.Name.begin(), entry.Name.end(), [](char c) {
          return static_cast<uint8_t>(c) >= 0x20 && c != 0x7F;
        });
    if (!entry.Deleted && printable) names += (names.empty() ? "" : ", ") + entry.Name;
  }
  return names.empty() ? "" : ", among them " + names;
}

}  // namespace

TDIRArray ReadDirectoryTolerantly(TPageFileManager& pages, std::vector<std::string>& faults) {
  const TESFSHeader& h = pages.Header();
  const int32_t per_page = pages.DataSize() / kDirEntrySize;
  // The header's counts are trusted only as far as the container can hold them.
  const int32_t page_count = std::clamp(h.DIRPageCount, 0, h.PageCount - 1);
  const int32_t entries =
      static_cast<int32_t>(std::min<int64_t>(h.DIREntryCount, int64_t{page_count} * per_page));
  std::vector<uint8_t> data(size_t(per_page) * kDirEntrySize);
  std::set<int32_t> seen;
  TDIRArray items;
  int32_t page = h.FirstDIRPageNo;
  while (items.ItemCount() < entries) {
    const int32_t first = items.ItemCount(), end = std::min(first + per_page, entries);
    TPageHeader header;  // its type stays 0 when the header can't be read
    const bool read = page > 0 && page < h.PageCount && seen.insert(page).second &&
                      pages.ReadPage(header, page, data.data(), per_page * kDirEntrySize);
    // A link out of the container, back into the chain or to a page that does not say it is
    // a directory page is damage in the link itself: nothing after it can be trusted.
    if (header.PageType != kPageDirectory) {
      faults.push_back("the directory chain breaks off at page " + std::to_string(page) + ": " +
                       Lost(first, entries));
      break;
    }
    if (!read) {
      faults.push_back("directory page " + std::to_string(page) + " can't be read (error " +
                       std::to_string(pages.LastError()) + "): " + Lost(first, end) +
                       NamesAsFarAsTheyRead(pages, page, header.Encryption, end - first));
    }
    for (int32_t slot = first; slot < end; ++slot) {
      TDIREntry entry;
      if (read) {
        entry = TDIREntry::Decode(data.data() + size_t(slot - first) * kDirEntrySize);
      } else {
        entry.Deleted = true;  // a lost entry keeps its slot
      }
      items.Append(entry);
    }
    page = header.NextPageNo;
  }
  return items;
}

}  // namespace hintarium::edb
