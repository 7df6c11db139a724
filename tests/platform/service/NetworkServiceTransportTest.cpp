/*
 * Runs the HTTP transport against a scripted server on the loopback address and checks what goes
 * over the wire and what comes back. A test sets the server's answer, sends through sendAndWait,
 * which waits for the callback, and then looks at the response and at the request heads the server
 * kept. Any HTTP status counts as an answer, while an oversized body, a timeout or a refused
 * address gives an unanswered response with an error. The server must outlive each exchange, and
 * its answer can be changed between sends.
 */
#include "platform/service/NetworkServiceTransport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

namespace {

using service::NetworkServiceTransport;
using service::ServiceRequest;
using service::ServiceResponse;

// A one-answer-per-connection HTTP server on the loopback address. Each request's head is kept; the
// answer is the scripted one, or none (the connection stays silent).
class LoopbackServer {
 public:
  LoopbackServer() {
    // No port is given, so the system picks a free one; base() reads it back when building the
    // address.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting connections, so they are taken
      // until none is left.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          // The head may arrive in several pieces. Nothing is recorded or answered until the blank
          // line that ends it is in the buffer.
          if (!buffer->contains("\r\n\r\n")) return;
          heads.append(*buffer);
          buffer->clear();
          // Null, not empty, means silence: a default QByteArray leaves the connection open
          // without a reply, which is how the timeout is tested.
          if (answer.isNull()) return;
          socket->write(answer);
          // Qt closes the socket only after the pending bytes are written, so the answer is not
          // cut off; the disconnected signal then deletes the socket.
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QUrl base(const char* scheme = "http") const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/api").arg(QLatin1String(scheme)).arg(server_.serverPort()));
  }

  // Each line in extra must bring its own line ending, because the blank line that closes the head
  // follows it directly.
  static QByteArray response(const QByteArray& statusLine, const QByteArray& body, const QByteArray& extra = {}) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
  }

  QByteArray answer;
  QList<QByteArray> heads;

 private:
  QTcpServer server_;
};

// The first check proves that the callback does not run inside send. If no response arrives in
// time, the test is marked as failed and the caller gets a default response rather than an empty
// optional.
ServiceResponse sendAndWait(NetworkServiceTransport& transport, const ServiceRequest& request) {
  std::optional<ServiceResponse> response;
  transport.send(request, [&](const ServiceResponse& r) { response = r; });
  EXPECT_FALSE(response) << "never within the call";
  EXPECT_TRUE(testsupport::waitUntil([&] { return response.has_value(); }));
  return response.value_or(ServiceResponse{});
}

ServiceRequest checkRequest(const QString& email) {
  ServiceRequest r;
  r.path = "check-existing-user";
  r.query = {{"email", email}};
  return r;
}

TEST(NetworkServiceTransport, SendsTheQueryEncodedAndReturnsAnyStatusAsAnAnswer) {
  LoopbackServer server;
  // The options are the base address, the timeout in milliseconds and the largest body accepted in
  // bytes.
  NetworkServiceTransport transport({server.base(), 30000, 1024 * 1024});
  struct Case {
    QByteArray statusLine;
    int status;
  };
  for (const Case& c : {Case{"200 OK", 200}, Case{"500 Internal Server Error", 500}, Case{"404 Not Found", 404}}) {
    server.answer = LoopbackServer::response(c.statusLine, "{\"user_exists\":false}");
    const ServiceResponse r = sendAndWait(transport, checkRequest("a%b+c@example.com"));
    EXPECT_TRUE(r.answered()) << r.error.toStdString();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, "{\"user_exists\":false}");
  }
  ASSERT_FALSE(server.heads.isEmpty());
  // The percent sign, the plus and the at sign arrive as %25, %2B and %40. A bare plus would
  // matter most, since form decoding turns it into a space and changes the address.
  EXPECT_TRUE(server.heads.first().startsWith("GET /api/check-existing-user?email=a%25b%2Bc%40example.com HTTP/1.1"))
      << server.heads.first().toStdString();
}

TEST(NetworkServiceTransport, RedirectsAreAnswersAndCookiesAreNeitherKeptNorSent) {
  LoopbackServer server;
  NetworkServiceTransport transport({server.base(), 30000, 1024 * 1024});
  // The target is an address where this server does not listen, so a followed redirect could not
  // come back as the 302 expected below.
  server.answer = LoopbackServer::response("302 Found", "", "Location: http://127.0.0.2:1/elsewhere\r\n"
                                                            "Set-Cookie: session=abc; Path=/\r\n");
  ServiceRequest request = checkRequest("ann@example.com");
  request.headers = {{"Authorization", "Bearer TOKEN"}};
  const ServiceResponse first = sendAndWait(transport, request);
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(server.heads.size(), 1) << "the redirect is not followed";

  server.answer = LoopbackServer::response("200 OK", "{}");
  // The same transport is used again, so a cookie kept from the first answer would be sent here.
  sendAndWait(transport, request);
  ASSERT_EQ(server.heads.size(), 2);
  // Header names are case-insensitive, so the head is lowercased before the search.
  EXPECT_FALSE(server.heads[1].toLower().contains("cookie:"));
  EXPECT_TRUE(server.heads[1].contains("Authorization: Bearer TOKEN"));
}

TEST(NetworkServiceTransport, BodiesBeyondTheCapAndSilentServersFail) {
  LoopbackServer server;
  // One byte over the cap must fail with status 0, although the server said 200. The second answer
  // is exactly 1048576 bytes and must pass, so the cap itself is still allowed.
  server.answer = LoopbackServer::response("200 OK", QByteArray(1024 * 1024 + 1, 'x'));
  NetworkServiceTransport capped({server.base(), 30000, 1024 * 1024});
  const ServiceResponse large = sendAndWait(capped, checkRequest("a@example.com"));
  EXPECT_FALSE(large.answered());
  EXPECT_EQ(large.status, 0);

  server.answer = LoopbackServer::response("200 OK", QByteArray(1024 * 1024, 'x'));
  EXPECT_EQ(sendAndWait(capped, checkRequest("a@example.com")).body.size(), 1024 * 1024);

  server.answer = QByteArray();  // no answer at all
  // A timeout of 200 ms instead of 30 s keeps the wait for the silent server short.
  NetworkServiceTransport impatient({server.base(), 200, 1024 * 1024});
  const ServiceResponse silent = sendAndWait(impatient, checkRequest("ann@example.com"));
  EXPECT_FALSE(silent.answered());
  EXPECT_FALSE(silent.error.contains("ann")) << "the error never carries the query";
}

TEST(NetworkServiceTransport, PlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : {Case{"https://service.example.org/api", true}, Case{"http://127.0.0.1:8080/", true},
                        Case{"http://[::1]:8080/", true}, Case{"http://localhost/", true},
                        Case{"http://service.example.org/api", false}, Case{"http://10.0.0.1/", false},
                        Case{"ftp://127.0.0.1/", false}, Case{"https:///nohost", false}}) {
    EXPECT_EQ(NetworkServiceTransport::isAllowedAddress(QUrl(c.url)), c.allowed) << c.url;
  }
  NetworkServiceTransport transport({QUrl("http://service.example.org/api"), 30000, 1024});
  // A refusal comes through the callback on a later turn, like any other result, so callers need
  // no separate path for it.
  const ServiceResponse refused = sendAndWait(transport, checkRequest("a@example.com"));
  EXPECT_FALSE(refused.answered());
}

}  // namespace
