#pragma once

#include "ClientAddresses.h"

#include "platform/clouddb/Store.h"
#include "platform/clouddb/WireFormat.h"

#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace storeserver {

// Whom an ID token names and until when it holds.
struct TokenIdentity {
  QString uid;
  qint64 expiresAtMs = 0;
};
// Checks a token's signature, algorithm, issuer, audience, expiry and subject; nothing when any fails.
using TokenCheck = std::function<std::optional<TokenIdentity>(const QByteArray& token)>;

struct StoreGatewayOptions {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;  // any free port
  // TLS when both are given (PEM files). Without them the gateway listens on loopback only.
  QString certificateFile;
  QString privateKeyFile;
  TokenCheck checkToken;  // none: no user can sign in
  QByteArray serviceKey;  // empty: nobody signs in as the service
  // Tests only (the executable never sets it): a connection may name its uid without a token, as
  // a store that checks no tokens lets its clients do.
  bool trustClaimedUids = false;
  clouddb::wire::Limits limits;
  // Until a connection has signed in (with a token or the service key) its messages are bounded
  // by this instead of limits.maxMessageBytes: whoever may connect cannot make the gateway hold a
  // large message. Qt decodes a text message into a QString (twice the bytes) before it is handed
  // over, so the bound is set on the socket, which refuses a larger frame from its header.
  qint64 maxMessageBytesBeforeSignIn = 64 * 1024;
  // Connections one client address may hold at once (IPv6: one /64); a further one is closed with
  // 1013 ("try again later") before anything it sends is read.
  int maxConnectionsPerAddress = 64;
  // A connection that answers no ping for this long is taken for gone: its on-disconnect
  // operations run as if it had closed.
  int leaseMs = 15000;
  // The server's time of day (epoch ms) its hello tells each client; by default this computer's.
  std::function<qint64()> clock;
};

// The only thing the clients of a networked store talk to: a WebSocket server in front of one
// `Store`. Each connection gets its own store connection; the gateway fixes whom it acts for from
// the sign-in it checks (an ID token, or the service key), so the store's access rules apply to
// every read, listen and write with a principal the client cannot choose. Everything a client
// sends is bounded and validated (WireFormat) before it reaches the store, and a refused message
// changes nothing; before a sign-in a message is bounded far lower, and one client address holds
// a bounded number of connections. The store behind the gateway checks no tokens itself: it takes the principal
// the gateway hands it.
class StoreGateway final : public QObject {
  Q_OBJECT

 public:
  StoreGateway(std::shared_ptr<clouddb::Store> store, StoreGatewayOptions options, QObject* parent = nullptr);
  ~StoreGateway() override;

  bool start(QString* problem);
  void stop();
  // ws://host:port or wss://host:port once started.
  QUrl url() const;
  int connectionCount() const { return static_cast<int>(sessions_.size()); }

 private:
  class Session;
  void accept();
  Session* session(QWebSocket* socket) const;
  void ended(QWebSocket* socket);
  void checkLeases();

  std::shared_ptr<clouddb::Store> store_;
  StoreGatewayOptions options_;
  std::unique_ptr<QWebSocketServer> server_;
  std::map<QWebSocket*, std::unique_ptr<Session>> sessions_;
  ConnectionsPerAddress perAddress_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace storeserver
