#include "intake/OpenFilesChannel.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
// A message is the framed path list; the answer one byte.
constexpr char kAcknowledged = 1;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
}  // namespace

OpenFilesChannel::OpenFilesChannel(QObject* parent) : QObject(parent) {}
OpenFilesChannel::~OpenFilesChannel() = default;

QString OpenFilesChannel::defaultServerName() {
  const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
  return QStringLiteral("nivora-open-files-%1").arg(user);
}

bool OpenFilesChannel::listen(const QString& name) {
  if (sendToRunningInstance(name, {}, 500)) return false;  // another instance answers there
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() > kMaxMessageBytes) return socket->abort();
        QDataStream in(socket);
        in.startTransaction();
        QStringList paths;
        in >> paths;
        if (!in.commitTransaction()) return;
        socket->write(&kAcknowledged, 1);
        socket->flush();
        if (!paths.isEmpty()) emit filesOpened(paths);
      });
    }
  });
  return true;
}

bool OpenFilesChannel::sendToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << paths;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == kAcknowledged;
}
