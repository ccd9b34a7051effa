#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hintarium::edb {

class TEasyDatabase;

// The identity of an active session; database managers remember the one they were made
// under. It carries no data.
class TEasySessionManager {};

// Groups databases by session name. The engine's default session ("Default") serves
// databases with an empty SessionName.
class TEasySession {
 public:
  // name is the component name (used for automatic session names); owner groups components
  // as a form does. ETblException 1079 when another session of the owner has
  // AutoSessionName set.
  explicit TEasySession(const std::string& name = "", const void* owner = nullptr);
  // Deactivates it and leaves the session list.
  ~TEasySession();
  TEasySession(const TEasySession&) = delete;
  TEasySession& operator=(const TEasySession&) = delete;

  const std::string& SessionName() const { return session_name_; }
  // ETblException 1074 under AutoSessionName, 1073 when active, 1075 when another session
  // has the name.
  void SetSessionName(const std::string& session_name);
  bool AutoSessionName() const { return auto_session_name_; }
  // True: the component name + "_" + the lowest free number; ETblException 1073 when
  // active, 1078 when the owner has another session.
  void SetAutoSessionName(bool auto_session_name);
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool keep) { keep_connections_ = keep; }
  std::function<void(TEasySession& sender)> OnStartup;
  std::function<void(TEasySession& sender, bool& continue_)> OnPassword;

  bool Active() const { return manager_ != nullptr; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // The database of that name (case-insensitive; with an empty name, the one with that file
  // name; the owner's preferred), opened; when there is none, a temporary database is made
  // for it. The open count goes up.
  TEasyDatabase* OpenDatabase(const std::string& name, const std::string& file_name,
                              const void* owner = nullptr);
  // The open count goes down; at 0 and without KeepConnection a temporary database is
  // freed, another closed.
  void CloseDatabase(TEasyDatabase* database);
  TEasyDatabase* FindDatabase(const std::string& name, const std::string& file_name,
                              const void* owner = nullptr);
  // The databases whose SessionName names this session.
  std::vector<TEasyDatabase*> Databases() const;
  // Frees a temporary database of this session.
  void FreeTemporary(TEasyDatabase* database);

  // nullptr when inactive.
  TEasySessionManager* Manager() const { return manager_; }
  bool IsDefault() const { return is_default_; }
  const std::string& Name() const { return name_; }
  const void* Owner() const { return owner_; }

  // Told when a database of the session opened (true) or is about to close (false).
  using DatabaseListener = std::function<void(TEasyDatabase& database, bool opened)>;
  void AddDatabaseListener(DatabaseListener listener);
  void NotifyDatabase(TEasyDatabase& database, bool opened);

  // The process-wide session lock, first of the engine's locks.
  void Lock();
  void Unlock();

 private:
  friend class TEasySessionList;
  struct DefaultTag {};
  explicit TEasySession(DefaultTag);
  bool Serves(const TEasyDatabase& database) const;

  std::string name_;
  const void* owner_ = nullptr;
  std::string session_name_;
  bool auto_session_name_ = false;
  bool renaming_ = false;
  int auto_number_ = -1;
  bool keep_connections_ = true;
  bool is_default_ = false;
  TEasySessionManager* manager_ = nullptr;
  std::unique_ptr<TEasySessionManager> own_manager_;
  std::vector<std::unique_ptr<TEasyDatabase>> temporaries_;
  std::vector<DatabaseListener> listeners_;
};

// All sessions and all database components of the process, under the session lock.
class TEasySessionList {
 public:
  TEasySessionList();
  ~TEasySessionList();

  std::recursive_mutex& Lock() { return lock_; }
  TEasySession& DefaultSession() { return *default_session_; }
  // Case-insensitive; nullptr when there is none. An empty name is the default session.
  TEasySession* FindSession(const std::string& name);
  // FindSession, raising ETblException 1072 with the name when there is none.
  TEasySession& GetSession(const std::string& name);
  std::vector<TEasySession*> List();

  void AddSession(TEasySession* session);
  void RemoveSession(TEasySession* session);
  void AddDatabase(TEasyDatabase* database);
  void RemoveDatabase(TEasyDatabase* database);
  std::vector<TEasyDatabase*> AllDatabases();
  // Lowest free number of automatic session names, taken until released.
  int TakeAutoNumber();
  void ReleaseAutoNumber(int number);

 private:
  std::recursive_mutex lock_;
  std::vector<TEasySession*> sessions_;
  std::vector<TEasyDatabase*> databases_;
  std::vector<bool> auto_numbers_;
  std::unique_ptr<TEasySession> default_session_;
};

// The engine's session list, made (with the default session and the other registries) on
// first use.
TEasySessionList& Sessions();
// The global session manager of the default session; ETblException 1077 while the default
// session is not active.
TEasySessionManager& GlobalSessionManager();

}  // namespace hintarium::edb
