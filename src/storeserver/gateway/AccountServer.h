#pragma once

#include "ClientAddresses.h"

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AccountRules.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/IdToken.h"
#include "platform/clouddb/Database.h"

#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThreadPool;

namespace storeserver {

struct AccountServerOptions {
  auth::AccountStore* accounts = nullptr;  // open; outlives the server
  QString audience = QStringLiteral("nivora-local");
  // Where password-reset messages are left (no mail leaves the server); empty: resets fail.
  QString outboxFolder;
  auth::Clock clock;  // epoch milliseconds; the system clock when empty
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;  // any free port
  // HTTPS when both are given (PEM files); without them, loopback only.
  QString certificateFile;
  QString privateKeyFile;
  int maxHeaderBytes = 8 * 1024;
  int maxBodyBytes = 16 * 1024;
  // A connection that has not sent its request's head this soon (over TLS: finished its
  // handshake) is dropped, so idle sockets cannot keep the places of clients that talk.
  int headTimeoutMs = 3000;
  // The whole request, body included, must have arrived this soon (else 408).
  int requestTimeoutMs = 10000;
  int maxConnections = 256;
  // Open connections one client address may hold at once (IPv6: one /64); more are closed at once.
  int maxConnectionsPerAddress = 8;
  // Reset codes valid at once per account and per client address.
  auth::ResetLimits resetLimits;
  // What hashing a new password costs (tests that make many accounts lower it).
  auth::crypto::PasswordHashCost passwordHashCost = auth::crypto::PasswordHashCost::interactive();
  // The store's client acting with the service role. With it a new account counts as verified once
  // it has signed in, as no mail leaves the server: its users/<uid>/status 10 becomes 30.
  clouddb::Database* serviceDatabase = nullptr;
};

// The accounts of a networked store, answered over HTTPS: sign-up, sign-in, token refresh,
// sign-out, password reset and the e-mail check (lookup), each a POST of a small JSON object to
// /accounts/<call>, one request per connection. The rules are the account rules every store
// shares (AccountRules), with the client's address (clientAddressKey) as the address wrong
// passwords and reset requests are counted under; passwords are hashed and compared on two worker
// threads at most, so a burst of sign-ins cannot take the server's memory. Errors carry the
// authentication client's codes and texts; an account store that cannot be asked answers 503
// (17999), never as if a row were missing. No answer and no log line holds a password, a token, a
// session secret or an e-mail address.
class AccountServer final : public QObject {
  Q_OBJECT

 public:
  explicit AccountServer(AccountServerOptions options, QObject* parent = nullptr);
  ~AccountServer() override;

  bool start(QString* problem);
  void stop();
  // http://host:port or https://host:port once started.
  QUrl url() const;

 private:
  struct Connection;
  void accept();
  void received(QTcpSocket* socket);
  // At the head's deadline: a connection that sent nothing is dropped, one still sending its head
  // is answered 408.
  void headDue(QTcpSocket* socket);
  // Drops the connection's entry and its place in the per-address count.
  void forget(QTcpSocket* socket);
  void dispatch(QTcpSocket* socket, const QByteArray& path, const QByteArray& body);
  // Answers and closes; `linger`: drops what the client still sends for a moment first.
  void respond(QTcpSocket* socket, int status, const QByteArray& json, bool linger = false);
  // The error's own status unless `status` is given.
  void respondError(QTcpSocket* socket, int authCode, int status = 0);
  void signUp(QTcpSocket* socket, const QString& email, const QString& password);
  void signIn(QTcpSocket* socket, const QString& email, const QString& password, const QString& address);
  void lookup(QTcpSocket* socket, const QString& email);
  void passwordReset(QTcpSocket* socket, const QString& email, const QString& address);
  void refresh(QTcpSocket* socket, const QString& uid, const QByteArray& secret);
  void signOut(QTcpSocket* socket, const QString& uid, const QByteArray& secret);
  void sendSession(QTcpSocket* socket, const auth::AccountStore::Account& account, const QByteArray& secret);
  // Follows the account's status until it is a number: a 10 is raised to 30 by transaction.
  void followStatus(const QString& uid);
  void unfollowStatus(const QString& uid);
  // Turns a followed account's status 10 into 30; one the store could not write is tried again
  // while the account is followed.
  void raiseStatus(const QString& uid);
  // Runs `work` on the hashing pool and `done` on the main thread while `socket` is still open.
  template <class Result>
  void offMainThread(QTcpSocket* socket, std::function<Result()> work, std::function<void(Result)> done);
  qint64 now() const;

  AccountServerOptions options_;
  bool tls_ = false;
  std::unique_ptr<QTcpServer> server_;
  std::unique_ptr<QThreadPool> hashing_;
  std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
  ConnectionsPerAddress perAddress_;
  std::map<QString, std::pair<clouddb::Reference, clouddb::ObserverHandle>> followed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace storeserver
