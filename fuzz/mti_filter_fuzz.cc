// Filter texts against a small table: the first byte chooses the filter options, the rest is
// the text. It is parsed and prepared, the table is walked and counted under it, and the find
// operations run with the dataset unfiltered. Every failure must be an exception.

#include <stdlib.h>

#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fixture_folder.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"

namespace {

using hintarium::mti::TableSchema;
using hintarium::mti::TableSchemaField;
using hintarium::mti::TMiniTable;

TableSchemaField Field(const std::string& name, char type, int size = 0) {
  TableSchemaField f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

// The table, written once into the fixture folder and kept open read-only.
TMiniTable& Table() {
  static TMiniTable* table = [] {
    std::string name = hintarium::fuzz::FixtureFolder() + "/kons.mti";
    TableSchema s;
    s.fields = {Field("Titel", 'S', 21), Field("System", 'S', 11), Field("Nr", 'I'),
                Field("Flag", 'B'),      Field("Date", 'D'),       Field("Preis", 'R'),
                Field("Kosten", 'C'),    Field("Wert", 'F'),       Field("Text", 'M'),
                Field("Id", 'A')};
    s.indexes = {{"Primary", {"Titel"}, 1}, {"BySystem", {"System", "Nr"}, 4}};
    hintarium::mti::CreateTable(name, s);
    auto* t = new TMiniTable;
    t->SetTableName(name);
    t->Open();
    const char* titles[] = {"Doom", "Doom II", "DOOM 3", "Halo", "O'Brien", "zelda", ""};
    const char* systems[] = {"PC", "", "Xbox", "pc", "N64"};
    for (int i = 0; i < 12; ++i) {
      t->Append();
      std::string title = titles[i % 7];
      if (!title.empty())
        t->FieldByName("Titel").SetAsString(title + (i >= 7 ? " " + std::to_string(i) : ""));
      t->FieldByName("System").SetAsString(systems[i % 5]);
      if (i % 4) t->FieldByName("Nr").SetAsInteger(i * 7 - 20);
      if (i % 3) t->FieldByName("Flag").SetAsBoolean(i % 2 == 0);
      if (i % 5) t->FieldByName("Date").SetAsDateTime(35000 + i * 100.25);
      t->FieldByName("Preis").SetAsFloat(i * 1.5);
      if (i % 2) t->FieldByName("Kosten").SetAsFloat(i * 0.01);
      t->FieldByName("Wert").SetAsFloat(-i * 1e10);
      t->FieldByName("Text").SetAsString(std::string(size_t(i * 3), 'x'));
      t->Post();
    }
    t->Close();
    t->SetReadOnly(true);
    t->SetFilterErrorHandler([](const std::string&) {});
    t->Open();
    return t;
  }();
  return *table;
}

template <typename F>
void Try(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TMiniTable& t = Table();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  Try([&] { t.SetFiltered(false); });
  t.SetFilterOptions(data[0] & 3);
  t.SetFilter(text);
  Try([&] {
    t.FindFirst();
    t.FindNext();
    t.FindLast();
    t.FindPrior();
  });
  Try([&] {
    t.SetFiltered(true);
    int count = t.RecordCount();
    int walked = 0;
    for (t.First(); !t.Eof() && walked <= 12; t.Next()) ++walked;
    if (walked != count) __builtin_trap();  // the count must equal a walk's count
    for (t.Last(); !t.Bof(); t.Prior()) t.RecNo();
    t.SetFilterOptions((data[0] >> 2) & 3);
    t.SetFilter("Nr > 0 and (" + text + ")");
  });
  return 0;
}
