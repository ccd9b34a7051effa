/*
 * Timing probe that appends 100000 records to an encrypted table in a password-protected
 * single-file database. It then reopens the table, reads every record once in a scattered order
 * and prints the three durations. It asserts nothing.
 */
#include <gtest/gtest.h>
#include <chrono>
#include "edb/tables/table_test_util.h"
namespace hintarium {
using namespace table_test;
TEST(PerfProbe, Appends) {
  ScratchDatabase scratch;
  TEasyDatabase db("P");
  db.SetDatabaseName("perf");
  db.SetDatabaseFileName(scratch.path + "p.edb");
  db.SetPassword("x");
  db.Open();
  CreateTables(*db.Handle(), {Schema("t", {Field("Titel", eftString, 80), Field("Zahl", eftInteger), Field("Datum", eftDateTime)}, true, "pw")});
  auto t0 = std::chrono::steady_clock::now();
  {
    // This access is destroyed at the end of its scope, before t1, so the next construction is
    // timed on its own.
    TTableAccess table(*db.Handle(), "t", Client("pw", true));
    // 7919 has no factor in common with 100000, so i * 7919 % 100000 visits each value below
    // 100000 exactly once, both here and in the read loop.
    for (int i = 0; i < 100000; ++i) table.Append({{"Titel", Value::Text("Titel " + std::to_string(i * 7919 % 100000))}, {"Zahl", Value::Integer(i)}, {"Datum", Value::DateTime(39000.5)}});
  }
  auto t1 = std::chrono::steady_clock::now();
  TTableAccess table(*db.Handle(), "t", Client("pw", true));
  auto t2 = std::chrono::steady_clock::now();
  int64_t sum = 0;
  // [1] is Zahl, the second schema field, which holds the append index, so the sum is 0+1+…+99999
  // whatever the order of reads.
  for (int i = 0; i < 100000; ++i) sum += table.ReadValues((i * 7919) % 100000)[1].AsInteger();
  auto t3 = std::chrono::steady_clock::now();
  auto ms = [](auto a, auto b) { return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count(); };
  printf("append %ld ms, reopen %ld ms, random reads %ld ms (%ld)\n", ms(t0, t1), ms(t1, t2), ms(t2, t3), sum);
}
}
