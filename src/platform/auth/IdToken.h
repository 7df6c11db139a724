#pragma once

#include "platform/clouddb/Store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace auth {

// Where this client reads the time: epoch milliseconds. Tests give their own.
using Clock = std::function<qint64()>;
qint64 systemClockMs();

inline constexpr char kIdTokenIssuer[] = "nivora-local-auth";
inline constexpr qint64 kIdTokenLifetimeSeconds = 3600;
// Larger tokens are refused unread.
inline constexpr int kIdTokenMaxBytes = 4096;
inline constexpr int kUidLength = 28;

// Uids are 28 characters of [A-Za-z0-9].
bool isUidForm(const QString& uid);

struct IdTokenClaims {
  QString issuer;
  QString audience;
  QString subject;  // the uid
  qint64 issuedAt = 0;   // epoch seconds
  qint64 expiresAt = 0;  // epoch seconds
  QString email;
  QString provider;
};

struct SigningKeyPair {
  QByteArray publicKey;  // 32 bytes
  QByteArray secretKey;  // 64 bytes
  static SigningKeyPair generate();
  // The pair of a 32-byte seed (the secret a server's configuration keeps); both halves empty
  // when `seed` has another size.
  static SigningKeyPair fromSeed(const QByteArray& seed);
  static constexpr int kSeedBytes = 32;
};

// A compact JWT of `payload` signed with Ed25519 ("alg" "EdDSA").
QByteArray signJwt(const QJsonObject& payload, const QByteArray& secretKey);
// The payload of a JWT of at most 4 KiB whose "alg" is EdDSA and whose signature `publicKey`
// verifies; nothing otherwise, with `why` telling which check failed. The claims are the caller's.
std::optional<QJsonObject> verifiedJwtPayload(const QByteArray& token, const QByteArray& publicKey, QString* why);
// A time claim in whole epoch seconds.
std::optional<qint64> jwtSeconds(const QJsonValue& value);

// A compact JWT signed with Ed25519 ("alg" "EdDSA").
QByteArray signIdToken(const IdTokenClaims& claims, const QByteArray& secretKey);

// The claims of a token whose signature, "alg", "iss", "aud", expiry, size and subject form are all
// good; nothing otherwise, with `why` (never the token itself) telling which check failed.
std::optional<IdTokenClaims> verifyIdToken(const QByteArray& token, const QByteArray& publicKey,
                                           const QString& audience, qint64 nowMs, QString* why = nullptr);

// The check a database store runs on the tokens its clients hand it.
clouddb::IdTokenVerifier makeIdTokenVerifier(const QByteArray& publicKey, const QString& audience,
                                             Clock clock = {});

// The public key beside the account file, for the processes of this user that only verify tokens
// (0600, as everything in the data folder).
bool writePublicKeyFile(const QString& path, const QByteArray& publicKey);
std::optional<QByteArray> readPublicKeyFile(const QString& path);

}  // namespace auth
