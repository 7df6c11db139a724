/*
 * Decides what the sign-in form accepts, shows and enables in each mode, and where the user goes
 * once the e-mail address has been looked up. Validation feeds the enabling rules;
 * checkExistingUserRequest() forms the lookup and decideCheck() turns its answer into the next
 * step. For a new user, userRecordUpdate() then gives the fields to store. Apart from the two
 * patterns, compiled once and kept, nothing is remembered between calls, so the caller passes in
 * the form's current contents every time.
 */
#include "AuthFormRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace authform {

namespace {

// Covers the no-break space too, but not line breaks, which are control characters and so survive
// trimming.
bool isWhiteSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// `\d` is any Unicode decimal digit: the patterns are compiled with Unicode properties.
const QRegularExpression& emailPattern() {
  // Anchored, so the whole text must match. Only small letters are allowed in the last part of the
  // domain, which works because isValidEmail() lower-cases the text first.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9._%-]+@[a-zA-Z0-9.-]+\\.[a-z]{2,24}")),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

// The three lookaheads each search from the start for one required kind of character; the class
// after them then checks the whole text and its length. "Abcdef12" passes, "Abcdef1" is one short,
// and a space inside fails.
const QRegularExpression& passwordPattern() {
  // Digits, a-z, A-Z and 31 symbols; at least one digit, one small and one capital letter.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral(
          "(?=.*\\d)(?=.*[a-z])(?=.*[A-Z])[\\da-zA-Z!@#$%^&*()_+|~=`{}\\[\\]:\";'<>?,./-]{8,}")),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

// A JSON truth: true, or a number other than 0.
bool truth(const QJsonValue& value) {
  // Tested by type, so a missing field, null and even the string "true" all count as false.
  if (value.isBool()) return value.toBool();
  if (value.isDouble()) return value.toDouble() != 0;
  return false;
}

// Leaves out the legal tick, so that callers can tell a complete form from one that may be
// submitted.
bool accountFormComplete(const FormFacts& f) {
  return isValidName(f.firstName) && isValidName(f.lastName) && isValidEmail(f.email) && isValidPassword(f.password) &&
         isValidPasswordConfirm(f.password, f.confirmation);
}

bool namesValid(const FormFacts& f) { return isValidName(f.firstName) && isValidName(f.lastName); }

}  // namespace

// Text made up only of white space ends with begin equal to end and gives an empty string; spaces
// between words are kept.
QString trimmedWhiteSpace(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QString normalizedEmail(const QString& text) { return trimmedWhiteSpace(text).toLower(); }

bool isValidEmail(const QString& fieldText) {
  const QString email = normalizedEmail(fieldText);
  return !email.isEmpty() && emailPattern().match(email).hasMatch();
}

bool isValidName(const QString& name) { return !trimmedWhiteSpace(name).isEmpty(); }

bool isValidPassword(const QString& password) { return passwordPattern().match(trimmedWhiteSpace(password)).hasMatch(); }

// Compared untrimmed, unlike isValidPassword(): "Abcdef12 " and "Abcdef12" are both valid but do
// not confirm each other. Two empty fields do match, so emptiness is left to the password check.
bool isValidPasswordConfirm(const QString& password, const QString& confirmation) { return password == confirmation; }

QString continueTitle(qint64 mode) {
  switch (mode) {
    case QBAuthModeCreateAccount:
    case QBAuthModeProviderCompletion:
      return QStringLiteral("Create Account");
    case QBAuthModeLogIn:
      return QStringLiteral("Log In");
    default:
      return QStringLiteral("Continue");
  }
}

// For account creation and provider completion, the first value tells whether the typed fields are
// complete and the second also needs the legal tick. Keep the second in step with
// continueEnabledAfterLegalChange(), which works it out again when the tick changes.
Enabling enablingAfterTyping(const FormFacts& f) {
  switch (f.mode) {
    case QBAuthModeEmail:
      return {std::nullopt, true};
    case QBAuthModeCreateAccount: {
      const bool complete = accountFormComplete(f);
      return {complete, complete && f.legalTicked};
    }
    case QBAuthModeLogIn:
      // Checks only the untrimmed length, not the password pattern: "password" is long enough,
      // "secret1" is not.
      return {std::nullopt, isValidEmail(f.email) && f.loginPassword.size() >= 8};
    case QBAuthModeProviderCompletion:
      return {namesValid(f), namesValid(f) && f.legalTicked};
    default:
      return {};
  }
}

bool continueEnabledAfterLegalChange(const FormFacts& f) {
  if (f.mode == QBAuthModeProviderCompletion) return namesValid(f) && f.legalTicked;
  // Every mode except provider completion is judged by the full account form.
  return accountFormComplete(f) && f.legalTicked;
}

bool isShownInMode(ModeView view, qint64 mode) {
  switch (view) {
    case ModeView::WelcomeTextUpper:
    case ModeView::ProviderButtons:
    case ModeView::EmailPromptLabel:
    case ModeView::AccountNoteLabel:
    case ModeView::WelcomeTextLower:
      return mode == QBAuthModeEmail;
    case ModeView::EmailTextField:
      // A negative test, so a mode number not listed here still shows the field.
      return mode != QBAuthModeProviderCompletion;
    case ModeView::CompletionHeadingLabel:
      return mode == QBAuthModeProviderCompletion;
    case ModeView::CreateAccountGrid:
    case ModeView::CancelButton:
      return mode == QBAuthModeCreateAccount || mode == QBAuthModeProviderCompletion;
    case ModeView::PasswordLoginTextField:
    case ModeView::RememberMeButton:
    case ModeView::ForgotPasswordButton:
      return mode == QBAuthModeLogIn;
  }
  return false;
}

// Both results contain k - d, so they differ by exactly s. In log-in mode with gridFitting 100,
// loginPasswordHeight 22, anchorY 4, anchorHeight 20 and buttonRowHeight 30: h is 78, s is -72,
// upper is 24, lower is 140 and d is 22, which returns -16 and -88.
ModeConstants modeConstants(qint64 mode, const ModeMeasures& m) {
  const bool email = mode == QBAuthModeEmail;
  double h = 0;
  if (mode == QBAuthModeLogIn) h = m.gridFitting - m.loginPasswordHeight;
  if (email) h = m.gridFitting + 10;
  // Provider completion never goes below zero: anchorY 15 gives 0 there, but -5 when creating an
  // account.
  const double s = mode == QBAuthModeProviderCompletion ? std::max(0.0, 10 - m.anchorY) : 10 - m.anchorY - h;
  double k = 5;
  if (email) k = 2;
  if (mode == QBAuthModeLogIn) k = 6;
  const double upper = email ? m.upperHeight : m.anchorY + m.anchorHeight;
  const double lower = email ? m.lowerFitting : m.gridFitting + 10 + m.buttonRowHeight;
  const double d = (lower + s - upper) * 0.5;
  return {k - d, s - d + k};
}

service::ServiceRequest checkExistingUserRequest(const QString& email) {
  service::ServiceRequest request;
  request.method = QByteArrayLiteral("GET");
  request.path = QStringLiteral("check-existing-user");
  request.query = {{QStringLiteral("email"), email}};
  return request;
}

CheckDecision decideCheck(const service::ServiceResponse& response, const QString& currentEmail,
                          const QString& appleProviderId, const QString& googleProviderId) {
  using Kind = CheckDecision::Kind;
  if (!response.answered()) return {Kind::AuthenticationError, {}, response.error};
  if (response.status < 200 || response.status > 299)
    return {Kind::AuthenticationError, {}, QStringLiteral("bad server response (status %1)").arg(response.status)};
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return {Kind::AuthenticationError, {}, QStringLiteral("bad server response (not JSON)")};
  }
  // JSON that is not an object answers nothing this check asks.
  if (!document.isObject()) return {Kind::AuthenticationError, {}, QStringLiteral("bad server response (not an object)")};
  const QJsonObject answer = document.object();
  // A missing "user_exists" counts as a new user, so an empty JSON object leads to account
  // creation.
  const bool newUser = !truth(answer.value(QStringLiteral("user_exists")));
  if (newUser) {
    // Looked at for new users only; an existing account on such a domain carries on to sign in.
    if (truth(answer.value(QStringLiteral("banned_domain")))) {
      return {Kind::BannedDomain, currentEmail.mid(currentEmail.lastIndexOf(QLatin1Char('@')) + 1), {}};
    }
    return {Kind::CreateAccount, {}, {}};
  }
  QStringList providers;
  for (const QJsonValue& p : answer.value(QStringLiteral("providers")).toArray()) providers << p.toString();
  const bool apple = providers.contains(appleProviderId);
  const bool google = providers.contains(googleProviderId);
  // A provider is chosen only for accounts without a password: "password" with "google.com" leads
  // to the log-in form, as does a list with neither known provider.
  if (!providers.isEmpty() && !providers.contains(QStringLiteral("password")) && (apple || google)) {
    if (apple && google) return {Kind::ChooseProvider, {}, {}};
    return {apple ? Kind::AppleSignIn : Kind::GoogleSignIn, {}, {}};
  }
  return {Kind::LogIn, {}, {}};
}

std::map<QString, clouddb::Value> userRecordUpdate(const NewUserRecord& r) {
  using clouddb::Value;
  // The statistics sit two levels down in "os_version", under the system version and then the
  // system ID.
  std::map<QString, Value> update{
      {QStringLiteral("created"), Value::serverTimestamp()},
      {QStringLiteral("email"), Value(r.email)},
      {QStringLiteral("first_name"), Value(r.firstName)},
      {QStringLiteral("last_name"), Value(r.lastName)},
      {QStringLiteral("os_version"),
       Value(Value::Object{{r.osKey, Value(Value::Object{{r.systemID, r.sessionStats}})}})},
      {QStringLiteral("signup_source"), Value(QStringLiteral("direct"))},
      {QStringLiteral("signup_version"), Value(r.appVersion)},
      {QStringLiteral("status"), Value(qint64(10))},
  };
  // Consent is stored as the time it was given; without it the field is left out, not written as
  // false.
  if (r.newsletter) update.emplace(QStringLiteral("newsletter_consent"), Value::serverTimestamp());
  if (!r.signupProvider.isEmpty()) update.emplace(QStringLiteral("signup_provider"), Value(r.signupProvider));
  return update;
}

}  // namespace authform
