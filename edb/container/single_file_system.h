#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edb/container/container_error.h"
#include "edb/container/dir_entry.h"
#include "edb/container/dir_search.h"

namespace hintarium::edb {

class TPageFileManager;
class TFreeSpaceManager;
class TDIRManager;
class TUserFilePageMapManager;
struct TTrailingPage;

// Open modes of the file-open convention (16-bit values).
constexpr uint16_t fmCreate = 0xFFFF;  // -1: create, replacing what is there
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Page geometries of the three database file modes.
constexpr int32_t kCompactPageSize = 2048, kCompactPagesPerExtent = 2;
constexpr int32_t kNormalPageSize = 4096, kNormalPagesPerExtent = 8;
constexpr int32_t kLargePageSize = 8192, kLargePagesPerExtent = 16;

// Process-wide pages-per-extent value of the last opened or created database: a directory
// longer than this many pages takes its new pages from wholly free extents. Default 8.
void SetESFSPagesPerExtentThreshold(int32_t pages_per_extent);
int32_t ESFSPagesPerExtentThreshold();

// One open file inside the container.
struct TUserFileHandle {
  int32_t Slot = -1;  // directory slot of the file
  int64_t Position = 0;
  uint16_t Mode = 0;    // kept, not enforced
  std::string FileKey;  // empty unless the file has its own password
};

// The container: one .edb file holding many named files, each read and written through a
// handle at any byte position, all pages optionally encrypted under the database password.
// Share modes are advisory locks: a container open for writing refuses a second writer,
// readers share with it, and a container being created refuses everyone else.
class TESingleFileSystem {
 public:
  // Opens (open_mode 34 = read/write, 64 = read-only) or creates (open_mode fmCreate) the
  // container. part_size -1 = the volume's default. Raises EContainerError (header,
  // part chain, directory faults, wrong password) and leaves nothing open then.
  TESingleFileSystem(const std::string& file_name, int64_t part_size, int32_t pages_per_extent,
                     int32_t page_size, const std::string& question, const std::string& answer,
                     const std::string& password, bool in_memory, uint16_t open_mode);
  // Frees the handles, flushes, closes the container.
  ~TESingleFileSystem();
  TESingleFileSystem(const TESingleFileSystem&) = delete;
  TESingleFileSystem& operator=(const TESingleFileSystem&) = delete;

  // Handle (>= 0) or a negative error. Mode fmCreate creates (replaces) the file first.
  int32_t FileOpen(const std::string& name, uint16_t mode, const std::string& password = "");
  // Unknown handles are ignored.
  void FileClose(int32_t handle);
  // Bytes read (0 at or past the end); a failing page sets LastError.
  int32_t FileRead(int32_t handle, void* buffer, int32_t count);
  // Bytes written; the file grows as needed (new pages zeroed). 0 and LastError on failure.
  int32_t FileWrite(int32_t handle, const void* buffer, int32_t count);
  // origin 0 beginning, 1 current, 2 end; returns the new position (0 for unknown handles).
  int64_t FileSeek(int32_t handle, int origin, int64_t offset);
  // The new size, or a negative error (-6 unknown handle).
  int64_t FileSetSize(int32_t handle, int64_t size);
  // False when the name does not exist or is open.
  bool FileDelete(const std::string& name);
  bool FileRename(const std::string& old_name, const std::string& new_name);
  // True for files and directories.
  bool FileExists(const std::string& name);
  // 0 and the first match, or non-zero when nothing matches.
  int FindFirst(const std::string& mask, int32_t attributes, TESFSSearchRec& search);
  int FindNext(TESFSSearchRec& search);
  void FindClose(TESFSSearchRec& search);
  // Writes the system buffers of every part file.
  void Flush();
  // Pages written between the two calls (nested pairs count once) go to the file together at
  // the end, in the order they were written. False when a page could not be stored: the
  // pages before it are, none after it, and the container reloads its directory and maps
  // from the file so that it describes what is stored.
  void BeginWriteBatch();
  bool EndWriteBatch();

  bool IsEncrypted() const;
  bool ReadOnly() const;
  bool Exclusive() const;
  const std::string& FileName() const { return file_name_; }
  bool InMemory() const { return in_memory_; }
  // The open mode in force (a memory container made over an existing one opens it: 2).
  uint16_t OpenMode() const { return open_mode_; }
  // Size of an open file, -6 for unknown handles.
  int64_t FileSize(int32_t handle) const;
  // 0 after a successful read or write, else the last negative code.
  int32_t LastError() const { return last_error_; }

  // True when the container is not encrypted or the password is right.
  static bool CheckContainerPassword(const std::string& file_name, const std::string& password);
  static bool IsContainerEncrypted(const std::string& file_name);

  // Asked for a file's own password (true = a password was given). Without it the open fails
  // with -1, as a cancelled prompt does.
  std::function<bool(const std::string& file_name, std::string& password)> OnPasswordQuery;
  // Told when the container can't grow (-17).
  std::function<void()> OnDiskFull;

  // The managers, for checks and tools.
  TPageFileManager& PageManager() { return *page_manager_; }
  TFreeSpaceManager& FreeSpaceManager() { return *free_space_; }
  TDIRManager& DirManager() { return *dir_; }
  TUserFilePageMapManager& PageMapManager() { return *page_maps_; }

 private:
  TUserFileHandle* FindHandle(int32_t handle);
  void SetError(int32_t code);
  bool AskPassword(const std::string& name, std::string& password);
  bool ZeroTail(const TDIREntry& entry, const TUserFileHandle& handle, int64_t to);
  // Loads the header, free-space maps and directory again; the open handles stay open.
  void ReloadFromFile();
  int64_t WriteRuns(const std::vector<int32_t>& pages, const uint8_t* in, int64_t count,
                    int64_t offset, uint8_t encryption, const std::string* key,
                    TTrailingPage* trailing);

  std::string file_name_;
  uint16_t open_mode_ = 0;
  bool in_memory_ = false;
  std::string password_;
  std::unique_ptr<TPageFileManager> page_manager_;
  std::unique_ptr<TFreeSpaceManager> free_space_;
  std::unique_ptr<TDIRManager> dir_;
  std::unique_ptr<TUserFilePageMapManager> page_maps_;
  std::map<int32_t, TUserFileHandle> handles_;
  int32_t next_handle_ = 0;
  int32_t last_error_ = 0;
  std::vector<uint8_t> dir_page_bytes_;
  std::vector<uint8_t> edge_pages_;  // WriteRuns: the partial pages at the ends of a run
  int write_batch_depth_ = 0;        // the directory page a write stores after its data
};

}  // namespace hintarium::edb
