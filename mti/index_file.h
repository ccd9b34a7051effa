#pragma once

// One open index of a .mti table: the page file (".m?1") with the record numbers in key order
// and the directory file (".m?2") listing the data pages. The engine decides what to insert,
// delete and search and supplies the full record comparison; the index keeps both files, the
// free pages, the key prefixes (large format) and a cursor.
//
// Errors: damaged files and failed transfers raise EMiniTbDBError with kMsgIndexCorrupted; the
// large-format directory raises a plain Exception with that text followed by "idx L2 code ...".
// An index opened read-only never writes a byte.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mti/index_key_prefix.h"
#include "mti/index_page_counts.h"
#include "mti/index_pages.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

class TSecondIndex;

inline constexpr const char* kMsgIndexCorrupted =
    "Index structure may be corrupted. Suggest rebuild";

// The two files of index `index` of a table whose definition file, without its extension, is
// `base`: base + ".ma1" / ".ma2" for index 0, ".mb1" / ".mb2" for index 1, ... Existing files are
// found without regard to letter case (see ExistingPathIgnoringCase).
struct IndexFileNames {
  std::string pages;
  std::string directory;
};
IndexFileNames IndexFileNamesFor(const std::string& base, int index);

// Full comparison of the search key with stored record `record`, as the engine compares (with
// the tie-break on index 0's key): negative when the key sorts before the record, 0 when equal,
// positive when after. May throw; the index passes the exception on.
using IndexRecordCompare = std::function<int(int32_t record)>;

// Outcome of a search: the record at the search position (-1 when the key lies above every
// entry of the chosen page) and whether some comparison found the key equal.
struct IndexSearchResult {
  int32_t record = -1;
  bool found = false;
};

class TIndex : public TInd1FOps {
 public:
  explicit TIndex(IndexFormat format);
  ~TIndex();
  TIndex(const TIndex&) = delete;
  TIndex& operator=(const TIndex&) = delete;

  // Writes the files of an empty index (pages 0, 1, 2 and a one-entry directory), replacing
  // any that exist. Page 1 is zero; index 0's table header record is then written with
  // WriteTableHeader.
  static void Create(const IndexFileNames& files, IndexFormat format);

  // Opens index `index` of `def` (the format must be def's). Reads the directory and the count
  // of every data page and the free-page chain; when writable, repairs the free list and
  // compacts the page file when 6 or more pages are free. Throws on damaged or missing files,
  // leaving nothing open.
  void Open(const TableDefinition& def, int index, const IndexFileNames& files, bool writable);
  // When writable, writes the free chain sorted ascending and page 0; closes both files.
  void Close();
  bool IsOpen() const { return dir_ != nullptr; }
  bool Writable() const { return writable_; }
  int Number() const { return index_; }
  const KeyPrefixLayout& Layout() const { return layout_; }

  // Makes the index empty (one empty data page, no free pages) and truncates both files.
  // Page 1 (the table header record of index 0) is kept.
  void Reset();

  // Lower-bound search for `key` (a record image; only its prefix fields are read, and only in
  // the large format). Sets the search position that Insert, Delete and Replace use; the
  // cursor does not move.
  IndexSearchResult Search(const uint8_t* key, const IndexRecordCompare& compare);
  // Puts the cursor on the entry at the search position, or on the next page's first entry
  // when the search position lies past its page's end. Returns its record, or -1 (no cursor)
  // when the search position is past the last entry.
  int32_t SeekSearchPosition();
  // The record SeekSearchPosition would reach, without moving the cursor.
  int32_t PeekSearchPosition();

  // Inserts `record` with the prefix of `image` (its record image) at the search position,
  // splitting a full page. The search position then names the new entry.
  void Insert(int32_t record, const uint8_t* image);
  // Removes the entry at the search position (which a Search must have found), freeing the
  // page it empties. The search position then names the entry that followed it.
  void Delete();
  // Puts another record number into the entry at the search position (same key).
  void Replace(int32_t record);

  // Cursor over the entries in key order. Each returns the record under the cursor, or -1:
  // First / Last on an empty index (no cursor); Next / Prior at the ends (cursor stays).
  int32_t First();
  int32_t Last();
  int32_t Next();
  int32_t Prior();
  // Record under the cursor, -1 when there is no cursor.
  int32_t Current();
  bool HasCursor() const { return cursor_.valid; }
  // 1-based ordinal position of the cursor, 0 when there is none.
  int32_t Position() const;
  // Number of entries.
  int32_t Total() const { return total_; }
  // Puts the cursor on the entry at 1-based `ordinal`; -1 (no cursor) when out of range.
  int32_t MoveToPosition(int32_t ordinal);

  // The cursor and the saved cursor follow their entries through Insert and Delete (a cursor
  // on a deleted entry moves to the entry that followed it, or to none after the last).
  void SaveCursor();
  // Back to the saved cursor (clamped to the last page / entry); its record, or -1 when no
  // cursor was saved.
  int32_t RestoreCursor();

  // Index 0 only: the table header record at page 1.
  TableHeaderRecord ReadTableHeader();
  void WriteTableHeader(const TableHeaderRecord& header);

 private:
  struct Cursor {
    bool valid = false;
    int32_t dir = 0;  // directory position
    int32_t pos = 1;  // 1-based position in the page
  };

  void LoadDirectoryCounts();
  void Repair();
  void CompactPages();
  void CloseFiles();
  const IndexPage& PageAt(int32_t dir_position);
  int CompareEntry(const uint8_t* key, int32_t record, const uint8_t* prefix,
                   const IndexRecordCompare& compare) const;
  int32_t RecordAt(const Cursor& c);
  void TrackInsert(int32_t dir, int32_t pos);
  void TrackSplit(int32_t dir, int32_t keep);
  void TrackDelete(int32_t dir, int32_t pos, bool page_removed);
  void RequireSearchEntry(int32_t& dir, int32_t& pos);
  // The search position moved past its page's end onto the next page; invalid past the last.
  Cursor ResolvedSearchPosition() const;

  IndexFormat format_;
  int index_ = -1;
  bool writable_ = false;
  KeyPrefixLayout layout_;
  std::unique_ptr<TSecondIndex> dir_;
  PageCounts counts_;  // entry count of each data page, in directory order
  int32_t total_ = 0;
  Cursor cursor_, saved_, search_;
};

}  // namespace hintarium::mti
