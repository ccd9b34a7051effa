#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace hintarium::tool {

// "NAME<TAB>SIZE" for every file inside the container, opened read-only.
void ListContainer(const std::string& container, const std::string& password, std::ostream& out);

// The bytes of one inner file.
void CatContainerFile(const std::string& container, const std::string& name,
                      const std::string& password, std::ostream& out);

// Prints "ok" or one line per fault of the container and of every table in it (.dat length
// and RecordCount, record CRC texts, index arrays, blob headers against the free list);
// returns whether all is consistent. `table_password` opens encrypted tables.
bool CheckEdbDatabase(const std::string& container, const std::string& password,
                      const std::string& table_password, std::ostream& out);

// Every record of a table in index-0 order, read through the table dataset, as tab-separated
// text or as the JSON dump form.
void DumpEdbTable(const std::string& container, const std::string& table,
                  const std::string& password, const std::string& table_password, bool json,
                  std::ostream& out);

// Creates the database (or adds to it) from the schema form of DESIGN.md, then appends the
// records ({"table": [records]}, may be null). Unless forced, refuses a container file that is
// a symbolic link and a table the database holds already.
void CreateEdbDatabase(const std::string& container, const nlohmann::json& schema,
                       const nlohmann::json& records, const std::string& password,
                       bool force = false);

}  // namespace hintarium::tool
