/*
 * Mints and checks the signed tokens of two sign-in providers that run locally. `open` copies both
 * key sets out of the account store, and whatever signs, derives a subject or hands out a public
 * key reads those copies, so it has to succeed first. A token grows from `baseClaims`, through the
 * claims peculiar to its provider, to `sign`. `providerTrusts` turns the same settings and public
 * keys into the records that `verifyProviderCredential` tests a token against, which keeps issuing
 * and checking in step. Apple codes live apart from the tokens, in a map shared by
 * `issueAppleCode` and `redeemAppleCode`.
 */
#include "LocalIdentityProvider.h"

#include "AuthClient.h"
#include "AuthCrypto.h"

#include <sodium.h>

namespace auth {

namespace {

// Lets a check fail in one statement: the nullopt converts to the caller's optional, and a null
// `why` is allowed.
std::nullopt_t refuse(QString* why, const char* reason) {
  if (why) *why = QString::fromLatin1(reason);
  return std::nullopt;
}

}  // namespace

QString sha256Hex(const QString& text) { return QString::fromLatin1(crypto::sha256(text.toUtf8()).toHex()); }

QString accessTokenHash(const QByteArray& accessToken) {
  // The digest has 32 bytes; the 16 kept here become 22 characters. Issuing and checking both call
  // this, so they compare the same text.
  return QString::fromLatin1(crypto::base64UrlEncode(crypto::sha256(accessToken).left(16)));
}

LocalIdentityProvider::LocalIdentityProvider(LocalAccountStore& store, Settings settings)
    : store_(store), settings_(std::move(settings)) {
  // Filled in once, so the code below can call the clock without testing it.
  if (!settings_.clock) settings_.clock = systemClockMs;
}

bool LocalIdentityProvider::open() {
  if (!crypto::initialize() || !store_.isOpen()) return false;
  auto apple = store_.providerKeys(settings_.appleProviderId);
  auto google = store_.providerKeys(settings_.googleProviderId);
  // Both sets are fetched before either member is assigned, so a failure never leaves one provider
  // with new keys and the other without.
  if (!apple || !google) return false;
  apple_ = *apple;
  google_ = *google;
  return true;
}

QString LocalIdentityProvider::providerId(Kind kind) const {
  return kind == Kind::Apple ? settings_.appleProviderId : settings_.googleProviderId;
}

QString LocalIdentityProvider::issuer(Kind kind) const {
  return kind == Kind::Apple ? QStringLiteral("nivora-local-apple") : QStringLiteral("nivora-local-google");
}

QString LocalIdentityProvider::audience(Kind kind) const {
  return kind == Kind::Apple ? settings_.appleServicesId : settings_.googleClientId;
}

const LocalAccountStore::ProviderKeys& LocalIdentityProvider::keys(Kind kind) const {
  return kind == Kind::Apple ? apple_ : google_;
}

QByteArray LocalIdentityProvider::publicKey(Kind kind) const { return keys(kind).signing.publicKey; }

std::optional<LocalIdentityProvider::Kind> LocalIdentityProvider::kindOf(const QString& id) const {
  // If both settings held the same id, Apple would win, being tested first.
  if (id == settings_.appleProviderId) return Kind::Apple;
  if (id == settings_.googleProviderId) return Kind::Google;
  return std::nullopt;
}

QString LocalIdentityProvider::subjectFor(Kind kind, const QString& email) const {
  // Spellings that normalise alike share a subject. An address that normalises to nothing is not
  // refused: it is hashed as an empty message, so such sign-ins share one subject per provider.
  const QByteArray message = normalizedEmail(email).toUtf8();
  const QByteArray& key = keys(kind).subjectKey;
  QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256_state state;
  // The init, update and final calls take the key's length, whereas libsodium's one-shot function
  // expects a key of exactly 32 bytes.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                                static_cast<unsigned long long>(message.size()));
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return QString::fromLatin1(mac.toHex());
}

QJsonObject LocalIdentityProvider::baseClaims(Kind kind, const Identity& identity) const {
  // The clock gives milliseconds but token times are whole seconds: 1700000000999 becomes an "iat"
  // of 1700000000 and an "exp" of 1700000600.
  const qint64 now = settings_.clock() / 1000;
  QJsonObject claims{
      {QStringLiteral("iss"), issuer(kind)},
      {QStringLiteral("aud"), audience(kind)},
      {QStringLiteral("sub"), subjectFor(kind, identity.email)},
      {QStringLiteral("iat"), double(now)},
      {QStringLiteral("exp"), double(now + kTokenLifetimeSeconds)},
  };
  const QString email = normalizedEmail(identity.email);
  // Left out rather than written empty; `verifyProviderCredential` accepts a token without the
  // claim and reports an empty address.
  if (!email.isEmpty()) claims.insert(QStringLiteral("email"), email);
  return claims;
}

QByteArray LocalIdentityProvider::sign(Kind kind, const QJsonObject& claims) const {
  return signJwt(claims, keys(kind).signing.secretKey);
}

QByteArray LocalIdentityProvider::appleIdToken(const Identity& identity, const QString& nonceHash) const {
  QJsonObject claims = baseClaims(Kind::Apple, identity);
  // Written as given, without hashing: the caller must pass what `sha256Hex` returns for the raw
  // nonce, or verification fails.
  claims.insert(QStringLiteral("nonce"), nonceHash);
  return sign(Kind::Apple, claims);
}

LocalIdentityProvider::GoogleTokens LocalIdentityProvider::googleTokens(const Identity& identity) const {
  GoogleTokens tokens;
  // Made before the claims because its hash has to be among them when they are signed.
  tokens.accessToken = crypto::base64UrlEncode(crypto::randomBytes(32));
  QJsonObject claims = baseClaims(Kind::Google, identity);
  claims.insert(QStringLiteral("at_hash"), accessTokenHash(tokens.accessToken));
  if (!identity.givenName.isEmpty()) claims.insert(QStringLiteral("given_name"), identity.givenName);
  if (!identity.familyName.isEmpty()) claims.insert(QStringLiteral("family_name"), identity.familyName);
  tokens.idToken = sign(Kind::Google, claims);
  return tokens;
}

QString LocalIdentityProvider::issueAppleCode(const QString& subject) {
  const qint64 now = settings_.clock();
  // No timer clears old codes, so each new issue sweeps out the expired ones and abandoned
  // sign-ins do not pile up.
  std::erase_if(codes_, [now](const auto& entry) { return now - entry.second.issuedMs >= kCodeLifetimeMs; });
  const QString code = QString::fromLatin1(crypto::base64UrlEncode(crypto::randomBytes(32)));
  codes_[code] = IssuedCode{subject, now};
  return code;
}

std::optional<QString> LocalIdentityProvider::redeemAppleCode(const QString& code) {
  const auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  // Copied because erasing the entry invalidates the iterator. Erasing comes before the age check
  // so that an expired code is spent too.
  const IssuedCode issued = it->second;
  codes_.erase(it);
  // Still needed, as the sweep runs only when a code is issued. A code is refused from exactly
  // 600000 ms of age, the same limit the sweep uses.
  if (settings_.clock() - issued.issuedMs >= kCodeLifetimeMs) return std::nullopt;
  return issued.subject;
}

std::vector<ProviderTrust> providerTrusts(const LocalIdentityProvider& provider) {
  using Kind = LocalIdentityProvider::Kind;
  std::vector<ProviderTrust> trusts;
  for (const Kind kind : {Kind::Apple, Kind::Google}) {
    ProviderTrust trust;
    trust.providerId = provider.providerId(kind);
    trust.issuer = provider.issuer(kind);
    trust.audience = provider.audience(kind);
    trust.publicKey = provider.publicKey(kind);
    // These two flags mirror the token builders: only `appleIdToken` writes "nonce" and only
    // `googleTokens` writes "at_hash". Setting the wrong one would refuse that provider's own
    // tokens.
    trust.checksNonce = kind == Kind::Apple;
    trust.checksAccessToken = kind == Kind::Google;
    trusts.push_back(std::move(trust));
  }
  return trusts;
}

std::optional<ProviderClaims> verifyProviderCredential(const ProviderTrust& trust, const ProviderCredential& credential,
                                                       qint64 nowMs, QString* why) {
  // The signature is checked first, so no claim below is read from an unverified payload.
  const auto payload = verifiedJwtPayload(credential.idToken, trust.publicKey, why);
  if (!payload) return std::nullopt;
  // An absent claim reads as an empty string, which would equal an unset issuer or audience.
  // Refusing empty expectations here and on the next line prevents that match.
  if (trust.issuer.isEmpty() || payload->value(QStringLiteral("iss")).toString() != trust.issuer) return refuse(why, "iss");
  if (trust.audience.isEmpty() || payload->value(QStringLiteral("aud")).toString() != trust.audience) return refuse(why, "aud");
  const auto iat = jwtSeconds(payload->value(QStringLiteral("iat")));
  const auto exp = jwtSeconds(payload->value(QStringLiteral("exp")));
  if (!iat || !exp || *iat > *exp) return refuse(why, "times");
  // The expiry instant itself counts as expired: an "exp" of 1700000600 is refused once `nowMs`
  // reaches 1700000600000.
  if (*exp * 1000 <= nowMs) return refuse(why, "expired");
  ProviderClaims claims;
  claims.subject = payload->value(QStringLiteral("sub")).toString();
  if (claims.subject.isEmpty()) return refuse(why, "sub");
  const QJsonValue email = payload->value(QStringLiteral("email"));
  // `toString` gives an empty string for a number or null, so without this test a malformed
  // address would pass as a missing one.
  if (!email.isUndefined() && !email.isString()) return refuse(why, "email");
  claims.email = normalizedEmail(email.toString());
  if (trust.checksNonce) {
    const QJsonValue nonce = payload->value(QStringLiteral("nonce"));
    // Even empty text has a SHA-256, so an empty raw nonce is refused before the hashes are
    // compared.
    if (credential.rawNonce.isEmpty() || !nonce.isString() || nonce.toString() != sha256Hex(credential.rawNonce)) {
      return refuse(why, "nonce");
    }
  }
  if (trust.checksAccessToken) {
    const QJsonValue atHash = payload->value(QStringLiteral("at_hash"));
    if (credential.accessToken.isEmpty() || !atHash.isString() ||
        atHash.toString() != accessTokenHash(credential.accessToken)) {
      return refuse(why, "access token");
    }
  }
  return claims;
}

}  // namespace auth
