/*
 * Keeps the process-wide registry of sessions and database components, and implements sessions:
 * manual or per-owner automatic naming, activation, and opening and closing databases by name.
 * When no database matches a name, a temporary one is made on demand. Sessions() builds the list
 * on first use; the list in turn builds the default session, which fills the global manager slot
 * while it is active. Every change takes the one recursive session lock, so methods that call each
 * other, such as SetAutoSessionName into SetSessionName and OpenDatabase into FindDatabase,
 * re-enter it safely. A session is active exactly while manager_ is set. Activating a non-default
 * session first activates the default one, and deactivating closes the session's databases and
 * frees its temporaries.
 */
#include "edb/container/easy_session.h"

#include <algorithm>

#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/container/file_name.h"
#include "edb/container/pfs_manager.h"
#include "edb/container/tbl_exception.h"

namespace hintarium::edb {

namespace {

constexpr const char* kDefaultSessionName = "Default";

// Holds the default session's manager and is empty while that session is inactive;
// GlobalSessionManager throws while it is empty.
std::unique_ptr<TEasySessionManager>& GlobalManagerSlot() {
  static std::unique_ptr<TEasySessionManager> slot;
  return slot;
}

// Removes every occurrence of item and does nothing when it is absent.
template <typename T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- the session list ----------------------------------------------------------------------

TEasySessionList& Sessions() {
  // Built on the first call and destroyed at process exit.
  static TEasySessionList list;
  return list;
}

TEasySessionManager& GlobalSessionManager() {
  // The lock keeps SetActive from resetting the slot between the check and the dereference.
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (GlobalManagerSlot() == nullptr) throw ETblException(kTblEngineNotInitialized);
  return *GlobalManagerSlot();
}

TEasySessionList::TEasySessionList() {
  // Made first, so that they are destroyed after the sessions.
  TPFSManager::Instance();
  TEasyDatabaseManager::Count();
  GlobalManagerSlot();
  // The tag constructor neither checks owners nor registers itself, so the default session is
  // added here and is always first in sessions_.
  default_session_.reset(new TEasySession(TEasySession::DefaultTag{}));
  sessions_.push_back(default_session_.get());
}

TEasySessionList::~TEasySessionList() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Loops over a snapshot, so the loop does not depend on sessions_ staying unchanged while
  // databases close.
  std::vector<TEasySession*> sessions = sessions_;
  for (TEasySession* session : sessions) {
    try {
      session->SetActive(false);
    } catch (const std::exception&) {
      // The process is ending; what can't be closed stays as it is.
    }
  }
  default_session_.reset();
}

TEasySession* TEasySessionList::FindSession(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // "Default" in any case is also found by the loop, because the default session's session_name_
  // is "Default".
  if (name.empty()) return default_session_.get();
  for (TEasySession* session : sessions_) {
    if (SameFileName(session->SessionName(), name)) return session;
  }
  return nullptr;
}

TEasySession& TEasySessionList::GetSession(const std::string& name) {
  TEasySession* session = FindSession(name);
  if (session == nullptr) throw ETblException(kTblInvalidSessionName, {name});
  return *session;
}

std::vector<TEasySession*> TEasySessionList::List() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Returned by value, so callers can iterate without holding the lock.
  return sessions_;
}

void TEasySessionList::AddSession(TEasySession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sessions_.push_back(session);
}

void TEasySessionList::RemoveSession(TEasySession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Erase(sessions_, session);
}

void TEasySessionList::AddDatabase(TEasyDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  databases_.push_back(database);
}

void TEasySessionList::RemoveDatabase(TEasyDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Erase(databases_, database);
}

std::vector<TEasyDatabase*> TEasySessionList::AllDatabases() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return databases_;
}

int TEasySessionList::TakeAutoNumber() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // auto_numbers_ marks taken numbers, and the lowest free one is chosen. Example:
  // {true,false,true} gives 1; {true,true} grows to three entries and gives 2.
  auto free = std::find(auto_numbers_.begin(), auto_numbers_.end(), false);
  size_t number = static_cast<size_t>(free - auto_numbers_.begin());
  if (free == auto_numbers_.end()) auto_numbers_.push_back(false);
  auto_numbers_[number] = true;
  return static_cast<int>(number);
}

void TEasySessionList::ReleaseAutoNumber(int number) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Numbers never handed out, including -1, are ignored.
  if (number >= 0 && static_cast<size_t>(number) < auto_numbers_.size()) {
    auto_numbers_[static_cast<size_t>(number)] = false;
  }
}

// ---- sessions ----------------------------------------------------------------------------

TEasySession::TEasySession(DefaultTag) : session_name_(kDefaultSessionName), is_default_(true) {}

TEasySession::TEasySession(const std::string& name, const void* owner)
    : name_(name), owner_(owner) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (owner_ != nullptr) {
    for (TEasySession* other : Sessions().List()) {
      // A new session is refused while another session of the same owner has an automatic name.
      if (other->owner_ == owner_ && other->auto_session_name_) {
        throw ETblException(kTblSessionAddConflict, {other->session_name_}, name_);
      }
    }
  }
  // Registers only after the check passes, so a constructor that throws leaves the list unchanged.
  Sessions().AddSession(this);
}

TEasySession::~TEasySession() {
  if (is_default_) return;  // the list deactivates it before it goes
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  try {
    SetActive(false);
  } catch (const std::exception&) {
    // A session that is going away can't report a failed close.
  }
  // Frees the number so that the next automatic name can reuse it.
  if (auto_number_ >= 0) Sessions().ReleaseAutoNumber(auto_number_);
  Sessions().RemoveSession(this);
}

void TEasySession::Lock() { Sessions().Lock().lock(); }

void TEasySession::Unlock() { Sessions().Lock().unlock(); }

void TEasySession::SetSessionName(const std::string& session_name) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  // renaming_ lets SetAutoSessionName assign the generated name while AutoSessionName is already
  // on.
  if (auto_session_name_ && !renaming_) throw ETblException(kTblSessionNameLocked, {}, name_);
  if (Active()) throw ETblException(kTblSessionActive, {}, name_);
  TEasySession* other = Sessions().FindSession(session_name);
  // Comparison ignores case, so "DEFAULT" clashes with the default session. Several sessions may
  // share an empty name, and renaming a session to its own name passes.
  if (!session_name.empty() && other != nullptr && other != this) {
    throw ETblException(kTblDuplicateSessionName, {session_name}, name_);
  }
  session_name_ = session_name;
}

void TEasySession::SetAutoSessionName(bool auto_session_name) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  // An unchanged value returns early, even on an active session.
  if (auto_session_name == auto_session_name_) return;
  if (Active()) throw ETblException(kTblSessionActive, {}, name_);
  if (!auto_session_name) {
    // Turning it off keeps the generated name and the number.
    auto_session_name_ = false;
    return;
  }
  if (owner_ != nullptr) {
    for (TEasySession* other : Sessions().List()) {
      if (other != this && other->owner_ == owner_) {
        throw ETblException(kTblAutoSessionNameConflict, {}, name_);
      }
    }
  }
  // The number is taken once and kept across toggles until the destructor releases it.
  if (auto_number_ < 0) auto_number_ = Sessions().TakeAutoNumber();
  auto_session_name_ = true;
  renaming_ = true;
  try {
    // Number 0 gives "EasySession1_1" for a component named EasySession1.
    SetSessionName(name_ + "_" + std::to_string(auto_number_ + 1));
  } catch (...) {
    renaming_ = false;
    throw;
  }
  renaming_ = false;
  if (owner_ == nullptr) return;
  // The owner's non-temporary databases follow the new name, so they stay served by this session.
  for (TEasyDatabase* database : Sessions().AllDatabases()) {
    if (database->Owner() == owner_ && !database->Temporary()) {
      database->SetSessionName(session_name_);
    }
  }
}

void TEasySession::SetActive(bool active) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (active == Active()) return;
  if (active) {
    // OnStartup runs before the name check, so a handler can still set the name.
    if (OnStartup) OnStartup(*this);
    if (session_name_.empty()) throw ETblException(kTblSessionNameMissing, {}, name_);
    if (is_default_) {
      GlobalManagerSlot() = std::make_unique<TEasySessionManager>();
      manager_ = GlobalManagerSlot().get();
    } else {
      // A non-default session needs the default one active, so it is opened first.
      Sessions().DefaultSession().Open();
      own_manager_ = std::make_unique<TEasySessionManager>();
      manager_ = own_manager_.get();
    }
    return;
  }
  temporaries_.clear();  // each closes as it goes
  // Databases() is computed once, so closing a database does not disturb the loop.
  for (TEasyDatabase* database : Databases()) database->Close();
  manager_ = nullptr;
  own_manager_.reset();
  if (is_default_) GlobalManagerSlot().reset();
}

bool TEasySession::Serves(const TEasyDatabase& database) const {
  // A database with an empty SessionName belongs only to the default session; other names compare
  // case-insensitively.
  if (database.SessionName().empty()) return is_default_;
  return SameFileName(database.SessionName(), session_name_);
}

std::vector<TEasyDatabase*> TEasySession::Databases() const {
  std::vector<TEasyDatabase*> databases;
  for (TEasyDatabase* database : Sessions().AllDatabases()) {
    if (Serves(*database)) databases.push_back(database);
  }
  return databases;
}

TEasyDatabase* TEasySession::FindDatabase(const std::string& name, const std::string& file_name,
                                          const void* owner) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  TEasyDatabase* found = nullptr;
  for (TEasyDatabase* database : Databases()) {
    // With a name, DatabaseName is matched; with an empty name, DatabaseFileName is matched, and
    // nothing matches when both are empty.
    bool match = name.empty()
                     ? (!file_name.empty() && SameFileName(database->DatabaseFileName(), file_name))
                     : SameFileName(database->DatabaseName(), name);
    if (!match) continue;
    // The owner's database wins at once; otherwise the first match is kept.
    if (owner != nullptr && database->Owner() == owner) return database;
    if (found == nullptr) found = database;
  }
  return found;
}

TEasyDatabase* TEasySession::OpenDatabase(const std::string& name, const std::string& file_name,
                                          const void* owner) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  TEasyDatabase* database = FindDatabase(name, file_name, owner);
  if (database == nullptr) {
    auto temporary = std::make_unique<TEasyDatabase>();
    temporary->SetTemporary(true);
    // The default session's temporaries get an empty SessionName, because Serves maps that to the
    // default session.
    temporary->SetSessionName(is_default_ ? "" : session_name_);
    temporary->SetDatabaseName(name);
    temporary->SetDatabaseFileName(file_name);
    temporary->SetKeepConnection(keep_connections_);
    temporary->SetInMemory(IsMemoryDatabaseName(name));
    database = temporary.get();
    temporaries_.push_back(std::move(temporary));
    try {
      database->Open();
    } catch (...) {
      // A temporary that fails to open is freed before the exception propagates, so none is left
      // behind.
      FreeTemporary(database);
      throw;
    }
  } else {
    database->Open();
  }
  // Counts every OpenDatabase call, whether it made a database or found one.
  database->SetOpenCount(database->OpenCount() + 1);
  return database;
}

void TEasySession::CloseDatabase(TEasyDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (database == nullptr) return;
  // The count stops at 0.
  if (database->OpenCount() > 0) database->SetOpenCount(database->OpenCount() - 1);
  // Temporaries copy keep_connections_ when created, so with KeepConnections true they stay open
  // at count 0.
  if (database->OpenCount() > 0 || database->KeepConnection()) return;
  if (database->Temporary()) {
    FreeTemporary(database);
  } else {
    database->Close();
  }
}

void TEasySession::FreeTemporary(TEasyDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  auto found = std::find_if(temporaries_.begin(), temporaries_.end(),
                            [&](const auto& owned) { return owned.get() == database; });
  if (found == temporaries_.end()) return;
  // Moved out before erase, so the database is destroyed at the end of the function, after it has
  // left temporaries_.
  std::unique_ptr<TEasyDatabase> freed = std::move(*found);
  temporaries_.erase(found);
}

void TEasySession::AddDatabaseListener(DatabaseListener listener) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  listeners_.push_back(std::move(listener));
}

void TEasySession::NotifyDatabase(TEasyDatabase& database, bool opened) {
  std::vector<DatabaseListener> listeners;
  {
    std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
    // Listeners run on a copy and outside the lock, so a listener that calls AddDatabaseListener
    // does not change the vector being iterated.
    listeners = listeners_;
  }
  for (auto& listener : listeners) listener(database, opened);
}

}  // namespace hintarium::edb
