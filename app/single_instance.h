#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

namespace hintarium {

// One running copy per user of a program with a given title. The first copy listens on a local
// socket named from the title and the user; a later copy finds it there and asks it to come to
// the front. Programs with other titles use other names and never block each other.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& title, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket name for a title and the current user: in the user's runtime folder when there
  // is one, else a plain name in the temporary folder.
  static QString ServerName(const QString& title);

  // True when a copy is already running: it has been asked to restore or raise its window.
  bool ActivateRunningCopy();
  // Takes the name so that later copies find this one; false when that is impossible.
  bool Listen();

 signals:
  // A later copy asked this one to come to the front.
  void activationRequested();

 private:
  void AcceptConnections();

  QString name_;
  QLocalServer* server_ = nullptr;
};

// Restores a minimised window; raises and activates any other.
void RestoreOrRaise(QWidget& window);

}  // namespace hintarium
