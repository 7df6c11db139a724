#pragma once

#include "Store.h"
#include "WireFormat.h"

#include <QUrl>
#include <memory>
#include <optional>

namespace clouddb {

struct RemoteStoreOptions {
  QUrl url;  // ws://127.0.0.1:PORT on one computer, wss://host:PORT for a team
  // The service principal's key: a connection asked to act as the service signs in with it. Only
  // the service programs have it; the application never does.
  QByteArray serviceKey;
  // Tests only: a user principal given directly is named to the gateway by its uid, which only a
  // gateway set up for tests takes. Otherwise a user is reached through an ID token alone.
  bool claimUids = false;
  // A team's own certificate authority (PEM) for a gateway whose certificate it signed.
  QString caCertificateFile;
  int reconnectMs = 1000;
  wire::Limits limits;
};

// The service principal's key from its file: one line of at least 32 characters, in a file that
// only its owner may read (a key others can read is no secret). The gateway and the service
// programs read it alike.
std::optional<QByteArray> readServiceKeyFile(const QString& file, QString* error);
// The one line of a secret's file (`what` names the secret in messages, e.g. "service key"), or
// nothing with `error` when the file cannot be read, may be read or written by others, or holds
// more than one line.
std::optional<QByteArray> readOwnerOnlySecretLine(const QString& file, const QString& what, QString* error);

// The networked store, as its clients see it: each connection is a WebSocket to the store's
// gateway, which checks whom it acts for and applies the access rules there. The client above
// works unchanged: answers and events come back on the main thread in the order the gateway sent
// them, a lost connection is reported and opened again, and the client's own offline queue and
// cache carry it over the gap.
class RemoteStore final : public Store {
 public:
  explicit RemoteStore(RemoteStoreOptions options);
  ~RemoteStore() override;

  std::unique_ptr<StoreConnection> connect() override;
  // How far the server's clock runs ahead of this computer's (negative: behind): from the time the
  // gateway's latest hello carried, against this computer's clock on its arrival.
  qint64 serverTimeOffsetMs() const;

  // Whether a gateway may be reached at `url`: over TLS (wss), or in the clear on this computer only.
  static bool isAllowedAddress(const QUrl& url);

  const RemoteStoreOptions& options() const { return options_; }

 private:
  class Connection;
  struct Shared;
  RemoteStoreOptions options_;
  // What the connections share: the server's clock offset and the writes not answered yet.
  std::shared_ptr<Shared> shared_;
};

}  // namespace clouddb
