/*
 * Opens and closes one table of an .mti base: new.mti for 2001, and konsole.mti for any other
 * version.
 */
#include "update/base_file_name.h"
#include "update/mti_transfer.h"

namespace hintarium {

void TestMtiBase(BaseTables& tables, BaseVersion version, const std::string& folder) {
  const char* name = version == BaseVersion::k2001 ? "new.mti" : "konsole.mti";
  Dataset& table = tables.MtiTable(BaseFileName(folder, name));
  table.Open();
  table.Close();
}

}  // namespace hintarium
