/*
 * Answers account requests (sign-up, sign-in, token refresh, sign-out, lookup, password reset) as
 * JSON over HTTP/1.1, one request per connection. accept() enters each admitted socket in
 * connections_, received() feeds its bytes to the reader, and dispatch() hands a complete request
 * to its handler, which answers through respond(). Password hashing runs on a small thread pool
 * and comes back through the main queue; the rest of the state is touched on the main thread.
 * Callbacks that can outlive the server hold alive_ weakly and do nothing once it is gone or
 * false. After a sign-in, the user's status record is followed until it has left 10.
 */
#include "AccountServer.h"

#include "HttpRequestReader.h"
#include "ServerTls.h"

#include "platform/auth/AccountRules.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/system/MainQueue.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThreadPool>

namespace storeserver {

namespace {

// Two hashes at once at most: each takes 64 MiB for tens of milliseconds.
constexpr int kHashingThreads = 2;
// A connection's unread bytes are bounded by this, whatever the client sends.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// After refusing a request that is still arriving, the server reads and drops the rest for a
// moment before it closes: closing on unread bytes would reset the connection and could take the
// answer with it. The rest is bounded too.
constexpr int kLingerMs = 1000;
constexpr qint64 kLingerBytes = 1024 * 1024;
// A status the store could not raise is tried again after this long.
constexpr int kStatusRetryMs = 1000;

// A status missing from this list goes out as "Internal Server Error" whatever its number, so a
// newly used status needs its line here.
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Internal Server Error";
  }
}

// The default for respondError(); a caller that passes its own status bypasses this table.
int statusOf(int authCode) {
  switch (authCode) {
    case auth::kWrongPassword:
    case auth::kSessionInvalid:
      return 401;
    case auth::kNoSuchAccount:
      return 404;
    case auth::kEmailInUse:
      return 409;
    case auth::kTooManyAttempts:
      return 429;
    case auth::kInvalidEmail:
    case auth::kWeakPassword:
      return 400;
    case auth::kInternalError:
      // The account store (or the hashing) could not do it now: the client may try again.
      return 503;
    default:
      return 500;
  }
}

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The part of an account that a client sees: signUp() sends it as it is, sendSession() adds the
// token fields.
QJsonObject userObject(const auth::AccountStore::Account& account) {
  return {{QStringLiteral("uid"), account.uid},
          {QStringLiteral("email"), account.email},
          {QStringLiteral("provider"), account.provider}};
}

}  // namespace

// What is kept for one socket from accept() until forget() or stop(). An entry also stands for one
// place in perAddress_, so code that drops an entry has to give that place back exactly once.
struct AccountServer::Connection {
  Connection(const AccountServerOptions& o, QString clientAddress)
      : reader(o.maxHeaderBytes, o.maxBodyBytes), address(std::move(clientAddress)) {}
  HttpRequestReader reader;
  QString address;  // clientAddressKey of the peer
  // Set as soon as a complete request is dispatched, which can be well before its answer is
  // written, or when respond() answers a request that was cut short. From then on received() drops
  // what arrives.
  bool answered = false;
  // Bytes thrown away since `answered` was set, summed over reads and measured against
  // kLingerBytes.
  qint64 dropped = 0;
  MainQueue::Token headTimeout;
  // First the limit for the whole request; respond() reuses it for the delayed close of a
  // lingering connection, so forget() and stop() cancel either one.
  MainQueue::Token timeout;
};

// perAddress_ reads options_ because the parameter has already been moved from; options_ must
// therefore stay declared before perAddress_ in the class.
AccountServer::AccountServer(AccountServerOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      hashing_(std::make_unique<QThreadPool>()),
      perAddress_(options_.maxConnectionsPerAddress) {
  if (!options_.clock) options_.clock = auth::systemClockMs;
  hashing_->setMaxThreadCount(kHashingThreads);
}

// The flag goes down first, because alive_ is still held while this body runs and a weak pointer
// alone would still lock. Hashing jobs use only their own copies; waiting for them last lets them
// finish, and the results they post find the flag down or gone.
AccountServer::~AccountServer() {
  *alive_ = false;
  for (auto& [uid, followed] : followed_) followed.first.removeObserver(followed.second);
  stop();
  hashing_->waitForDone();
}

qint64 AccountServer::now() const { return options_.clock(); }

bool AccountServer::start(QString* problem) {
  // Naming one of the two files is enough to choose TLS, so a half-filled pair ends up in
  // serverTlsConfiguration() and does not quietly turn into plain HTTP.
  tls_ = !options_.certificateFile.isEmpty() || !options_.privateKeyFile.isEmpty();
  if (!tls_ && !options_.address.isLoopback()) {
    *problem = QStringLiteral("without a certificate the accounts are served on loopback only");
    return false;
  }
  if (!options_.accounts || !options_.accounts->isOpen() || !auth::crypto::initialize()) {
    *problem = QStringLiteral("the account store is not open");
    return false;
  }
  if (tls_) {
    const std::optional<QSslConfiguration> ssl =
        serverTlsConfiguration(options_.certificateFile, options_.privateKeyFile, problem);
    if (!ssl) return false;
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(*ssl);
    // A handshake is part of the head's time: an idle TLS socket goes as soon as an idle plain one.
    server->setHandshakeTimeout(options_.headTimeoutMs);
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  if (!server_->listen(options_.address, options_.port)) {
    *problem = QStringLiteral("cannot serve the accounts on %1 port %2: %3")
                   .arg(options_.address.toString())
                   .arg(options_.port)
                   .arg(server_->errorString());
    // Without the reset, url() would go on describing a server that does not listen.
    server_.reset();
    return false;
  }
  // A TLS connection is pending once its handshake is done; a plain one at once.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &AccountServer::accept);
  return true;
}

// Can be called before start() or twice. The entries leave connections_ before the sockets are
// aborted: the disconnected handler is queued, runs later and finds nothing to forget, so a place
// in perAddress_ is not given back twice.
void AccountServer::stop() {
  if (server_) server_->close();
  std::map<QTcpSocket*, std::unique_ptr<Connection>> connections = std::move(connections_);
  connections_.clear();
  for (auto& [socket, connection] : connections) {
    connection->headTimeout.cancel();
    connection->timeout.cancel();
    perAddress_.remove(connection->address);
    socket->abort();
    socket->deleteLater();
  }
  // The server is the parent of its sockets and deletes them with itself, so this has to follow
  // the loop. It also empties the QPointer that a hashing job holds on its socket.
  server_.reset();
}

// Empty before start() and after stop(). The port is read from the server, not from the options:
// with port 0 the system chooses one, and this is where it can be learned.
QUrl AccountServer::url() const {
  if (!server_) return QUrl();
  QUrl url;
  url.setScheme(tls_ ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(server_->serverAddress().toString());
  url.setPort(server_->serverPort());
  return url;
}

void AccountServer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    const QString address = clientAddressKey(socket->peerAddress());
    // add() stands second so that a connection refused by the total does not take a place in
    // perAddress_ that nobody would give back.
    if (static_cast<int>(connections_.size()) >= options_.maxConnections || !perAddress_.add(address)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setReadBufferSize(kReadBufferBytes);
    auto& connection = connections_[socket] = std::make_unique<Connection>(options_, address);
    std::weak_ptr<bool> alive = alive_;
    connection->headTimeout = MainQueue::after(options_.headTimeoutMs, socket, [this, socket, alive] {
      if (auto a = alive.lock(); a && *a) headDue(socket);
    });
    connection->timeout = MainQueue::after(options_.requestTimeoutMs, socket, [this, socket, alive] {
      if (auto a = alive.lock(); a && *a) respond(socket, 408, json({{QStringLiteral("error"), QJsonObject{}}}), true);
    });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, alive] {
      if (auto a = alive.lock(); a && *a) received(socket);
    });
    // Queued because disconnected can be emitted from inside abort() or disconnectFromHost().
    // forget() erases the entry, and the function that made the call may still be using it.
    connect(socket, &QTcpSocket::disconnected, socket, [this, socket, alive] {
      auto a = alive.lock();
      if (!a || !*a) return;
      forget(socket);
      socket->deleteLater();
    }, Qt::QueuedConnection);
    // Bytes that came before readyRead was connected raise no signal of their own; a client that
    // sent its whole request at once would otherwise wait for its timeout.
    if (socket->bytesAvailable() > 0) received(socket);
  }
}

// Does nothing for a socket already forgotten, so the place in perAddress_ is returned once. The
// socket itself is left to the caller to close and delete.
void AccountServer::forget(QTcpSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->second->headTimeout.cancel();
  it->second->timeout.cancel();
  perAddress_.remove(it->second->address);
  connections_.erase(it);
}

// Ends a connection whose head is not complete in time. Once the head is read, the request timeout
// alone limits the body.
void AccountServer::headDue(QTcpSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end() || it->second->answered || it->second->reader.headRead()) return;
  // What has arrived counts, also what the event loop has not read yet.
  if (socket->waitForReadyRead(0) || socket->bytesAvailable() > 0) {
    received(socket);
    // received() may have completed the head or answered, so the exits above are tested again
    // before the client is given up.
    it = connections_.find(socket);
    if (it == connections_.end() || it->second->answered || it->second->reader.headRead()) return;
  }
  if (it->second->reader.started()) {
    respond(socket, 408, json({{QStringLiteral("error"), QJsonObject{}}}), true);
    return;
  }
  // Nothing was asked: nothing is answered, and the place is free at once.
  forget(socket);
  socket->abort();
  socket->deleteLater();
}

// Called for readyRead, and directly by accept() and headDue(). The reader keeps its state between
// calls, so a request may arrive in pieces of any size.
void AccountServer::received(QTcpSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end() || it->second->answered) {
    // One request per connection: what follows it is dropped.
    const qint64 dropped = socket->skip(socket->bytesAvailable());
    // The total runs across calls: sixteen full buffers of 64 KiB make exactly 1 MiB and are still
    // dropped quietly, the next byte aborts the connection.
    if (it != connections_.end() && (it->second->dropped += dropped) > kLingerBytes) socket->abort();
    return;
  }
  HttpRequestReader& reader = it->second->reader;
  switch (reader.feed(socket->readAll())) {
    case HttpRequestReader::State::Reading:
      return;
    case HttpRequestReader::State::Refused:
      // Lingers, since the client may still be sending the request that was refused.
      respond(socket, reader.refusal(), json({{QStringLiteral("error"), QJsonObject{}}}), true);
      return;
    case HttpRequestReader::State::Done:
      // Set before dispatch() because a hashing handler answers later, and bytes arriving
      // meanwhile must not reach the finished reader. The timeout ends here too: the time the
      // server takes is not counted against the client. A head timeout still pending returns early
      // on this flag.
      it->second->answered = true;
      it->second->timeout.cancel();
      dispatch(socket, reader.path(), reader.body());
      return;
  }
}

// Does nothing when the connection has been forgotten, so a handler may answer late without
// checking. `linger` is for requests that were not read to their end; dispatched requests are
// complete and close at once.
void AccountServer::respond(QTcpSocket* socket, int status, const QByteArray& body, bool linger) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->second->answered = true;
  it->second->headTimeout.cancel();
  it->second->timeout.cancel();
  // No cache may keep an answer: it can hold a token or a session secret.
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                    "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n"
                    "Content-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n";
  socket->write(head + body);
  // Unlike abort(), this sends what is still in the write buffer before it closes, so the answer
  // is not cut short.
  if (!linger) return socket->disconnectFromHost();
  it->second->timeout = MainQueue::after(kLingerMs, socket, [socket] { socket->disconnectFromHost(); });
}

// A `status` of 0 means the one statusOf() gives for the code. The body carries code and message,
// whereas refusals without an account error send an empty error object.
void AccountServer::respondError(QTcpSocket* socket, int authCode, int status) {
  const auth::AuthError error = auth::AuthError::make(authCode);
  respond(socket, status ? status : statusOf(authCode),
          json({{QStringLiteral("error"),
                 QJsonObject{{QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.description}}}}));
}

// `work` runs on a pool thread and must use only what it captured by value, not the server, the
// store or the socket. `done` runs on the main thread, and is skipped if the server or the socket
// is gone by then; only there is `guard` tested.
template <class Result>
void AccountServer::offMainThread(QTcpSocket* socket, std::function<Result()> work, std::function<void(Result)> done) {
  QPointer<QTcpSocket> guard(socket);
  std::weak_ptr<bool> alive = alive_;
  hashing_->start([guard, alive, work = std::move(work), done = std::move(done)]() mutable {
    Result result = work();
    MainQueue::post([guard, alive, done = std::move(done), result = std::move(result)]() mutable {
      auto a = alive.lock();
      if (a && *a && guard) done(std::move(result));
    });
  });
}

void AccountServer::dispatch(QTcpSocket* socket, const QByteArray& path, const QByteArray& body) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  // The body is checked before the path, so a malformed body sent to an unknown path gets 400, not
  // 404.
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return respond(socket, 400, json({{QStringLiteral("error"), QJsonObject{}}}));
  }
  const QJsonObject request = document.object();
  // Normalized once here, so that sign-up, sign-in, lookup and password reset all work with the
  // same spelling of an address. A field that is missing or not a string reads as empty, and is
  // left to the handler.
  const QString email = auth::normalizedEmail(request.value(QStringLiteral("email")).toString());
  const QString password = request.value(QStringLiteral("password")).toString();
  const QString uid = request.value(QStringLiteral("uid")).toString();
  const QByteArray secret =
      auth::crypto::base64UrlDecode(request.value(QStringLiteral("sessionSecret")).toString().toLatin1())
          .value_or(QByteArray());
  const auto connection = connections_.find(socket);
  // The same key that perAddress_ counts by. It is copied out of the entry because the sign-in
  // that carries it can outlast the connection.
  const QString address = connection != connections_.end() ? connection->second->address : QString();
  if (path == "/accounts/signUp") return signUp(socket, email, password);
  if (path == "/accounts/signIn") return signIn(socket, email, password, address);
  if (path == "/accounts/token") return refresh(socket, uid, secret);
  if (path == "/accounts/signOut") return signOut(socket, uid, secret);
  if (path == "/accounts/lookup") return lookup(socket, email);
  if (path == "/accounts/passwordReset") return passwordReset(socket, email, address);
  respond(socket, 404, json({{QStringLiteral("error"), QJsonObject{}}}));
}

void AccountServer::lookup(QTcpSocket* socket, const QString& email) {
  // The e-mail check of the sign-in screen: whether an account has the address, and how it signs in.
  if (!auth::isValidEmail(email)) return respond(socket, 200, json({{QStringLiteral("exists"), false}}));
  const auth::Lookup<auth::AccountStore::Account> account = options_.accounts->accountByEmail(email);
  // Unknown is not "no account": the screen would offer to make one for an address that has one.
  if (account.failed()) return respondError(socket, auth::kInternalError);
  QJsonObject answer{{QStringLiteral("exists"), account.has_value()}};
  if (account) answer.insert(QStringLiteral("provider"), account->provider);
  respond(socket, 200, json(answer));
}

void AccountServer::passwordReset(QTcpSocket* socket, const QString& email, const QString& address) {
  if (options_.outboxFolder.isEmpty()) {
    qWarning() << "nivora-store: a password reset was asked for, but no outbox folder is configured";
    // The explicit 500 replaces the 503 that kInternalError would get: trying again does not help
    // while no folder is configured.
    return respondError(socket, auth::kInternalError, 500);
  }
  const int code = auth::leavePasswordResetMessage(*options_.accounts, email, address, options_.outboxFolder, now(),
                                                   options_.resetLimits);
  code ? respondError(socket, code) : respond(socket, 200, json({}));
}

// Checks first, so a refused request costs no hash, then hashes off the main thread and inserts.
// It opens no session: the client gets the account without a token and has to sign in.
void AccountServer::signUp(QTcpSocket* socket, const QString& email, const QString& password) {
  if (const int refused = auth::checkNewAccount(*options_.accounts, email, password)) {
    return respondError(socket, refused);
  }
  // Hashing works on bytes, so signIn() must use the same encoding; changing one alone would make
  // passwords with non-ASCII letters stop matching.
  const QByteArray utf8 = password.toUtf8();
  offMainThread<std::optional<QByteArray>>(
      socket, [utf8, cost = options_.passwordHashCost] { return auth::crypto::hashPassword(utf8, cost); },
      [this, socket, email](std::optional<QByteArray> hash) {
        if (!hash) return respondError(socket, auth::kInternalError);
        const auth::AccountAnswer made = auth::insertNewAccount(*options_.accounts, email, *hash, now());
        // Asked again after the hash: two sign-ups for one address can both pass checkNewAccount()
        // while their hashes are being computed.
        if (!made.account) return respondError(socket, made.code);
        respond(socket, 200, json(userObject(*made.account)));
      });
}

// Runs in two halves around the password comparison: beginPasswordSignIn() may refuse at once or
// supply the hash to compare, and `finish` records the outcome, opens the session and answers.
void AccountServer::signIn(QTcpSocket* socket, const QString& email, const QString& password, const QString& address) {
  const auth::PasswordCheck check = auth::beginPasswordSignIn(*options_.accounts, email, password, address, now());
  if (check.code) return respondError(socket, check.code);
  const QString uid = check.uid;
  auto finish = [this, socket, uid, address](bool matches) {
    const auth::AccountAnswer result = auth::finishPasswordSignIn(*options_.accounts, uid, address, matches, now());
    if (!result.account) return respondError(socket, result.code);
    const std::optional<QByteArray> secret = auth::openSession(*options_.accounts, uid, now());
    if (!secret) return respondError(socket, auth::kInternalError);
    qInfo().noquote() << "nivora-store: signed in:" << uid;
    followStatus(uid);
    sendSession(socket, *result.account, *secret);
  };
  // With nothing to compare, the attempt still goes through finishPasswordSignIn() as a mismatch,
  // so both kinds of failure are answered in the same place.
  if (!check.compare) return finish(false);
  const QByteArray hash = check.passwordHash;
  const QByteArray utf8 = password.toUtf8();
  offMainThread<bool>(socket, [hash, utf8] { return auth::crypto::verifyPassword(hash, utf8); }, finish);
}

void AccountServer::refresh(QTcpSocket* socket, const QString& uid, const QByteArray& secret) {
  const auth::Lookup<auth::AccountStore::Account> account = auth::sessionAccount(*options_.accounts, secret, uid);
  // A session that could not be looked up has not ended: 17106 would sign its user out.
  if (!account) return respondError(socket, account.failed() ? auth::kInternalError : auth::kSessionInvalid);
  // The empty secret keeps "sessionSecret" out of the answer; the client goes on using the one it
  // got at sign-in.
  sendSession(socket, *account, QByteArray());
}

void AccountServer::signOut(QTcpSocket* socket, const QString& uid, const QByteArray& secret) {
  // Only the holder of the secret ends its session; an unknown one has nothing to end. Success is
  // said once the session's row is gone, never while it could still mint tokens.
  const auth::Lookup<auth::AccountStore::Account> holder = auth::sessionAccount(*options_.accounts, secret, uid);
  // The store finds a session by the SHA-256 of its secret. No holder and no failure falls through
  // to success, so signing out twice is answered with 200 both times.
  if (holder.failed() || (holder && !options_.accounts->removeSession(auth::crypto::sha256(secret)))) {
    return respondError(socket, auth::kInternalError);
  }
  respond(socket, 200, json({}));
}

// One observer per user, however often they sign in; without a service database nothing is
// followed. A status of 10 is raised to 30, the 30 arrives as a new snapshot, and that ends the
// following. A first snapshot with any other number ends it directly.
void AccountServer::followStatus(const QString& uid) {
  if (!options_.serviceDatabase || followed_.count(uid)) return;
  const clouddb::Reference ref = options_.serviceDatabase->reference(QStringLiteral("users/%1/status").arg(uid));
  std::weak_ptr<bool> alive = alive_;
  const clouddb::ObserverHandle handle =
      ref.observeEvent(clouddb::EventType::Value, [this, alive, uid](const clouddb::Snapshot& snapshot) {
        if (auto a = alive.lock(); !a || !*a) return;
        // The record is written by the application after the first sign-in.
        if (!snapshot.isNumber()) return;
        if (snapshot.intValue() == 10) return raiseStatus(uid);
        // Posted so that the observer is not removed from within its own callback.
        MainQueue::post([this, alive, uid] {
          if (auto a = alive.lock(); a && *a) unfollowStatus(uid);
        });
      });
  followed_.emplace(uid, std::make_pair(ref, handle));
}

void AccountServer::raiseStatus(const QString& uid) {
  auto it = followed_.find(uid);
  // This is also what ends the retries: once the user is no longer followed, a pending one finds
  // no entry.
  if (it == followed_.end()) return;
  std::weak_ptr<bool> alive = alive_;
  // Compare and set: only a 10 becomes 30; anything else written meanwhile stays.
  it->second.first.runTransaction(
      [](const clouddb::Value& current) -> std::optional<clouddb::Value> {
        if (!current.isNumber() || current.toInt() != 10) return std::nullopt;
        return clouddb::Value(qint64(30));
      },
      [this, alive, uid](const clouddb::Error& error, bool, const clouddb::Snapshot&) {
        // No error covers both a raised status and one the transaction left alone; what the record
        // holds then reaches the observer.
        if (!error) return;
        // The status the observer saw does not change by itself: without another try the account
        // would stay unverified.
        qWarning().noquote() << "nivora-store: the status of" << uid << "could not be raised:" << error.message;
        // Tried again a second after each failure, without a limit on the number of tries.
        MainQueue::after(kStatusRetryMs, [this, alive, uid] {
          if (auto a = alive.lock(); a && *a) raiseStatus(uid);
        });
      });
}

// A later sign-in of the same user may follow the status again, since followed_ no longer holds
// the uid.
void AccountServer::unfollowStatus(const QString& uid) {
  auto it = followed_.find(uid);
  if (it == followed_.end()) return;
  it->second.first.removeObserver(it->second.second);
  followed_.erase(it);
}

// The common end of signIn() and refresh(): issues a fresh ID token for the account. A non-empty
// `secret` marks a new session and is sent along; "expiresAt" is in milliseconds.
void AccountServer::sendSession(QTcpSocket* socket, const auth::AccountStore::Account& account,
                                const QByteArray& secret) {
  const auth::IssuedToken token =
      auth::issueIdToken(options_.accounts->signingKeys(), options_.audience, *auth::userOf(account), now());
  QJsonObject answer = userObject(account);
  answer.insert(QStringLiteral("idToken"), QString::fromLatin1(token.token));
  answer.insert(QStringLiteral("expiresAt"), token.expiresAtMs);
  if (!secret.isEmpty()) answer.insert(QStringLiteral("sessionSecret"), QString::fromLatin1(auth::crypto::base64UrlEncode(secret)));
  respond(socket, 200, json(answer));
}

}  // namespace storeserver

#include "moc_AccountServer.cpp"
