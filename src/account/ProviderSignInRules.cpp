/*
 * Turns what Apple and Google hand back into plain decision values, without touching the screen or
 * keeping state between calls. The Apple path checks the session error, then the state, then the
 * provider's error, then the token, and reads the names last through namesFromUserField. The first
 * check that fails settles the answer, so their order matters.
 */
#include "ProviderSignInRules.h"

#include "AccountRules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace providersignin {

QString nonceFromBytes(const QByteArray& randomBytes) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
  static_assert(sizeof(kAlphabet) - 1 == 64);
  QString nonce;
  nonce.reserve(randomBytes.size());
  // The cast keeps the index from going negative where char is signed. 256 is a multiple of 64, so
  // no character is favoured: byte 255 gives 63, '_', and byte 74 gives 10, 'A'.
  for (const char byte : randomBytes) nonce.append(QLatin1Char(kAlphabet[static_cast<unsigned char>(byte) % 64]));
  return nonce;
}

std::optional<Names> namesFromUserField(const QString& userField) {
  const QByteArray utf8 = userField.toUtf8();
  if (utf8.isEmpty() || utf8.size() > kMaxUserFieldBytes) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject user = document.object();
  const QJsonValue name = user.value(QStringLiteral("name"));
  if (!name.isObject()) return std::nullopt;
  // Strings only, at both levels: the field comes from outside and is shown in the form.
  auto isString = [](const QJsonValue& v) { return v.isString(); };
  const QJsonObject parts = name.toObject();
  for (auto it = user.begin(); it != user.end(); ++it) {
    // An extra top-level string, such as an e-mail, passes; an extra number or object refuses the
    // whole field.
    if (it.key() != QLatin1String("name") && !it.value().isString()) return std::nullopt;
  }
  if (!std::all_of(parts.begin(), parts.end(), isString)) return std::nullopt;
  return Names{parts.value(QStringLiteral("firstName")).toString(), parts.value(QStringLiteral("lastName")).toString()};
}

AppleCallback decideAppleCallback(const auth::WebAuthSession::Result& result, const QString& expectedState,
                                  bool nonceWaiting) {
  AppleCallback decision;
  auto failed = [&](const QString& message) {
    decision.kind = AppleCallback::Kind::Failed;
    decision.message = message;
    decision.logLine = QStringLiteral("Sign in with Apple web error %1").arg(message);
    return decision;
  };
  // The decision starts as EndSilently, so a bare return like this one shows no alert.
  if (result.errorCode == 1) return decision;  // the user closed the session
  if (result.errorCode != 0) return failed(result.errorText);

  const QMap<QString, QString> fields = accountrules::queryFieldsOfURL(result.callbackUrl);
  const auto state = fields.constFind(QStringLiteral("state"));
  // An empty expected state matches nothing, so a callback carrying an empty state is refused too.
  if (state == fields.cend() || expectedState.isEmpty() || *state != expectedState) {
    decision.logLine = QStringLiteral("Sign in with Apple: web callback state mismatch, ignoring");
    return decision;
  }
  const auto error = fields.constFind(QStringLiteral("error"));
  if (error != fields.cend()) {
    if (*error == QLatin1String("user_cancelled_authorize")) return decision;
    return failed(*error);
  }
  const QString idToken = fields.value(QStringLiteral("id_token"));
  if (idToken.isEmpty() || !nonceWaiting) {
    decision.logLine = QStringLiteral("Sign in with Apple: web callback without identity token or nonce");
    return decision;
  }
  decision.kind = AppleCallback::Kind::SignIn;
  decision.idToken = idToken;
  const auto user = fields.constFind(QStringLiteral("user"));
  // Missing or unreadable names do not stop the sign-in; they only leave `names` without a value.
  if (user != fields.cend()) decision.names = namesFromUserField(*user);
  return decision;
}

GoogleAnswer decideGoogleAnswer(const auth::GoogleSignInClient::Result& result, const QString& clientErrorDomain) {
  if (result.errorDomain.isEmpty() && result.errorCode == 0 && !result.idToken.isEmpty()) {
    return {GoogleAnswer::Kind::SignIn, QString()};
  }
  if (result.errorDomain == clientErrorDomain && result.errorCode == -5) return {GoogleAnswer::Kind::Cancelled, QString()};
  // An answer with no error but also no token ends here, with whatever errorText holds.
  return {GoogleAnswer::Kind::Failed, result.errorText};
}

}  // namespace providersignin
