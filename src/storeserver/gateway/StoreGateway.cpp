#include "StoreGateway.h"

#include "ServerTls.h"

#include "platform/clouddb/AccessRules.h"
#include "platform/system/MainQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

namespace storeserver {

using namespace clouddb;

namespace {

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
bool sameKey(const QByteArray& a, const QByteArray& b) {
  if (a.isEmpty() || a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Sets the size of the largest message (and frame) the socket reads; a larger one closes it (1009)
// once its frame header says so, before its payload is read.
void boundMessages(QWebSocket* socket, qint64 bytes) {
  socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(bytes));
  socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(bytes));
}

// How a connection over its address's limit is told to come back later.
constexpr auto kCloseTryAgainLater = static_cast<QWebSocketProtocol::CloseCode>(1013);
// A refused connection that does not answer the closing handshake is cut after this long.
constexpr int kRefusedCloseMs = 2000;

}  // namespace

class StoreGateway::Session final : public StoreConnectionListener {
 public:
  Session(StoreGateway& gateway, QWebSocket* socket, QString address)
      : gateway_(gateway),
        socket_(socket),
        address_(std::move(address)),
        rate_(gateway.options_.limits.writesPerSecond, gateway.options_.limits.writeBurst),
        lastSeen_(MainQueue::now()) {
    connection_ = gateway.store_->connect();
    connection_->setPrincipal(Principal::noUser());
    connection_->open(this);
  }

  ~Session() override {
    *alive_ = false;
    // Closing runs the connection's on-disconnect operations in the store.
    if (connection_) connection_->close();
  }

  const QString& address() const { return address_; }
  void seen() { lastSeen_ = MainQueue::now(); }
  qint64 lastSeen() const { return lastSeen_; }

  void received(const QString& text) {
    seen();
    const QByteArray bytes = text.toUtf8();
    wire::Refusal refusal;
    std::optional<wire::Request> request = wire::parseRequest(bytes, gateway_.options_.limits, &refusal);
    if (!request) {
      // A message the gateway cannot take: answered with an error, nothing of it done.
      if (refusal.id != 0) {
        reply(refusal.id, refusal.error);
      } else {
        wire::ServerMessage m;
        m.kind = wire::ServerMessage::Kind::Error;
        m.error = refusal.error;
        send(m);
      }
      return;
    }
    handle(std::move(*request));
  }

  void refuseBinary() {
    seen();
    wire::ServerMessage m;
    m.kind = wire::ServerMessage::Kind::Error;
    m.error = Error(Error::Code::BadRequest, QStringLiteral("Messages are JSON text"));
    send(m);
  }

  // StoreConnectionListener
  void storeConnectionChanged(bool connected) override {
    if (connected) {
      if (helloSent_) return;
      helloSent_ = true;
      wire::ServerMessage m;
      m.kind = wire::ServerMessage::Kind::Hello;
      m.serverTimeMs = gateway_.options_.clock ? gateway_.options_.clock() : QDateTime::currentMSecsSinceEpoch();
      send(m);
      return;
    }
    // The store dropped this connection: the client's connection goes too, and it comes back.
    socket_->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("The store connection was lost"));
  }

  void storeDataChanged(const WriteBatch& changes) override {
    wire::ServerMessage m;
    m.kind = wire::ServerMessage::Kind::Data;
    m.entries = changes;
    send(m);
  }

  void storeListenCancelled(const Path& path, const Error& error) override {
    listens_.erase(pathText(path));
    sendCancel(path, error);
  }

 private:
  void send(const wire::ServerMessage& m) {
    socket_->sendTextMessage(QString::fromUtf8(wire::encodeServerMessage(m)));
  }

  void reply(qint64 id, const Error& error) {
    wire::ServerMessage m;
    m.re = id;
    m.error = error;
    send(m);
  }

  void sendCancel(const Path& path, const Error& error) {
    wire::ServerMessage m;
    m.kind = wire::ServerMessage::Kind::Cancel;
    m.path = path;
    m.error = error;
    send(m);
  }

  // Runs `block` later only while this session lives.
  template <class F>
  auto guarded(F block) {
    return [alive = std::weak_ptr<bool>(alive_), block = std::move(block)](auto&&... args) {
      auto a = alive.lock();
      if (a && *a) block(std::forward<decltype(args)>(args)...);
    };
  }

  void handle(wire::Request r) {
    const qint64 id = r.id;
    switch (r.op) {
      case wire::Op::Auth:
        signIn(r);
        return;
      case wire::Op::Listen: {
        // Bounded by the nodes followed: another listen of a followed node costs a count.
        const QString key = pathText(r.path);
        auto it = listens_.find(key);
        if (it == listens_.end() && static_cast<int>(listens_.size()) >= gateway_.options_.limits.maxListens) {
          reply(id, Error(Error::Code::ReadFailed, QStringLiteral("Too many listens: at most %1 a connection")
                                                       .arg(gateway_.options_.limits.maxListens)));
          return;
        }
        if (it != listens_.end() && it->second.second > 0 && it->second.first == principal_) {
          // Already followed: the store is asked for the current value through a read.
          it->second.second += 1;
          read(id, r.path);
          return;
        }
        listens_[key] = {principal_, 1};
        const Principal asked = principal_;
        connection_->listen(r.path, guarded([this, id, key, asked](const Error& e, const Value& v) {
          if (e) {
            auto found = listens_.find(key);
            if (found != listens_.end() && found->second.first == asked && --found->second.second <= 0) listens_.erase(found);
          }
          replyValue(id, e, v);
        }));
        return;
      }
      case wire::Op::Unlisten: {
        auto it = listens_.find(pathText(r.path));
        if (it == listens_.end()) return;
        if (--it->second.second <= 0) {
          listens_.erase(it);
          connection_->unlisten(r.path);
        }
        return;
      }
      case wire::Op::Read:
        read(id, r.path);
        return;
      case wire::Op::Update: {
        if (!takeWrite(id)) return;
        connection_->write(r.entries, guarded([this, id](const Error& e, const WriteBatch& resolved) {
          wire::ServerMessage m;
          m.re = id;
          m.error = e;
          m.hasEntries = true;
          m.entries = resolved;
          send(m);
        }));
        return;
      }
      case wire::Op::CompareAndSet: {
        if (!takeWrite(id)) return;
        connection_->compareAndSet(r.path, r.expected, r.next,
                                   guarded([this, id](const Error& e, bool committed, const Value& current) {
                                     wire::ServerMessage m;
                                     m.re = id;
                                     m.error = e;
                                     m.committed = committed;
                                     m.value = current;
                                     send(m);
                                   }));
        return;
      }
      case wire::Op::OnDisconnect:
      case wire::Op::CancelOnDisconnect: {
        auto done = guarded([this, id](const Error& e) { reply(id, e); });
        if (r.op == wire::Op::OnDisconnect) {
          connection_->addRemoveOnDisconnect(r.path, std::move(done));
        } else {
          connection_->cancelOnDisconnect(r.path, std::move(done));
        }
        return;
      }
    }
  }

  void replyValue(qint64 id, const Error& e, const Value& v) {
    wire::ServerMessage m;
    m.re = id;
    m.error = e;
    m.value = v;
    send(m);
  }

  // A single read: a listen of the store's that ends once answered (the store counts listens, so
  // a node the client follows stays followed).
  void read(qint64 id, const Path& path) {
    connection_->listen(path, guarded([this, id, path](const Error& e, const Value& v) {
      if (!e) connection_->unlisten(path);
      replyValue(id, e, v);
    }));
  }

  bool takeWrite(qint64 id) {
    if (rate_.take(MainQueue::now())) return true;
    reply(id, Error(Error::Code::WriteFailed,
                    QStringLiteral("Too many writes: at most %1 a second").arg(gateway_.options_.limits.writesPerSecond)));
    return false;
  }

  void signIn(const wire::Request& r) {
    const StoreGatewayOptions& o = gateway_.options_;
    std::optional<Principal> principal;
    qint64 expiresAtMs = 0;
    if (!r.token.isEmpty()) {
      std::optional<TokenIdentity> identity = o.checkToken ? o.checkToken(r.token) : std::nullopt;
      if (identity && rules::isUidForm(identity->uid)) {
        principal = Principal::user(identity->uid);
        expiresAtMs = identity->expiresAtMs;
      }
    } else if (!r.serviceKey.isEmpty()) {
      if (sameKey(r.serviceKey, o.serviceKey)) principal = Principal::service();
    } else if (!r.uid.isEmpty()) {
      if (o.trustClaimedUids) principal = Principal::user(r.uid);
    } else {
      principal = Principal::noUser();
    }
    if (!principal) {
      // Nothing is granted: the connection acts for nobody until it closes, which is at once.
      qWarning() << "nivora-store: a sign-in was refused; closing the connection";
      setPrincipal(Principal::noUser());
      reply(r.id, Error(Error::Code::PermissionDenied, QStringLiteral("The sign-in was refused")));
      socket_->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("The sign-in was refused"));
      return;
    }
    setPrincipal(*principal);
    // Signed in as someone: messages may be as large as the store's limits allow from now on.
    if (principal->kind != Principal::Kind::NoUser) boundMessages(socket_, o.limits.maxMessageBytes);
    const quint64 signIn = ++signIns_;
    if (expiresAtMs > 0) {
      // A token that lapses without a new one leaves the connection acting for nobody.
      const qint64 wait = std::max<qint64>(0, expiresAtMs - QDateTime::currentMSecsSinceEpoch());
      MainQueue::after(static_cast<int>(std::min<qint64>(wait, 24LL * 3600 * 1000)), guarded([this, signIn] {
        if (signIn != signIns_) return;
        setPrincipal(Principal::noUser());
        wire::ServerMessage m;
        m.kind = wire::ServerMessage::Kind::Principal;
        send(m);
      }));
    }
    wire::ServerMessage m;
    m.re = r.id;
    m.principal = *principal;
    send(m);
  }

  // Acts for `principal` from now on. What the connection follows is asked again under its
  // rights: a listen it may no longer read is cancelled, the others get their current value.
  void setPrincipal(const Principal& principal) {
    if (principal == principal_) return;
    principal_ = principal;
    connection_->setPrincipal(principal);
    for (auto& [key, entry] : listens_) {
      const Path path = key.isEmpty() ? Path() : key.split(QLatin1Char('/'));
      entry.first = principal;
      connection_->unlisten(path);
      connection_->listen(path, guarded([this, path, key, principal](const Error& e, const Value& v) {
        auto it = listens_.find(key);
        if (it == listens_.end() || !(it->second.first == principal)) return;
        if (e) {
          listens_.erase(it);
          sendCancel(path, e);
          return;
        }
        wire::ServerMessage m;
        m.kind = wire::ServerMessage::Kind::Data;
        m.entries = {{path, v}};
        send(m);
      }));
    }
  }

  StoreGateway& gateway_;
  QWebSocket* socket_;
  QString address_;  // clientAddressKey of the peer
  std::unique_ptr<StoreConnection> connection_;
  Principal principal_;
  wire::WriteRate rate_;
  qint64 lastSeen_;
  bool helloSent_ = false;
  quint64 signIns_ = 0;
  // The paths this client follows, by pathText: under which principal the store was asked, and
  // how many listens of the client it stands for.
  std::map<QString, std::pair<Principal, int>> listens_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

StoreGateway::StoreGateway(std::shared_ptr<Store> store, StoreGatewayOptions options, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      options_(std::move(options)),
      perAddress_(options_.maxConnectionsPerAddress) {}

StoreGateway::~StoreGateway() {
  *alive_ = false;
  stop();
}

bool StoreGateway::start(QString* problem) {
  const bool tls = !options_.certificateFile.isEmpty() || !options_.privateKeyFile.isEmpty();
  if (!tls && !options_.address.isLoopback()) {
    *problem = QStringLiteral("without a certificate the gateway listens on loopback only");
    return false;
  }
  server_ = std::make_unique<QWebSocketServer>(QStringLiteral("nivora-store"),
                                               tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode);
  if (tls) {
    const std::optional<QSslConfiguration> ssl =
        serverTlsConfiguration(options_.certificateFile, options_.privateKeyFile, problem);
    if (!ssl) return false;
    server_->setSslConfiguration(*ssl);
  }
  if (!server_->listen(options_.address, options_.port)) {
    *problem = QStringLiteral("cannot listen on %1 port %2: %3")
                   .arg(options_.address.toString())
                   .arg(options_.port)
                   .arg(server_->errorString());
    server_.reset();
    return false;
  }
  connect(server_.get(), &QWebSocketServer::newConnection, this, &StoreGateway::accept);
  std::weak_ptr<bool> alive = alive_;
  MainQueue::after(std::max(50, options_.leaseMs / 3), [this, alive] {
    if (auto a = alive.lock(); a && *a) checkLeases();
  });
  return true;
}

void StoreGateway::stop() {
  if (server_) server_->close();
  // Each session closes its store connection (running its on-disconnect operations).
  std::map<QWebSocket*, std::unique_ptr<Session>> sessions = std::move(sessions_);
  sessions_.clear();
  for (auto& [socket, session] : sessions) {
    perAddress_.remove(session->address());
    session.reset();
    socket->abort();
    socket->deleteLater();
  }
  server_.reset();
}

QUrl StoreGateway::url() const {
  if (!server_) return QUrl();
  QUrl url = server_->serverUrl();
  if (options_.address == QHostAddress::LocalHost) url.setHost(QStringLiteral("127.0.0.1"));
  return url;
}

void StoreGateway::accept() {
  while (QWebSocket* socket = server_->nextPendingConnection()) {
    boundMessages(socket, std::min(options_.maxMessageBytesBeforeSignIn, options_.limits.maxMessageBytes));
    const QString address = clientAddressKey(socket->peerAddress());
    if (!perAddress_.add(address)) {
      qWarning() << "nivora-store: a connection was refused: its address has" << options_.maxConnectionsPerAddress
                 << "already";
      connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      MainQueue::after(kRefusedCloseMs, socket, [socket] { socket->abort(); });
      socket->close(kCloseTryAgainLater, QStringLiteral("Too many connections from this address"));
      continue;
    }
    sessions_.emplace(socket, std::make_unique<Session>(*this, socket, address));
    // The socket is the context: once it is gone nothing queued for it runs; the gateway may be
    // gone before a queued call runs, hence the flag. The end is queued, so a session that closes
    // its socket while handling a message is not destroyed under itself.
    std::weak_ptr<bool> alive = alive_;
    auto live = [alive] {
      auto a = alive.lock();
      return a && *a;
    };
    connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket, live](const QString& text) {
      if (Session* s = live() ? session(socket) : nullptr) s->received(text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, socket, live](const QByteArray&) {
      if (Session* s = live() ? session(socket) : nullptr) s->refuseBinary();
    });
    connect(socket, &QWebSocket::pong, socket, [this, socket, live](quint64, const QByteArray&) {
      if (Session* s = live() ? session(socket) : nullptr) s->seen();
    });
    connect(socket, &QWebSocket::disconnected, socket, [this, socket, live] {
      if (live()) ended(socket);
    }, Qt::QueuedConnection);
  }
}

StoreGateway::Session* StoreGateway::session(QWebSocket* socket) const {
  auto it = sessions_.find(socket);
  return it == sessions_.end() ? nullptr : it->second.get();
}

void StoreGateway::ended(QWebSocket* socket) {
  auto it = sessions_.find(socket);
  if (it == sessions_.end()) return;
  std::unique_ptr<Session> session = std::move(it->second);
  sessions_.erase(it);
  perAddress_.remove(session->address());
  session.reset();
  socket->deleteLater();
}

void StoreGateway::checkLeases() {
  if (!server_) return;
  const qint64 now = MainQueue::now();
  std::vector<QWebSocket*> lapsed;
  for (auto& [socket, session] : sessions_) {
    if (now - session->lastSeen() > options_.leaseMs) {
      lapsed.push_back(socket);
    } else {
      socket->ping();
    }
  }
  for (QWebSocket* socket : lapsed) {
    qWarning() << "nivora-store: a connection's lease lapsed; ending it";
    socket->abort();
    ended(socket);  // at once: the queued end then finds nothing to do
  }
  std::weak_ptr<bool> alive = alive_;
  MainQueue::after(std::max(50, options_.leaseMs / 3), [this, alive] {
    if (auto a = alive.lock(); a && *a) checkLeases();
  });
}

}  // namespace storeserver
