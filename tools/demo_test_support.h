/*
 * Test helpers that build the sample issue from JSON kept in the source tree, which is found
 * through the HINTARIUM_SOURCE_DIR definition.
 */
#pragma once

#include <filesystem>
#include <string>

#include "tools/demo_command.h"
#include "tools/mti_commands.h"

namespace hintarium::tool {

inline std::string Source(const std::string& relative) {
  return std::string(HINTARIUM_SOURCE_DIR) + "/" + relative;
}

// The sample issue's three tables in `issue` (ending with "/"), made from their source text.
inline void MakeSampleIssue(const std::string& issue) {
  std::filesystem::create_directories(issue);
  // `issue` is joined to the file names without a separator, hence its trailing "/". News.mti and
  // walks.mti share one schema, while kons.mti has its own.
  CreateMtiTable(issue + "News.mti", ReadJsonFile(Source("resources/issue/list.schema.json")),
                 ReadJsonFile(Source("resources/issue/news.json")));
  CreateMtiTable(issue + "walks.mti", ReadJsonFile(Source("resources/issue/list.schema.json")),
                 ReadJsonFile(Source("resources/issue/walks.json")));
  CreateMtiTable(issue + "kons.mti", ReadJsonFile(Source("resources/issue/kons.schema.json")),
                 ReadJsonFile(Source("resources/issue/kons.json")));
}

}  // namespace hintarium::tool
