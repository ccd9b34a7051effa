#include "edb/container/salvage_page_map.h"

#include <algorithm>
#include <set>

#include "data/little_endian.h"
#include "edb/container/page_file_manager.h"

namespace hintarium::edb {

std::vector<int32_t> ReadPageMapTolerantly(TPageFileManager& pages, const TDIREntry& entry) {
  const int32_t data_size = pages.DataSize();
  const int64_t per_map = data_size / 4;
  // The caller has bounded the size by the container's capacity.
  const int64_t count = (entry.Size + data_size - 1) / data_size;
  std::vector<int32_t> data_pages(static_cast<size_t>(std::max<int64_t>(count, 0)), kLostPage);
  std::vector<uint8_t> map(static_cast<size_t>(data_size));
  std::set<int32_t> seen;
  int32_t page = entry.FirstMapPageNo;
  for (int64_t done = 0; done < count; done += per_map) {
    TPageHeader header;  // its type stays 0 when the header can't be read
    const bool read = page > 0 && page < pages.PageCount() && seen.insert(page).second &&
                      pages.ReadPage(header, page, map.data());
    if (header.PageType != kPageMap) break;  // the link itself is damaged
    for (int64_t i = 0; read && i < per_map && done + i < count; ++i) {
      data_pages[static_cast<size_t>(done + i)] = LoadI32(map.data() + i * 4);
    }
    page = header.NextPageNo;
  }
  return data_pages;
}

}  // namespace hintarium::edb
