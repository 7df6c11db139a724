#pragma once

#include "IdToken.h"
#include "LocalAccountStore.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace auth {

// The two sign-in providers played on this computer. Nothing here reaches either company: each
// provider has its own Ed25519 key, issuer and client id, kept in the account store, and an
// account's subject is an HMAC of the typed address under that provider's own key, so the same
// address gives the same account with one provider and an unrelated one with the other.
//
// Anyone at this computer can sign in to an account made this way: the stand-in asks for no
// password. That is why a provider sign-in never reaches an account that has a password.
class LocalIdentityProvider {
 public:
  enum class Kind { Apple, Google };

  struct Settings {
    QString appleProviderId = QStringLiteral("apple");
    QString googleProviderId = QStringLiteral("google");
    QString appleServicesId;  // the audience of the Apple tokens
    QString googleClientId;   // the audience of the Google tokens
    Clock clock;              // epoch milliseconds; the system clock when empty
  };

  // What the consent prompt collected.
  struct Identity {
    QString email;  // may be empty: the token then carries no address
    QString givenName;
    QString familyName;
  };

  struct GoogleTokens {
    QByteArray idToken;
    QByteArray accessToken;  // bound to the ID token by its "at_hash" claim
  };

  static constexpr qint64 kTokenLifetimeSeconds = 600;

  LocalIdentityProvider(LocalAccountStore& store, Settings settings);
  // Loads (making them the first time) both providers' keys; false when the store cannot.
  bool open();

  QString providerId(Kind kind) const;
  QString issuer(Kind kind) const;
  QString audience(Kind kind) const;
  QByteArray publicKey(Kind kind) const;
  std::optional<Kind> kindOf(const QString& providerId) const;

  // 64 lower-case hex digits of HMAC-SHA256(provider's subject key, normalised address).
  QString subjectFor(Kind kind, const QString& email) const;

  // An Apple identity token whose "nonce" claim is `nonceHash`.
  QByteArray appleIdToken(const Identity& identity, const QString& nonceHash) const;
  GoogleTokens googleTokens(const Identity& identity) const;
  // Signs any claims with the provider's key (the tokens above; tests make bad ones with it).
  QByteArray sign(Kind kind, const QJsonObject& claims) const;

  // Apple's authorisation code for a subject: what the service later revokes the grant with.
  // Single-use, valid for 10 minutes; kept in memory only.
  static constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;
  QString issueAppleCode(const QString& subject);
  // The subject a code was issued for, when it is known and still valid; the code is spent either way.
  std::optional<QString> redeemAppleCode(const QString& code);

 private:
  QJsonObject baseClaims(Kind kind, const Identity& identity) const;
  const LocalAccountStore::ProviderKeys& keys(Kind kind) const;

  struct IssuedCode {
    QString subject;
    qint64 issuedMs = 0;
  };

  LocalAccountStore& store_;
  Settings settings_;
  std::map<QString, IssuedCode> codes_;
  LocalAccountStore::ProviderKeys apple_;
  LocalAccountStore::ProviderKeys google_;
};

// The credential a provider sign-in hands the authentication client.
struct ProviderCredential {
  QString providerId;
  QByteArray idToken;
  QString rawNonce;         // Apple: the nonce whose hash the token must carry
  QByteArray accessToken;   // Google: must belong to the ID token
};

// What the authentication client trusts of one provider.
struct ProviderTrust {
  QString providerId;
  QString issuer;
  QString audience;
  QByteArray publicKey;
  bool checksNonce = false;        // Apple
  bool checksAccessToken = false;  // Google
};
std::vector<ProviderTrust> providerTrusts(const LocalIdentityProvider& provider);

struct ProviderClaims {
  QString subject;
  QString email;  // normalised; empty when the token has none
};

// The token's subject and address when it passes every check: its size and signature under the
// provider's key, "alg", "iss", "aud", "exp" (and "iat" not after it), a non-empty subject, and
// the nonce or the access-token binding the provider calls for. `why` never quotes the token.
std::optional<ProviderClaims> verifyProviderCredential(const ProviderTrust& trust, const ProviderCredential& credential,
                                                       qint64 nowMs, QString* why);

// SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
QString sha256Hex(const QString& text);
// The "at_hash" of an access token: the first half of its SHA-256, base64url without padding.
QString accessTokenHash(const QByteArray& accessToken);

}  // namespace auth
