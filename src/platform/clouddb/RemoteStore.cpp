#include "RemoteStore.h"

#include "AccessRules.h"
#include "platform/system/MainQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QWebSocket>
#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace clouddb {

namespace {

// The uid an ID token names, read without checking it: the gateway checks it, and refuses the
// sign-in when it is not good. The client only learns early whom it expects to act for.
Principal expectedPrincipal(const QByteArray& token) {
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3 || token.size() > 4096) return Principal::noUser();
  const QByteArray payload =
      QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  const QString uid = QJsonDocument::fromJson(payload).object().value(QStringLiteral("sub")).toString();
  return rules::isUidForm(uid) ? Principal::user(uid) : Principal::noUser();
}

}  // namespace

// Main thread only. Every write and compare-and-set of the store's connections holds a ticket
// until answered (or its session is dropped), so a wait for the earlier writes covers all of this
// process's connections: a client that starts its next transaction only after the others' answers
// lets another client's retry go first.
struct RemoteStore::Shared {
  qint64 serverTimeOffset = 0;
  qint64 nextTicket = 1;
  std::set<qint64> unanswered;
  struct Waiter {
    qint64 lastTicket;  // the newest ticket when it began waiting
    std::weak_ptr<bool> alive;  // its connection's
    std::function<void()> done;
  };
  std::deque<Waiter> waiters;

  // Runs the waiters whose writes are all answered: at once after an answer (the answer's own
  // callbacks have run), on a later turn when a session ends.
  void release(bool later) {
    while (!waiters.empty() && (unanswered.empty() || *unanswered.begin() > waiters.front().lastTicket)) {
      Waiter waiter = std::move(waiters.front());
      waiters.pop_front();
      auto run = [alive = std::move(waiter.alive), done = std::move(waiter.done)] {
        auto a = alive.lock();
        if (a && *a) done();
      };
      if (later) MainQueue::post(std::move(run));
      else run();
    }
  }
};

class RemoteStore::Connection final : public StoreConnection {
 public:
  Connection(const RemoteStoreOptions& options, std::shared_ptr<Shared> shared)
      : options_(options), shared_(std::move(shared)) {}

  ~Connection() override {
    *alive_ = false;
    forgetWrites();
    if (socket_) {
      QObject::disconnect(socket_.get(), nullptr, socket_.get(), nullptr);
      socket_->close();
    }
  }

  void open(StoreConnectionListener* listener) override {
    listener_ = listener;
    if (wantOpen_) return;
    wantOpen_ = true;
    connectSocket();
  }

  void close() override {
    if (!wantOpen_) return;
    wantOpen_ = false;
    const bool wasReady = ready_;
    dropSession();
    // A clean close: the gateway runs this connection's on-disconnect operations.
    if (socket_) {
      QObject::disconnect(socket_.get(), nullptr, socket_.get(), nullptr);
      socket_->close();
      socket_.release()->deleteLater();
    }
    if (wasReady) deliver([this] { listener_->storeConnectionChanged(false); });
  }

  bool isOpen() const override { return wantOpen_; }

  void setPrincipal(const Principal& principal) override {
    token_.clear();
    principal_ = principal;
    if (principal.kind == Principal::Kind::User && !options_.claimUids) {
      qWarning() << "clouddb: the networked store acts for a user only on an ID token; acting as no user";
      principal_ = Principal::noUser();
    }
    if (ready_) signIn();
  }

  Principal setIdToken(const QByteArray& token) override {
    token_ = token;
    principal_ = token.isEmpty() ? Principal::noUser() : expectedPrincipal(token);
    if (ready_) signIn();
    return principal_;
  }

  void listen(const Path& path, ReadCallback done) override {
    if (!ready_) return;
    wire::Request r;
    r.op = wire::Op::Listen;
    r.path = path;
    ask(r, [done = std::move(done)](const wire::ServerMessage& m) { done(m.error, m.value); });
  }

  void unlisten(const Path& path) override {
    if (!ready_) return;
    wire::Request r;
    r.op = wire::Op::Unlisten;
    r.path = path;
    send(r);
  }

  void write(const WriteBatch& batch, WriteCallback done) override {
    if (!ready_) return;
    wire::Request r;
    r.op = wire::Op::Update;
    r.entries = batch;
    const qint64 id = ask(r, [done = std::move(done)](const wire::ServerMessage& m) { done(m.error, m.entries); });
    holdTicket(id);
  }

  void compareAndSet(const Path& path, const Value& expected, const Value& next, CompareCallback done) override {
    if (!ready_) return;
    wire::Request r;
    r.op = wire::Op::CompareAndSet;
    r.path = path;
    r.expected = expected;
    r.next = next;
    const qint64 id =
        ask(r, [done = std::move(done)](const wire::ServerMessage& m) { done(m.error, m.committed, m.value); });
    holdTicket(id);
  }

  // Once every write asked before this call, by any connection of the store, is answered.
  void afterEarlierWrites(std::function<void()> done) override {
    if (shared_->unanswered.empty()) {
      deliver(std::move(done));
      return;
    }
    shared_->waiters.push_back({*shared_->unanswered.rbegin(), alive_, std::move(done)});
  }

  void addRemoveOnDisconnect(const Path& path, DoneCallback done) override {
    onDisconnect(wire::Op::OnDisconnect, path, std::move(done));
  }

  void cancelOnDisconnect(const Path& path, DoneCallback done) override {
    onDisconnect(wire::Op::CancelOnDisconnect, path, std::move(done));
  }

 private:
  using Handler = std::function<void(const wire::ServerMessage&)>;

  void onDisconnect(wire::Op op, const Path& path, DoneCallback done) {
    if (!ready_) return;
    wire::Request r;
    r.op = op;
    r.path = path;
    ask(r, [done = std::move(done)](const wire::ServerMessage& m) { done(m.error); });
  }

  qint64 ask(wire::Request& r, Handler handler) {
    r.id = nextId_++;
    handlers_.emplace(r.id, std::move(handler));
    send(r);
    return r.id;
  }

  void holdTicket(qint64 id) {
    const qint64 ticket = shared_->nextTicket++;
    writes_.emplace(id, ticket);
    shared_->unanswered.insert(ticket);
  }

  // This connection's writes will not be answered: nobody waits for them any longer.
  void forgetWrites() {
    for (const auto& [id, ticket] : writes_) shared_->unanswered.erase(ticket);
    writes_.clear();
    shared_->release(true);
  }

  void send(const wire::Request& r) {
    if (socket_) socket_->sendTextMessage(QString::fromUtf8(wire::encodeRequest(r)));
  }

  void deliver(std::function<void()> block) {
    std::weak_ptr<bool> alive = alive_;
    MainQueue::post([alive, block = std::move(block)] {
      auto a = alive.lock();
      if (a && *a) block();
    });
  }

  void connectSocket() {
    if (!isAllowedAddress(options_.url)) {
      qWarning() << "clouddb: the networked store must be reached over wss:// (ws:// on this computer only)";
      return;
    }
    socket_ = std::make_unique<QWebSocket>();
    opened_ = QDateTime::currentMSecsSinceEpoch();
    socket_->setMaxAllowedIncomingMessageSize(static_cast<quint64>(options_.limits.maxMessageBytes));
    socket_->setMaxAllowedIncomingFrameSize(static_cast<quint64>(options_.limits.maxMessageBytes));
    if (!options_.caCertificateFile.isEmpty()) {
      QFile file(options_.caCertificateFile);
      if (file.open(QIODevice::ReadOnly)) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
        socket_->setSslConfiguration(ssl);
      } else {
        qWarning() << "clouddb: cannot read the certificate authority file" << options_.caCertificateFile;
      }
    }
    QWebSocket* socket = socket_.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [this](const QString& text) { received(text.toUtf8()); });
    // Queued: the end of a session never runs inside a call that is sending on it. A closed
    // socket lives on until its deferred delete, and a loss it had already queued may arrive after
    // this connection is gone or has opened another socket: it then ends nothing.
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(
        socket, &QWebSocket::disconnected, socket,
        [this, alive, socket] {
          const auto a = alive.lock();
          if (a && *a && socket_.get() == socket) lost();
        },
        Qt::QueuedConnection);
    socket_->open(options_.url);
  }

  // Signs in as the principal asked for: an ID token, the service key, a claimed uid (tests), or
  // nobody.
  void signIn() {
    wire::Request r;
    r.op = wire::Op::Auth;
    if (!token_.isEmpty()) {
      r.token = token_;
    } else if (principal_.kind == Principal::Kind::Service) {
      r.serviceKey = options_.serviceKey;
      if (r.serviceKey.isEmpty()) qWarning() << "clouddb: no service key for the networked store; acting as no user";
    } else if (principal_.kind == Principal::Kind::User) {
      r.uid = principal_.uid;
    }
    ask(r, [this](const wire::ServerMessage& m) {
      if (!m.error) return;
      // The gateway refused the sign-in and ends the connection; the next one acts for nobody.
      qWarning() << "clouddb: the networked store refused the sign-in:" << m.error.message;
      token_.clear();
      principal_ = Principal::noUser();
    });
  }

  void received(const QByteArray& text) {
    QString problem;
    std::optional<wire::ServerMessage> m = wire::parseServerMessage(text, options_.limits, &problem);
    if (!m) {
      qWarning() << "clouddb: the networked store sent a message that cannot be read:" << problem;
      return;
    }
    switch (m->kind) {
      case wire::ServerMessage::Kind::Hello: {
        // The hello leaves the gateway as the connection opens, so its time is at most one trip
        // old: close enough for stamps shown before the store's own come back.
        if (m->serverTimeMs > 0) learnServerTime(m->serverTimeMs);
        ready_ = true;
        signIn();
        if (listener_) listener_->storeConnectionChanged(true);
        return;
      }
      case wire::ServerMessage::Kind::Reply: {
        auto it = handlers_.find(m->re);
        if (it == handlers_.end()) return;
        Handler handler = std::move(it->second);
        handlers_.erase(it);
        std::optional<qint64> ticket;
        if (auto w = writes_.find(m->re); w != writes_.end()) {
          ticket = w->second;
          writes_.erase(w);
        }
        // Held by the store, so the waiters of other connections run even if this one goes.
        std::shared_ptr<Shared> shared = shared_;
        const qint64 firstNew = shared->nextTicket;
        handler(*m);
        if (ticket) {
          // What the answer made its client ask at once (a failed transaction's retry) counts as
          // asked before for those waiting on this write: the sockets of two connections reach
          // the gateway in no set order, so only its answer puts the retry ahead of their next.
          if (shared->nextTicket > firstNew) {
            for (Shared::Waiter& waiter : shared->waiters)
              if (waiter.lastTicket >= *ticket) waiter.lastTicket = std::max(waiter.lastTicket, shared->nextTicket - 1);
          }
          shared->unanswered.erase(*ticket);
          shared->release(false);
        }
        return;
      }
      case wire::ServerMessage::Kind::Data:
        if (listener_ && ready_) listener_->storeDataChanged(m->entries);
        return;
      case wire::ServerMessage::Kind::Cancel:
        if (listener_ && ready_) listener_->storeListenCancelled(m->path, m->error);
        return;
      case wire::ServerMessage::Kind::Principal:
        qWarning() << "clouddb: the networked store's sign-in lapsed; acting as no user until a new token";
        return;
      case wire::ServerMessage::Kind::Error:
        qWarning() << "clouddb: the networked store refused a message:" << m->error.message;
        return;
    }
  }

  // The server's clock was read between the socket's opening and the hello's arrival, so the offset
  // lies between the two readings' differences; of those the one nearest zero is taken, so a
  // server on a clock that agrees with this one within the trip gets none.
  void learnServerTime(qint64 serverTimeMs) {
    const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
    shared_->serverTimeOffset = std::clamp<qint64>(0, serverTimeMs - arrived, serverTimeMs - std::min(opened_, arrived));
  }

  // Forgets what was asked of the gateway: answers to it will not come. Waiters for earlier writes
  // are let go, as there is nothing left to wait for.
  void dropSession() {
    ready_ = false;
    handlers_.clear();
    forgetWrites();
  }

  void lost() {
    const bool wasReady = ready_;
    dropSession();
    if (socket_) socket_.release()->deleteLater();
    if (!wantOpen_) return;
    if (wasReady && listener_) listener_->storeConnectionChanged(false);
    std::weak_ptr<bool> alive = alive_;
    MainQueue::after(options_.reconnectMs, [this, alive] {
      auto a = alive.lock();
      if (!a || !*a || !wantOpen_ || socket_) return;
      connectSocket();
    });
  }

  RemoteStoreOptions options_;
  std::shared_ptr<Shared> shared_;
  qint64 opened_ = 0;  // when the current socket began to open, on this computer's clock
  StoreConnectionListener* listener_ = nullptr;
  std::unique_ptr<QWebSocket> socket_;
  bool wantOpen_ = false;
  bool ready_ = false;  // the gateway said hello on the current socket
  Principal principal_;
  QByteArray token_;
  qint64 nextId_ = 1;
  std::map<qint64, Handler> handlers_;
  std::map<qint64, qint64> writes_;  // writes and compare-and-sets not answered yet: id → ticket
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::optional<QByteArray> readOwnerOnlySecretLine(const QString& file, const QString& what, QString* error) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read the %1 file %2").arg(what, file);
    return std::nullopt;
  }
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther;
  if (f.permissions() & others) {
    *error = QStringLiteral("the %1 file %2 may be read by others: make it readable by its owner only").arg(what, file);
    return std::nullopt;
  }
  const QByteArray line = f.read(4096).trimmed();
  if (line.contains('\n')) {
    *error = QStringLiteral("the %1 file %2 must hold one line").arg(what, file);
    return std::nullopt;
  }
  return line;
}

std::optional<QByteArray> readServiceKeyFile(const QString& file, QString* error) {
  const std::optional<QByteArray> key = readOwnerOnlySecretLine(file, QStringLiteral("service key"), error);
  if (key && key->size() < 32) {
    *error = QStringLiteral("the service key in %1 must be one line of at least 32 characters").arg(file);
    return std::nullopt;
  }
  return key;
}

bool RemoteStore::isAllowedAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("wss")) return true;
  if (scheme != QLatin1String("ws")) return false;
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

RemoteStore::RemoteStore(RemoteStoreOptions options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}
RemoteStore::~RemoteStore() = default;

std::unique_ptr<StoreConnection> RemoteStore::connect() { return std::make_unique<Connection>(options_, shared_); }

qint64 RemoteStore::serverTimeOffsetMs() const { return shared_->serverTimeOffset; }

}  // namespace clouddb
