#pragma once

// Bases of generated records for the search benchmark: titles and texts whose words have the
// spread of real ones (a few very common, most rare).
#include <random>
#include <string>

#include "search/indexed_base.h"

namespace hintarium::bench {

struct GeneratedRecord {
  std::string title, text, system;  // system: console records only
  double date;
};

// A record: 2-4 title words (a fifth with a sequel number), a text of 300-2,000 bytes.
GeneratedRecord MakeGeneratedRecord(std::mt19937& rng, bool console);

// How many records a base's table gets: a one-table base all of `per_base`; else 70 % cheats,
// 10 % walkthroughs, 20 % console cheats.
int RecordsOf(const search::IndexedBase& base, search::RecordKind kind, int per_base);

// Writes the base's .mti tables into its folder.
void WriteMtiBase(const search::IndexedBase& base, int per_base, std::mt19937& rng);
// Writes its "hintarium.edb", encrypted with `password`, memos compressed.
void WriteEdbBase(const search::IndexedBase& base, const std::string& password, int per_base,
                  std::mt19937& rng);
// Appends one record to the cheat table of an .edb base.
void AppendEdbCheat(const search::IndexedBase& base, const std::string& password,
                    const GeneratedRecord& record);

}  // namespace hintarium::bench
