#pragma once

#include "StoreGateway.h"

#include "platform/auth/IdToken.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace storeserver {

// What the nivora-store command line asks for.
struct GatewayConfig {
  enum class StoreKind { Postgres, Sqlite, Memory };
  StoreKind storeKind = StoreKind::Memory;
  QString storeConninfo;  // Postgres
  QString storeFile;      // Sqlite
  QString publicKeyFile;  // the public half of the token-signing key of accounts kept elsewhere
  // The token-signing key of the accounts this gateway keeps (PostgreSQL without publicKeyFile:
  // then required). Every gateway of a database is given the same one.
  QString signingKeyFile;
  QString audience = QStringLiteral("nivora-local");
  QString serviceKeyFile;
  // The accounts, served beside the store when it holds them (PostgreSQL): on this port (0: the
  // store's port + 1, or any free one when that is 0), leaving reset messages in this folder.
  quint16 accountsPort = 0;
  QString accountsOutbox;
  StoreGatewayOptions options;
};

// The configuration of `arguments` (the program name first); nothing, with `error`, when they are
// not a good one.
std::optional<GatewayConfig> parseGatewayArguments(const QStringList& arguments, QString* error);

// The check of the ID tokens the accounts' key signs for `audience`, with their expiry.
TokenCheck makeTokenCheck(const QByteArray& publicKey, const QString& audience);

// The service principal's key from its file: one line of at least 32 characters, in a file that
// only its owner may read (a key others can read is no secret).
std::optional<QByteArray> readServiceKey(const QString& file, QString* error);

// The accounts' token-signing key pair from its file: one line, the 32-byte Ed25519 seed in hex
// (64 characters, e.g. made by `openssl rand -hex 32`), from which both halves follow; the file
// must be readable by its owner only, like the service key's.
std::optional<auth::SigningKeyPair> readSigningKey(const QString& file, QString* error);

}  // namespace storeserver
