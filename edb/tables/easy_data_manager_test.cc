/*
 * Tests the table data manager and the exact bytes it keeps on disk. They cover table creation and
 * the layout of the table header, field headers and records, and the rejection of bad names, types
 * and sizes. They also cover encryption and table passwords, delete by moving the last record, a
 * write-behind log flushed by age, tables in older layouts, damaged files, read-only and
 * store-mode rules, renaming and deleting every table file, and failing disk I/O. Each test builds
 * a ScratchDatabase, opens tables through TTableAccess, and reads raw file bytes back with I32At
 * and F64At at fixed offsets. Several tests end by checking that ManagerCount is zero, which
 * proves every manager was let go, even on error paths.
 */
#include "edb/tables/easy_data_manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "edb/container/disk_file_system.h"
#include "edb/container/pfs_manager.h"
#include "edb/tables/record_fields.h"
#include "edb/tables/system_info.h"
#include "edb/tables/table_test_util.h"
#include "platform/faulty_file_io.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

// Titel is a String of declared size 30 and is stored 31 bytes wide, and Zahl is a 4-byte Integer,
// so one record holds 35 bytes of field data.
std::vector<TFieldDefinition> CheatFields() {
  return {Field("Titel", eftString, 30), Field("Zahl", eftInteger)};
}

TEST(DataManager, NewTableHeaderByteByByte) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("cheat", CheatFields())});
  std::string dat = db.Read("cheat.dat");
  // A new table file is the 284-byte table header plus one 267-byte header per field, with no
  // records yet.
  ASSERT_EQ(dat.size(), 284u + 2 * 267u);
  EXPECT_EQ(I32At(dat, 0), 0);  // LastAutoInc
  // The hidden AutoInc field name is stored with a length prefix: byte 4 holds its length and the
  // characters start at byte 5.
  std::string auto_name = dat.substr(5, static_cast<uint8_t>(dat[4]));
  EXPECT_EQ(auto_name.substr(0, 2), "id");
  EXPECT_GT(auto_name.size(), 2u);
  // The generated name must be "id" followed by at least one digit and nothing else.
  EXPECT_EQ(auto_name.find_first_not_of("0123456789", 2), std::string::npos);
  // The name area runs up to offset 260, where FieldCount begins, and every byte after the name up
  // to there is zero.
  EXPECT_EQ(dat.find_first_not_of('\0', 5 + auto_name.size()), 260u);  // zero-filled name area
  EXPECT_EQ(I32At(dat, 260), 2);                                       // FieldCount
  EXPECT_EQ(I32At(dat, 264), 0);                                       // RecordCount
  EXPECT_EQ(F64At(dat, 268), 4.5);                                     // Version
  EXPECT_EQ(static_cast<uint8_t>(dat[276]), 0xFC);                     // hidden AutoInc
  EXPECT_EQ(dat[277], 0);
  EXPECT_EQ(dat[278], 0);
  EXPECT_EQ(I32At(dat, 280), 0);
  // Field header of "Titel": String of declared size 30 is 31 bytes wide.
  EXPECT_EQ(dat[284], 5);
  EXPECT_EQ(dat.substr(285, 5), "Titel");
  // Each field header keeps the name length at its offset 0, the name from offset 1, the type at
  // 256, two zero bytes, the int32 size at 259 and one more byte at 263.
  EXPECT_EQ(dat[284 + 256], eftString);
  EXPECT_EQ(dat.substr(284 + 257, 2), std::string(2, '\0'));
  EXPECT_EQ(I32At(dat, 284 + 259), 31);
  EXPECT_EQ(dat[284 + 263], 0);
  // The second field header begins 267 bytes after the first, at 284 + 267.
  EXPECT_EQ(dat[284 + 267 + 256], eftInteger);
  EXPECT_EQ(I32At(dat, 284 + 267 + 259), 4);
  EXPECT_FALSE(db.Manager().FileExists("cheat.bif", 0));  // no blob fields, no blob files
  EXPECT_TRUE(db.Manager().FileExists("cheat.idx", 0));
}

TEST(DataManager, AVisibleAutoIncFieldIsNotStored) {
  ScratchDatabase db;
  // The first AutoInc field becomes the table's AutoInc name and takes no field slot, so three
  // definitions give a FieldCount of 2.
  CreateTables(db.Manager(), {Schema("t", {Field("Nr", eftAutoInc), Field("Titel", eftString, 10),
                                           Field("Nr2", eftAutoInc)})});
  std::string dat = db.Read("t.dat");
  EXPECT_EQ(dat.substr(4, 3), std::string("\x02Nr", 3));
  // Byte 276 takes a different value here than for a table whose AutoInc field is hidden.
  EXPECT_EQ(static_cast<uint8_t>(dat[276]), 0xF0);
  EXPECT_EQ(I32At(dat, 260), 2);
  EXPECT_EQ(dat[284 + 267 + 256], eftInteger);  // a further AutoInc is stored as Integer
  TTableAccess table(db.Manager(), "T", Client());
  // Field lookup ignores case. The AutoInc name gives -1, and an unknown name gives -2 when the
  // call is told not to raise.
  EXPECT_EQ(table.Manager().InternalGetFieldNo("nr", false), -1);
  EXPECT_EQ(table.Manager().InternalGetFieldNo("TITEL", false), 0);
  EXPECT_EQ(table.Manager().InternalGetFieldNo("none", false), -2);
  EXPECT_EQ(MessageOf([&] { table.Manager().InternalGetFieldNo("none", true); }),
            "Error in TEasyDataManager.InternalGetFieldNo - field \"none\" not found!");
  // Both -1 and the number just after the two stored fields report the visible AutoInc field.
  EXPECT_EQ(table.Manager().FieldType(-1), eftAutoInc);
  EXPECT_EQ(table.Manager().FieldType(2), eftAutoInc);
}

TEST(DataManager, CreateTableChecksNamesAndTypes) {
  ScratchDatabase db;
  // 254 characters, one more than the 253 that names are allowed.
  std::string long_name(254, 'a');
  TIndexDefinition blank{"", "Titel", "", "", 0};
  TIndexDefinition dotted{"by.title", "Titel", "", "", 0};
  const std::string rule =
      ". Make sure that the name doen't contain a period (.),bracket ([]) leading or trailing "
      "space, or non-printable character such as a carriage return";
  struct Case {
    std::vector<TFieldDefinition> fields;
    std::vector<TIndexDefinition> indexes;
    std::string message;
  };
  // Each case pairs bad definitions with the exact message expected. Type number 13 is used only
  // as a type the manager does not support.
  const std::vector<Case> cases = {
      {{Field(long_name, eftInteger)},
       {},
       "Field name must have <= 253 chars. Please shorten field name \"" + long_name + "\""},
      {{Field("a", eftInteger)},
       {TIndexDefinition{long_name, "a", "", "", 0}},
       "Index name must have <= 253 chars. Please shorten index name \"" + long_name + "\""},
      {{Field("a", eftInteger)},
       {blank},
       "Index name cannot be not blank. Please set non-blank index name."},
      {{Field("a.b", eftInteger)}, {}, "Invalid field name \"a.b\"" + rule},
      {{Field(" a", eftInteger)}, {}, "Invalid field name \" a\"" + rule},
      {{Field("a\r", eftInteger)}, {}, "Invalid field name \"a\r\"" + rule},
      {{Field("[a]", eftInteger)}, {dotted}, "Invalid field name \"[a]\"" + rule},
      {{Field("a", eftInteger)}, {dotted}, "Invalid index name \"by.title\"" + rule},
      {{Field("", eftInteger)}, {}, "TEasyDataManager.CreateTable - field name is empty."},
      {{Field("a", 13)}, {}, "Error in TEasyDataManager.CreateTable - Unsupported DB type!"},
      {{Field("a", eftString, 0)},
       {},
       "Error in TEasyDataManager.CreateTable - illegal string size !"},
      {{Field("a", eftWideString, -2)},
       {},
       "Error in TEasyDataManager.CreateTable - illegal wide string size !"},
      {{Field("a", eftBytes, 0)},
       {},
       "Error in TEasyDataManager.CreateTable - illegal ftBytes size !"},
  };
  // All cases share one database. A failed CreateTables must leave no manager open, which the
  // check after the loop confirms.
  for (const Case& c : cases) {
    TTableSchema schema = Schema("bad", c.fields);
    schema.Indexes = c.indexes;
    EXPECT_EQ(MessageOf([&] { CreateTables(db.Manager(), {schema}); }), c.message);
  }
  EXPECT_EQ(TEasyDataManager::ManagerCount(), 0u);
}

TEST(DataManager, RecordsSurviveCloseAndReopen) {
  ScratchDatabase db;
  // The table is created encrypted with a password, and the client opens it with the same
  // password.
  CreateTables(db.Manager(), {Schema("cheat", CheatFields(), true, "geheim")});
  {
    TTableAccess table(db.Manager(), "cheat", Client("geheim", true));
    // Append returns the new record's RecordID, which starts at 1 in a new table.
    EXPECT_EQ(table.Append({{"Titel", Value::Text("Doom")}, {"Zahl", Value::Integer(3)}}), 1);
    EXPECT_EQ(table.Append({{"Titel", Value::Text("Quake")}}), 2);
  }
  std::string dat = db.Read("cheat.dat");
  // One record is 35 bytes of field data plus a 32-byte tail, 67 bytes in total.
  const size_t header = 284 + 2 * 267, record = 35 + 32;
  ASSERT_EQ(dat.size(), header + 2 * record);
  EXPECT_EQ(I32At(dat, 264), 2);
  EXPECT_EQ(I32At(dat, 0), 2);                     // LastAutoInc
  EXPECT_EQ(dat.find("Doom"), std::string::npos);  // field data is encrypted
  // The tail starts right after the field data: RecordID at +35, null bitmap at +39, length of the
  // CRC text at +40.
  EXPECT_EQ(I32At(dat, header + 35), 1);           // RecordID stays plain
  EXPECT_EQ(dat[header + 39], 0);                  // null bitmap: both fields set
  EXPECT_EQ(dat[header + 40], 8);                  // CRC text, 8 characters
  // In the second record only Zahl, field 1, is NULL, so its bitmap byte is 1 << 1 = 2.
  EXPECT_EQ(dat[header + record + 39], 2);         // second record: Zahl is NULL
  EXPECT_TRUE(CheckTableData(db.Manager(), "cheat", "geheim").empty());

  TTableAccess table(db.Manager(), "cheat", Client("geheim", true));
  ASSERT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.ReadValues(0)[0], Value::Text("Doom"));
  EXPECT_EQ(table.ReadValues(0)[1], Value::Integer(3));
  EXPECT_TRUE(table.ReadValues(1)[1].IsNull());
  // The RecordID in a fresh record image is LastAutoInc + 1, which here is 2 + 1 = 3.
  EXPECT_EQ(table.Manager().NewRecordImage()[35], 3);  // next RecordID
}

TEST(DataManager, WrongTablePasswordIsRefused) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("cheat", CheatFields(), true, "geheim")});
  {
    TTableAccess table(db.Manager(), "cheat", Client("geheim", true));
    table.Append({{"Titel", Value::Text("Doom")}});
    // A second dataset: with Encrypted and another password refused, without it shared.
    TTableClientSettings other = Client("falsch", true);
    // The table is already open, so this checks the password given by a second dataset against the
    // open manager.
    EXPECT_EQ(MessageOf([&] { table.Manager().ConnectDataset(other); }),
              "TEasyDataManager.ConnectDataset - Inavlid password for table \"cheat\"");
    TTableClientSettings plain = Client("falsch", false);
    // The same wrong password is accepted when the second dataset does not ask for encryption, and
    // that dataset shares the open table.
    EXPECT_EQ(table.Manager().ConnectDataset(plain), kOpenOk);
    table.Manager().DisconnectDataset(plain);
  }
  std::string before = db.Read("cheat.dat");
  // A new open with the wrong password fails, does not show the password in the message, and
  // leaves the file unchanged.
  std::string message =
      MessageOf([&] { TTableAccess t(db.Manager(), "cheat", Client("falsch", true)); });
  EXPECT_EQ(message, "TEasyDataset.OpenTable - invalid password.");
  EXPECT_EQ(message.find("falsch"), std::string::npos);
  EXPECT_EQ(db.Read("cheat.dat"), before);
  // CheckTableData reports exactly one problem when given the wrong password.
  EXPECT_EQ(CheckTableData(db.Manager(), "cheat", "falsch").size(), 1u);
  EXPECT_EQ(TEasyDataManager::ManagerCount(), 0u);
}

TEST(DataManager, RecordTailsOnDiskFollowTheFieldCount) {
  ScratchDatabase db;
  struct Case {
    int fields;
    size_t tail;
  };
  // The record tail stays at 32 bytes for 9 and for 120 Smallint fields and grows to 42 bytes at
  // 200 fields.
  for (const Case& c : {Case{9, 32}, Case{120, 32}, Case{200, 42}}) {
    std::vector<TFieldDefinition> fields;
    for (int i = 0; i < c.fields; ++i)
      fields.push_back(Field("f" + std::to_string(i), eftSmallint));
    const std::string name = "t" + std::to_string(c.fields);
    CreateTables(db.Manager(), {Schema(name, fields)});
    {
      TTableAccess table(db.Manager(), name, Client());
      // Only the last field is given a value, so every other field stays NULL.
      table.Append({{"f" + std::to_string(c.fields - 1), Value::Integer(-1)}});
    }
    std::string dat = db.Read(name + ".dat");
    // For 200 fields the header is 284 + 200 * 267 = 53684 bytes and the field data 2 * 200 = 400
    // bytes.
    const size_t header = 284 + 267 * static_cast<size_t>(c.fields);
    const size_t data = 2 * static_cast<size_t>(c.fields);
    ASSERT_EQ(dat.size(), header + data + c.tail) << c.fields;
    EXPECT_EQ(I32At(dat, header + data), 1) << c.fields;  // RecordID
    // Every null bit but the last field's is set; nothing behind the bitmap.
    const size_t bitmap = header + data + 4, bytes = (static_cast<size_t>(c.fields) + 7) / 8;
    int last = c.fields - 1;
    // The last field's bit must be clear. With 200 fields, last = 199, which is bit 7 of bitmap
    // byte 24.
    EXPECT_EQ(static_cast<uint8_t>(dat[bitmap + last / 8]) >> (last % 8) & 1, 0) << c.fields;
    // Every case has at least nine fields and the first eight are all NULL, so the first bitmap
    // byte is fully set.
    EXPECT_EQ(static_cast<uint8_t>(dat[bitmap]), 0xFF) << c.fields;
    EXPECT_EQ(dat.find_first_not_of('\0', bitmap + bytes), std::string::npos) << c.fields;
  }
}

TEST(DataManager, ADamagedRecordIsNotReturned) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields(), true, "pw")});
  {
    TTableAccess table(db.Manager(), "t", Client("pw", true));
    table.Append({{"Titel", Value::Text("eins")}});
    table.Append({{"Titel", Value::Text("zwei")}});
  }
  std::string dat = db.Read("t.dat");
  // The second record starts after the header and the first 67-byte record.
  const size_t second = 284 + 2 * 267 + 67;
  // Flipping one bit inside Titel's encrypted bytes breaks the record's CRC text.
  dat[second + 2] ^= 0x40;  // one bit of the encrypted field data
  db.Write("t.dat", dat);
  // Records are counted from 0, so the damaged second record is reported as record 1.
  EXPECT_EQ(CheckTableData(db.Manager(), "t", "pw"),
            std::vector<std::string>{"t.dat: record 1: CRC text does not match (damaged record "
                                     "or wrong table password)"});
  TTableClientSettings client = Client("pw", true);
  // The table is opened read-only so the damaged file is not rewritten.
  client.ReadOnly = true;
  TTableAccess table(db.Manager(), "t", client);
  EXPECT_EQ(table.ReadValues(0)[0], Value::Text("eins"));
  // Reading the damaged record raises, and the undamaged record can still be read afterwards.
  EXPECT_EQ(MessageOf([&] { table.ReadValues(1); }),
            "Error in TEasyDataManager.ChangeBufferEncryption - crc error, decoding");
  EXPECT_EQ(table.ReadValues(0)[0], Value::Text("eins"));
}

TEST(DataManager, DeleteMovesTheLastRecordIntoTheHole) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields(), true, "pw")});
  {
    TTableAccess table(db.Manager(), "t", Client("pw", true));
    // Values 0 to 9 are appended and get RecordIDs 1 to 10.
    for (int i = 0; i < 10; ++i) table.Append({{"Zahl", Value::Integer(i)}});
    // Deleting slot 3 moves the last record (value 9, RecordID 10) into the hole, so the count
    // drops to 9.
    table.Delete(3);
    ASSERT_EQ(table.RecordCount(), 9);
    EXPECT_EQ(table.ReadValues(3)[1], Value::Integer(9));
    EXPECT_EQ(table.ReadRecordID(3), 10);
    table.Delete(8);  // the last one: nothing moves
    EXPECT_EQ(table.RecordCount(), 8);
    EXPECT_EQ(table.ReadValues(7)[1], Value::Integer(7));
  }
  // The file shrinks to the header plus 8 records of 67 bytes each.
  EXPECT_EQ(db.Size("t.dat"), 284 + 2 * 267 + 8 * 67);
  TTableAccess table(db.Manager(), "t", Client("pw", true));
  std::vector<int64_t> numbers;
  for (int32_t r = 0; r < table.RecordCount(); ++r)
    numbers.push_back(table.ReadValues(r)[1].AsInteger());
  EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, 9, 4, 5, 6, 7}));
  // LastAutoInc stays at 10 after the deletes, so deleted RecordIDs are not handed out again.
  EXPECT_EQ(table.Manager().Header().LastAutoInc, 10);
}

// The clock stands still while the test runs, so the log holds what it was given.
struct FrozenClock {
  // Installs a tick source that returns `now`, so the test moves time only by changing that field.
  FrozenClock() {
    SetTickCountSourceForTesting([this] { return now; });
  }
  // Puts the normal tick source back so later tests see real time.
  ~FrozenClock() { SetTickCountSourceForTesting(nullptr); }
  uint32_t now = 5000;
};

TEST(DataManager, UnflushedRecordsReadBackAndReachTheFileByAge) {
  ScratchDatabase db;
  FrozenClock clock;
  CreateTables(db.Manager(), {Schema("t", CheatFields(), true, "pw")});
  const int64_t empty = 284 + 2 * 267;
  TTableClientSettings client = Client("pw", true);
  client.CacheEnabled = false;  // 25 pages of one record: early records leave the cache
  TTableAccess table(db.Manager(), "t", client);
  for (int i = 0; i < 30; ++i) table.Append({{"Titel", Value::Text("r" + std::to_string(i))}});
  // The update of record 0 also stays in the log and must be seen when the record is read back.
  table.Update(0, {{"Zahl", Value::Integer(42)}});
  EXPECT_EQ(db.Size("t.dat"), empty);  // everything is still in the write-behind log
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(table.ReadValues(i)[0], Value::Text("r" + std::to_string(i)));
  }
  EXPECT_EQ(table.ReadValues(0)[1], Value::Integer(42));
  // After 1000 ms the oldest entry is exactly 1000 ms old, which is not enough to flush it.
  clock.now += 1000;
  table.Append({{"Titel", Value::Text("r30")}});
  EXPECT_EQ(db.Size("t.dat"), empty);  // the oldest entry is not more than 1000 ms old
  // At 1001 ms the log is flushed: all 32 records reach the file, the header's RecordCount is
  // updated, and the log is empty.
  clock.now += 1;
  table.Append({{"Titel", Value::Text("r31")}});
  EXPECT_EQ(db.Size("t.dat"), empty + 32 * 67);
  EXPECT_EQ(I32At(db.Read("t.dat"), 264), 32);
  EXPECT_EQ(table.Manager().Log()->Count(), 0u);
}

TEST(DataManager, ClosingAnUnchangedTableWritesNothing) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields())});
  {
    TTableAccess table(db.Manager(), "t", Client());
    table.Append({{"Zahl", Value::Integer(1)}});
  }
  std::string before = db.Read("t.dat");
  // The write time is kept so the test can show that closing an unchanged table does not touch the
  // file at all.
  auto stamp = fs::last_write_time(db.path + "t.dat");
  {
    TTableAccess table(db.Manager(), "t", Client());
    table.ReadValues(0);
  }
  EXPECT_EQ(db.Read("t.dat"), before);
  EXPECT_EQ(fs::last_write_time(db.path + "t.dat"), stamp);
}

TEST(DataManager, SmallCacheModeServesLargeRunsOfChanges) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields(), true, "k")});
  TTableClientSettings client = Client("k", true);
  client.CacheEnabled = false;  // 25 pages of one record
  TTableAccess table(db.Manager(), "t", client);
  // With the cache off and small pages, the 300 appends and 100 deletes run through many pages.
  for (int i = 0; i < 300; ++i) table.Append({{"Zahl", Value::Integer(i)}});
  for (int i = 0; i < 100; ++i) table.Delete(i);  // the last record moves into i
  ASSERT_EQ(table.RecordCount(), 200);
  for (int32_t r = 0; r < 200; ++r) {
    // Each delete moves the current last record into slot i. Deleting 0 puts 299 there and
    // deleting 1 puts 298 there, so slot r < 100 holds 299 - r and later slots are unchanged.
    int64_t expected = r < 100 ? 299 - r : r;
    ASSERT_EQ(table.ReadValues(r)[1], Value::Integer(expected)) << r;
  }
}

TEST(DataManager, OldLayoutTablesAreReadAndWrittenInTheirLayout) {
  ScratchDatabase db;
  // A version 4.0 table: 56-byte header, 32-byte field headers, one Integer field.
  TTableHeader header;
  header.AutoIncFieldName = "";
  header.FieldCount = 1;
  header.RecordCount = 1;
  header.LastAutoInc = 1;
  header.Version = 4.0;
  std::vector<uint8_t> bytes = EncodeTableHeader(header);
  std::vector<uint8_t> field = EncodeFieldHeader({"Zahl", eftInteger, 4, false}, 4.0);
  bytes.insert(bytes.end(), field.begin(), field.end());
  // Byte 36 lies between RecordCount at 32 and Version at 40 in the old header and must be kept as
  // it was found.
  bytes[36] = 0x5A;  // the unused word stays as it is
  // An old record is 4 bytes of Integer data plus a 32-byte tail, with the RecordID at offset 4.
  std::vector<uint8_t> record(4 + 32, 0);
  record[0] = 7;
  record[4] = 1;  // RecordID
  bytes.insert(bytes.end(), record.begin(), record.end());
  // Extra bytes after the last record are cut off when the table opens.
  db.Write("old.dat", std::string(bytes.begin(), bytes.end()) + "surplus");
  {
    TTableAccess table(db.Manager(), "old", Client());
    EXPECT_EQ(db.Size("old.dat"), 56 + 32 + 36);  // cut to the exact length
    // An empty AutoInc name is replaced by "id" on open.
    EXPECT_EQ(table.Manager().Header().AutoIncFieldName, "id");
    EXPECT_EQ(table.ReadValues(0)[0], Value::Integer(7));
    table.Append({{"Zahl", Value::Integer(8)}});
  }
  std::string dat = db.Read("old.dat");
  // The appended record is written in the old layout: 56 + 32 + 2 * 36 bytes.
  ASSERT_EQ(dat.size(), 56u + 32 + 2 * 36);
  EXPECT_EQ(I32At(dat, 32), 2);    // RecordCount at its old place
  EXPECT_EQ(F64At(dat, 40), 4.0);  // version kept
  EXPECT_EQ(dat[36], 0x5A);
  EXPECT_EQ(dat[56 + 32 + 36], 8);  // second record behind the first
}

TEST(DataManager, TablesBefore2199AreConvertedWithTheirRecords) {
  ScratchDatabase db;
  TTableHeader header;
  header.AutoIncFieldName = "Nr";
  header.FieldCount = 1;
  header.RecordCount = 2;
  // A version 1.5 table is converted to the 4.5 layout at open, records included.
  header.Version = 1.5;
  std::vector<uint8_t> bytes = EncodeTableHeader(header);
  std::vector<uint8_t> field = EncodeFieldHeader({"Zahl", eftInteger, 4, false}, 1.5);
  bytes.insert(bytes.end(), field.begin(), field.end());
  for (uint8_t n : {11, 12}) {
    std::vector<uint8_t> record(4 + 32, 0);
    // Each record carries n both as its value and as its RecordID.
    record[0] = n;
    record[4] = n;
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  db.Write("conv.dat", std::string(bytes.begin(), bytes.end()));
  {
    TTableAccess table(db.Manager(), "conv", Client());
    EXPECT_EQ(table.Manager().Header().Version, 4.5);
    EXPECT_EQ(table.ReadValues(1)[0], Value::Integer(12));
  }
  std::string dat = db.Read("conv.dat");
  // After conversion the file holds the 284-byte header, one 267-byte field header and both
  // 36-byte records.
  ASSERT_EQ(dat.size(), 284u + 267 + 2 * 36);
  EXPECT_EQ(F64At(dat, 268), 4.5);
  EXPECT_EQ(dat[284 + 267 + 36], 12);
  EXPECT_EQ(dat[284 + 267 + 36 + 4], 12);  // RecordID
  TTableAccess table(db.Manager(), "conv", Client());
  EXPECT_EQ(table.ReadValues(0)[0], Value::Integer(11));
}

TEST(DataManager, DamagedFilesGiveTheOpenResultAndStayUntouched) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields())});
  {
    TTableAccess table(db.Manager(), "t", Client());
    table.Append({{"Zahl", Value::Integer(1)}});
  }
  const std::string good = db.Read("t.dat");
  auto patched = [&](size_t offset, const std::string& bytes) {
    std::string copy = good;
    copy.replace(offset, bytes.size(), bytes);
    return copy;
  };
  // A version just above 4.5, stored at the Version offset to make the file look newer than the
  // manager supports.
  double future = 4.5005;
  struct Case {
    std::string name;
    std::string dat;
  };
  // The cases are: the file cut by one byte, a newer version, an unsupported field type, an
  // overwritten field size, field count and record count, and a file cut to 300 bytes, inside the
  // first field header.
  const std::vector<Case> cases = {
      {"short", good.substr(0, good.size() - 1)},
      {"version", patched(268, std::string(reinterpret_cast<char*>(&future), 8))},
      {"type", patched(284 + 256, std::string(1, '\x0d'))},
      {"size", patched(284 + 259, std::string("\xff\xff\xff\x7f", 4))},
      {"fields", patched(260, std::string("\x00\x00\x01\x00", 4))},
      {"records", patched(264, std::string("\xff\xff\xff\xff", 4))},
      {"header", good.substr(0, 300)},
  };
  for (const Case& c : cases) {
    db.Write("t.dat", c.dat);
    // The manager is used directly so the test sees the open result and not an exception.
    TEasyDataManager* manager = TEasyDataManager::aaGetDataManager("t", &db.Manager());
    TTableClientSettings client = Client();
    EXPECT_EQ(manager->ConnectDataset(client), kOpenFilesMissing) << c.name;
    // The manager is released so the next case opens a fresh one that reads the file again.
    TEasyDataManager::ReleaseIfUnused(manager);
    EXPECT_EQ(db.Read("t.dat"), c.dat) << c.name;
    // Every damaged file also has to be reported by CheckTableData.
    EXPECT_FALSE(CheckTableData(db.Manager(), "t", "").empty()) << c.name;
  }
  EXPECT_EQ(OpenResultMessage(kOpenFilesMissing, "t"),
            "TEasyDataset.OpenTable - table \"t\" does not exist or some files of table are "
            "missed or locked.");
  EXPECT_EQ(MessageOf([&] { TTableAccess t(db.Manager(), "none", Client()); }),
            "TEasyDataset.OpenTable - table \"none\" does not exist.");
}

TEST(DataManager, ReadOnlyTablesAreNeverWritten) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields())});
  {
    TTableAccess table(db.Manager(), "t", Client());
    table.Append({{"Zahl", Value::Integer(1)}});
  }
  // Extra bytes are added to check that a read-only open does not cut the file, unlike the
  // old-layout open above.
  std::string longer = db.Read("t.dat") + "tail";
  db.Write("t.dat", longer);
  TTableClientSettings client = Client();
  client.ReadOnly = true;
  {
    TTableAccess table(db.Manager(), "t", client);
    EXPECT_EQ(table.ReadValues(0)[1], Value::Integer(1));
    EXPECT_EQ(MessageOf([&] { table.Append({}); }),
              "Error in TEasyDataManager.AppendRecord - table is in ReadOnly mode!");
  }
  EXPECT_EQ(db.Read("t.dat"), longer);
}

TEST(DataManager, StoreModesOfDatasetsMustAgree) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", CheatFields())});
  // The first dataset opens the table in normal mode. Other modes are then refused, and the
  // manager keeps just its one dataset.
  TTableAccess table(db.Manager(), "t", Client());
  TTableClientSettings memory = Client();
  memory.InMemory = true;
  EXPECT_EQ(
      MessageOf([&] { table.Manager().ConnectDataset(memory); }),
      "TEasyDataManager.ConnectDataset - Cannot open dataset in both InMemory and other modes.");
  TTableClientSettings temporary = Client();
  temporary.Temporary = true;
  EXPECT_EQ(
      MessageOf([&] { table.Manager().ConnectDataset(temporary); }),
      "TEasyDataManager.ConnectDataset - Cannot open dataset in both Temporary and other modes.");
  EXPECT_EQ(table.Manager().Datasets().size(), 1u);
  // Manager lookup ignores the case of the table name, so "T" finds the manager already open for
  // "t".
  EXPECT_EQ(TEasyDataManager::aaGetDataManager("T", &db.Manager()), &table.Manager());
}

TEST(DataManager, RenameAndDeleteHandleEveryFile) {
  ScratchDatabase db;
  // A Memo field makes the table keep blob files next to the data and index files.
  CreateTables(db.Manager(), {Schema("t", {Field("Text", eftMemo), Field("Zahl", eftInteger)})});
  EXPECT_TRUE(db.Manager().FileExists("t.bdf", 0));
  TEasyDataManager* manager = TEasyDataManager::aaGetDataManager("t", &db.Manager());
  // Renaming moves all four files to the new name. Deleting the table afterwards removes all of
  // them.
  manager->RenameTable("u");
  EXPECT_EQ(manager->TableName(), "u");
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    EXPECT_FALSE(db.Manager().FileExists(std::string("t") + ext, 0)) << ext;
    EXPECT_TRUE(db.Manager().FileExists(std::string("u") + ext, 0)) << ext;
  }
  manager->DeleteTable();
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    EXPECT_FALSE(db.Manager().FileExists(std::string("u") + ext, 0)) << ext;
  }
  TEasyDataManager::ReleaseIfUnused(manager);
  // A null database manager is refused with an exception.
  EXPECT_EQ(MessageOf([] { TEasyDataManager::aaGetDataManager("t", nullptr); }),
            "aaGetDataManager - nil pointer to DatabaseManager.");
}

}  // namespace
}  // namespace hintarium::edb

namespace hintarium::edb {
namespace {

using namespace table_test;

// A directory database with the cheat table, its files reached through `io` (no faults until
// a test sets them).
class FaultyDiskDatabase : public ::testing::Test {
 protected:
  // After the table is created, the disk file system for the database location is found and its
  // file I/O routed through `io`. The fixture fails if that file system is not the disk one.
  void SetUp() override {
    CreateTables(db.Manager(), {Schema("cheat", CheatFields())});
    disk_ = dynamic_cast<TDiskPlainFileSystem*>(
        TPFSManager::Instance().FindPFS(db.Manager().Location(), kStoreModeDisk));
    ASSERT_NE(disk_, nullptr);
    disk_->SetFileIo(io);
  }
  void TearDown() override {
    // System I/O is restored only when SetUp got far enough to find the disk file system.
    if (disk_ != nullptr) disk_->SetFileIo(SystemFileIo());
  }

  ScratchDatabase db;
  FaultyFileIo io;

 private:
  TDiskPlainFileSystem* disk_ = nullptr;
};

TEST_F(FaultyDiskDatabase, AWriteThatFailsWhenTheTableClosesReachesTheCaller) {
  {
    TTableAccess table(db.Manager(), "cheat", Client());
    table.Append({{"Titel", Value::Text("Doom")}});
    io.space_left = 0;  // the disk is full
    // With no space left, the flush on Close raises a message that starts with the CloseTable text
    // and names the table.
    std::string message = MessageOf([&] { table.Close(); });
    EXPECT_EQ(message.rfind("TEasyDataManager.CloseTable - Cannot flush changes.", 0), 0u)
        << message;
    EXPECT_NE(message.find("\"cheat\""), std::string::npos) << message;
  }
  EXPECT_EQ(TEasyDataManager::ManagerCount(), 0u);  // the table was let go all the same
}

TEST_F(FaultyDiskDatabase, ReadsThatComeBackAFewBytesAtATimeGiveTheSameRecords) {
  // Each call opens the table again and reads every record through the current I/O.
  auto read_all = [&] {
    TTableAccess table(db.Manager(), "cheat", Client());
    std::vector<std::vector<Value>> records;
    for (int32_t r = 0; r < table.RecordCount(); ++r) records.push_back(table.ReadValues(r));
    table.Close();
    return records;
  };
  {
    TTableAccess table(db.Manager(), "cheat", Client());
    for (int i = 0; i < 40; ++i)
      table.Append({{"Titel", Value::Text("Title " + std::to_string(i))}});
    table.Close();
  }
  const std::vector<std::vector<Value>> expected = read_all();
  ASSERT_EQ(expected.size(), 40u);
  // With read_chunk set to 5, every record read must still give the same values as before.
  io.read_chunk = 5;
  EXPECT_EQ(read_all(), expected);
}

// The blob header image is written aside and swapped in; an open after a swap that was cut
// short finds one whole image, the old or the new, and no file left aside.
TEST(DataManager, AnInterruptedSwapOfTheBlobHeaderImageIsFinishedAtOpen) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("memo", {Field("Text", eftMemo)})});
  {
    TTableAccess table(db.Manager(), "memo", Client());
    table.Append({{"Text", Value::Text("hello")}});
    table.Close();
  }
  // The blob header image after a clean close serves as the reference. No file may be left beside
  // it.
  const std::string image = db.Read("memo.bif");
  const std::string aside = db.path + "memo.bif.new";
  EXPECT_FALSE(fs::exists(aside));
  struct Case {
    const char* what;
    std::function<void()> cut;
  } cases[] = {
      {"killed while writing aside", [&] { db.Write("memo.bif.new", "torn"); }},
      {"killed between removing the old image and renaming the new one",
       [&] { fs::rename(db.path + "memo.bif", aside); }},
  };
  for (const Case& c : cases) {
    // Each case starts from the files left by the previous case's open, which must already have
    // restored the image.
    c.cut();
    TTableAccess table(db.Manager(), "memo", Client());
    EXPECT_EQ(table.RecordCount(), 1) << c.what;
    table.Close();
    EXPECT_FALSE(fs::exists(aside)) << c.what;
    EXPECT_EQ(db.Read("memo.bif"), image) << c.what;
  }
}

}  // namespace
}  // namespace hintarium::edb
