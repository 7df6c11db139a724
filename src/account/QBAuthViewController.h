#pragma once

#include "account/AccountRules.h"
#include "account/AuthFormRules.h"
#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "widgets/Popover.h"
#include "platform/auth/WebAuthSession.h"
#include "platform/system/MainQueue.h"

#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

class AppState;
class QBLinkCheckbox;
class QBPasswordTextField;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;
class UserDefaults;

namespace auth {
class AuthClient;
class AuthUser;
class GoogleSignInClient;
struct AuthError;
struct ProviderCredential;
}
namespace service {
class ServiceTransport;
}

// A spinning wheel, hidden while stopped.
class QBProgressWheel : public QWidget {
  Q_OBJECT

 public:
  explicit QBProgressWheel(QWidget* parent = nullptr);
  void startAnimation();
  void stopAnimation();
  bool isSpinning() const { return spinning_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool spinning_ = false;
  int step_ = 0;
  int timer_ = 0;
  void timerEvent(QTimerEvent* event) override;
};

// The sign-in screen: the e-mail step, then log in or account creation, or Sign in with Apple or
// Google and the provider account's profile completion. It checks the address with the service,
// signs in and creates accounts through the authentication client, writes a new account's record,
// validates the form as the user types and keeps the focus in its fields. Its rules are authform's
// and providersignin's; here they are applied to the widgets.
class QBAuthViewController : public PanelView {
  Q_OBJECT

 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon icon, const QString& objectName,
                                                const QString& message, const QString& informativeText)>;

  // What the screen works with; set once, before it is shown.
  struct Services {
    AppState* ad = nullptr;
    UserDefaults* defaults = nullptr;
    auth::AuthClient* auth = nullptr;
    service::ServiceTransport* transport = nullptr;
    // The window's screens and focus.
    std::function<void()> transitionToFiles;
    std::function<void()> resetFocus;
    // Signs the current user out (the application's log out).
    std::function<void()> logOut;
    // Keeps the client's persistence equal to "QBRememberMe"; run before every sign-in.
    std::function<void()> applyRememberMe;
    // A window-modal alert with one "OK" button on the main window, not yet opened.
    AlertMaker makeAlert;
    // The product web site (https, ending in "/"); empty: the terms title has no links.
    QString productSite;
    QString appleProviderId = QStringLiteral("apple.com");
    QString googleProviderId = QStringLiteral("google.com");
    // Sign in with Apple: a new web session each time, and where its authorisation page, the
    // service and the callback scheme are. None: the Apple button stays disabled.
    std::function<std::unique_ptr<auth::WebAuthSession>()> makeWebAuthSession;
    AccountSettings accountSettings;
    // Google sign-in and the error domain of its cancellation. None: the Google button stays disabled.
    auth::GoogleSignInClient* google = nullptr;
    QString googleErrorDomain;
    // Signs in to the backend with a provider's credential.
    std::function<void(const auth::ProviderCredential& credential,
                       std::function<void(const std::shared_ptr<const auth::AuthUser>& user, const auth::AuthError& error)>)>
        signInWithCredential;
    // The toolbar's account button, and the files list's loading.
    std::function<void(bool shown)> setAccountButtonShown;
    std::function<void()> loadFiles;
    // Today's date for the statistics.
    std::function<QDate()> today;
  };

  explicit QBAuthViewController(QWidget* parent = nullptr);
  ~QBAuthViewController() override;

  void setServices(Services services);

  qint64 mode() const { return mode_; }
  const QString& currentEmail() const { return currentEmail_; }
  Popover* popover() const { return popover_; }

  void applyModeVisibilityAnimated(bool animated);
  void resetModeShouldClearEmail(bool clearEmail);
  void showCreateAccountControls();
  void showLogInControls();
  void showLoggingInControls();
  // Profile completion: a provider account without its user record gives its names and accepts
  // the terms.
  void showProviderCompletionControls();
  void setPendingProviderID(const QString& value) { pendingProviderID_ = value; }
  void setPendingProviderGivenName(const QString& value) { pendingProviderGivenName_ = value; }
  void setPendingProviderFamilyName(const QString& value) { pendingProviderFamilyName_ = value; }

  void showInvalidEmailAddress();
  void showLoginPasswordError();
  void showBannedDomain(const QString& domain);
  void showMismatchedPasswords();
  bool isValidEmail() const;

  // The provider sign-ins.
  void didPressSignInWithAppleButton();
  void didPressSignInWithGoogleButton() { startGoogleSignInWithHint(QString()); }
  void startGoogleSignInWithHint(const QString& hint);
  void askWhichProviderToSignInWithHint(const QString& email);
  // A new nonce from the secure generator.
  static QString randomNonceString();
  const QString& currentNonce() const { return currentNonce_; }
  const QString& currentAppleWebState() const { return currentAppleWebState_; }
  const QString& pendingProviderID() const { return pendingProviderID_; }

  // Actions.
  void didPressContinueButton();
  void didPressCancelButton();
  void didPressForgotPasswordButton();
  void didChangeLegalCheckbox();
  // A new-password field took the keyboard focus.
  void passwordFieldGotFocus(QBPasswordTextField* field);

  // The alerts of account creation and password reset, each half a second after its cause.
  void showCreateAccountErrorMessage();
  void showPasswordResetErrorMessage();
  void showPasswordResetSuccessMessage();

  // Views (owned by this view).
  QWidget* containerAuthUpper = nullptr;
  QWidget* containerAuthLower = nullptr;
  QWidget* containerLoggingIn = nullptr;
  QBProgressWheel* loggingInSpinner = nullptr;
  QBProgressWheel* progressWheel = nullptr;
  QLabel* welcomeTextUpper = nullptr;
  QLabel* welcomeTextLower = nullptr;
  QLabel* emailPromptLabel = nullptr;
  QLabel* quorbinAccountNoteLabel = nullptr;
  QWidget* providerButtonsStackView = nullptr;
  QPushButton* signInWithAppleButton = nullptr;
  QPushButton* signInWithGoogleButton = nullptr;
  QLineEdit* emailTextField = nullptr;
  QLabel* completionHeadingLabel = nullptr;
  QWidget* createAccountGridView = nullptr;
  QWidget* passwordRow = nullptr;  // row 1 of the account grid
  QLineEdit* firstNameTextField = nullptr;
  QLineEdit* lastNameTextField = nullptr;
  QBPasswordTextField* passwordCreateTextField = nullptr;
  QBPasswordTextField* passwordConfirmTextField = nullptr;
  QBPasswordTextField* passwordLoginTextField = nullptr;
  QBLinkCheckbox* legalCheckbox = nullptr;
  QCheckBox* newsletterCheckbox = nullptr;
  QCheckBox* rememberMeButton = nullptr;
  QPushButton* forgotPasswordButton = nullptr;
  QPushButton* continueButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QWidget* buttonRow = nullptr;

  // The e-mail field's next field in the focus chain, by the step's rules; none by default.
  QWidget* emailNextKeyView() const { return emailNextKeyView_; }
  // Whether the mode display is still moving.
  bool isAnimating() const { return modeAnimation_ != nullptr; }
  // Where the two containers sit now (from the view's vertical centre).
  authform::ModeConstants modeConstantsNow() const { return constants_; }

  static QColor errorColor() { return QColor::fromRgbF(0.7f, 0.1f, 0.1f, 1.0f); }
  static constexpr int kPopoverWrapWidth = 300;
  static constexpr int kPopoverCloseMs = 3000;
  static constexpr int kModeAnimationMs = 400;
  static constexpr int kAlertDelayMs = 500;
  static constexpr int kResetAfterLogInMs = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildViews();
  void buildLegalTitle();
  void layoutContainers();
  void setViewOpacity(int view, double opacity);
  QWidget* modeView(authform::ModeView view) const;
  authform::ModeMeasures measures() const;
  authform::FormFacts formFacts() const;
  void applyEnablingRules();
  void textDidChange(QLineEdit* field);
  bool fieldMayBeLeft(QLineEdit* field);
  void fieldBeginsEditing(QLineEdit* field);
  bool handleEscape();
  void showPopover(QWidget* field, const QString& text, bool red, bool closesItself);
  void closePopover();
  void existingUserChecked(const service::ServiceResponse& response);
  void logIn();
  void createAccount();
  void askToRemember(const QString& uid, const QString& email, const QString& password, const QString& firstName,
                     const QString& lastName, bool newsletter);
  void signInAfterCreation(const QString& uid, const QString& email, const QString& password,
                           const QString& firstName, const QString& lastName, bool newsletter);
  void writeNewAccount(const QString& uid, const QString& email, const QString& firstName, const QString& lastName,
                       bool newsletter);
  // Writes this sign-in's statistics and returns the account's record with them.
  authform::NewUserRecord writeSessionStats(const QString& uid, const QString& email, const QString& firstName,
                                            const QString& lastName, bool newsletter);
  void appleSessionEnded(const auth::WebAuthSession::Result& result);
  void signInToFirebaseWithCredential(const auth::ProviderCredential& credential, const QString& errorTitle);
  void continueProviderSignInForUser(const std::shared_ptr<const auth::AuthUser>& user);
  void providerStatusRead(bool recordExists);
  void completeProviderProfile();
  QList<QWidget*> completionControls() const;
  void resetAfterSignIn();
  void setControlsEnabled(const QList<QWidget*>& controls, bool enabled);
  QList<QWidget*> logInControls() const;
  QList<QWidget*> createAccountControls() const;
  void showDelayedAlert(QMessageBox::Icon icon, const QString& objectName, const QString& message,
                        const QString& informativeText);
  void openSheet(QMessageBox::Icon icon, const QString& objectName, const QString& message,
                 const QString& informativeText);

  Services services_;
  qint64 mode_ = authform::QBAuthModeEmail;
  QString currentEmail_;
  QString pendingProviderID_;
  QString pendingProviderGivenName_;
  QString pendingProviderFamilyName_;
  QString currentNonce_;
  QString currentAppleWebState_;
  std::unique_ptr<auth::WebAuthSession> appleWebAuthSession_;
  QPointer<Popover> popover_;
  QPointer<QWidget> emailNextKeyView_;
  QWidget* confirmNextKeyView_ = nullptr;
  authform::ModeConstants constants_;
  authform::ModeConstants animatedFrom_;
  QVariantAnimation* modeAnimation_ = nullptr;
  std::vector<QGraphicsOpacityEffect*> opacities_;
};
