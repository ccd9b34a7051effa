#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "edb/container/dir_array.h"
#include "edb/container/dir_search.h"
#include "edb/container/page_header.h"

namespace hintarium::edb {

class TPageFileManager;
class TFreeSpaceManager;
struct TTrailingPage;

// The directory of named files inside the container: a chain of directory pages holding
// 512-byte entries, all loaded into memory. Paths are split at "\" and "/" and resolved
// from the root; names compare without regard to letter case.
class TDIRManager {
 public:
  TDIRManager(TPageFileManager& pages, TFreeSpaceManager& free_space);

  // Reads the directory pages; raises "TDIRManager.Load - can not load page, pageNo = N".
  void Load();
  // The slot of the path; -1 for the root, -2 for an empty component, -3 for a missing name.
  int32_t FindItem(const std::string& path) const;
  const TDIREntry& ReadItem(int32_t slot) const { return items_.ReadItem(slot); }
  // Replaces the entry and rewrites its directory page (unless the page would not change).
  void WriteItem(int32_t slot, const TDIREntry& entry);
  // WriteItem in two steps, for a write that stores the directory page after the pages it
  // counts (TPageFileManager::WritePages): `page` gets the directory page of the slot with
  // `entry` in place (its data in `bytes`), false when the page would not change; once the
  // page is stored, ItemStored takes the entry. A page not stored goes through WriteItem.
  bool PrepareItem(int32_t slot, const TDIREntry& entry, TTrailingPage& page,
                   std::vector<uint8_t>& bytes) const;
  void ItemStored(int32_t slot, const TDIREntry& entry);
  // Reuses the first deleted slot or appends one (linking a new directory page when the last
  // is full). False and LastError -17 when no page could be had.
  bool AddItem(const TDIREntry& entry);
  // The new file's slot, or -1.
  int32_t CreateFile(const std::string& path, const std::string& password,
                     const std::string& question, const std::string& answer);
  // The slot (its open count raised), or -1 for a directory or a missing name. file_key gets
  // the key string of a file with its own password.
  int32_t OpenFile(const std::string& path, const std::string& password, std::string& file_key);
  void CloseFile(int32_t slot);
  // True when the file has no own password or the password proves it.
  bool CheckPassword(const std::string& path, const std::string& password) const;
  bool Rename(const std::string& old_path, const std::string& new_path);
  bool CreateDir(const std::string& path);
  // Raises "TDIRManager.ForceDirectories - ForceDirectories error!" for a level above the last.
  bool ForceDirectories(const std::string& path);
  bool DirectoryExists(const std::string& path) const;
  // 0 and the first match, or non-zero.
  int FindFirst(const std::string& mask, int32_t attributes, TESFSSearchRec& search) const;
  int FindNext(TESFSSearchRec& search) const;
  void FindClose(TESFSSearchRec& search) const;

  int32_t OpenCount(int32_t slot) const;
  // Counts one more open of the slot (a handle kept over a reload of the directory).
  void AddOpen(int32_t slot);
  int32_t EntryCount() const { return items_.ItemCount(); }
  int32_t EntriesPerPage() const { return per_page_; }
  const std::vector<int32_t>& Pages() const { return pages_list_; }
  int32_t LastError() const { return last_error_; }

 private:
  void WriteDirPage(int32_t slot, bool keep_next, const char* operation);
  // The directory page `index` as stored, with `entry` in place of slot `slot`'s.
  void EncodeDirPage(int32_t index, bool keep_next, int32_t slot, const TDIREntry& entry,
                     TPageHeader& header, std::vector<uint8_t>& data) const;
  // True when `entry` reads as the slot's and its page is stored as memory has it.
  bool Unchanged(int32_t slot, const TDIREntry& entry) const;
  int32_t ResolveDirectory(const std::string& path, std::string& name) const;
  void FillSearch(int32_t slot, TESFSSearchRec& search) const;

  TPageFileManager& pages_;
  TFreeSpaceManager& free_space_;
  int32_t per_page_;
  std::vector<int32_t> pages_list_;
  // NextPageNo of each directory page as stored (read at Load, kept by AddItem): a rewrite of
  // a page's entries keeps it without reading the page again.
  std::vector<int32_t> next_pages_;
  TDIRArray items_;
  std::vector<int32_t> open_counts_;
  std::set<int32_t> unsaved_pages_;  // directory pages whose last write failed
  int32_t last_error_ = 0;
};

// Process-wide pages-per-extent value of the last database opened or created (default 8);
// a directory of more pages takes new pages from wholly free extents.
void SetESFSPagesPerExtentThreshold(int32_t pages_per_extent);
int32_t ESFSPagesPerExtentThreshold();

}  // namespace hintarium::edb
