#pragma once

#include <string>

#include "data/exception.h"
#include "edb/container/database_file_mode.h"
#include "edb/container/easy_database.h"
#include "platform/file_io.h"

namespace hintarium::edb {

// A database component open on one container file while the object lives. Its name is also the
// database name under which tables reach it. Opening makes a missing container, so a read-only
// open of a file that is not there fails instead with "File not found: FILE".
class OpenDatabase {
 public:
  OpenDatabase(const std::string& name, const std::string& file, const std::string& password,
               bool read_only, TDatabaseFileMode mode = dfmNormal)
      : database_(name) {
    if (read_only && !SystemFileIo().IsFile(file)) throw Exception("File not found: " + file);
    database_.SetDatabaseName(name);
    database_.SetDatabaseFileMode(mode);
    database_.SetDatabaseFileName(file);
    database_.SetPassword(password);
    database_.SetReadOnly(read_only);
    database_.Open();
  }
  ~OpenDatabase() { database_.Close(); }
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;

  const std::string& Name() const { return database_.Name(); }
  TEasyDatabaseManager& Manager() { return *database_.Handle(); }

 private:
  TEasyDatabase database_;
};

}  // namespace hintarium::edb
