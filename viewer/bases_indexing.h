#pragma once

#include <QObject>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "search/base_index.h"

namespace hintarium {

// Builds or refreshes the bases' index on a thread of its own, so that the window stays
// usable; tells its progress and its end through queued signals.
class BasesIndexing : public QObject {
  Q_OBJECT

 public:
  // `index` is the index the thread writes through (its own connection to the file, or the
  // window's index when it lives in memory); it must outlive the thread.
  BasesIndexing(search::BaseIndex& index, std::vector<search::IndexedBase> bases,
                std::string password, QObject* parent = nullptr);
  // Waits for the thread.
  ~BasesIndexing() override;

  void Start();
  bool Running() const;

 signals:
  void progress(const QString& base, qint64 done, qint64 total);
  // The bases that failed ("2004: message" each), or the error that stopped the refresh.
  void finished(const QStringList& skipped, const QString& error);

 private:
  search::BaseIndex& index_;
  std::vector<search::IndexedBase> bases_;
  std::string password_;
  std::unique_ptr<QThread> thread_;
};

}  // namespace hintarium
