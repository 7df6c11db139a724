#include "RemoteStore.h"

#include "AccessRules.h"
#include "platform/system/MainQueue.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QWebSocket>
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

class RemoteStore::Connection final : public StoreConnection {
 public:
  explicit Connection(const RemoteStoreOptions& options) : options_(options) {}

  ~Connection() override {
    *alive_ = false;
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
    writes_.insert(id);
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
    writes_.insert(id);
  }

  // The gateway answers one connection's requests in order: once every write asked before this
  // call is answered, so are they all.
  void afterEarlierWrites(std::function<void()> done) override {
    if (writes_.empty()) {
      deliver(std::move(done));
      return;
    }
    afterWrites_.emplace_back(*writes_.rbegin(), std::move(done));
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
    // Queued: the end of a session never runs inside a call that is sending on it.
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this] { lost(); }, Qt::QueuedConnection);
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
        writes_.erase(m->re);
        std::weak_ptr<bool> alive = alive_;
        handler(*m);
        if (alive.expired() || !*alive.lock()) return;
        runAfterWrites();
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

  void runAfterWrites() {
    while (!afterWrites_.empty() && (writes_.empty() || *writes_.begin() > afterWrites_.front().first)) {
      std::function<void()> done = std::move(afterWrites_.front().second);
      afterWrites_.erase(afterWrites_.begin());
      done();
    }
  }

  // Forgets what was asked of the gateway: answers to it will not come. Waiters for earlier writes
  // are let go, as there is nothing left to wait for.
  void dropSession() {
    ready_ = false;
    handlers_.clear();
    writes_.clear();
    for (auto& entry : afterWrites_) deliver(std::move(entry.second));
    afterWrites_.clear();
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
  StoreConnectionListener* listener_ = nullptr;
  std::unique_ptr<QWebSocket> socket_;
  bool wantOpen_ = false;
  bool ready_ = false;  // the gateway said hello on the current socket
  Principal principal_;
  QByteArray token_;
  qint64 nextId_ = 1;
  std::map<qint64, Handler> handlers_;
  std::set<qint64> writes_;  // writes and compare-and-sets not answered yet
  std::vector<std::pair<qint64, std::function<void()>>> afterWrites_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

bool RemoteStore::isAllowedAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("wss")) return true;
  if (scheme != QLatin1String("ws")) return false;
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

RemoteStore::RemoteStore(RemoteStoreOptions options) : options_(std::move(options)) {}
RemoteStore::~RemoteStore() = default;

std::unique_ptr<StoreConnection> RemoteStore::connect() { return std::make_unique<Connection>(options_); }

}  // namespace clouddb
