// The remote account client against an account server that answers what each case says: which
// answers speak about the user's account or session, and which only say the server could not
// answer (and so sign nobody out).
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/RemoteAuthClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <map>
#include <memory>

using namespace auth;
using testsupport::waitUntil;

namespace {

// An account server on loopback that answers each call (by path) with a set status and body,
// one request per connection.
class ScriptedAccounts {
 public:
  // Listens on a port the system picks, which url() reads back. All handlers run from the event
  // loop, so an answer goes out only while the test is processing events.
  ScriptedAccounts() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // One buffer per connection, shared by its readyRead calls, because a request may arrive
        // in several pieces.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          const qsizetype end = request->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = request->left(end).toLower();
          const qsizetype at = head.indexOf("content-length: ");
          // 16 is the length of "content-length: ", so "content-length: 42" followed by '\r' gives
          // 42. The head was lower-cased first so that the header is found however it is written;
          // without one the length is 0.
          const int length = at < 0 ? 0 : head.mid(at + 16, head.indexOf('\r', at) - at - 16).toInt();
          // Answers only once the head, the 4 bytes of the blank line and the whole body are in;
          // closing sooner could cut off a client that is still sending.
          if (request->size() < end + 4 + length) return;
          const QByteArray path = request->split(' ').value(1);
          // Looked up when the request is answered, so a test can change the script between calls.
          // A path without an entry gets status 0 and an empty body, since operator[] creates one.
          const auto [status, body] = answers[path];
          socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                        "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
          // Closes only after the pending bytes are written, so the answer is not cut short.
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

  std::map<QByteArray, std::pair<int, QByteArray>> answers;

 private:
  // Declared after answers and so destroyed before it, along with its sockets, whose handlers read
  // answers.
  QTcpServer server_;
};

// For 17 this gives {"error":{"code":17,"message":"x"}}.
QByteArray errorBody(int code) {
  return QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "x"}}}}).toJson(QJsonDocument::Compact);
}

TEST(RemoteAuthClientTest, AServerThatCannotAnswerIsOutOfReachWhateverItsBodySays) {
  ASSERT_TRUE(crypto::initialize());
  ScriptedAccounts accounts;
  QTemporaryDir dir;
  qint64 now = 1'800'000'000'000;
  // The client reads the time through this lambda, which holds now by reference, so the test moves
  // the client's clock by changing now.
  RemoteAuthClient client({accounts.url(), dir.path(), {}, [&] { return now; }});
  ASSERT_TRUE(client.start());
  const QString uid(28, 'A');
  accounts.answers["/accounts/signIn"] = {
      200, QJsonDocument(QJsonObject{{"uid", uid},
                                     {"email", "ann@example.com"},
                                     {"provider", "password"},
                                     {"idToken", "first-token"},
                                     {"expiresAt", double(now + 3600 * 1000)},
                                     {"sessionSecret", QString::fromLatin1(crypto::base64UrlEncode(QByteArray(32, 's')))}})
               .toJson(QJsonDocument::Compact)};
  std::optional<AuthError> signedIn;
  // Ann has to be signed in first: the cases below check whether a failed refresh leaves her so.
  client.signIn("ann@example.com", "correct horse", [&](const AuthUserPtr&, const AuthError& e) { signedIn = e; });
  ASSERT_TRUE(waitUntil([&] { return signedIn.has_value(); }));
  ASSERT_TRUE(signedIn->isNone());

  struct Case {
    const char* name;
    int status;
    QByteArray body;
    int code;  // what a sign-in hears
    bool staysSignedIn;  // after a refresh that heard the same
  };
  // The cases share one client and none signs in again, so the one that ends the session must stay
  // last.
  const Case cases[] = {
      {"unavailable, naming the connection error", 503, errorBody(kInternalError), kInternalError, true},
      {"unavailable, with a session code in its body", 503, errorBody(kSessionInvalid), kInternalError, true},
      {"a failure of any kind, with an account code", 500, errorBody(kNoSuchAccount), kInternalError, true},
      {"unavailable, not JSON", 503, "<html>down for maintenance</html>", kInternalError, true},
      {"the account's own answer", 404, errorBody(kNoSuchAccount), kNoSuchAccount, true},
      {"the session's own end", 401, errorBody(kSessionInvalid), kSessionInvalid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts.answers["/accounts/signIn"] = {c.status, c.body};
    accounts.answers["/accounts/token"] = {c.status, c.body};
    std::optional<AuthError> heard;
    client.signIn("bob@example.com", "correct horse", [&](const AuthUserPtr&, const AuthError& e) { heard = e; });
    ASSERT_TRUE(waitUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(heard->code, c.code);
    // A refresh hearing the same: only the server's word that the session ended signs the user out.
    now += 56 * 60 * 1000;
    std::optional<AuthError> refreshed;
    // The token lasts 60 minutes and the clock stands 56 minutes on. The test relies on the
    // remaining 4 being few enough for a refresh from /accounts/token.
    client.getIdToken([&](const QByteArray&, const AuthError& e) { refreshed = e; });
    ASSERT_TRUE(waitUntil([&] { return refreshed.has_value(); }));
    EXPECT_EQ(client.currentUser() != nullptr, c.staysSignedIn);
    // Back to the sign-in time, so that the next case does not start with an expired token.
    now -= 56 * 60 * 1000;
  }
}

}  // namespace
