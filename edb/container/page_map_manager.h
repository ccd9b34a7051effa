#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "edb/container/dir_entry.h"

namespace hintarium::edb {

class TPageFileManager;
class TFreeSpaceManager;

// Which pages hold the bytes of each named file: a chain of map pages (from the entry's
// FirstMapPageNo) whose int32 arrays, concatenated, list the file's data pages in order.
// The lists of up to 100 files are cached, keyed by FirstMapPageNo.
class TUserFilePageMapManager {
 public:
  TUserFilePageMapManager(TPageFileManager& pages, TFreeSpaceManager& free_space);

  // The file's map pages and data pages; raises on a broken chain.
  void GetMaps(const TDIREntry& entry, std::vector<int32_t>& map_pages,
               std::vector<int32_t>& data_pages);
  // Adds n data pages (and the map pages they need); the entry's FirstMapPageNo is set for a
  // file that had none. False (LastError -17) when no page could be had.
  bool AppendPages(TDIREntry& entry, int32_t n, bool write_empty_pages);
  // Frees the last n data pages and the map pages no longer needed.
  void DeletePagesFromEOF(TDIREntry& entry, int32_t n);
  // Makes the file's page count fit `size` bytes; the caller sets the entry's size.
  bool SetFileSize(TDIREntry& entry, bool write_empty_pages, int64_t size);
  // The data pages covering [position, position + count); writing beyond the end grows the
  // file first (new pages zeroed).
  bool GetFilePages(TDIREntry& entry, bool for_writing, std::vector<int32_t>& pages, int32_t count,
                    int64_t position);
  // The data pages of a file with a map, in file order, from the cache (loaded on first use);
  // valid until the file's pages change.
  const std::vector<int32_t>& DataPages(const TDIREntry& entry) { return Load(entry).data; }
  // Forgets the cached lists of a file (its pages were released).
  void Forget(int32_t first_map_page);

  int32_t EntriesPerMapPage() const { return per_map_; }
  int32_t LastError() const { return last_error_; }

 private:
  struct Lists {
    std::vector<int32_t> maps;
    std::vector<int32_t> data;
  };
  Lists& Load(const TDIREntry& entry);
  bool RewriteMaps(const Lists& lists, size_t from);
  bool WriteEmptyPages(const std::vector<int32_t>& pages);
  void Store(int32_t first_map_page, Lists lists);

  TPageFileManager& pages_;
  TFreeSpaceManager& free_space_;
  int32_t data_size_;
  int32_t per_map_;
  std::map<int32_t, Lists> cache_;
  int32_t last_error_ = 0;
};

}  // namespace hintarium::edb
