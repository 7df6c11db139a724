#pragma once

#include "platform/clouddb/Value.h"
#include "platform/service/ServiceTransport.h"

#include <QString>
#include <QStringList>
#include <optional>

// The sign-in screen's plain rules: what the form accepts, what it enables, where its views go and
// what the e-mail check's answer means. The screen (a widget) applies them.
namespace authform {

// The steps of the sign-in screen.
enum QBAuthMode : qint64 {
  QBAuthModeEmail = 0,
  QBAuthModeCreateAccount = 1,
  QBAuthModeLogIn = 2,
  QBAuthModeSigningIn = 3,
  QBAuthModeProviderCompletion = 4,
};

// White space (spaces and tabs, not line breaks) removed at both ends.
QString trimmedWhiteSpace(const QString& text);
// The e-mail address as it is checked, sent and stored: trimmed as above, then lower-cased.
QString normalizedEmail(const QString& text);
// The normalised address is not empty and is, as a whole, a plain address.
bool isValidEmail(const QString& fieldText);
// Not empty once trimmed.
bool isValidName(const QString& name);
// At least 8 characters, a digit (any decimal digit), a-z and A-Z, and nothing but digits, a-z, A-Z
// and the 31 allowed symbols; trimmed first.
bool isValidPassword(const QString& password);
// The confirmation equals the password exactly, as typed.
bool isValidPasswordConfirm(const QString& password, const QString& confirmation);

// The Continue title of each step.
QString continueTitle(qint64 mode);

// What the form holds, for the enabling rules.
struct FormFacts {
  qint64 mode = QBAuthModeEmail;
  QString email;  // the field's text
  QString firstName;
  QString lastName;
  QString password;
  QString confirmation;
  QString loginPassword;
  bool legalTicked = false;
};

// What to enable: each is nothing when left as it is.
struct Enabling {
  std::optional<bool> boxes;  // the terms and newsletter boxes
  std::optional<bool> continueButton;
  bool operator==(const Enabling& o) const = default;
};

// After a change of text, by mode.
Enabling enablingAfterTyping(const FormFacts& facts);
// Continue after the terms box changes.
bool continueEnabledAfterLegalChange(const FormFacts& facts);

// The twelve views whose visibility follows the mode.
enum class ModeView {
  WelcomeTextUpper,
  ProviderButtons,
  EmailPromptLabel,
  AccountNoteLabel,
  WelcomeTextLower,
  EmailTextField,
  CompletionHeadingLabel,
  CreateAccountGrid,
  CancelButton,
  PasswordLoginTextField,
  RememberMeButton,
  ForgotPasswordButton,
};
constexpr int kModeViewCount = 12;
bool isShownInMode(ModeView view, qint64 mode);

// What the mode display measures before it places the two containers.
struct ModeMeasures {
  double upperHeight = 0;      // U
  double anchorY = 0;          // Ay: the anchor view's distance from the upper container's bottom
  double anchorHeight = 0;     // Ah
  double gridFitting = 0;      // Gf
  double lowerFitting = 0;     // Lf
  double buttonRowHeight = 0;  // Bh
  double loginPasswordHeight = 0;  // Ph
};
// The constants of the upper container's bottom and the lower container's top, from the centre.
struct ModeConstants {
  double upperBottom = 0;
  double lowerTop = 0;
};
ModeConstants modeConstants(qint64 mode, const ModeMeasures& m);

// The `check-existing-user` request for a normalised address.
service::ServiceRequest checkExistingUserRequest(const QString& email);

// What an answer of the e-mail check leads to.
struct CheckDecision {
  enum class Kind {
    AuthenticationError,  // the critical sheet; the screen stays at the e-mail step
    BannedDomain,         // the banned-domain message with `domain`
    CreateAccount,
    LogIn,
    ChooseProvider,       // both provider sign-ins are possible
    AppleSignIn,
    GoogleSignIn,
  };
  Kind kind = Kind::AuthenticationError;
  QString domain;
  QString error;  // why the check failed, for the log
};
CheckDecision decideCheck(const service::ServiceResponse& response, const QString& currentEmail,
                          const QString& appleProviderId, const QString& googleProviderId);

// The new account's record, as the children of users/<uid> to update.
struct NewUserRecord {
  QString email;
  QString firstName;
  QString lastName;
  bool newsletter = false;
  QString osKey;
  QString systemID;
  clouddb::Value sessionStats;
  QString appVersion;
  // The provider a provider account signed up with (`signup_provider`); empty for none.
  QString signupProvider;
};
std::map<QString, clouddb::Value> userRecordUpdate(const NewUserRecord& record);

}  // namespace authform
