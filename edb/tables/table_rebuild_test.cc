/*
 * Tests RebuildEdbTable end to end. SetUp builds a container holding an encrypted, compressed-memo
 * table "cheat" and a plain table "other". Each case damages the base either through the
 * container's file system (bytes change, page checksums stay valid) or by flipping a raw page byte
 * (the checksum fails). The rebuild then runs, and its rows are compared by RecordID with those
 * read before the damage. CheckTable reruns every container, table-data, index and blob check on
 * the result, and the base's bytes are compared before and after to show the rebuild never writes
 * them.
 */
#include "edb/tables/table_rebuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "edb/container/container_check.h"
#include "edb/container/container_salvage.h"
#include "edb/container/dir_manager.h"
#include "edb/container/page_map_manager.h"
#include "edb/container/single_file_system.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

constexpr char kDbPassword[] = "864208642";
constexpr char kTablePassword[] = "tablepw";
// Index of the memo field in ReadValues' row, and the field number handed to the blob read and
// write.
constexpr int32_t kText = 2;  // the memo field
// SetUp appends kRecords + 3 = 203 records and deletes 3, so exactly 200 remain.
constexpr int kRecords = 200;
// The open mode of the patches: the helpers write, while other openers are kept from writing.
constexpr uint16_t kReadWrite = fmOpenReadWrite | fmShareDenyWrite;

struct Row {
  std::vector<Value> values;
  std::string memo;
  bool operator==(const Row& other) const { return values == other.values && memo == other.memo; }
};

struct ContainerDatabase {
  // The database opens on construction and closes in the destructor, so each scope sees the
  // container as last written.
  explicit ContainerDatabase(const std::string& file) : database("RebuildTest") {
    database.SetDatabaseName("RebuildTest");
    database.SetDatabaseFileName(file);
    database.SetPassword(kDbPassword);
    database.Open();
  }
  ~ContainerDatabase() { database.Close(); }
  TEasyDatabaseManager& Manager() { return *database.Handle(); }
  TEasyDatabase database;
};

// Every third record has no memo; every seventh has one of several blocks.
std::string MemoOf(int i) {
  // For i = 3 there is no memo, i = 1 gives "Cheat 1: press 31 keys. press 32 keys. ", and i = 7
  // repeats the phrase 300 times, giving a memo long enough to span several blocks.
  if (i % 3 == 0) return "";
  std::string memo = "Cheat " + std::to_string(i) + ": ";
  const int repeat = i % 7 == 0 ? 300 : 2;
  for (int k = 0; k < repeat; ++k) memo += "press " + std::to_string(i * 31 + k) + " keys. ";
  return memo;
}

// The rows of a table by RecordID, and the RecordID of each physical record.
struct Contents {
  std::map<int32_t, Row> rows;
  std::vector<int32_t> ids;
};

Contents ReadContents(TEasyDatabaseManager& db, const std::string& table, bool blobs) {
  Contents contents;
  // The table password and blob access are given only for "cheat"; "other" opens with neither.
  TTableAccess access(db, table, Client(blobs ? kTablePassword : "", blobs));
  for (int32_t r = 0; r < access.RecordCount(); ++r) {
    Row row{access.ReadValues(r), ""};
    if (blobs) BlobStorageOf(access.Manager()).ReadBLOBValue(row.memo, kText, r);
    const int32_t id = access.ReadRecordID(r);
    contents.ids.push_back(id);
    // Rows are keyed by RecordID so the comparison survives a rebuild that reorders records; ids
    // keeps physical order to map a physical index to its RecordID.
    contents.rows[id] = row;
  }
  return contents;
}

// Every check `edb check` runs on one table.
std::vector<std::string> CheckTable(const std::string& container, const std::string& table,
                                    bool blobs) {
  std::vector<std::string> faults = CheckContainer(container, kDbPassword);
  ContainerDatabase db(container);
  const std::string password = blobs ? kTablePassword : "";
  for (const std::string& f : CheckTableData(db.Manager(), table, password)) faults.push_back(f);
  TTableClientSettings settings = Client(password, blobs);
  // Read-only, so running the checks writes nothing to the table.
  settings.ReadOnly = true;
  TTableAccess access(db.Manager(), table, settings);
  for (const std::string& f : IndexListOf(access.Manager()).Check()) faults.push_back(f);
  if (blobs) {
    for (const std::string& f : BlobStorageOf(access.Manager()).Check()) faults.push_back(f);
  }
  return faults;
}

// Changes the bytes of one inner file through the container (its pages stay sound).
void Patch(const std::string& container, const std::string& file,
           const std::function<void(TESingleFileSystem&, int32_t)>& change) {
  TESingleFileSystem sfs(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "", kDbPassword,
                         false, kReadWrite);
  const int32_t handle = sfs.FileOpen(file, kReadWrite);
  // An ASSERT inside a void function leaves only Patch, so `change` never runs on a missing file.
  ASSERT_GE(handle, 0) << file;
  change(sfs, handle);
  sfs.FileClose(handle);
}

void XorAt(const std::string& container, const std::string& file, int64_t offset) {
  Patch(container, file, [&](TESingleFileSystem& sfs, int32_t handle) {
    char byte = 0;
    sfs.FileSeek(handle, 0, offset);
    ASSERT_EQ(sfs.FileRead(handle, &byte, 1), 1);
    // Flips four bits, so the byte always differs from before.
    byte = static_cast<char>(byte ^ 0x5A);
    sfs.FileSeek(handle, 0, offset);
    ASSERT_EQ(sfs.FileWrite(handle, &byte, 1), 1);
  });
}

void WriteAt(const std::string& container, const std::string& file, int64_t offset,
             const std::string& bytes) {
  Patch(container, file, [&](TESingleFileSystem& sfs, int32_t handle) {
    sfs.FileSeek(handle, 0, offset);
    ASSERT_EQ(sfs.FileWrite(handle, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  });
}

void Truncate(const std::string& container, const std::string& file, int64_t size) {
  Patch(container, file, [&](TESingleFileSystem& sfs, int32_t handle) {
    ASSERT_EQ(sfs.FileSetSize(handle, size), size);
  });
}

// Spoils the checksum of a container page.
void SpoilContainerPage(const std::string& container, int32_t page) {
  const int64_t at = 280 + int64_t{page} * kNormalPageSize + 32 + 100;
  // Plain file I/O below the container flips one bit inside page `page`, so that page's stored
  // checksum no longer matches.
  std::fstream raw(container, std::ios::in | std::ios::out | std::ios::binary);
  raw.seekg(at);
  char byte = 0;
  raw.read(&byte, 1);
  byte = static_cast<char>(byte ^ 0x01);
  raw.seekp(at);
  raw.write(&byte, 1);
}

// Spoils the checksum of the container page holding page `index` of an inner file.
void SpoilPage(const std::string& container, const std::string& file, int32_t index) {
  int32_t page = 0;
  {
    TESingleFileSystem sfs(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "",
                           kDbPassword, false, fmOpenRead | fmShareDenyNone);
    TDIREntry entry = sfs.DirManager().ReadItem(sfs.DirManager().FindItem(file));
    std::vector<int32_t> pages;
    // Each page carries kNormalPageSize - 32 bytes of the file, so page `index` starts at index *
    // (kNormalPageSize - 32); exactly one container page is asked for.
    sfs.PageMapManager().GetFilePages(entry, false, pages, 1,
                                      int64_t{index} * (kNormalPageSize - 32));
    ASSERT_EQ(pages.size(), 1u);
    page = pages[0];
  }
  // The scope has already closed the file system, so it can't write over the spoiled byte
  // afterwards.
  SpoilContainerPage(container, page);
}

// Spoils the first page of an inner file's page map.
void SpoilMapPage(const std::string& container, const std::string& file) {
  std::vector<int32_t> maps, data;
  {
    TESingleFileSystem sfs(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "",
                           kDbPassword, false, fmOpenRead | fmShareDenyNone);
    sfs.PageMapManager().GetMaps(sfs.DirManager().ReadItem(sfs.DirManager().FindItem(file)), maps,
                                 data);
  }
  // Only the first map page is spoiled; at() raises if the file has no map page.
  SpoilContainerPage(container, maps.at(0));
}

// Adds plain files "x0" ... "x7" to the container, x0 as the last entry of a directory page,
// and spoils the directory page that holds all but "x0".
void SpoilDirectoryPage(const std::string& container) {
  int32_t page = 0;
  {
    TESingleFileSystem sfs(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "",
                           kDbPassword, false, kReadWrite);
    const TDIRManager& dir = sfs.DirManager();
    const int32_t per_page = dir.EntriesPerPage();
    auto add = [&](const std::string& name) {
      const int32_t handle = sfs.FileOpen(name, fmCreate);
      EXPECT_EQ(sfs.FileWrite(handle, "salvage", 7), 7);
      sfs.FileClose(handle);
      return dir.FindItem(name);
    };
    // Entries freed by the tables' file swaps are taken first: fill them, and then a page up
    // to the entry before its last.
    for (int i = 0; i < 2 * per_page; ++i) {
      // Stops when the entry just added sits at per_page - 2, so that the next file, x0, takes the
      // last entry of that page.
      if (add("f" + std::to_string(i)) % per_page == per_page - 2) break;
    }
    for (int i = 0; i < 8; ++i) add("x" + std::to_string(i));
    ASSERT_EQ(dir.FindItem("x0") % per_page, per_page - 1);
    // x1 opens the next directory page, which also holds x2 to x7; spoiling it loses those seven
    // files and keeps x0.
    page = dir.Pages().at(size_t(dir.FindItem("x1") / per_page));
  }
  SpoilContainerPage(container, page);
}

// A container with an encrypted table "cheat" (memos at level 1, a user index) and a small
// plain table "other"; a few deletes put the records out of RecordID order.
class RebuildTest : public ::testing::Test {
 public:
  void SetUp() override {
    ContainerDatabase db(base);
    TTableSchema cheat = Schema(
        "cheat", {Field("Titel", eftString, 30), Field("Zahl", eftInteger), Field("Text", eftMemo)},
        true, kTablePassword);
    // The memo values are stored compressed (level 1).
    cheat.BLOBCompression = 1;
    // The user index whose survival index_definitions_kept describes; the titles repeat every 50
    // records, so it has duplicate keys.
    cheat.Indexes.push_back({"ByTitle", "Titel", "", "", kEdbIndexCaseInsensitive});
    CreateTables(db.Manager(), {cheat, Schema("other", {Field("Name", eftString, 10)})});
    {
      TTableAccess table(db.Manager(), "cheat", Client(kTablePassword, true));
      for (int i = 0; i < kRecords + 3; ++i) {
        table.Append({{"Titel", Value::Text("Spiel " + std::to_string(i % 50))},
                      {"Zahl", Value::Integer(i)},
                      {"Text", MemoOf(i).empty() ? Value() : Value::Bytes("")}});
        BlobStorageOf(table.Manager()).WriteBLOBValue(MemoOf(i), kText, table.RecordCount() - 1);
      }
      // Each delete moves the last record into the freed slot, so the physical order departs from
      // RecordID order.
      for (int32_t r : {5, 17, 60}) table.Delete(r);
      // Header and record sizes let the damage cases find record r at header_size + r *
      // record_size.
      header_size = table.Manager().HeaderSize();
      record_size = table.Manager().Layout().RecordSize();
    }
    TTableAccess other(db.Manager(), "other", Client());
    for (int i = 0; i < 12; ++i) other.Append({{"Name", Value::Text("n" + std::to_string(i))}});
  }

  // Only out is removed here; the case loops remove base themselves before each SetUp.
  void TearDown() override { std::filesystem::remove(out); }

  Contents Original() {
    ContainerDatabase db(base);
    return ReadContents(db.Manager(), "cheat", true);
  }

  // The records whose bytes touch page `index` of cheat.dat.
  std::set<int32_t> RecordsInDatPage(int32_t index) const {
    // Page 1, for example, covers the file bytes from kNormalPageSize - 32 up to 2 *
    // (kNormalPageSize - 32).
    const int64_t first = int64_t{index} * (kNormalPageSize - 32),
                  end = first + kNormalPageSize - 32;
    std::set<int32_t> records;
    for (int32_t r = 0; r < kRecords; ++r) {
      const int64_t at = header_size + int64_t{r} * record_size;
      // A record counts when any of its bytes overlap the page, so a record split across two pages
      // appears for both of them.
      if (at < end && at + record_size > first) records.insert(r);
    }
    return records;
  }

  TRebuildRequest Request(bool with_out = true) const {
    // Fields in TRebuildRequest order: container, table, database password, table password, Out.
    return {base, "cheat", kDbPassword, kTablePassword, with_out ? out : ""};
  }

  ScratchDatabase scratch;  // a folder
  std::string base = scratch.path + "base.edb";
  std::string out = scratch.path + "out.edb";
  int32_t header_size = 0;
  int32_t record_size = 0;
};

struct DamageCase {
  const char* what;
  bool container_damaged;
  // Whether the rebuilt table still has the user index "ByTitle".
  bool index_definitions_kept;
  // Damages the base; returns the physical records and the records whose memos are lost.
  std::function<std::pair<std::set<int32_t>, std::set<int32_t>>(RebuildTest&, const Contents&)>
      damage;
  // Files the salvage must not bring over into Out.
  std::vector<std::string> files_lost = {};  // with their directory entries
};

// The records that have a memo.
std::set<int32_t> RecordsWithMemos(const Contents& original) {
  std::set<int32_t> memos;
  for (int32_t r = 0; r < kRecords; ++r) {
    // r is a physical index; ids[r] turns it into the RecordID that rows is keyed by.
    if (!original.rows.at(original.ids[r]).memo.empty()) memos.insert(r);
  }
  EXPECT_FALSE(memos.empty());
  return memos;
}

// Damage to the container's own pages that costs no record.
DamageCase ContainerPage(const char* what, int32_t page) {
  // Such damage makes the container faulty but leaves the table's files whole, so nothing is lost.
  return {what, true, true, [page](RebuildTest& t, const Contents&) {
            SpoilContainerPage(t.base, page);
            return std::make_pair(std::set<int32_t>{}, std::set<int32_t>{});
          }};
}

TEST_F(RebuildTest, EveryDamageCheckNamesIsRebuiltIntoATableThatPassesTheChecks) {
  const std::vector<DamageCase> cases = {
      {"bad page checksum in a data page", true, true,
       [](RebuildTest& t, const Contents&) {
         SpoilPage(t.base, "cheat.dat", 1);
         // Every record with a byte in the spoiled page is lost; the memos stay intact.
         return std::make_pair(t.RecordsInDatPage(1), std::set<int32_t>{});
       }},
      {"stale .idx", false, true,
       [](RebuildTest& t, const Contents&) {
         // The .idx bytes change through the container, so the container stays sound and no record
         // is lost.
         WriteAt(t.base, "cheat.idx", 0, std::string("\x01\x02\x03\x04", 4));
         return std::make_pair(std::set<int32_t>{}, std::set<int32_t>{});
       }},
      {".bif that does not decompress", false, true,
       [](RebuildTest& t, const Contents& original) {
         // Sixteen overwritten bytes in .bif cost every memo, but no record.
         WriteAt(t.base, "cheat.bif", 4, std::string(16, '\xAA'));
         return std::make_pair(std::set<int32_t>{}, RecordsWithMemos(original));
       }},
      {"run list past .bdf", false, true,
       [](RebuildTest& t, const Contents&) {
         std::set<int32_t> memos;
         int64_t keep = 0;
         {
           ContainerDatabase db(t.base);
           TTableAccess table(db.Manager(), "cheat", Client(kTablePassword, true));
           TBlobStorage& blobs = BlobStorageOf(table.Manager());
           // Half the blocks are kept; a record whose memo has any part reaching past them loses
           // that memo.
           keep = blobs.BlockCount() / 2;
           for (int32_t r = 0; r < kRecords; ++r) {
             for (const TBlobPart& part : blobs.Header(kText, r).Parts) {
               if (part.FirstBlock + part.BlockCount > keep) memos.insert(r);
             }
           }
         }
         EXPECT_FALSE(memos.empty());
         // Cuts .bdf to keep whole blocks, keep * 512 bytes.
         Truncate(t.base, "cheat.bdf", keep * 512);
         return std::make_pair(std::set<int32_t>{}, memos);
       }},
      {"record whose CRC text does not match", false, true,
       [](RebuildTest& t, const Contents&) {
         // A byte inside record 77 changes, so only record 77 fails its CRC text.
         XorAt(t.base, "cheat.dat", t.header_size + 77LL * t.record_size + 3);
         return std::make_pair(std::set<int32_t>{77}, std::set<int32_t>{});
       }},
      {".idx whose index definitions can't be read", false, false,
       [](RebuildTest& t, const Contents&) {
         // Twenty bytes leave no readable index definitions; the records survive, but ByTitle does
         // not, and a note says so.
         Truncate(t.base, "cheat.idx", 20);
         return std::make_pair(std::set<int32_t>{}, std::set<int32_t>{});
       }},
      {".dat shorter than RecordCount", false, true,
       [](RebuildTest& t, const Contents&) {
         // 150 whole records plus 10 bytes of record 150 remain, so records 150 to 199 are lost.
         Truncate(t.base, "cheat.dat", t.header_size + 150LL * t.record_size + 10);
         std::set<int32_t> lost;
         for (int32_t r = 150; r < kRecords; ++r) lost.insert(r);
         return std::make_pair(lost, std::set<int32_t>{});
       }},
      ContainerPage("bad PFS page", 1),
      ContainerPage("bad GAM page", 2),
      ContainerPage("bad SGAM page", 3),
      {"bad page-map page of cheat.bdf", true, true,
       [](RebuildTest& t, const Contents& original) {
         // Without its first map page, cheat.bdf can't be read at all, so every memo is lost.
         SpoilMapPage(t.base, "cheat.bdf");
         return std::make_pair(std::set<int32_t>{}, RecordsWithMemos(original));
       }},
      {"bad directory page",
       true,
       true,
       [](RebuildTest& t, const Contents&) {
         SpoilDirectoryPage(t.base);
         return std::make_pair(std::set<int32_t>{}, std::set<int32_t>{});
       },
       {"x1", "x2", "x3", "x4", "x5", "x6", "x7"}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh base and with no out left from the previous case.
    TearDown();
    std::filesystem::remove(base);
    SetUp();
    const Contents original = Original();
    const auto [lost, lost_memos] = c.damage(*this, original);
    // A snapshot of the damaged base, compared at the end to show the rebuild left it untouched.
    const std::string damaged = scratch.Read("base.edb");
    EXPECT_EQ(CheckContainer(base, kDbPassword).empty(), !c.container_damaged);

    // Request() always names out, so the damaged-container cases are allowed to proceed.
    const TRebuildReport report = RebuildEdbTable(Request());
    EXPECT_EQ(report.ContainerSalvaged, c.container_damaged);
    EXPECT_EQ(report.Table, "cheat");
    EXPECT_EQ(report.RecordsLost, static_cast<int32_t>(lost.size()));
    EXPECT_EQ(report.RecordsSaved, kRecords - static_cast<int32_t>(lost.size()));
    EXPECT_EQ(report.BlobValuesLost, static_cast<int32_t>(lost_memos.size()));
    EXPECT_EQ(report.LostRecords.empty(), lost.empty());
    if (!lost.empty()) {
      const std::string first = std::to_string(*lost.begin());
      // The first entry of LostRecords names the lowest lost physical record.
      EXPECT_NE(report.LostRecords[0].find(first), std::string::npos) << report.LostRecords[0];
    }
    EXPECT_TRUE(CheckTable(out, "cheat", true).empty()) << CheckTable(out, "cheat", true)[0];
    // The salvage copied the container's other table whole.
    EXPECT_TRUE(!c.container_damaged || CheckTable(out, "other", false).empty());

    ContainerDatabase db(out);
    const Contents rebuilt = ReadContents(db.Manager(), "cheat", true);
    EXPECT_EQ(rebuilt.rows.size(), static_cast<size_t>(kRecords) - lost.size());
    for (int32_t r = 0; r < kRecords; ++r) {
      const int32_t id = original.ids[r];
      if (lost.count(r)) {
        EXPECT_EQ(rebuilt.rows.count(id), 0u) << r;
        continue;
      }
      ASSERT_EQ(rebuilt.rows.count(id), 1u) << r;
      Row expected = original.rows.at(id);
      if (lost_memos.count(r)) {
        expected.memo.clear();
        // A lost memo leaves the Text field empty as well as the memo text.
        expected.values[kText] = Value();
      }
      EXPECT_EQ(rebuilt.rows.at(id), expected) << r;
    }
    TTableAccess access(db.Manager(), "cheat", Client(kTablePassword, true));
    EXPECT_EQ(IndexListOf(access.Manager()).FindIndex("ByTitle") >= 0, c.index_definitions_kept);
    // Notes appear only for container damage or lost index definitions; all other cases leave them
    // empty.
    EXPECT_EQ(report.Notes.empty(), !c.container_damaged && c.index_definitions_kept);
    // At least 203, the count of values ever handed out, so new records can't reuse a deleted
    // record's RecordID.
    EXPECT_GE(access.Manager().Header().LastAutoInc, kRecords + 3);
    if (c.container_damaged) {
      EXPECT_EQ(ReadContents(db.Manager(), "other", false).rows.size(), 12u);
    }
    for (const std::string& file : c.files_lost) {
      EXPECT_FALSE(db.Manager().FileExists(file, kTableStoreNormal)) << file;
    }
    if (!c.files_lost.empty()) {
      EXPECT_TRUE(db.Manager().FileExists("x0", kTableStoreNormal));
      const std::vector<std::string> faults =
          TContainerSalvage(base, kDbPassword).DirectoryFaults();
      ASSERT_EQ(faults.size(), 1u);
      for (const std::string& file : c.files_lost) {
        EXPECT_NE(faults[0].find(file), std::string::npos) << faults[0];
      }
    }
    // The rebuild wrote nothing to the base.
    EXPECT_TRUE(scratch.Read("base.edb") == damaged);
  }
}

// The index check reads the keys of a table in physical order all at once; a record that
// can't be read still ends it with the fault that reading that record raises.
TEST_F(RebuildTest, TheIndexCheckMeetsAnUnreadableRecordAsReadingItDoes) {
  XorAt(base, "cheat.dat", header_size + 77LL * record_size + 3);
  ContainerDatabase db(base);
  TTableClientSettings settings = Client(kTablePassword, true);
  settings.ReadOnly = true;
  std::string reading;
  {
    TTableAccess access(db.Manager(), "cheat", settings);
    try {
      // The error that a plain read of record 77 raises.
      access.ReadValues(77);
    } catch (const std::exception& e) {
      reading = e.what();
    }
  }
  ASSERT_FALSE(reading.empty());
  TTableAccess access(db.Manager(), "cheat", settings);
  ASSERT_GE(IndexListOf(access.Manager()).FindIndex("ByTitle"), 0);
  std::string checking;
  try {
    // The check is expected to raise rather than return faults, and with the same message.
    IndexListOf(access.Manager()).Check();
  } catch (const std::exception& e) {
    checking = e.what();
  }
  EXPECT_EQ(checking, reading);
}

// The files of a table as they are stored, read through the container.
std::map<std::string, std::string> TableFiles(const std::string& container) {
  TContainerSalvage source(container, kDbPassword);
  std::map<std::string, std::string> files;
  for (const char* name : {"cheat.dat", "cheat.idx", "cheat.bif", "cheat.bdf"}) {
    files[name] = source.Read(name).Bytes;
  }
  return files;
}

TEST_F(RebuildTest, WithoutOutASoundContainerGetsANewTableAndKeepsTheDamagedFiles) {
  // Only .bif is damaged, so the container stays sound and the rebuild may go beside the table.
  WriteAt(base, "cheat.bif", 4, std::string(16, '\xAA'));
  const std::map<std::string, std::string> before = TableFiles(base);

  TRebuildReport first = RebuildEdbTable(Request(false));
  EXPECT_EQ(first.Container, base);
  EXPECT_EQ(first.Table, "cheat_rebuilt");
  EXPECT_EQ(first.RecordsSaved, kRecords);
  // "cheat_rebuilt" is now taken, so the second rebuild gets "cheat_rebuilt2".
  EXPECT_EQ(RebuildEdbTable(Request(false)).Table, "cheat_rebuilt2");

  // The damaged table's four files are byte for byte as before.
  EXPECT_EQ(TableFiles(base), before);
  EXPECT_TRUE(CheckTable(base, "cheat_rebuilt", true).empty());
  EXPECT_TRUE(CheckTable(base, "cheat_rebuilt2", true).empty());
  // Without Out, no other container is made.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RebuildTest, APlainTableWithoutBlobFieldsIsRebuiltBesideItself) {
  const Contents original = [&] {
    ContainerDatabase db(base);
    return ReadContents(db.Manager(), "other", false);
  }();
  // The upper-case name is matched without case, and the rebuilt name keeps the stored spelling
  // "other".
  const TRebuildReport report = RebuildEdbTable({base, "OTHER", kDbPassword, "", ""});
  EXPECT_EQ(report.Table, "other_rebuilt");
  EXPECT_EQ(report.RecordsSaved, 12);
  EXPECT_TRUE(CheckTable(base, "other_rebuilt", false).empty());
  ContainerDatabase db(base);
  EXPECT_EQ(ReadContents(db.Manager(), "other_rebuilt", false).rows, original.rows);
  // A table without blob fields gets no blob files.
  EXPECT_FALSE(db.Manager().FileExists("other_rebuilt.bif", kTableStoreNormal));
}

TEST_F(RebuildTest, ARecordIDUsedTwiceGetsANewOne) {
  const Contents original = Original();
  // Record 9 takes the RecordID of record 8 (the tail is not covered by the CRC text).
  std::string id(4, '\0');
  std::memcpy(id.data(), &original.ids[8], 4);
  WriteAt(base, "cheat.dat", header_size + 9LL * record_size + 35, id);

  const TRebuildReport report = RebuildEdbTable(Request());
  // Nothing is lost; record 9 keeps its row under a new RecordID, and the one note names it.
  EXPECT_EQ(report.RecordsSaved, kRecords);
  ASSERT_EQ(report.Notes.size(), 1u);
  EXPECT_NE(report.Notes[0].find("record 9"), std::string::npos) << report.Notes[0];
  EXPECT_TRUE(CheckTable(out, "cheat", true).empty());
  ContainerDatabase db(out);
  const Contents rebuilt = ReadContents(db.Manager(), "cheat", true);
  EXPECT_EQ(rebuilt.rows.size(), static_cast<size_t>(kRecords));
  // The new RecordID is the largest key, so the last row in the map is record 9's original row.
  EXPECT_EQ(rebuilt.rows.rbegin()->second, original.rows.at(original.ids[9]));
}

TEST_F(RebuildTest, StopsWithAClearMessageAndWritesNothing) {
  struct Refusal {
    const char* what;
    std::function<void(RebuildTest&)> prepare;
    TRebuildRequest request;
    const char* message;
  };
  const std::vector<Refusal> refusals = {
      {"damaged container without --out", [](RebuildTest& t) { SpoilPage(t.base, "cheat.idx", 0); },
       Request(false), "--out"},
      {"table header in a bad page", [](RebuildTest& t) { SpoilPage(t.base, "cheat.dat", 0); },
       Request(), "The table header of cheat.dat can't be read"},
      {"field headers that make no sense",
       [](RebuildTest& t) { WriteAt(t.base, "cheat.dat", 284 + 256, std::string(1, '\x63')); },
       Request(), "The field headers of cheat.dat can't be read"},
      {"wrong table password",
       [](RebuildTest&) {},
       {base, "cheat", kDbPassword, "wrong", out},
       "invalid password"},
      {"no such table",
       [](RebuildTest&) {},
       {base, "walk", kDbPassword, "", out},
       "does not exist"},
      {"--out already holds the table",
       [](RebuildTest& t) { std::filesystem::copy_file(t.base, t.out); }, Request(),
       "already holds a table \"cheat\""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    TearDown();
    std::filesystem::remove(base);
    SetUp();
    r.prepare(*this);
    const std::string base_before = scratch.Read("base.edb");
    const bool out_existed = std::filesystem::exists(out);
    // Snapshots to prove that a refused rebuild leaves both containers unchanged, and makes no
    // out.
    const std::string out_before = out_existed ? scratch.Read("out.edb") : "";
    EXPECT_NE(MessageOf([&] { RebuildEdbTable(r.request); }).find(r.message), std::string::npos)
        << MessageOf([&] { RebuildEdbTable(r.request); });
    EXPECT_EQ(scratch.Read("base.edb"), base_before);
    if (out_existed) {
      EXPECT_EQ(scratch.Read("out.edb"), out_before);
    } else {
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace hintarium::edb
