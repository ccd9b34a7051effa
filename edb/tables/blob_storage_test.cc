/*
 * Tests the blob storage of a table on a scratch database by driving it through TTableAccess and
 * BlobStorageOf. Values must read back at every compression level, plain and encrypted, also after
 * reopening. Block runs must follow the stored size, and deleting a record must move the last map
 * entry. Runs of replaced values may join the free list only after a header image that no longer
 * names them is on file. Damaged files must fail the open and stay unchanged. NamedBlocks decodes
 * a .bif as written on disk to check that no block is named twice.
 */
#include "edb/tables/blob_storage.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

// These match the field positions in BlobSchema, where 0 is the string field Titel, 1 the memo
// Text and 2 the graphic Bild.
constexpr int32_t kMemo = 1;  // field numbers of the blob fields below
constexpr int32_t kPicture = 2;

// `level` becomes BLOBCompression; the tests use 0 to 3, and at 0 the stored size follows the
// plain size.
TTableSchema BlobSchema(const std::string& name, uint8_t level, bool encrypted = false) {
  TTableSchema schema = Schema(
      name, {Field("Titel", eftString, 40), Field("Text", eftMemo), Field("Bild", eftGraphic)},
      encrypted, encrypted ? "geheim" : "");
  schema.BLOBCompression = level;
  return schema;
}

// The password is given only for encrypted tables and is the same one that BlobSchema sets.
TTableClientSettings Opener(bool encrypted = false, bool read_only = false) {
  TTableClientSettings settings = Client(encrypted ? "geheim" : "", encrypted);
  settings.ReadOnly = read_only;
  return settings;
}

// Appends a record and stores the memo value.
void AppendWithMemo(TTableAccess& table, const std::string& memo) {
  table.Append({{"Titel", Value::Text("x")}});
  // RecordCount() - 1 is the physical number of the record just appended, so the value lands on
  // that record.
  BlobStorageOf(table.Manager()).WriteBLOBValue(memo, kMemo, table.RecordCount() - 1);
}

std::string ReadMemo(TTableAccess& table, int32_t record, int32_t field = kMemo) {
  std::string value;
  BlobStorageOf(table.Manager()).ReadBLOBValue(value, field, record);
  return value;
}

// The generator is seeded, so every run gets the same bytes; random bytes keep the test from
// depending on compression.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

std::vector<TBlobPart> RunsOf(TTableAccess& table, int32_t record) {
  return BlobStorageOf(table.Manager()).Header(kMemo, record).Parts;
}

// TBlobPart declares no equality operator, so the runs are compared member by member and in order.
bool SameRuns(const std::vector<TBlobPart>& a, const std::vector<TBlobPart>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].FirstBlock != b[i].FirstBlock || a[i].BlockCount != b[i].BlockCount) return false;
  }
  return true;
}

// Blocks named by the image of a .bif on disk: every block once at most, as value or free.
std::set<int32_t> NamedBlocks(const std::string& bif, bool& named_twice,
                              std::set<int32_t>* free_blocks = nullptr) {
  // The file is decoded from its bytes, apart from the open storage, so the test sees what a crash
  // at that moment would leave.
  std::vector<uint8_t> plain =
      DecodeBifFile(reinterpret_cast<const uint8_t*>(bif.data()), bif.size(), 4.5, "t");
  TBlobHeaderImage image = DecodeBlobImage(plain.data(), plain.size(), "t");
  std::set<int32_t> blocks;
  named_twice = false;
  // A failed insert means a block is named a second time, whether by two values, two free runs, or
  // a value and a free run.
  auto name = [&](const TBlobPart& part, bool is_free) {
    for (int32_t b = part.FirstBlock; b < part.FirstBlock + part.BlockCount; ++b) {
      named_twice |= !blocks.insert(b).second;
      if (is_free && free_blocks) free_blocks->insert(b);
    }
  };
  for (const TBlobHeader& header : image.Headers) {
    for (const TBlobPart& part : header.Parts) name(part, false);
  }
  for (const TBlobPart& part : image.FreeList) name(part, true);
  return blocks;
}

void CopyTable(ScratchDatabase& db, const std::string& from, const std::string& to) {
  // The copy holds only what the files hold now; entries still in the write-behind log are
  // missing, as after a crash at this point.
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) db.Write(to + ext, db.Read(from + ext));
}

TEST(BlobStorage, EveryLevelRoundTripsPlainAndEncryptedAcrossReopen) {
  const std::vector<std::string> values = {"kurz", std::string(5000, 'a') + "Ende",
                                           RandomBytes(3000, 1), std::string(512, 'q')};
  for (uint8_t level = 0; level <= 3; ++level) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (encrypted ? " encrypted" : ""));
      ScratchDatabase db;
      CreateTables(db.Manager(), {BlobSchema("t", level, encrypted)});
      {
        TTableAccess table(db.Manager(), "t", Opener(encrypted));
        for (const std::string& value : values) AppendWithMemo(table, value);
        for (size_t i = 0; i < values.size(); ++i) {
          EXPECT_EQ(ReadMemo(table, static_cast<int32_t>(i)), values[i]);
        }
        const TBlobHeader& big = BlobStorageOf(table.Manager()).Header(kMemo, 1);
        // 5000 'a' plus "Ende" give 5004 plain bytes.
        EXPECT_EQ(big.PlainSize, 5004);
        if (level != 0) {
          // Any compression level shrinks the repetitive 5004 bytes below 1000 stored bytes.
          EXPECT_LT(big.StoredSize, 1000);
        }
        EXPECT_TRUE(BlobStorageOf(table.Manager()).Check().empty());
      }
      if (encrypted) {
        // With encryption the plain text of the short value must not appear anywhere in .bdf.
        EXPECT_EQ(db.Read("t.bdf").find("kurz"), std::string::npos);
      }
      // The first table object is out of scope, so these values are read from the files.
      TTableAccess table(db.Manager(), "t", Opener(encrypted));
      for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(ReadMemo(table, static_cast<int32_t>(i)), values[i]);
      }
      // The picture field was never written, so it reads back empty.
      EXPECT_EQ(ReadMemo(table, 0, kPicture), "");
      EXPECT_TRUE(BlobStorageOf(table.Manager()).Check().empty());
    }
  }
}

// Blob values given to the record writer reach the blob storage; before, the record was only
// marked as having a memo, and the text was lost.
TEST(BlobStorage, ValuesGivenWithTheRecordAreStored) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {BlobSchema("t", 1)});
  TTableAccess table(db.Manager(), "t", Opener());
  // The field name is given in lower case here, and the test expects the value to reach the Text
  // field.
  table.Append({{"Titel", Value::Text("a")}, {"text", Value::Text("the memo")}});
  table.Append({{"Titel", Value::Text("b")}});
  EXPECT_EQ(ReadMemo(table, 0), "the memo");
  EXPECT_EQ(ReadMemo(table, 1), "");
  // Updating record 1 must leave the value of record 0 as it was.
  table.Update(1, {{"Text", Value::Text("added later")}});
  EXPECT_EQ(ReadMemo(table, 1), "added later");
  EXPECT_EQ(ReadMemo(table, 0), "the memo");
}

TEST(BlobStorage, BlocksFollowTheStoredSizeAndAnEmptyValueFreesThem) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {BlobSchema("t", 0)});
  TTableAccess table(db.Manager(), "t", Opener());
  TBlobStorage& blobs = BlobStorageOf(table.Manager());
  AppendWithMemo(table, std::string(512, 'x'));
  AppendWithMemo(table, std::string(513, 'y'));
  // At level 0, 512 bytes fill one block and 513 bytes need two, so the runs are {0,1} and {1,2}
  // and .bdf holds 3 blocks.
  EXPECT_TRUE(SameRuns(RunsOf(table, 0), {{0, 1}}));
  EXPECT_TRUE(SameRuns(RunsOf(table, 1), {{1, 2}}));
  EXPECT_EQ(blobs.BlockCount(), 3);

  blobs.WriteBLOBValue("", kMemo, 1);
  EXPECT_TRUE(blobs.Header(kMemo, 1).Empty());
  EXPECT_EQ(ReadMemo(table, 1), "");
  // The empty value deletes the value, and its runs wait as pending rather than joining the free
  // list.
  EXPECT_TRUE(SameRuns(blobs.PendingRuns(), {{1, 2}}));
  table.Manager().FlushBuffers();  // the image on file no longer names them
  EXPECT_TRUE(SameRuns(blobs.FreeList().Parts(), {{1, 2}}));
  // The next value of one block takes the first block of that free run.
  blobs.WriteBLOBValue("z", kPicture, 0);
  // The one-block value takes block 1 and leaves {2,1} free.
  EXPECT_TRUE(SameRuns(blobs.Header(kPicture, 0).Parts, {{1, 1}}));
  EXPECT_TRUE(SameRuns(blobs.FreeList().Parts(), {{2, 1}}));
}

TEST(BlobStorage, TheGraphicHeaderIsNotStored) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {BlobSchema("t", 1)});
  TTableAccess table(db.Manager(), "t", Opener());
  table.Append({});
  const std::string bitmap = "BM" + RandomBytes(100, 2);
  // An 8-byte frame precedes the bitmap; only the 102 bitmap bytes are stored, and the read
  // returns the bitmap without the frame.
  const std::string framed = std::string("\x01\x00\x00\x01\x66\x00\x00\x00", 8) + bitmap;
  BlobStorageOf(table.Manager()).WriteBLOBValue(framed, kPicture, 0);
  EXPECT_EQ(BlobStorageOf(table.Manager()).Header(kPicture, 0).PlainSize, 102);
  EXPECT_EQ(ReadMemo(table, 0, kPicture), bitmap);
}

TEST(BlobStorage, DeletingARecordMovesTheLastMapEntry) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {BlobSchema("t", 1)});
  {
    TTableAccess table(db.Manager(), "t", Opener());
    for (const char* value : {"null", "eins", "zwei", "drei"}) AppendWithMemo(table, value);
    TBlobStorage& blobs = BlobStorageOf(table.Manager());
    const std::vector<int32_t> map = blobs.BlobMap();
    const std::vector<TBlobPart> freed = RunsOf(table, 0);
    table.Delete(0);
    // Deleting record 0 moves the entry of the last record into its place: {m0,m1,m2,m3} becomes
    // {m3,m1,m2}.
    EXPECT_EQ(blobs.BlobMap(), (std::vector<int32_t>{map[3], map[1], map[2]}));
    EXPECT_EQ(blobs.RecordCount(), 3);
    EXPECT_TRUE(SameRuns(blobs.PendingRuns(), freed));
    EXPECT_EQ(ReadMemo(table, 0), "drei");
    EXPECT_EQ(ReadMemo(table, 1), "eins");
    table.Delete(2);  // the last record: nothing moves
    EXPECT_EQ(ReadMemo(table, 1), "eins");
  }
  TTableAccess table(db.Manager(), "t", Opener());
  // After reopening, the map is dense again: two blob fields per record give the first slots 0 and
  // 2.
  EXPECT_EQ(BlobStorageOf(table.Manager()).BlobMap(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(ReadMemo(table, 0), "drei");
  EXPECT_EQ(ReadMemo(table, 1), "eins");
  table.Delete(1);
  table.Delete(0);
  table.Manager().FlushBuffers();
  EXPECT_EQ(db.Size("t.bdf"), 0);  // the only records gone: the blob file is empty
}

TEST(BlobStorage, ReplacedRunsAreFreedOnlyAfterTheImageNoLongerNamesThem) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {BlobSchema("t", 0)});
  TTableAccess table(db.Manager(), "t", Opener());
  TBlobStorage& blobs = BlobStorageOf(table.Manager());
  AppendWithMemo(table, std::string(1500, 'a'));  // 3 blocks
  table.Manager().FlushBuffers();
  const std::vector<TBlobPart> old_runs = RunsOf(table, 0);

  // The 1200-byte value gets new blocks, and the three old blocks wait as pending.
  blobs.WriteBLOBValue(std::string(1200, 'b'), kMemo, 0);
  EXPECT_TRUE(SameRuns(blobs.PendingRuns(), old_runs));
  EXPECT_TRUE(blobs.FreeList().Parts().empty());  // not reusable yet
  // A crash now: the file still holds the old value.
  CopyTable(db, "t", "before");
  table.Manager().FlushBuffers();
  // A crash now: the image on file names the new value, the old runs nowhere.
  CopyTable(db, "t", "between");
  EXPECT_TRUE(blobs.PendingRuns().empty());
  EXPECT_TRUE(SameRuns(blobs.FreeList().Parts(), old_runs));
  bool twice = true;
  std::set<int32_t> free_blocks;
  std::set<int32_t> named = NamedBlocks(db.Read("between.bif"), twice, &free_blocks);
  EXPECT_FALSE(twice);
  EXPECT_EQ(named.count(0), 0u);  // block 0 was the old value's
  // The old runs are free in memory, but the image on file names neither them nor any free run.
  EXPECT_TRUE(free_blocks.empty());

  // Each snapshot must open, read its own value and pass Check.
  for (const char* name : {"before", "between"}) {
    TTableAccess copy(db.Manager(), name, Opener());
    EXPECT_EQ(ReadMemo(copy, 0), std::string(name == std::string("before") ? 1500 : 1200,
                                             name == std::string("before") ? 'a' : 'b'));
    EXPECT_TRUE(BlobStorageOf(copy.Manager()).Check().empty()) << name;
  }

  // Edited for a long time, the blob file stays small.
  for (int i = 0; i < 60; ++i) {
    // With i below 60 the lengths run from 1000 to 1059 bytes, which is two or three blocks each.
    blobs.WriteBLOBValue(std::string(1000 + i % 500, static_cast<char>('c' + i % 20)), kMemo, 0);
    table.Manager().FlushBuffers();
  }
  // Sixty values of at least two blocks would need over 120 blocks without reuse; 12 or fewer
  // shows the freed runs are taken again.
  EXPECT_LE(blobs.BlockCount(), 12);
  NamedBlocks(db.Read("t.bif"), twice);
  EXPECT_FALSE(twice);
  EXPECT_TRUE(blobs.Check().empty());
}

TEST(BlobStorage, DamagedHeadersFailTheOpenAndReadOnlyTablesStayUntouched) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {BlobSchema("t", 1)});
  {
    TTableAccess table(db.Manager(), "t", Opener());
    AppendWithMemo(table, std::string(3000, 'm'));
  }
  const std::string bif = db.Read("t.bif");
  const std::string bdf = db.Read("t.bdf");
  const std::string message = "TEasyDataset.OpenTable - table \"t\" has a corrupted blob headers.";
  struct Damage {
    std::string bif, bdf;
  };
  std::string garbage = bif;
  // The first four bytes are kept and the rest is overwritten.
  for (size_t i = 4; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37);
  for (const Damage& damage :
       {Damage{garbage, bdf}, Damage{bif.substr(0, 3), bdf}, Damage{bif, ""}}) {
    for (bool read_only : {false, true}) {
      db.Write("t.bif", damage.bif);
      db.Write("t.bdf", damage.bdf);
      const std::string dat = db.Read("t.dat");
      EXPECT_EQ(MessageOf([&] { TTableAccess table(db.Manager(), "t", Opener(false, read_only)); }),
                message);
      // The failed open must leave every file unchanged, including when the table is not
      // read-only.
      EXPECT_EQ(db.Read("t.bif"), damage.bif);
      EXPECT_EQ(db.Read("t.bdf"), damage.bdf);
      EXPECT_EQ(db.Read("t.dat"), dat);
    }
  }
  // A value whose stored bytes were changed fails its CRC text, not the process.
  db.Write("t.bif", bif);
  std::string flipped = bdf;
  // Byte 10 lies in the only stored value, the 3000-byte memo of record 0.
  flipped[10] ^= 0x55;
  db.Write("t.bdf", flipped);
  TTableAccess table(db.Manager(), "t", Opener());
  std::string error = MessageOf([&] { ReadMemo(table, 0); });
  // rfind with start 0 returns 0 only when the message begins with that prefix.
  EXPECT_EQ(error.rfind("Error in TEasyDataManager.aaReadBLOBValue - ", 0), 0u) << error;
  std::vector<std::string> faults = BlobStorageOf(table.Manager()).Check();
  // The damaged value is reported as a single fault that names its record and field.
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("record 0 field \"Text\""), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace hintarium::edb
