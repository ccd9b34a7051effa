/*
 * Maps the tool's exceptions to its exit codes, and checks up front that an .mti table or an .edb
 * container can be opened at all. Each check throws CannotOpen, which ExitCodeOf turns into exit
 * code 3. For an .edb container the checks run from the cheapest to the most specific: the file
 * exists, then no other program's lock refuses it, then the password.
 */
#include "tools/exit_codes.h"

#include <filesystem>

#include "edb/container/cipher.h"
#include "edb/container/huge_file.h"
#include "edb/container/page_file_manager.h"
#include "edb/container/single_file_system.h"
#include "mti/definition_lock.h"

namespace hintarium::tool {

using edb::FileInUseMessage;
using edb::kPasswordOrInitialBlockHint;
using edb::TESFSHugeFile;
using edb::TESingleFileSystem;
using mti::DefinitionLock;
using mti::TableOpenMode;

namespace {

// The std::error_code overload makes an unreadable path count as "not found" instead of throwing a
// filesystem error. A directory fails as well.
void RequireFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw CannotOpen("File not found: " + path);
}

}  // namespace

// CannotOpen is tested before UsageError. Any other exception gives kExitFailed.
int ExitCodeOf(const std::exception& error) {
  if (dynamic_cast<const CannotOpen*>(&error)) return kExitCannotOpen;
  if (dynamic_cast<const UsageError*>(&error)) return kExitUsage;
  return kExitFailed;
}

void RequireMtiTable(const std::string& definition) {
  RequireFile(definition);
  DefinitionLock lock;
  // The definition is opened read-only, so a refusal is reported as unreadable or held by a
  // writer.
  if (!lock.TryOpen(definition, TableOpenMode::kReadOnly)) {
    throw CannotOpen(definition +
                     " cannot be opened: it is unreadable or another program writes to it");
  }
}

void RequireEdbDatabase(const std::string& container, const std::string& password) {
  RequireFile(container);
  {
    // The file object lives only inside this block, so its handle is released before the password
    // check reads the container again.
    TESFSHugeFile file(container, 2147483647, false, false, true);
    // Only a refused lock throws here. Any other open failure falls through to the password check.
    if (!file.Open(false) && file.LockRefused()) throw CannotOpen(FileInUseMessage(container));
  }
  if (TESingleFileSystem::IsContainerEncrypted(container) &&
      !TESingleFileSystem::CheckContainerPassword(container, password)) {
    // An empty password asks for one; a non-empty wrong one gets "Invalid password" with the
    // shared hint.
    throw CannotOpen(password.empty()
                         ? container + " is encrypted: give its password (see --help)"
                         : "Invalid password for " + container + "." + kPasswordOrInitialBlockHint);
  }
}

}  // namespace hintarium::tool
