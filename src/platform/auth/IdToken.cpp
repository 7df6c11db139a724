/*
 * Signs and checks the JWTs this client uses as ID tokens, with libsodium's Ed25519, and keeps the
 * public half of a key pair in a small text file. signIdToken() turns claims into JSON and hands
 * them to signJwt(); verifyIdToken() goes the other way through verifiedJwtPayload(), which proves
 * size, form, algorithm and signature before a claim is looked at. makeIdTokenVerifier() wraps
 * that check as a callback giving just the uid, so a process that holds only the public key, read
 * with readPublicKeyFile(), can verify tokens. Nothing here keeps state between calls; a refused
 * input gives an empty result, with a short reason where the caller passed `why`.
 */
#include "IdToken.h"

#include "AuthCrypto.h"

#include "platform/clouddb/AccessRules.h"
#include "platform/system/PrivateFiles.h"

#include <sodium.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace auth {

namespace {

// Returning nullopt_t lets one helper end functions of different optional types; `why` may be
// null.
std::nullopt_t fail(QString* why, const char* reason) {
  if (why) *why = QString::fromLatin1(reason);
  return std::nullopt;
}

// Gives nothing for bad base64url, for bad JSON and for valid JSON that is not an object, such as
// an array.
std::optional<QJsonObject> decodeObject(const QByteArray& part) {
  const auto bytes = crypto::base64UrlDecode(part);
  if (!bytes) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// Whole seconds only: a claim of another type or with a fraction is not a time.
std::optional<qint64> seconds(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // JSON numbers arrive as doubles. The negated range test also refuses NaN, and it must come
  // before the cast, because converting a double outside the range of qint64 is undefined.
  // 1700000000.5 casts to 1700000000, differs from the original and is refused. The bound of 1e15
  // also keeps a later multiplication by 1000 within 64 bits.
  const double d = value.toDouble();
  if (!(d >= 0 && d < 1e15) || d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
  return static_cast<qint64>(d);
}

}  // namespace

qint64 systemClockMs() { return QDateTime::currentMSecsSinceEpoch(); }

bool isUidForm(const QString& uid) { return clouddb::rules::isUidForm(uid); }

SigningKeyPair SigningKeyPair::generate() {
  crypto::initialize();
  SigningKeyPair pair;
  pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
  pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                      reinterpret_cast<unsigned char*>(pair.secretKey.data()));
  return pair;
}

SigningKeyPair SigningKeyPair::fromSeed(const QByteArray& seed) {
  // Ties the header's constant to the library's at compile time, so the size check below guards
  // exactly the bytes that crypto_sign_seed_keypair() reads.
  static_assert(kSeedBytes == crypto_sign_SEEDBYTES);
  SigningKeyPair pair;
  if (!crypto::initialize() || seed.size() != kSeedBytes) return pair;
  pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
  pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
  // Deterministic: the same seed gives the same pair, so storing the seed is enough to get both
  // keys back.
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                           reinterpret_cast<unsigned char*>(pair.secretKey.data()),
                           reinterpret_cast<const unsigned char*>(seed.constData()));
  return pair;
}

// Gives an empty array when the secret key has the wrong size, since the library would read 64
// bytes whatever the array holds.
QByteArray signJwt(const QJsonObject& payload, const QByteArray& secretKey) {
  crypto::initialize();
  if (secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
  const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("EdDSA")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
  // The signature covers the encoded text, dot included, and not the JSON. The base64url alphabet
  // has no dot, so the finished token splits into exactly three parts.
  const QByteArray signingInput = crypto::base64UrlEncode(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
                                  crypto::base64UrlEncode(QJsonDocument(payload).toJson(QJsonDocument::Compact));
  // Left uninitialized because crypto_sign_detached() fills all 64 bytes.
  QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(signingInput.constData()),
                       static_cast<unsigned long long>(signingInput.size()),
                       reinterpret_cast<const unsigned char*>(secretKey.constData()));
  return signingInput + '.' + crypto::base64UrlEncode(signature);
}

std::optional<QJsonObject> verifiedJwtPayload(const QByteArray& token, const QByteArray& publicKey, QString* why) {
  if (!crypto::initialize()) return fail(why, "no cryptography");
  // The size is tested before any splitting or decoding, so an oversized token costs no work.
  if (token.isEmpty() || token.size() > kIdTokenMaxBytes) return fail(why, "size");
  if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) return fail(why, "no public key");
  const QList<QByteArray> parts = token.split('.');
  // "a.b" gives two parts and "a.b.c." gives four, the last one empty; both are refused.
  if (parts.size() != 3) return fail(why, "form");
  const auto header = decodeObject(parts[0]);
  if (!header) return fail(why, "header");
  // The algorithm is ours to choose, never the token's: anything but EdDSA ("none" included) fails.
  if (header->value(QStringLiteral("alg")).toString() != QLatin1String("EdDSA")) return fail(why, "alg");
  const auto signature = crypto::base64UrlDecode(parts[2]);
  // The length must be exact: the verify call takes no signature length and reads 64 bytes.
  if (!signature || signature->size() != crypto_sign_BYTES) return fail(why, "signature");
  // Built from the parts as received. Encoding the decoded JSON again could give other bytes and
  // fail a good signature.
  const QByteArray signingInput = parts[0] + '.' + parts[1];
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                  reinterpret_cast<const unsigned char*>(signingInput.constData()),
                                  static_cast<unsigned long long>(signingInput.size()),
                                  reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0) {
    return fail(why, "signature");
  }
  // Decoded only after the signature held, so the payload's JSON is parsed only when the key's
  // owner signed it.
  const auto payload = decodeObject(parts[1]);
  if (!payload) return fail(why, "payload");
  return payload;
}

std::optional<qint64> jwtSeconds(const QJsonValue& value) { return seconds(value); }

QByteArray signIdToken(const IdTokenClaims& claims, const QByteArray& secretKey) {
  // The times go out as JSON numbers, which seconds() reads back as doubles; whole seconds of this
  // size are exact in a double.
  return signJwt(QJsonObject{
                     {QStringLiteral("iss"), claims.issuer},
                     {QStringLiteral("aud"), claims.audience},
                     {QStringLiteral("sub"), claims.subject},
                     {QStringLiteral("iat"), static_cast<double>(claims.issuedAt)},
                     {QStringLiteral("exp"), static_cast<double>(claims.expiresAt)},
                     {QStringLiteral("email"), claims.email},
                     {QStringLiteral("provider"), claims.provider},
                 },
                 secretKey);
}

std::optional<IdTokenClaims> verifyIdToken(const QByteArray& token, const QByteArray& publicKey,
                                           const QString& audience, qint64 nowMs, QString* why) {
  // `why` is already set by the failing check, so the refusal is passed on as it is.
  const auto payload = verifiedJwtPayload(token, publicKey, why);
  if (!payload) return std::nullopt;
  IdTokenClaims claims;
  // A claim that is missing or not a string reads as an empty string. For issuer, audience and
  // subject the checks below then refuse it; `email` and `provider` are handed on unchecked and
  // may be empty.
  claims.issuer = payload->value(QStringLiteral("iss")).toString();
  claims.audience = payload->value(QStringLiteral("aud")).toString();
  claims.subject = payload->value(QStringLiteral("sub")).toString();
  claims.email = payload->value(QStringLiteral("email")).toString();
  claims.provider = payload->value(QStringLiteral("provider")).toString();
  const auto iat = seconds(payload->value(QStringLiteral("iat")));
  const auto exp = seconds(payload->value(QStringLiteral("exp")));
  if (claims.issuer != QLatin1String(kIdTokenIssuer)) return fail(why, "iss");
  // An empty expected audience is refused too; otherwise a token without "aud" would match it.
  if (audience.isEmpty() || claims.audience != audience) return fail(why, "aud");
  if (!iat || !exp) return fail(why, "times");
  // The token ends at the very millisecond of its expiry: with "exp" 1000 it is good at 999999 ms
  // and refused at 1000000 ms.
  if (*exp * 1000 <= nowMs) return fail(why, "expired");
  if (!isUidForm(claims.subject)) return fail(why, "sub");
  claims.issuedAt = *iat;
  claims.expiresAt = *exp;
  return claims;
}

// The callback holds its own copies of key, audience and clock, so it may outlive the arguments.
// The clock is read at each check, not once when the callback is made.
clouddb::IdTokenVerifier makeIdTokenVerifier(const QByteArray& publicKey, const QString& audience, Clock clock) {
  if (!clock) clock = systemClockMs;
  return [publicKey, audience, clock](const QByteArray& token) -> std::optional<QString> {
    QString why;
    const auto claims = verifyIdToken(token, publicKey, audience, clock(), &why);
    if (!claims) {
      qWarning().noquote() << "auth: an ID token was refused:" << why;
      return std::nullopt;
    }
    return claims->subject;
  };
}

bool writePublicKeyFile(const QString& path, const QByteArray& publicKey) {
  // An empty result from writeFile() counts as success. The 32 key bytes become 44 base64
  // characters and a newline.
  return PrivateFiles::writeFile(path, publicKey.toBase64() + '\n').isEmpty();
}

std::optional<QByteArray> readPublicKeyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // trimmed() takes off the newline, which the strict decoding would otherwise refuse. Reading at
  // most 256 bytes leaves room for the 45 expected and bounds the work on a wrong file.
  auto decoded = QByteArray::fromBase64Encoding(file.read(256).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  return decoded.decoded;
}

}  // namespace auth
