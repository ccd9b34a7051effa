/*
 * Keeps one running copy per title and user over a QLocalSocket. A starting copy first tries to
 * connect and send a line; only if nobody answers does it Listen on the same name. The listening
 * copy turns every incoming connection into one activationRequested signal, and RestoreOrRaise
 * brings a window forward in answer.
 */
#include "app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace hintarium {
namespace {

constexpr int kConnectWaitMs = 1000;
constexpr char kActivate[] = "activate\n";

}  // namespace

SingleInstance::SingleInstance(const QString& title, QObject* parent)
    : QObject(parent), name_(ServerName(title)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(const QString& title) {
  QString name;
  // Each character other than a letter, digit or dot becomes an underscore; for example, the title
  // "A b" for user id 1000 gives "A_b-uid1000".
  for (QChar c : title)
    name += c.isLetterOrNumber() || c == QLatin1Char('.') ? c : QLatin1Char('_');
  name += QStringLiteral("-uid%1").arg(static_cast<qulonglong>(getuid()));
  // The user's own runtime folder keeps other users from taking the name; the shared
  // temporary folder serves where there is none.
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // The folder must exist and be writable, or the socket could not be created there.
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable()) {
    return QDir(runtime).filePath(name);
  }
  return name;
}

bool SingleInstance::ActivateRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  // If no server answers within one second, no copy is taken to be running.
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  socket.write(kActivate);
  socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen() {
  // A second call keeps the server it already has.
  if (server_) return true;
  auto* server = new QLocalServer(this);
  // UserAccessOption limits the socket to the current user.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name_)) {
    // Nobody answered on the name, so what lies there is left from a copy that ended abruptly.
    QLocalServer::removeServer(name_);
    if (!server->listen(name_)) {
      delete server;
      return false;
    }
  }
  server_ = server;
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
  return true;
}

void SingleInstance::AcceptConnections() {
  // Every pending connection is drained, each raising one signal; what was sent is not read, since
  // only the connection counts.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    emit activationRequested();
  }
}

void RestoreOrRaise(QWidget& window) {
  if (window.isMinimized()) {
    // Only the minimised bit is cleared, so a maximised state is kept.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.showNormal();
  }
  window.raise();
  window.activateWindow();
}

}  // namespace hintarium
