/*
 * Hands file paths from a newly started process to one that already runs, over a local socket. The
 * listening side reads a QDataStream string list from each connection, answers with one byte and
 * emits filesOpened. The sending side writes the list and blocks until that byte arrives or a wait
 * times out. Both sides must use the same server name and the same stream format.
 */
#include "intake/OpenFilesChannel.h"

#include <QFileInfo>

#include "platform/system/AppPaths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// A message is the framed path list; the answer one byte.
constexpr char kAcknowledged = 1;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
}  // namespace

OpenFilesChannel::OpenFilesChannel(QObject* parent) : QObject(parent) {}
OpenFilesChannel::~OpenFilesChannel() = default;

QString OpenFilesChannel::defaultServerName() {
  // One instance per user and data folder: a second data folder (a test's) runs on its own.
  const QByteArray folder = QCryptographicHash::hash(AppPaths::dataFolder().toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("nivora-open-files-%1-%2")
      .arg(qEnvironmentVariable("USER", QStringLiteral("user")), QString::fromLatin1(folder.toHex().left(16)));
}

QStringList OpenFilesChannel::pathsFromArguments(const QStringList& arguments) {
  QStringList paths;
  // Entry 0 is the program itself. Run in /tmp, "a.mov" becomes "/tmp/a.mov", while "-v" and empty
  // arguments are dropped.
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (!arguments[i].isEmpty() && !arguments[i].startsWith(u'-')) paths << QFileInfo(arguments[i]).absoluteFilePath();
  return paths;
}

bool OpenFilesChannel::listen(const QString& name) {
  {
    QLocalSocket probe;
    // The probe must run before removeServer, which would also take the name from an instance that
    // is still listening.
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) return false;  // another instance listens there
  }
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  // Access options apply when the socket is created, so they have to be set before listen.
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
        // A list may arrive in pieces. An incomplete read is rolled back, and the next readyRead
        // starts again at its first byte.
        in.startTransaction();
        QStringList paths;
        in >> paths;
        if (!in.commitTransaction()) return;
        // The answer goes out before the signal, so the sender does not wait for the connected
        // slots.
        socket->write(&kAcknowledged, 1);
        socket->flush();
        emit filesOpened(paths);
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

#include "moc_OpenFilesChannel.cpp"
