// The gateway over an in-memory store on loopback, spoken to message by message: whom a
// connection acts for, the rules on every read and write, and bad input that must change nothing.
#include "TestCertificate.h"
#include "storeserver/gateway/StoreGateway.h"

#include "platform/auth/IdToken.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/RemoteStore.h"
#include "platform/clouddb/WireFormat.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <optional>

using namespace clouddb;
using namespace storeserver;
using testsupport::waitUntil;

namespace {

const QString kUidA = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QString kUidB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBB");
const QByteArray kServiceKey = "service-key-of-this-test-0123456789abcdef";
const QString kAudience = QStringLiteral("nivora-test");

// One raw connection to the gateway: sends requests and collects what comes back.
class WireClient {
 public:
  explicit WireClient(const QUrl& url) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      QString error;
      std::optional<wire::ServerMessage> m = wire::parseServerMessage(text.toUtf8(), wire::Limits(), &error);
      EXPECT_TRUE(m) << error.toStdString();
      if (m) messages.push_back(*m);
    });
    QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
    socket_.open(url);
    EXPECT_TRUE(waitUntil([&] { return hasHello(); }));
  }

  bool hasHello() const {
    for (const auto& m : messages) {
      if (m.kind == wire::ServerMessage::Kind::Hello) return true;
    }
    return false;
  }

  void sendText(const QByteArray& text) { socket_.sendTextMessage(QString::fromUtf8(text)); }

  qint64 send(wire::Request r) {
    if (r.op != wire::Op::Unlisten) r.id = ++nextId_;
    sendText(wire::encodeRequest(r));
    return r.id;
  }

  std::optional<wire::ServerMessage> reply(qint64 id) {
    std::optional<wire::ServerMessage> found;
    waitUntil([&] {
      for (const auto& m : messages) {
        if (m.kind == wire::ServerMessage::Kind::Reply && m.re == id) {
          found = m;
          return true;
        }
      }
      return closed;
    });
    return found;
  }

  // Sends and waits for the answer: its error (none when it succeeded).
  Error call(const wire::Request& r, wire::ServerMessage* answer = nullptr) {
    std::optional<wire::ServerMessage> m = reply(send(r));
    if (!m) return Error(Error::Code::Aborted, QStringLiteral("no answer"));
    if (answer) *answer = *m;
    return m->error;
  }

  Error signIn(const QByteArray& token) {
    wire::Request r;
    r.op = wire::Op::Auth;
    r.token = token;
    return call(r);
  }
  Error signInAsService(const QByteArray& key) {
    wire::Request r;
    r.op = wire::Op::Auth;
    r.serviceKey = key;
    return call(r);
  }
  Error write(const QString& path, const Value& value) {
    wire::Request r;
    r.op = wire::Op::Update;
    r.entries = {{path.split('/'), value}};
    return call(r);
  }
  Error read(const QString& path, Value* value = nullptr) {
    wire::Request r;
    r.op = wire::Op::Read;
    r.path = path.split('/');
    wire::ServerMessage m;
    const Error e = call(r, &m);
    if (value) *value = m.value;
    return e;
  }
  Error listen(const QString& path) {
    wire::Request r;
    r.op = wire::Op::Listen;
    r.path = path.split('/');
    return call(r);
  }

  int count(wire::ServerMessage::Kind kind) const {
    int n = 0;
    for (const auto& m : messages) n += m.kind == kind;
    return n;
  }

  QWebSocket socket_;
  std::vector<wire::ServerMessage> messages;
  bool closed = false;
  qint64 nextId_ = 0;
};

class StoreGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = auth::SigningKeyPair::generate();
    store_ = std::make_shared<MemoryStore>();
    store_->setValueAt({"users", kUidA, "name"}, Value("Ada"));
    store_->setValueAt({"files", "fileA"}, Value(Value::Object{{"owner", kUidA}, {"name", "A's file"}}));
  }

  void start(StoreGatewayOptions options = {}) {
    if (!options.checkToken) {
      options.checkToken = [this](const QByteArray& token) -> std::optional<TokenIdentity> {
        const auto claims = auth::verifyIdToken(token, keys_.publicKey, kAudience, QDateTime::currentMSecsSinceEpoch());
        if (!claims) return std::nullopt;
        return TokenIdentity{claims->subject, claims->expiresAt * 1000};
      };
    }
    options.serviceKey = kServiceKey;
    gateway_ = std::make_unique<StoreGateway>(store_, options);
    QString problem;
    ASSERT_TRUE(gateway_->start(&problem)) << problem.toStdString();
  }

  auth::IdTokenClaims claims(const QString& uid) const {
    auth::IdTokenClaims c;
    c.issuer = QString::fromLatin1(auth::kIdTokenIssuer);
    c.audience = kAudience;
    c.subject = uid;
    c.issuedAt = QDateTime::currentSecsSinceEpoch();
    c.expiresAt = c.issuedAt + 3600;
    return c;
  }
  QByteArray token(const QString& uid) const { return auth::signIdToken(claims(uid), keys_.secretKey); }

  std::unique_ptr<WireClient> client() { return std::make_unique<WireClient>(gateway_->url()); }
  std::unique_ptr<WireClient> signedIn(const QString& uid) {
    auto c = client();
    EXPECT_FALSE(c->signIn(token(uid)));
    return c;
  }

  auth::SigningKeyPair keys_;
  std::shared_ptr<MemoryStore> store_;
  std::unique_ptr<StoreGateway> gateway_;
};

TEST_F(StoreGatewayTest, EachUserReadsAndWritesOnlyTheirOwnNodes) {
  start();
  auto a = signedIn(kUidA);
  auto b = signedIn(kUidB);
  Value name;
  EXPECT_FALSE(a->read("users/" + kUidA + "/name", &name));
  EXPECT_EQ(name, Value("Ada"));
  EXPECT_FALSE(a->write("users/" + kUidA + "/name", Value("Ada L.")));
  for (const QString& path : {"users/" + kUidA, QStringLiteral("files/fileA")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(b->read(path).code, Error::Code::PermissionDenied);
    EXPECT_EQ(b->listen(path).code, Error::Code::PermissionDenied);
    EXPECT_EQ(b->write(path + "/name", Value("taken")).code, Error::Code::PermissionDenied);
  }
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("Ada L."));
  EXPECT_EQ(store_->valueAt({"files", "fileA", "name"}), Value("A's file"));
  // Without a sign-in a connection is no user: only the public nodes.
  auto anonymous = client();
  EXPECT_EQ(anonymous->read("users/" + kUidA).code, Error::Code::PermissionDenied);
  EXPECT_FALSE(anonymous->read("status"));
}

TEST_F(StoreGatewayTest, ABadTokenOrServiceKeyClosesTheConnectionAndGrantsNothing) {
  start();
  const auth::SigningKeyPair otherKeys = auth::SigningKeyPair::generate();
  auth::IdTokenClaims expired = claims(kUidA);
  expired.issuedAt -= 7200;
  expired.expiresAt = QDateTime::currentSecsSinceEpoch() - 1;
  auth::IdTokenClaims otherAudience = claims(kUidA);
  otherAudience.audience = QStringLiteral("another-project");
  QByteArray tampered = token(kUidB);
  tampered[tampered.lastIndexOf('.') + 3] = tampered[tampered.lastIndexOf('.') + 3] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    QByteArray token;
    QByteArray serviceKey;
  };
  const std::vector<Case> cases = {
      {"another signing key", auth::signIdToken(claims(kUidA), otherKeys.secretKey), {}},
      {"expired", auth::signIdToken(expired, keys_.secretKey), {}},
      {"another audience", auth::signIdToken(otherAudience, keys_.secretKey), {}},
      {"tampered signature", tampered, {}},
      {"not a token", "garbage", {}},
      {"wrong service key", {}, "service-key-of-this-test-0123456789abcdeX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto conn = client();
    wire::Request r;
    r.op = wire::Op::Auth;
    r.token = c.token;
    r.serviceKey = c.serviceKey;
    const qint64 id = conn->send(r);
    // Whatever follows the refused sign-in on the same connection is never answered with data.
    conn->sendText("{\"op\":\"read\",\"id\":99,\"path\":\"users/" + kUidA.toUtf8() + "\"}");
    conn->sendText("{\"op\":\"update\",\"id\":100,\"entries\":[[\"users/" + kUidA.toUtf8() + "/name\",\"X\"]]}");
    std::optional<wire::ServerMessage> m = conn->reply(id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->error.code, Error::Code::PermissionDenied);
    ASSERT_TRUE(waitUntil([&] { return conn->closed; }));
    for (const auto& later : conn->messages) {
      if (later.re == 99 || later.re == 100) {
        EXPECT_TRUE(later.error) << "a request after a refused sign-in was served";
      }
    }
  }
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("Ada"));
  // The right key acts as the service, which the rules do not bind.
  auto service = client();
  EXPECT_FALSE(service->signInAsService(kServiceKey));
  EXPECT_FALSE(service->write("transcripts/fileA/words/w0", Value(Value::Object{{"name", "Hello"}})));
  EXPECT_EQ(store_->valueAt({"transcripts", "fileA", "words", "w0", "name"}), Value("Hello"));
}

TEST_F(StoreGatewayTest, ATokenThatLapsesLeavesTheConnectionActingForNobody) {
  StoreGatewayOptions options;
  // Tokens here hold for a moment only: "uid" valid until the time the test chose.
  qint64 expiresAt = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
  options.checkToken = [&](const QByteArray& token) -> std::optional<TokenIdentity> {
    return TokenIdentity{QString::fromUtf8(token), expiresAt};
  };
  start(options);
  auto a = client();
  ASSERT_FALSE(a->signIn(kUidA.toUtf8()));
  ASSERT_FALSE(a->listen("users/" + kUidA));
  // A new token that lapses in a moment replaces the first one.
  expiresAt = QDateTime::currentMSecsSinceEpoch() + 200;
  ASSERT_FALSE(a->signIn(kUidA.toUtf8()));
  ASSERT_TRUE(waitUntil([&] { return a->count(wire::ServerMessage::Kind::Principal) == 1; }));
  ASSERT_TRUE(waitUntil([&] { return a->count(wire::ServerMessage::Kind::Cancel) == 1; }));
  EXPECT_EQ(a->read("users/" + kUidA).code, Error::Code::PermissionDenied);
  EXPECT_EQ(a->write("users/" + kUidA + "/name", Value("late")).code, Error::Code::PermissionDenied);
  // A fresh token before it lapses keeps the connection acting for the user.
  expiresAt = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
  EXPECT_FALSE(a->signIn(kUidA.toUtf8()));
  EXPECT_FALSE(a->write("users/" + kUidA + "/name", Value("back")));
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("back"));
}

TEST_F(StoreGatewayTest, BadMessagesAreRefusedAndTheConnectionGoesOn) {
  start();
  auto a = signedIn(kUidA);
  struct Case {
    const char* what;
    QByteArray text;
    Error::Code code;
  };
  const QByteArray user = kUidA.toUtf8();
  const std::vector<Case> cases = {
      {"malformed JSON", "{\"op\":\"update\",\"id\":", Error::Code::BadRequest},
      {"not an object", "[]", Error::Code::BadRequest},
      {"dot-dot path", "{\"op\":\"update\",\"id\":50,\"entries\":[[\"users/" + user + "/../x\",1]]}", Error::Code::InvalidKey},
      {"control character", "{\"op\":\"update\",\"id\":51,\"entries\":[[\"users/" + user + "/a\\u0007b\",1]]}",
       Error::Code::InvalidKey},
      {"bad key inside a value", "{\"op\":\"update\",\"id\":52,\"entries\":[[\"users/" + user + "/name\",{\"a/b\":1}]]}",
       Error::Code::InvalidKey},
      {"half good update", "{\"op\":\"update\",\"id\":53,\"entries\":[[\"users/" + user + "/name\",\"X\"],[\"users/..\",1]]}",
       Error::Code::InvalidKey},
      {"dot-dot listen", "{\"op\":\"listen\",\"id\":54,\"path\":\"users/..\"}", Error::Code::InvalidKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = a->messages.size();
    a->sendText(c.text);
    ASSERT_TRUE(waitUntil([&] { return a->messages.size() > before; }));
    EXPECT_EQ(a->messages.back().error.code, c.code) << a->messages.back().error.message.toStdString();
  }
  a->socket_.sendBinaryMessage("binary");
  ASSERT_TRUE(waitUntil([&] { return a->count(wire::ServerMessage::Kind::Error) == 3; }));
  EXPECT_FALSE(a->closed);
  EXPECT_EQ(store_->valueAt({"users", kUidA}), Value(Value::Object{{"name", "Ada"}}));
  // The same connection still works.
  EXPECT_FALSE(a->write("users/" + kUidA + "/name", Value("still here")));
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("still here"));
}

TEST_F(StoreGatewayTest, AnOversizedMessageIsRefusedAndNothingOfItIsWritten) {
  StoreGatewayOptions options;
  options.limits.maxMessageBytes = 1024 * 1024;  // the default's behaviour at a size a test can send quickly
  start(options);
  auto a = signedIn(kUidA);
  auto other = signedIn(kUidA);
  const QByteArray huge = "{\"op\":\"update\",\"id\":70,\"entries\":[[\"users/" + kUidA.toUtf8() + "/name\",\"" +
                          QByteArray(4 * 1024 * 1024, 'x') + "\"]]}";
  a->sendText(huge);
  // The gateway does not read past its bound: the connection ends with "message too big".
  ASSERT_TRUE(waitUntil([&] { return a->closed; }));
  EXPECT_EQ(a->socket_.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("Ada"));
  // The gateway and its other connections go on.
  EXPECT_FALSE(other->write("users/" + kUidA + "/name", Value("unharmed")));
  auto again = signedIn(kUidA);
  Value name;
  EXPECT_FALSE(again->read("users/" + kUidA + "/name", &name));
  EXPECT_EQ(name, Value("unharmed"));
}

TEST_F(StoreGatewayTest, ListensAndWritesPerConnectionAreBounded) {
  StoreGatewayOptions options;
  options.limits.maxListens = 100;
  options.limits.writesPerSecond = 1;
  options.limits.writeBurst = 5;
  start(options);
  auto a = signedIn(kUidA);
  // 10,000 listens: the first hundred are followed, the rest refused, each with its answer.
  std::vector<qint64> ids;
  for (int i = 0; i < 10000; ++i) {
    wire::Request r;
    r.op = wire::Op::Listen;
    r.path = Path{"users", kUidA, QStringLiteral("n%1").arg(i)};
    ids.push_back(a->send(r));
  }
  int accepted = 0;
  int refused = 0;
  ASSERT_TRUE(waitUntil([&] {
    accepted = refused = 0;
    for (const auto& m : a->messages) {
      if (m.kind != wire::ServerMessage::Kind::Reply || m.re == 1) continue;  // 1: the sign-in
      if (m.error.code == Error::Code::ReadFailed) ++refused;
      if (!m.error) ++accepted;
    }
    return accepted + refused == 10000;
  }));
  EXPECT_EQ(accepted, 100);
  EXPECT_EQ(refused, 9900);
  // Writes beyond the burst are refused whole; the followed nodes still report changes.
  const int dataBefore = a->count(wire::ServerMessage::Kind::Data);
  int written = 0;
  for (int i = 0; i < 8; ++i) {
    wire::Request r;
    r.op = wire::Op::Update;
    r.entries = {{Path{"users", kUidA, QStringLiteral("n%1").arg(i)}, Value(i)},
                 {Path{"users", kUidA, QStringLiteral("m%1").arg(i)}, Value(i)}};
    const Error e = a->call(r);
    if (e) {
      EXPECT_EQ(e.code, Error::Code::WriteFailed);
    } else {
      ++written;
    }
  }
  EXPECT_LE(written, 6);  // the burst, and at most one more earned while the test ran
  EXPECT_GE(written, 5);
  for (int i = written; i < 8; ++i) EXPECT_TRUE(store_->valueAt({"users", kUidA, QStringLiteral("m%1").arg(i)}).isNull()) << i;
  EXPECT_GE(a->count(wire::ServerMessage::Kind::Data), dataBefore + written);
  EXPECT_FALSE(a->closed);
}

TEST_F(StoreGatewayTest, OnDisconnectRemovalsRunWhenTheSocketCloses) {
  start();
  auto a = signedIn(kUidA);
  auto watcher = signedIn(kUidA);
  ASSERT_FALSE(watcher->listen("users_online/" + kUidA));
  wire::Request od;
  od.op = wire::Op::OnDisconnect;
  od.path = Path{"users_online", kUidA, "SYS", "e1"};
  ASSERT_FALSE(a->call(od));
  ASSERT_FALSE(a->write("users_online/" + kUidA + "/SYS/e1", Value("here")));
  // Another user's removal is refused like any write of theirs.
  auto b = signedIn(kUidB);
  od.path = Path{"users_online", kUidA, "SYS", "e2"};
  EXPECT_EQ(b->call(od).code, Error::Code::PermissionDenied);

  a->socket_.close();
  ASSERT_TRUE(waitUntil([&] { return store_->valueAt({"users_online", kUidA}).isNull(); }));
  ASSERT_TRUE(waitUntil([&] {
    return !watcher->messages.empty() && watcher->messages.back().kind == wire::ServerMessage::Kind::Data &&
           watcher->messages.back().entries.back().second.isNull();
  }));
  EXPECT_TRUE(waitUntil([&] { return gateway_->connectionCount() == 2; }));
}

// A server whose clock runs two hours ahead: the client learns the offset from the hello, and
// the server timestamps of its own writes show at once on the server's clock, not its own.
TEST_F(StoreGatewayTest, TheClientEstimatesServerTimeOnTheGatewaysClock) {
  constexpr qint64 kAhead = 2 * 3600 * 1000;
  StoreGatewayOptions options;
  options.clock = [] { return QDateTime::currentMSecsSinceEpoch() + kAhead; };
  start(options);
  RemoteStoreOptions remote;
  remote.url = gateway_->url();
  auto store = std::make_shared<RemoteStore>(remote);
  Database db(store, QStringLiteral("shifted"));
  db.setIdToken(token(kUidA));
  std::vector<Value> connected;
  db.reference(".info/connected").observeEvent(EventType::Value, [&](const Snapshot& s) { connected.push_back(s.value()); });
  const qint64 beforeHello = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
  const qint64 afterHello = QDateTime::currentMSecsSinceEpoch();
  // The hello's time is as old as its trip when it arrives.
  EXPECT_LE(store->serverTimeOffsetMs(), kAhead);
  EXPECT_GE(store->serverTimeOffsetMs(), kAhead - (afterHello - beforeHello) - 1);
  ASSERT_TRUE(waitUntil([&] { return !connected.empty() && connected.back() == Value(true); }));

  std::vector<Value> seen;
  db.reference("users/" + kUidA + "/seen").observeEvent(EventType::Value, [&](const Snapshot& s) { seen.push_back(s.value()); });
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  db.reference("users/" + kUidA + "/seen").setValue(Value::serverTimestamp());
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  // The own write shows before the store answers (with a stamp of the store's own clock).
  ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
  const qint64 estimated = seen[1].toInt();
  EXPECT_GE(estimated, before + store->serverTimeOffsetMs());
  EXPECT_LE(estimated, after + store->serverTimeOffsetMs());
  EXPECT_GT(estimated, after + kAhead / 2);
}

TEST_F(StoreGatewayTest, UntilItSignsInAConnectionsMessagesAreBoundedFarLower) {
  start();  // the defaults: 64 KiB before a sign-in, the store's 64 MiB after it
  const QByteArray name(100 * 1024, 'x');
  const QByteArray write =
      "{\"op\":\"update\",\"id\":70,\"entries\":[[\"users/" + kUidA.toUtf8() + "/name\",\"" + name + "\"]]}";
  struct Case {
    const char* name;
    std::function<std::unique_ptr<WireClient>()> connect;
    bool served;
  };
  const Case cases[] = {
      {"not signed in", [&] { return client(); }, false},
      {"signed in as nobody",
       [&] {
         auto c = client();
         wire::Request r;
         r.op = wire::Op::Auth;
         EXPECT_FALSE(c->call(r));
         return c;
       },
       false},
      {"signed in as the user", [&] { return signedIn(kUidA); }, true},
      {"signed in as the service",
       [&] {
         auto c = client();
         EXPECT_FALSE(c->signInAsService(kServiceKey));
         return c;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->setValueAt({"users", kUidA, "name"}, Value("Ada"));
    auto connection = c.connect();
    connection->sendText(write);
    if (c.served) {
      const std::optional<wire::ServerMessage> reply = connection->reply(70);
      ASSERT_TRUE(reply);
      EXPECT_FALSE(reply->error) << reply->error.message.toStdString();
      EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value(QString::fromLatin1(name)));
    } else {
      // Refused from the frame's header: the connection ends with "message too big".
      ASSERT_TRUE(waitUntil([&] { return connection->closed; }));
      EXPECT_EQ(connection->socket_.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
      EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("Ada"));
    }
  }
}

TEST_F(StoreGatewayTest, WithoutACertificateOnlyLoopbackIsServed) {
  StoreGatewayOptions options;
  options.address = QHostAddress::AnyIPv4;
  StoreGateway gateway(store_, options);
  QString problem;
  EXPECT_FALSE(gateway.start(&problem));
  EXPECT_FALSE(problem.isEmpty());
}

}  // namespace

namespace {

// Opens a WebSocket by hand on `socket`, from the address `from` (which QWebSocket cannot choose):
// what the gateway sent until the end of its answer's head, and possibly more.
QByteArray openByHand(QTcpSocket& socket, const QUrl& url, const QHostAddress& from = QHostAddress::LocalHost) {
  EXPECT_TRUE(socket.bind(from)) << socket.errorString().toStdString();
  socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(url.port()));
  EXPECT_TRUE(socket.waitForConnected(10000));
  socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  QByteArray answer;
  EXPECT_TRUE(waitUntil([&] {
    answer += socket.readAll();
    return answer.contains("\r\n\r\n");
  }));
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 101")) << answer.toStdString();
  return answer;
}

// A client from another computer (another loopback address): whether the gateway serves it,
// that is, whether its first message is the hello.
class ClientFrom {
 public:
  ClientFrom(const QUrl& url, const QHostAddress& from) {
    QByteArray bytes = openByHand(socket_, url, from);
    bytes.remove(0, bytes.indexOf("\r\n\r\n") + 4);
    // The first frame, unmasked as the gateway sends it: its opcode and payload.
    waitUntil([&] {
      bytes += socket_.readAll();
      if (bytes.size() < 2) return socket_.state() != QAbstractSocket::ConnectedState;
      qsizetype length = bytes[1] & 0x7f;
      qsizetype at = 2;
      if (length == 126 && bytes.size() >= 4) {
        length = (qsizetype(quint8(bytes[2])) << 8) | quint8(bytes[3]);
        at = 4;
      }
      if (length > 126 || bytes.size() < at + length) return socket_.state() != QAbstractSocket::ConnectedState;
      opcode_ = bytes[0] & 0x0f;
      payload_ = bytes.mid(at, length);
      return true;
    });
  }

  bool served() const {
    QString error;
    const auto m = wire::parseServerMessage(payload_, wire::Limits(), &error);
    return opcode_ == 1 && m && m->kind == wire::ServerMessage::Kind::Hello;
  }
  // The code of a close frame, 0 for any other.
  int closeCode() const {
    return opcode_ == 8 && payload_.size() >= 2 ? (int(quint8(payload_[0])) << 8) | quint8(payload_[1]) : 0;
  }

 private:
  QTcpSocket socket_;
  int opcode_ = -1;
  QByteArray payload_;
};

// A client that signs in, asks for a removal on disconnect and then goes silent: it never reads
// again, so it answers none of the gateway's pings, as a computer that lost its network would.
class SilentClient {
 public:
  SilentClient(const QUrl& url, const QString& uid, const QString& path) {
    openByHand(socket_, url);
    sendFrame("{\"op\":\"auth\",\"id\":1,\"uid\":\"" + uid.toUtf8() + "\"}");
    sendFrame("{\"op\":\"onDisconnect\",\"id\":2,\"path\":\"" + path.toUtf8() + "\"}");
    sendFrame("{\"op\":\"update\",\"id\":3,\"entries\":[[\"" + path.toUtf8() + "\",\"here\"]]}");
  }

 private:
  // One masked text frame (clients mask what they send).
  void sendFrame(const QByteArray& payload) {
    QByteArray frame;
    frame += char(0x81);
    frame += char(0x80 | payload.size());  // the messages here are under 126 bytes
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
    socket_.write(frame);
    socket_.flush();
  }

  QTcpSocket socket_;
};

TEST_F(StoreGatewayTest, AConnectionThatStopsAnsweringLosesItsPresenceWhenItsLeaseLapses) {
  StoreGatewayOptions options;
  options.trustClaimedUids = true;
  options.leaseMs = 1500;  // long enough that a busy machine's stall does not end the live client
  start(options);
  SilentClient silent(gateway_->url(), kUidA, "users_online/" + kUidA + "/SYS/e1");
  ASSERT_TRUE(waitUntil([&] { return store_->valueAt({"users_online", kUidA, "SYS", "e1"}) == Value("here"); }));
  ASSERT_EQ(gateway_->connectionCount(), 1);
  // A connection that does answer keeps its lease all the while.
  auto live = signedIn(kUidB);
  ASSERT_FALSE(live->write("users_online/" + kUidB + "/SYS/e1", Value("here")));
  ASSERT_TRUE(waitUntil([&] { return store_->valueAt({"users_online", kUidA}).isNull(); }));
  EXPECT_EQ(gateway_->connectionCount(), 1);
  EXPECT_FALSE(live->closed);
  EXPECT_EQ(store_->valueAt({"users_online", kUidB, "SYS", "e1"}), Value("here"));
}


// Returns once a write of `db` has been answered.
void catchUpWith(Database& db) {
  bool done = false;
  db.reference("users/" + kUidA + "/barrier").setValue(QDateTime::currentMSecsSinceEpoch(), [&](const Error&, const Reference&) {
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(StoreGatewayTest, WithACertificateTheClientTalksTls) {
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir.path()));
  StoreGatewayOptions options;
  options.certificateFile = dir.path() + "/cert.pem";
  options.privateKeyFile = dir.path() + "/key.pem";
  start(options);
  ASSERT_EQ(gateway_->url().scheme(), QStringLiteral("wss"));

  RemoteStoreOptions remote;
  remote.url = gateway_->url();
  remote.caCertificateFile = dir.path() + "/cert.pem";
  Database db(std::make_shared<RemoteStore>(remote), QStringLiteral("tls"));
  db.setIdToken(token(kUidA));
  bool done = false;
  Error error;
  db.reference("users/" + kUidA + "/name").setValue("over TLS", [&](const Error& e, const Reference&) {
    error = e;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(error) << error.message.toStdString();
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("over TLS"));

  // A client that does not trust the certificate never connects.
  RemoteStoreOptions untrusting;
  untrusting.url = gateway_->url();
  untrusting.reconnectMs = 50;
  Database stranger(std::make_shared<RemoteStore>(untrusting), QStringLiteral("stranger"));
  stranger.setIdToken(token(kUidA));
  stranger.rootReference();
  bool strangerDone = false;
  stranger.reference("users/" + kUidA + "/name").setValue("untrusted", [&](const Error&, const Reference&) { strangerDone = true; });
  for (int i = 0; i < 20; ++i) {
    db.reference("users/" + kUidA + "/n").setValue(i);  // time passes with traffic on the trusted client
    catchUpWith(db);
  }
  EXPECT_FALSE(stranger.isConnected());
  EXPECT_FALSE(strangerDone);
  EXPECT_EQ(store_->valueAt({"users", kUidA, "name"}), Value("over TLS"));
}

// A client that cannot keep its connection (it does not trust the certificate) goes away while its
// socket's loss may still be queued: nothing of it runs once it is gone.
TEST_F(StoreGatewayTest, AClientGoneWhileItsConnectionDropsLeavesNothingBehind) {
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir.path()));
  StoreGatewayOptions options;
  options.certificateFile = dir.path() + "/cert.pem";
  options.privateKeyFile = dir.path() + "/key.pem";
  start(options);
  RemoteStoreOptions untrusting;
  untrusting.url = gateway_->url();
  untrusting.reconnectMs = 1;
  for (int round = 0; round < 40; ++round) {
    {
      Database stranger(std::make_shared<RemoteStore>(untrusting), QStringLiteral("stranger"));
      stranger.setIdToken(token(kUidA));
      stranger.rootReference();
      // Gone after a varying number of its attempts, some in the middle of one.
      const qint64 until = QDateTime::currentMSecsSinceEpoch() + round % 8;
      waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() >= until; }, 1000);
      EXPECT_FALSE(stranger.isConnected());
    }
    // Whatever the gone client's sockets still had queued is delivered here.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(StoreGatewayTest, OneAddressHoldsABoundedNumberOfConnectionsWhileOthersAreServed) {
  StoreGatewayOptions options;
  options.maxConnectionsPerAddress = 3;
  start(options);
  std::vector<std::unique_ptr<WireClient>> here;
  for (int i = 0; i < 3; ++i) here.push_back(client());
  ASSERT_EQ(gateway_->connectionCount(), 3);
  // One more from the same computer is told to try again later, and is never served...
  ClientFrom fourth(gateway_->url(), QHostAddress(QStringLiteral("127.0.0.1")));
  EXPECT_FALSE(fourth.served());
  EXPECT_EQ(fourth.closeCode(), 1013);
  // ...while another computer is.
  ClientFrom elsewhere(gateway_->url(), QHostAddress(QStringLiteral("127.0.0.2")));
  EXPECT_TRUE(elsewhere.served());
  // A place given up is a place free again.
  here.pop_back();
  ASSERT_TRUE(waitUntil([&] { return gateway_->connectionCount() == 3; }));
  ClientFrom again(gateway_->url(), QHostAddress(QStringLiteral("127.0.0.1")));
  EXPECT_TRUE(again.served());
}

}  // namespace
