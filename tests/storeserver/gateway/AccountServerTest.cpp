// The accounts of a networked store: the gateway's HTTPS calls over the PostgreSQL account tables,
// the bounded request reader in front of them, and the remote authentication client that talks to
// them — one account made on one computer signs in on another, and its token opens the store.
#include "TestCertificate.h"
#include "storeserver/gateway/AccountServer.h"
#include "storeserver/gateway/GatewayConfig.h"
#include "storeserver/gateway/HttpRequestReader.h"
#include "storeserver/gateway/StoreGateway.h"

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/RemoteAuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/RemoteStore.h"
#include "storeserver/CheapPasswordHash.h"
#include "storeserver/PostgresAccountStore.h"
#include "storeserver/PostgresTestDatabase.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

using namespace storeserver;
using testsupport::waitUntil;

namespace {

// Checks the account side of a networked store at several depths, from the bare request reader and
// hand-written HTTP on raw sockets to the remote client and whole nivora-store programs. The
// fixture opens the account tables on a test PostgreSQL database, and a test then adjusts a set of
// options and starts the server from them. The in-process server reads its time from the fixture's
// clock, so locks and token refreshes are reached by adding to a number instead of waiting. The
// raw helpers pin down statuses and codes, while the client tests show what a user keeps or loses
// on the same answers.
const QString kAudience = QStringLiteral("nivora-test");
// Long enough to pass the sign-up's password rule, which the refusal table shows turning away
// "short" as weak. addAccount hashes this same text, so credentials() with its default password
// signs in to accounts made either way.
const QString kPassword = QStringLiteral("correct horse battery");

// Each row is fed to the reader twice, whole and byte by byte, because a socket may deliver a
// request in pieces of any size. The reader is used here without a socket, so the result depends
// on nothing but the bytes.
TEST(HttpRequestReaderTest, OnlyABoundedPostWithALengthIsRead) {
  struct Case {
    const char* name;
    QByteArray bytes;
    HttpRequestReader::State state;
    int refusal;
  };
  // 20000 bytes are more than both limits given to the readers below (8192 and 16384), so the head
  // that never ends is refused before all of it has been taken in.
  const QByteArray big(20000, 'x');
  // The refusal is the HTTP status to answer with, and 0 while the request is still being read or
  // is done. A declared length of 16385 is one over the limit of 16384 and gives 413 before any
  // body arrives, while the 20-digit length does not fit 64 bits and counts as malformed, 400. Two
  // differing lengths are refused too, since they leave open where the body ends.
  const Case cases[] = {
      {"complete", "POST /accounts/signIn?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}", HttpRequestReader::State::Done, 0},
      {"body still coming", "POST /a HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}", HttpRequestReader::State::Reading, 0},
      {"head still coming", "POST /a HTTP/1.1\r\nContent-Len", HttpRequestReader::State::Reading, 0},
      {"no length", "POST /a HTTP/1.1\r\nHost: h\r\n\r\n", HttpRequestReader::State::Refused, 411},
      {"chunked", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HttpRequestReader::State::Refused, 501},
      {"too long a body", "POST /a HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", HttpRequestReader::State::Refused, 413},
      {"huge length", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", HttpRequestReader::State::Refused, 400},
      {"two lengths", "POST /a HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", HttpRequestReader::State::Refused, 400},
      {"signed length", "POST /a HTTP/1.1\r\nContent-Length: -2\r\n\r\n", HttpRequestReader::State::Refused, 400},
      {"get", "GET /a HTTP/1.1\r\n\r\n", HttpRequestReader::State::Refused, 405},
      {"endless head", "POST /a HTTP/1.1\r\nX: " + big, HttpRequestReader::State::Refused, 431},
      {"not http", "HELLO\r\n\r\n", HttpRequestReader::State::Refused, 400},
      {"other version", "POST /a HTTP/2.0\r\nContent-Length: 0\r\n\r\n", HttpRequestReader::State::Refused, 505},
      {"bare line feeds", "POST /a HTTP/1.1\nContent-Length: 0\n\r\n\r\n", HttpRequestReader::State::Refused, 400},
      {"control character in the path", "POST /a\x01 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", HttpRequestReader::State::Refused, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader gathers state over its feeds, so every row needs a fresh one.
    HttpRequestReader whole(8192, 16384);
    EXPECT_EQ(whole.feed(c.bytes), c.state);
    EXPECT_EQ(whole.refusal(), c.refusal);
    // Byte by byte the answer is the same.
    HttpRequestReader pieces(8192, 16384);
    // Feeding goes on after a refusal, so this also requires a refused reader to stay refused: the
    // endless head is turned down partway and must not fall back to Reading on the bytes that
    // follow.
    for (const char b : c.bytes) pieces.feed(QByteArray(1, b));
    EXPECT_EQ(pieces.state(), c.state);
  }
  // The declared length of 2 decides where the body ends: "{}" is kept and "trailing" is left out.
  // The query is cut from the path, so calls can be matched by their path alone.
  HttpRequestReader reader(8192, 16384);
  reader.feed("POST /accounts/signIn?x=1 HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}trailing");
  EXPECT_EQ(reader.path(), "/accounts/signIn");
  EXPECT_EQ(reader.body(), "{}");
}

// One request on its own connection, as bytes, and the answer's status and JSON.
struct RawAnswer {
  // Stays 0 when no status line came back, for instance after a refused connection, and so matches
  // none of the statuses the tests expect.
  int status = 0;
  // Empty when the answer carries no JSON object.
  QJsonObject body;
  QByteArray raw;
};

// `from`: the client's own address (any of 127.0.0.0/8 stands for another computer).
RawAnswer rawRequest(const QUrl& url, const QByteArray& bytes, const QString& caFile = {},
                     const QHostAddress& from = QHostAddress()) {
  QSslSocket socket;
  // A socket's own address has to be chosen before it connects. A null address skips this and
  // leaves the choice to the system.
  if (!from.isNull()) {
    EXPECT_TRUE(socket.bind(from)) << socket.errorString().toStdString();
  }
  RawAnswer answer;
  // Set on an error as well as on a disconnect: a connection that was never made reports an error
  // but no disconnect, and the wait below would otherwise run to its time limit.
  bool closed = false;
  QObject::connect(&socket, &QAbstractSocket::disconnected, [&] { closed = true; });
  QObject::connect(&socket, &QAbstractSocket::errorOccurred, [&](QAbstractSocket::SocketError) { closed = true; });
  QObject::connect(&socket, &QIODevice::readyRead, [&] { answer.raw += socket.readAll(); });
  if (url.scheme() == QLatin1String("https")) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    QFile file(caFile);
    // Adds the test's certificate to the authorities trusted by default, so the handshake with a
    // server using that certificate can be verified. Without a readable file nothing is added and
    // verification rests on the defaults.
    if (file.open(QIODevice::ReadOnly)) ssl.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    socket.setSslConfiguration(ssl);
    socket.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
  } else {
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
  }
  // The connection is still being made at this point. Qt queues the bytes and sends them once
  // connected, or for HTTPS once the handshake is done.
  socket.write(bytes);
  // Done once the server closed or its whole answer is in.
  auto complete = [&] {
    // The head ends at the blank line, and the 4 skips its "\r\n\r\n". With "Content-Length: 2"
    // the answer is complete at end + 4 + 2 bytes. The head is lowercased so that the header's
    // spelling does not matter, and 16 is the length of "content-length: ". An answer without that
    // header is complete only when the server closes.
    const qsizetype end = answer.raw.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QByteArray head = answer.raw.left(end).toLower();
    const qsizetype at = head.indexOf("content-length: ");
    return at >= 0 && answer.raw.size() - end - 4 >= head.mid(at + 16, head.indexOf('\r', at) - at - 16).toInt();
  };
  EXPECT_TRUE(waitUntil([&] { return closed || complete(); }));
  // Picks up bytes that arrived with the close and were not yet delivered through readyRead.
  answer.raw += socket.readAll();
  // "HTTP/1.1 404 Not Found" splits at the spaces, so element 1 is "404" however many words the
  // reason has.
  const QList<QByteArray> statusLine = answer.raw.left(answer.raw.indexOf("\r\n")).split(' ');
  if (statusLine.size() >= 2) answer.status = statusLine[1].toInt();
  answer.body = QJsonDocument::fromJson(answer.raw.mid(answer.raw.indexOf("\r\n\r\n") + 4)).object();
  return answer;
}

// Takes the body as bytes, not as JSON, so a test can send a broken or oversized body inside an
// otherwise correct request. The length is counted from the body, which keeps the two in
// agreement.
QByteArray postBytes(const char* path, const QByteArray& body) {
  return QByteArray("POST ") + path + " HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Leaves the client's address to the system. Tests in which the address matters use callFrom
// instead.
RawAnswer call(const QUrl& url, const char* path, const QJsonObject& body, const QString& caFile = {}) {
  return rawRequest(url, postBytes(path, QJsonDocument(body).toJson(QJsonDocument::Compact)), caFile);
}

// Passes no certificate file, so it is meant for the servers that tests start over plain HTTP on
// loopback.
RawAnswer callFrom(const QHostAddress& from, const QUrl& url, const char* path, const QJsonObject& body) {
  return rawRequest(url, postBytes(path, QJsonDocument(body).toJson(QJsonDocument::Compact)), {}, from);
}

// The server tells clients apart by their source address, and three loopback addresses give a test
// three computers on one machine. On Linux the whole 127 range is local, so binding to them needs
// no setup.
const QHostAddress kOwnersComputer(QStringLiteral("127.0.0.1"));
const QHostAddress kStrangersComputer(QStringLiteral("127.0.0.2"));
const QHostAddress kThirdComputer(QStringLiteral("127.0.0.3"));

// Gives 0 when the answer has no error object, because each missing step in the chain yields an
// empty value. A success and a body that could not be parsed therefore both read as 0, and tests
// that need to tell them apart check the status as well.
int errorCode(const RawAnswer& a) { return a.body.value("error").toObject().value("code").toInt(); }


// Holds what a test's server needs: the database, the account tables opened on it, the signing
// keys, a folder and the clock. SetUp stops short of starting a server, so that a test can change
// the options first, and tests that move time do so through now_.
class AccountServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the account store below is opened with this database's connection
    // string.
    ASSERT_TRUE(database_.isValid()) << database_.error().toStdString();
    ASSERT_TRUE(auth::crypto::initialize());
    accounts_ = std::make_unique<PostgresAccountStore>(database_.conninfo(), keys_);
    QString error;
    ASSERT_TRUE(accounts_->open(&error)) << error.toStdString();
  }

  // Returns a fresh set for a plain HTTP server on loopback. Tests change their own copy (a
  // timeout, the reset limits, a certificate) before handing it to start().
  AccountServerOptions options() {
    AccountServerOptions o;
    // A plain pointer: the fixture keeps ownership, so the account store has to outlive the
    // server.
    o.accounts = accounts_.get();
    o.audience = kAudience;
    o.outboxFolder = dir_.path() + "/outbox";
    // Reads now_ at every call instead of copying it, so adding to now_ moves the running server's
    // time at once.
    o.clock = [this] { return now_; };
    // Password hashing is slow by design. The lowest cost keeps tests with many sign-ins short.
    o.passwordHashCost = auth::crypto::PasswordHashCost::lowest();
    return o;
  }

  void start(AccountServerOptions o) {
    server_ = std::make_unique<AccountServer>(std::move(o));
    QString problem;
    ASSERT_TRUE(server_->start(&problem)) << problem.toStdString();
  }

  QJsonObject credentials(const QString& email, const QString& password = kPassword) {
    return {{"email", email}, {"password", password}};
  }

  // An account whose password is kPassword, hashed at the lowest cost (see cheapPasswordHash).
  QString addAccount(const QString& email) {
    // Writes straight to the account tables without a server call, so a test that is not about
    // signing up has its account without using any of the server's limits.
    const auth::AccountAnswer made = auth::insertNewAccount(*accounts_, email, cheapPasswordHash(kPassword.toUtf8()), now_);
    EXPECT_TRUE(made.account);
    // A failed insert is reported by the check above and gives an empty uid, instead of reading an
    // account that is not there.
    return made.account ? made.account->uid : QString();
  }

  // In milliseconds. It starts at the real time and then moves only when a test adds to it, so a
  // slow run does not age a token or a lock.
  qint64 now_ = QDateTime::currentMSecsSinceEpoch();
  // Members are destroyed in reverse order, so the server goes first, then the account store, and
  // the database they use goes last.
  PostgresTestDatabase database_;
  QTemporaryDir dir_;
  const auth::SigningKeyPair keys_ = auth::SigningKeyPair::generate();
  std::unique_ptr<PostgresAccountStore> accounts_;
  std::unique_ptr<AccountServer> server_;
};

// One account's whole life in order, with the later steps resting on the earlier ones: the
// refusals need ann to exist and bob not to, and the refresh and sign-out use the session from the
// one successful sign-in.
TEST_F(AccountServerTest, SignUpSignInRefreshAndSignOutAnswerWithTheClientsCodes) {
  // Capturing starts before the server does, so the check for secrets at the end covers everything
  // logged in between.
  testsupport::LogCapture log;
  start(options());
  const QUrl url = server_->url();
  EXPECT_EQ(url.scheme(), QStringLiteral("http"));

  // The spaces and capitals are there on purpose: the account must be kept under the trimmed,
  // lowercase address, which the sign-in further down then uses.
  const RawAnswer made = call(url, "/accounts/signUp", credentials(" Ann@Example.com "));
  ASSERT_EQ(made.status, 200) << made.raw.toStdString();
  const QString uid = made.body.value("uid").toString();
  EXPECT_TRUE(auth::isUidForm(uid));
  EXPECT_EQ(made.body.value("email").toString(), QStringLiteral("ann@example.com"));
  EXPECT_FALSE(made.body.contains("idToken"));  // a sign-up does not sign in

  struct Refusal {
    const char* name;
    const char* path;
    QJsonObject body;
    int status;
    int code;
  };
  // The order matters. The two refused sign-ups for bob must leave no account behind, or the
  // sign-in and the password reset for bob further down would not answer 404.
  const Refusal refusals[] = {
      {"address taken", "/accounts/signUp", credentials("ann@example.com"), 409, auth::kEmailInUse},
      {"weak password", "/accounts/signUp", credentials("bob@example.com", "short"), 400, auth::kWeakPassword},
      {"bad address", "/accounts/signUp", credentials("not an address"), 400, auth::kInvalidEmail},
      {"no account", "/accounts/signIn", credentials("bob@example.com"), 404, auth::kNoSuchAccount},
      {"wrong password", "/accounts/signIn", credentials("ann@example.com", "wrong password"), 401, auth::kWrongPassword},
      {"forged session", "/accounts/token", {{"uid", uid}, {"sessionSecret", "AAAA"}}, 401, auth::kSessionInvalid},
      {"reset for nobody", "/accounts/passwordReset", {{"email", "bob@example.com"}}, 404, auth::kNoSuchAccount},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const RawAnswer a = call(url, r.path, r.body);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(errorCode(a), r.code);
    // The wording comes from the same function on both sides, so the text a user sees does not
    // depend on whether the client or the server found the error.
    EXPECT_EQ(a.body.value("error").toObject().value("message").toString(), auth::authErrorDescription(r.code));
  }

  const RawAnswer signedIn = call(url, "/accounts/signIn", credentials("ann@example.com"));
  ASSERT_EQ(signedIn.status, 200);
  EXPECT_TRUE(signedIn.raw.contains("Cache-Control: no-store"));
  const QByteArray token = signedIn.body.value("idToken").toString().toLatin1();
  // Verified with the public key alone, as a store's gateway does it, and at the server's time,
  // not the machine's.
  const auto claims = auth::verifyIdToken(token, accounts_->signingKeys().publicKey, kAudience, now_);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->subject, uid);
  const QJsonObject session{{"uid", uid}, {"sessionSecret", signedIn.body.value("sessionSecret")}};

  // 56 minutes into a token life of 3600 seconds: 4 minutes are left, so this is a refresh of a
  // token that has not yet expired.
  now_ += 56 * 60 * 1000;
  const RawAnswer refreshed = call(url, "/accounts/token", session);
  ASSERT_EQ(refreshed.status, 200);
  // Tokens count whole seconds, so the milliseconds are dropped before the hour is added. For now_
  // = 1700000000999 the expected value is 1700003600000, not 1700003600999.
  EXPECT_EQ(static_cast<qint64>(refreshed.body.value("expiresAt").toDouble()), (now_ / 1000 + 3600) * 1000);
  // A refresh does not hand out a new secret. The one from the sign-in stays valid, and the
  // sign-out below uses it.
  EXPECT_FALSE(refreshed.body.contains("sessionSecret"));
  // Another account's uid with this secret opens nothing.
  const RawAnswer other = call(url, "/accounts/signUp", credentials("bob@example.com"));
  EXPECT_EQ(errorCode(call(url, "/accounts/token", {{"uid", other.body.value("uid")}, {"sessionSecret", session.value("sessionSecret")}})),
            auth::kSessionInvalid);

  EXPECT_EQ(call(url, "/accounts/signOut", session).status, 200);
  EXPECT_EQ(errorCode(call(url, "/accounts/token", session)), auth::kSessionInvalid);

  EXPECT_EQ(call(url, "/accounts/passwordReset", {{"email", "ann@example.com"}}).status, 200);
  // The e-mail check: whether an address has an account and how it signs in, nothing more.
  EXPECT_EQ(call(url, "/accounts/lookup", {{"email", "ANN@example.com"}}).body,
            (QJsonObject{{"exists", true}, {"provider", "password"}}));
  // The whole object is compared, so an extra field would fail the test. An unknown address gets
  // no provider.
  EXPECT_EQ(call(url, "/accounts/lookup", {{"email", "carl@example.com"}}).body, (QJsonObject{{"exists", false}}));
  // One file for ann's reset. The refused reset for bob in the table above must not have written
  // any.
  EXPECT_EQ(QDir(dir_.path() + "/outbox").entryList(QDir::Files).size(), 1);

  // Nothing secret reaches the log: no password, token, session secret or address.
  for (const QString& secret : {kPassword, QString::fromLatin1(token), session.value("sessionSecret").toString(),
                                QStringLiteral("ann@example.com")}) {
    EXPECT_FALSE(log.contains(secret));
  }
}

// All requests come from one address here, so this shows the lock itself. That it holds for the
// guessing computer and not for others is checked with callFrom in a later test.
TEST_F(AccountServerTest, TenWrongPasswordsLockTheAccountOnTheServer) {
  start(options());
  const QUrl url = server_->url();
  ASSERT_EQ(call(url, "/accounts/signUp", credentials("ann@example.com")).status, 200);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(errorCode(call(url, "/accounts/signIn", credentials("ann@example.com", "wrong one"))), auth::kWrongPassword);
  // The right password is refused as well. If it were let through, the lock would not stop someone
  // who guesses it on the eleventh try.
  const RawAnswer locked = call(url, "/accounts/signIn", credentials("ann@example.com"));
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(errorCode(locked), auth::kTooManyAttempts);
  // now_ stood still during the attempts, so this is exactly 15 minutes after the lock began, and
  // the lock must already be over at that moment.
  now_ += 15 * 60 * 1000;
  EXPECT_EQ(call(url, "/accounts/signIn", credentials("ann@example.com")).status, 200);
}

// A signed-in account's status 10 becomes 30 and any other stays; a raise the store could not
// write is tried again, so that the account does not stay unverified.
TEST_F(AccountServerTest, ANewAccountCountsAsVerifiedOnceItHasSignedIn) {
  auto store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database service(store, QStringLiteral("service"));
  service.setPrincipal(clouddb::Principal::service());
  AccountServerOptions o = options();
  // Gives the server a database to follow and write as the service. Tests that leave this unset
  // get no raising of the status.
  o.serviceDatabase = &service;
  start(o);
  const QUrl url = server_->url();
  struct Case {
    const char* email;
    qint64 written;  // by the application after its first sign-in
    qint64 expected;
    bool firstRaiseFails = false;  // the store cannot write it the first time
  };
  // ann goes from 10 to 30, bob's 20 must stay, and cid goes from 10 to 30 although the first
  // attempt to write the 30 fails.
  const Case cases[] = {{"ann@example.com", 10, 30}, {"bob@example.com", 20, 20}, {"cid@example.com", 10, 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    const QString uid = call(url, "/accounts/signUp", credentials(c.email)).body.value("uid").toString();
    ASSERT_EQ(call(url, "/accounts/signIn", credentials(c.email)).status, 200);
    // Armed before the status is written, because the server may react to the new value at once.
    if (c.firstRaiseFails) store->failNextWrite();
    store->setValueAt({"users", uid, "status"}, clouddb::Value(c.written));
    // A change can be waited for, but the absence of one cannot. For bob the test therefore raises
    // a second account, xbob, written after bob's 20, and looks at bob's status only once xbob has
    // reached 30.
    if (c.expected != c.written) {
      EXPECT_TRUE(waitUntil([&] { return store->valueAt({"users", uid, "status"}) == clouddb::Value(c.expected); }));
    } else {
      // Another account raised meanwhile shows the follower has acted on what it saw.
      const QString other = call(url, "/accounts/signUp", credentials(QStringLiteral("x") + c.email)).body.value("uid").toString();
      ASSERT_EQ(call(url, "/accounts/signIn", credentials(QStringLiteral("x") + c.email)).status, 200);
      store->setValueAt({"users", other, "status"}, clouddb::Value(qint64(10)));
      EXPECT_TRUE(waitUntil([&] { return store->valueAt({"users", other, "status"}) == clouddb::Value(qint64(30)); }));
      EXPECT_EQ(store->valueAt({"users", uid, "status"}), clouddb::Value(c.written));
    }
  }
}

TEST_F(AccountServerTest, MalformedAndOversizedRequestsAreRefusedAndTheServerGoesOn) {
  AccountServerOptions o = options();
  // The unfinished request is answered when this time runs out, so a short limit keeps that row
  // quick.
  o.requestTimeoutMs = 500;
  start(o);
  const QUrl url = server_->url();
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
  };
  // The rows run against one server in turn, so each also shows that the one before did no lasting
  // harm. The unfinished row declares 100 bytes and sends 1, which leaves the server waiting until
  // its limit and then answering 408.
  const Case cases[] = {
      {"not JSON", postBytes("/accounts/signIn", "{\"email\": "), 400},
      {"JSON but no object", postBytes("/accounts/signIn", "[1, 2]"), 400},
      {"unknown call", postBytes("/accounts/deleteEverything", "{}"), 404},
      {"no length", "POST /accounts/signIn HTTP/1.1\r\nHost: t\r\n\r\n{}", 411},
      {"oversized body", postBytes("/accounts/signIn", QByteArray(100 * 1024, ' ')), 413},
      {"a GET", "GET /accounts/signIn HTTP/1.1\r\nHost: t\r\n\r\n", 405},
      // A client that never finishes its request is answered and let go.
      {"unfinished", "POST /accounts/signIn HTTP/1.1\r\nContent-Length: 100\r\n\r\n{", 408},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rawRequest(url, c.bytes).status, c.status);
  }
  // An ordinary sign-up from the same computer still works after all the refusals.
  EXPECT_EQ(call(url, "/accounts/signUp", credentials("ann@example.com")).status, 200);
}

TEST_F(AccountServerTest, WhileTheDatabaseIsOutOfReachEveryCallIsAnErrorAndNoSessionEnds) {
  start(options());
  const QUrl url = server_->url();
  // The account and its session are made while the database still answers; afterwards neither
  // could be.
  const QString uid = addAccount("ann@example.com");
  const RawAnswer signedIn = call(url, "/accounts/signIn", credentials("ann@example.com"));
  ASSERT_EQ(signedIn.status, 200);
  const QJsonObject session{{"uid", uid}, {"sessionSecret", signedIn.body.value("sessionSecret")}};

  // The call returns a description of what went wrong, and an empty one means the switch worked.
  ASSERT_EQ(database_.setReachable(false), QString());
  struct Case {
    const char* name;
    const char* path;
    QJsonObject body;
  };
  // The wrong password is answered like the right one: without the tables the server cannot tell
  // them apart, so a 401 would be a guess. The same goes for "no such account" in the e-mail
  // check, which must be an error and not a plain no.
  const Case cases[] = {
      {"sign-out", "/accounts/signOut", session},
      {"refresh", "/accounts/token", session},
      {"the e-mail check", "/accounts/lookup", {{"email", "ann@example.com"}}},
      {"sign-in", "/accounts/signIn", credentials("ann@example.com")},
      {"wrong password", "/accounts/signIn", credentials("ann@example.com", "wrong password")},
      {"sign-up", "/accounts/signUp", credentials("bob@example.com")},
      {"password reset", "/accounts/passwordReset", {{"email", "ann@example.com"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawAnswer a = call(url, c.path, c.body);
    EXPECT_EQ(a.status, 503) << a.raw.toStdString();
    // The code matters more than the status here. The remote client signs its user out on
    // kSessionInvalid, so an outage reported that way would end sessions that are still good.
    EXPECT_EQ(errorCode(a), auth::kInternalError);
    EXPECT_EQ(a.body.value("error").toObject().value("message").toString(),
              auth::authErrorDescription(auth::kInternalError));
  }

  ASSERT_EQ(database_.setReachable(true), QString());
  // The sign-out that failed ended nothing: the session still refreshes, and a sign-out ends it now.
  EXPECT_EQ(call(url, "/accounts/token", session).status, 200);
  EXPECT_EQ(call(url, "/accounts/signOut", session).status, 200);
  EXPECT_EQ(errorCode(call(url, "/accounts/token", session)), auth::kSessionInvalid);
  EXPECT_EQ(call(url, "/accounts/lookup", {{"email", "ann@example.com"}}).body,
            (QJsonObject{{"exists", true}, {"provider", "password"}}));
  // The folder does not even exist: the password reset tried during the outage left no message
  // behind.
  EXPECT_FALSE(QDir(dir_.path() + "/outbox").exists());
}

TEST_F(AccountServerTest, IdleConnectionsAreDroppedAndNeverKeepOtherClientsOut) {
  AccountServerOptions o = options();
  // Limits how long a connection may take to send its head. The idle sockets send nothing, so they
  // are let go after half a second.
  o.headTimeoutMs = 500;
  start(o);
  const QUrl url = server_->url();
  addAccount("ann@example.com");
  // More idle sockets from one computer than the server has places for, as before it had limits.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  int closed = 0;
  for (int i = 0; i < 70; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, [&] { ++closed; });
    // The socket's pointer is captured by value because the unique_ptr is moved into the list
    // right after. The state check avoids counting a socket twice: when the server closes, the
    // error comes while the socket is still connected and the disconnect follows, whereas a failed
    // connect gives an error in the unconnected state and no disconnect.
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, [&, s = socket.get()](QAbstractSocket::SocketError) {
      if (s->state() == QAbstractSocket::UnconnectedState) ++closed;
    });
    socket->connectToHost(kOwnersComputer, static_cast<quint16>(url.port()));
    idle.push_back(std::move(socket));
  }
  // Waits until every attempt has been settled one way or the other, so the next request meets the
  // server under the full load of idle sockets.
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
  }));
  const QJsonObject ask{{"email", "ann@example.com"}};
  // Another computer is answered while the idle sockets are still open...
  EXPECT_EQ(callFrom(kStrangersComputer, url, "/accounts/lookup", ask).status, 200);
  // ...and once the head's deadline has passed they are gone, so their own computer is answered too.
  EXPECT_TRUE(waitUntil([&] { return closed >= 70; })) << closed << " of 70 closed";
  EXPECT_EQ(callFrom(kOwnersComputer, url, "/accounts/lookup", ask).status, 200);
}

TEST_F(AccountServerTest, AStrangersWrongPasswordsLockTheStrangerOutAndNotTheOwner) {
  start(options());
  const QUrl url = server_->url();
  addAccount("ann@example.com");
  // Uses up the allowed attempts from one address. The last of them is still answered as a wrong
  // password; the lock shows from the next request on.
  for (int i = 0; i < auth::kMaxFailedAttempts; ++i) {
    EXPECT_EQ(errorCode(callFrom(kStrangersComputer, url, "/accounts/signIn", credentials("ann@example.com", "a guess"))),
              auth::kWrongPassword);
  }
  struct Case {
    const char* name;
    QHostAddress from;
    qint64 later;
    int status;
  };
  // The rows build on each other: the time added in the last one moves the shared clock, and the
  // owner's successful sign-in in the middle comes while the stranger is still locked out.
  const Case cases[] = {
      {"the stranger, even with the password", kStrangersComputer, 0, 429},
      {"the owner", kOwnersComputer, 0, 200},
      {"the stranger once the lock is over", kStrangersComputer, auth::kLockoutMs, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now_ += c.later;
    EXPECT_EQ(callFrom(c.from, url, "/accounts/signIn", credentials("ann@example.com")).status, c.status);
  }
}

TEST_F(AccountServerTest, PasswordResetsAreLimitedPerAccountAndPerAddressAndAnsweredAlike) {
  AccountServerOptions o = options();
  // One message per account and two per computer, small enough for five requests to reach both
  // limits.
  o.resetLimits = {1, 2};
  start(o);
  const QUrl url = server_->url();
  for (const char* email : {"ann@example.com", "bob@example.com", "cat@example.com"}) addAccount(email);
  struct Case {
    const char* name;
    QHostAddress from;
    const char* email;
    int messages;  // in the outbox afterwards
  };
  // Ann's message uses up her account's limit and one of the stranger's two. Her second request is
  // held back although it comes from another computer. Bob's takes the stranger's second place, so
  // cat is held back there. Cat's last request succeeds, which shows that the one held back did
  // not count against her account.
  const Case cases[] = {
      {"ann", kStrangersComputer, "ann@example.com", 1},
      {"ann again: her account's limit", kThirdComputer, "ann@example.com", 1},
      {"bob", kStrangersComputer, "bob@example.com", 2},
      {"cat from the same computer: its limit", kStrangersComputer, "cat@example.com", 2},
      {"cat from another computer", kThirdComputer, "cat@example.com", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawAnswer a = callFrom(c.from, url, "/accounts/passwordReset", {{"email", c.email}});
    // Sent or held back, the answer is the same: it tells nobody which limit was met.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.raw.mid(a.raw.indexOf("\r\n\r\n")), QByteArray("\r\n\r\n{}"));
    // The count is a running total over the rows, and the one difference between a reset that was
    // sent and one that was held back.
    EXPECT_EQ(QDir(dir_.path() + "/outbox").entryList(QDir::Files).size(), c.messages);
  }
}

TEST_F(AccountServerTest, WithoutACertificateOnlyLoopbackIsServedAndWithOneItIsHttps) {
  AccountServerOptions open = options();
  // Listening beyond this computer without a certificate would send passwords in the clear, so the
  // start must fail and say why.
  open.address = QHostAddress::AnyIPv4;
  AccountServer refused(open);
  QString problem;
  EXPECT_FALSE(refused.start(&problem));
  EXPECT_TRUE(problem.contains("loopback"));

  // Creates the cert.pem and key.pem used below, in the test's own folder.
  ASSERT_TRUE(makeCertificate(dir_.path()));
  AccountServerOptions tls = options();
  tls.certificateFile = dir_.path() + "/cert.pem";
  tls.privateKeyFile = dir_.path() + "/key.pem";
  start(tls);
  ASSERT_EQ(server_->url().scheme(), QStringLiteral("https"));
  // The same file serves as the server's certificate and as the authority the client trusts.
  // Without it the handshake would fail and the status would stay 0.
  EXPECT_EQ(call(server_->url(), "/accounts/signUp", credentials("ann@example.com"), dir_.path() + "/cert.pem").status, 200);

  // The remote client over HTTPS, trusting the team's certificate.
  auth::RemoteAuthClient client({server_->url(), dir_.path() + "/client", dir_.path() + "/cert.pem", {}});
  ASSERT_TRUE(client.start());
  bool done = false;
  auth::AuthError error;
  client.signIn("ann@example.com", kPassword, [&](const auth::AuthUserPtr&, const auth::AuthError& e) {
    error = e;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(error.isNone()) << error.description.toStdString();
}

// The remote client of one computer, waiting for each answer.
struct Computer {
  // The folder is what makes a computer: two objects with different folders are two computers, and
  // a second object on the same folder acts as the application after a restart. The observers are
  // set here, before the test calls start(), so the first token and the first user are recorded
  // too.
  Computer(const QUrl& url, const QString& folder, auth::Clock clock, qint64 retryMs = auth::RemoteAuthClient::kRetryMs)
      : client({url, folder, {}, std::move(clock), retryMs}) {
    client.setIdTokenObserver([this](const QByteArray& token) { tokens.push_back(token); });
    client.addStateDidChangeListener([this](const auth::AuthUserPtr& user) { users.push_back(user); });
  }
  // Takes the operation as a member pointer, so createUser and signIn, which share one signature,
  // go through the same wait. The answer holds the user and the error the client called back with.
  std::pair<auth::AuthUserPtr, auth::AuthError> run(void (auth::AuthClient::*op)(const QString&, const QString&, auth::AuthClient::UserCompletion),
                                                    const QString& email, const QString& password) {
    bool done = false;
    std::pair<auth::AuthUserPtr, auth::AuthError> answer;
    (client.*op)(email, password, [&](const auth::AuthUserPtr& u, const auth::AuthError& e) {
      answer = {u, e};
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return answer;
  }
  // What getIdToken answers, once it has.
  std::pair<QByteArray, auth::AuthError> token() {
    bool done = false;
    std::pair<QByteArray, auth::AuthError> answer;
    // Asks the server first when the token is due for a refresh, so what comes back depends on
    // now_ and on whether the server can be reached.
    client.getIdToken([&](const QByteArray& t, const auth::AuthError& e) {
      answer = {t, e};
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return answer;
  }
  auth::RemoteAuthClient client;
  // Every token the client reported, oldest first. Tests watch the size grow to learn that a new
  // one has arrived.
  std::vector<QByteArray> tokens;
  // Every user the client reported. An entry can be null, so tests look at the last one's value
  // and not just at the count.
  std::vector<auth::AuthUserPtr> users;
};

TEST_F(AccountServerTest, OneAccountSignsInFromAnyComputerAndItsTokenOpensTheStore) {
  testsupport::LogCapture log;
  start(options());
  // The store's gateway takes the tokens the accounts' key signs.
  auto store = std::make_shared<clouddb::MemoryStore>();
  StoreGatewayOptions gatewayOptions;
  // The gateway gets only the public key, so it can check tokens but not make them. The audience
  // has to be the one the account server signs for, or the tokens would be refused.
  gatewayOptions.checkToken = makeTokenCheck(accounts_->signingKeys().publicKey, kAudience);
  StoreGateway gateway(store, gatewayOptions);
  QString problem;
  ASSERT_TRUE(gateway.start(&problem)) << problem.toStdString();

  auto clock = [this] { return now_; };
  Computer first(server_->url(), dir_.path() + "/first", clock);
  Computer second(server_->url(), dir_.path() + "/second", clock);
  ASSERT_TRUE(first.client.start() && second.client.start());
  const auto made = first.run(&auth::AuthClient::createUser, "ann@example.com", kPassword);
  ASSERT_TRUE(made.second.isNone()) << made.second.description.toStdString();
  EXPECT_EQ(first.run(&auth::AuthClient::signIn, "ann@example.com", "wrong password").second.code, auth::kWrongPassword);

  // Set before the sign-in, so that the session is written to this computer's folder for the
  // restart further down.
  second.client.setPersistence(true);
  const auto signedIn = second.run(&auth::AuthClient::signIn, "ann@example.com", kPassword);
  ASSERT_TRUE(signedIn.second.isNone()) << signedIn.second.description.toStdString();
  const QString uid = made.first->uid();
  EXPECT_EQ(signedIn.first->uid(), uid);
  ASSERT_EQ(second.tokens.size(), 1u);
  // The listener may be told after the sign-in's own callback has run, so the test waits for a
  // signed-in user instead of checking at once.
  ASSERT_TRUE(waitUntil([&] { return !second.users.empty() && second.users.back(); }));

  clouddb::RemoteStoreOptions remote;
  remote.url = gateway.url();
  clouddb::Database db(std::make_shared<clouddb::RemoteStore>(remote), QStringLiteral("second"));
  db.setIdToken(second.client.idToken());
  // Returns the store's answer. An error counts as true, so EXPECT_FALSE around a write means it
  // was accepted.
  auto write = [&](const QString& path) {
    bool done = false;
    clouddb::Error error;
    db.reference(path).setValue("from the second computer", [&](const clouddb::Error& e, const clouddb::Reference&) {
      error = e;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return error;
  };
  EXPECT_FALSE(write("users/" + uid + "/name"));
  // Read from the memory store directly, past the gateway and the client, so it shows what was
  // really stored.
  EXPECT_EQ(store->valueAt({"users", uid, "name"}), clouddb::Value("from the second computer"));
  EXPECT_TRUE(write("users/" + QString(28, 'B') + "/name"));  // acting for that uid only

  // The session is kept (its secret never in the clear elsewhere) and comes back on a restart.
  const QString file = dir_.path() + "/second/session.json";
  ASSERT_TRUE(QFileInfo::exists(file));
  // No reading by the group or by others, because the file holds the session's secret.
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QString secret = QJsonDocument::fromJson(kept.readAll()).object().value("secret").toString();
  EXPECT_FALSE(secret.isEmpty());
  for (const QString& hidden : {secret, QString::fromLatin1(second.tokens[0]), kPassword}) EXPECT_FALSE(log.contains(hidden));
  // Same folder as the second computer, and no sign-in. The user must be there right after
  // start(), with no wait in between, and a new token follows later.
  Computer restarted(server_->url(), dir_.path() + "/second", clock);
  ASSERT_TRUE(restarted.client.start());
  ASSERT_TRUE(restarted.client.currentUser());
  EXPECT_EQ(restarted.client.currentUser()->uid(), uid);
  ASSERT_TRUE(waitUntil([&] { return !restarted.tokens.empty(); }));

  // Sessions revoked on the server end at the next refresh: the user is signed out.
  accounts_->removeSessionsOf(uid);
  bool answered = false;
  auth::AuthError tokenError;
  restarted.client.setIdTokenObserver({});
  // Makes the token due, so that getIdToken has to go to the server. Before that it could answer
  // with the token in hand.
  now_ += 56 * 60 * 1000;
  restarted.client.getIdToken([&](const QByteArray&, const auth::AuthError& e) {
    tokenError = e;
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  // Here the server was reached and said that the session is gone. That, unlike a failed
  // connection, signs the user out and removes the kept session file.
  EXPECT_EQ(tokenError.code, auth::kSessionInvalid);
  EXPECT_FALSE(restarted.client.currentUser());
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(AccountServerTest, AnUnreachableServerKeepsTheUserWithTheTokenItHas) {
  start(options());
  Computer computer(server_->url(), dir_.path() + "/computer", [this] { return now_; });
  ASSERT_TRUE(computer.client.start());
  ASSERT_TRUE(computer.run(&auth::AuthClient::createUser, "ann@example.com", kPassword).second.isNone());
  ASSERT_TRUE(computer.run(&auth::AuthClient::signIn, "ann@example.com", kPassword).second.isNone());
  const QByteArray token = computer.client.idToken();
  server_->stop();

  // Due for a refresh but not expired: the refresh fails, the user and the token stay.
  now_ += 56 * 60 * 1000;
  // The old token has 4 minutes left, so it is returned as a success and not as the refresh's
  // error.
  const auto [got, error] = computer.token();
  EXPECT_TRUE(error.isNone());
  EXPECT_EQ(got, token);
  ASSERT_TRUE(computer.client.currentUser());
  // A sign-in without the server fails without signing anyone out.
  EXPECT_EQ(computer.run(&auth::AuthClient::signIn, "ann@example.com", kPassword).second.code, auth::kInternalError);
  EXPECT_TRUE(computer.client.currentUser());
}

// A database out of reach is, for the application, a server it cannot reach: its user stays signed
// in with the token it has, a sign-in fails with the connection error and the e-mail check has no
// answer (the sign-in screen then shows its error instead of offering a new account). A sign-out
// the server could not carry out is asked again until the session is gone.
TEST_F(AccountServerTest, ADatabaseOutageReachesTheClientAsAnUnreachableServerAndSignsNobodyOut) {
  start(options());
  const QString uid = addAccount("ann@example.com");
  // Retries after 100 ms, so the sign-out repeated at the end of the test gets through soon after
  // the database is back.
  Computer computer(server_->url(), dir_.path() + "/computer", [this] { return now_; }, 100);
  ASSERT_TRUE(computer.client.start());
  ASSERT_TRUE(computer.run(&auth::AuthClient::signIn, "ann@example.com", kPassword).second.isNone());
  const QByteArray token = computer.client.idToken();

  ASSERT_EQ(database_.setReachable(false), QString());
  now_ += 56 * 60 * 1000;  // due for a refresh
  const auto [got, error] = computer.token();
  EXPECT_TRUE(error.isNone()) << error.description.toStdString();
  EXPECT_EQ(got, token);
  EXPECT_TRUE(computer.client.currentUser());
  EXPECT_EQ(computer.run(&auth::AuthClient::signIn, "ann@example.com", kPassword).second.code, auth::kInternalError);
  // Empty until the callback runs, which keeps "no reply yet" apart from a reply saying that the
  // check could not be made.
  std::optional<bool> lookupAnswered;
  computer.client.lookUpAccount("ann@example.com", [&](bool a, bool, const QString&) { lookupAnswered = a; });
  ASSERT_TRUE(waitUntil([&] { return lookupAnswered.has_value(); }));
  EXPECT_FALSE(*lookupAnswered);

  // Once the database is back the same session gives a new token.
  ASSERT_EQ(database_.setReachable(true), QString());
  const size_t tokens = computer.tokens.size();
  // The token is still due, since now_ has not moved back, so this call is enough to ask for a new
  // one with the session kept through the outage.
  computer.client.refreshIdTokenIfDue();
  ASSERT_TRUE(waitUntil([&] { return computer.tokens.size() > tokens; }));
  // The clock moved 56 minutes since the first token, so a newly signed one carries other times
  // and cannot be the same bytes.
  EXPECT_NE(computer.client.idToken(), token);
  ASSERT_TRUE(computer.client.currentUser());

  // Signed out while the database is out of reach: the user is signed out at once, and the
  // server's session ends once the database is back.
  computer.client.setPersistence(true);
  QFile kept(computer.client.sessionFilePath());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QJsonObject session{{"uid", uid}, {"sessionSecret", QJsonDocument::fromJson(kept.readAll()).object().value("secret")}};
  ASSERT_EQ(database_.setReachable(false), QString());
  EXPECT_TRUE(computer.client.signOut());
  EXPECT_FALSE(computer.client.currentUser());
  // 503 and not kSessionInvalid: the server cannot yet say anything about the session, and the
  // sign-out has not reached the tables.
  EXPECT_EQ(call(server_->url(), "/accounts/token", session).status, 503);
  ASSERT_EQ(database_.setReachable(true), QString());
  // Each round is a full request of its own that tries to refresh the session. It succeeds until
  // the client's repeated sign-out has been carried out, and then gives kSessionInvalid.
  EXPECT_TRUE(waitUntil([&] { return errorCode(call(server_->url(), "/accounts/token", session)) == auth::kSessionInvalid; }));
}

// A nivora-store program; where it serves the store and the accounts once it says so.
struct StoreProgram {
  explicit StoreProgram(const QStringList& arguments) {
    process.start(QStringLiteral(NIVORA_STORE_PROGRAM), arguments);
    waitUntil([&] {
      // Output can come in pieces, so it is gathered and all its lines are looked through again
      // each time. 27 and 26 are the lengths of the two prefixes, so what remains of the line is
      // the address.
      said += process.readAllStandardOutput();
      for (const QByteArray& line : said.split('\n')) {
        if (line.startsWith("nivora-store: listening on ")) storeUrl = QUrl(QString::fromUtf8(line.mid(27)));
        if (line.startsWith("nivora-store: accounts on ")) accountsUrl = QUrl(QString::fromUtf8(line.mid(26)));
      }
      // Stops early when the program ends, which is how a start that is refused comes back without
      // waiting out the time limit.
      return (storeUrl.isValid() && accountsUrl.isValid()) || process.state() == QProcess::NotRunning;
    });
    complaint = process.readAllStandardError();
  }
  ~StoreProgram() {
    process.terminate();
    // A program that has already ended passes at once. The others get 30 seconds to close, so that
    // they are off the database before the fixture gives it up.
    EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(30000));
  }
  bool started() const { return storeUrl.isValid() && accountsUrl.isValid(); }

  QProcess process;
  QByteArray said;
  QByteArray complaint;  // what it wrote on its error channel while starting
  QUrl storeUrl;
  QUrl accountsUrl;
};

// Writes `uid`'s name through the store at `url` with `token`; the store's answer.
clouddb::Error writeName(const QUrl& url, const QByteArray& token, const QString& uid) {
  clouddb::RemoteStoreOptions remote;
  remote.url = url;
  // A new client for every call, so the store judges this token alone and not one from an earlier
  // connection.
  clouddb::Database db(std::make_shared<clouddb::RemoteStore>(remote), QStringLiteral("computer"));
  db.setIdToken(token);
  bool done = false;
  clouddb::Error error;
  db.reference("users/" + uid + "/name").setValue("Ann", [&](const clouddb::Error& e, const clouddb::Reference&) {
    error = e;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return error;
}

// The nivora-store program over a PostgreSQL database answers for its accounts and takes their
// tokens on its WebSocket side; every gateway given the same signing key file takes the tokens any
// of them signs.
TEST_F(AccountServerTest, TheStoreProgramServesItsAccountsAndTakesTheirTokens) {
  // Both programs get the same database and outbox; what differs from the refused start is the key
  // file.
  const QStringList database = {"--store-conninfo", database_.conninfo(), "--accounts-outbox", dir_.path() + "/outbox"};
  {
    // Keeping the accounts without a key to sign their tokens with is refused at once.
    StoreProgram keyless(database);
    EXPECT_FALSE(keyless.started());
    EXPECT_EQ(keyless.process.state(), QProcess::NotRunning);
    EXPECT_NE(keyless.process.exitCode(), 0);
    EXPECT_TRUE(keyless.complaint.contains("--accounts-signing-key-file")) << keyless.complaint.toStdString();
  }
  const QString keyFile = dir_.filePath("accounts-signing.key");
  QFile key(keyFile);
  ASSERT_TRUE(key.open(QIODevice::WriteOnly));
  // The permissions are narrowed before the key is written, so its bytes are at no time readable
  // by other users.
  ASSERT_TRUE(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  // Writes the seed, the first part of the secret key, as hex on one line. It belongs to the
  // fixture's own keys, so the programs and accounts_ sign with the same pair.
  key.write(keys_.secretKey.left(auth::SigningKeyPair::kSeedBytes).toHex() + '\n');
  // Closing flushes the line to disk before the programs read it.
  key.close();
  StoreProgram first(database + QStringList{"--accounts-signing-key-file", keyFile});
  StoreProgram second(database + QStringList{"--accounts-signing-key-file", keyFile});
  ASSERT_TRUE(first.started()) << first.said.toStdString() << first.complaint.toStdString();
  ASSERT_TRUE(second.started()) << second.said.toStdString() << second.complaint.toStdString();

  // No clock is given, because the programs run as processes of their own on the machine's time
  // and do not see now_.
  Computer computer(first.accountsUrl, dir_.path() + "/computer", {});
  ASSERT_TRUE(computer.client.start());
  const auto made = computer.run(&auth::AuthClient::createUser, "ann@example.com", kPassword);
  ASSERT_TRUE(made.second.isNone()) << made.second.description.toStdString();
  ASSERT_TRUE(computer.run(&auth::AuthClient::signIn, "ann@example.com", kPassword).second.isNone());
  const QString uid = made.first->uid();
  // A token the first gateway signed opens both stores; so does one the second signed.
  EXPECT_FALSE(writeName(first.storeUrl, computer.client.idToken(), uid));
  EXPECT_FALSE(writeName(second.storeUrl, computer.client.idToken(), uid));
  Computer other(second.accountsUrl, dir_.path() + "/other", {});
  ASSERT_TRUE(other.client.start());
  ASSERT_TRUE(other.run(&auth::AuthClient::signIn, "ann@example.com", kPassword).second.isNone());
  EXPECT_FALSE(writeName(first.storeUrl, other.client.idToken(), uid));
  // The accounts are in the same database as the nodes.
  EXPECT_TRUE(accounts_->accountByEmail(QStringLiteral("ann@example.com")));

  // And the server counts the signed-in account as verified.
  clouddb::RemoteStoreOptions remote;
  remote.url = second.storeUrl;
  clouddb::Database db(std::make_shared<clouddb::RemoteStore>(remote), QStringLiteral("computer"));
  db.setIdToken(computer.client.idToken());
  const clouddb::Reference status = db.reference("users/" + uid + "/status");
  // The user writes the 10 with their own token, as the application does after a first sign-in.
  // The observer below may see 10 first and must then see 30, which the test itself does not
  // write.
  status.setValue(qint64(10));
  qint64 seen = 0;
  status.observeEvent(clouddb::EventType::Value, [&](const clouddb::Snapshot& s) { seen = s.isNumber() ? s.intValue() : 0; });
  EXPECT_TRUE(waitUntil([&] { return seen == 30; }));
  // The observer writes to seen, which is declared after db and so is destroyed before it.
  // Removing the observer first keeps a late event from reaching a variable that is gone.
  status.removeAllObservers();
}

TEST(RemoteAuthAddressTest, TheAccountsAddressFollowsTheStoresAndIsHttpsOrLoopback) {
  struct Case {
    const char* store;
    const char* accounts;
  };
  // The accounts are one port above the store: 8443 gives 8444, and wss without a port counts as
  // 443 and gives 444. Plain ws is accepted for loopback hosts alone, and a scheme that is not a
  // store's gives no address even on loopback. No address is an empty URL, which a caller has to
  // check for.
  const Case cases[] = {
      {"wss://store.example.com:8443", "https://store.example.com:8444"},
      {"wss://store.example.com", "https://store.example.com:444"},
      {"ws://127.0.0.1:7000", "http://127.0.0.1:7001"},
      {"ws://localhost:7000", "http://localhost:7001"},
      {"ws://store.example.com:7000", ""},  // in the clear beyond this computer: never
      {"http://127.0.0.1:7000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    EXPECT_EQ(auth::RemoteAuthClient::accountsUrlFor(QUrl(c.store)), QUrl(c.accounts));
  }
}

}  // namespace
