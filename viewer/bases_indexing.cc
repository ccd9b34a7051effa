/*
 * Runs BaseIndex::Refresh on a QThread that Start creates, reporting each progress step and one
 * final result through signals emitted from that thread. Slots in the window's thread therefore
 * receive them as queued calls. The destructor waits for the thread and then wipes the password.
 */
#include "viewer/bases_indexing.h"

#include <algorithm>

namespace hintarium {

BasesIndexing::BasesIndexing(search::BaseIndex& index, std::vector<search::IndexedBase> bases,
                             std::string password, QObject* parent)
    : QObject(parent), index_(index), bases_(std::move(bases)), password_(std::move(password)) {}

BasesIndexing::~BasesIndexing() {
  // The thread's lambda uses this object's members, so they must stay alive until it returns.
  if (thread_) thread_->wait();
  // The password's bytes are overwritten before the string's memory is released.
  std::fill(password_.begin(), password_.end(), '\0');
}

void BasesIndexing::Start() {
  // Members are read from the worker thread, so they must not be changed while it runs.
  thread_.reset(QThread::create([this] {
    QStringList skipped;
    QString error;
    try {
      search::RefreshReport report = index_.Refresh(
          bases_, password_, [this](const std::string& base, int64_t done, int64_t total) {
            emit progress(QString::fromStdString(base), done, total);
          });
      for (const search::SkippedBase& base : report.skipped) {
        skipped << QString::fromStdString(base.name + ": " + base.message);
      }
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    // This signal is emitted both after a full refresh and after a std::exception.
    emit finished(skipped, error);
  }));
  thread_->start();
}

// Running is false before Start and once the thread's function has returned.
bool BasesIndexing::Running() const { return thread_ && thread_->isRunning(); }

}  // namespace hintarium
