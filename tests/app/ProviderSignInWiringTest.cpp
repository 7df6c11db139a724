// Signing in with Apple and Google in the real application: the buttons, the consent prompt of the
// provider stand-in, the backend sign-in, profile completion and closing such an account.
#include "account/AccountController.h"
#include "account/ConsentPromptDialog.h"
#include "account/QBAuthViewController.h"
#include "account/QBLinkCheckbox.h"
#include "account/QBPasswordTextField.h"
#include "state/AppState.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/clouddb/SqliteStore.h"

#include "AppOnTemporaryData.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using testsupport::waitUntil;
using authform::QBAuthModeEmail;
using authform::QBAuthModeProviderCompletion;

// Drives the sign-in screen of a launched application: a provider button is pressed, the consent
// prompt is answered, and the screen's mode, the application state and the stored record are
// checked. The usual order is ready, then appleSignIn or a button click with allow, then
// inCompletion, then completeProfile. The steps finish asynchronously, so each helper polls for
// the state the next one relies on. Tests that launch twice end the first application in an inner
// block, and the second starts from what the first left in the shared temporary data.
class ProviderSignInWiring : public AppOnTemporaryData {
 protected:
  static QBAuthViewController* screen(AppDelegate& app) { return app.state().authAccountVC(); }

  static void ready(AppDelegate& app) {
    // The launch check comes first because it can move the screen on, as it does for an unfinished
    // profile; only after it does a settled screen mean that the application is waiting for input.
    ASSERT_TRUE(waitUntil([&] { return app.state().hasCheckedAuthOnLaunch(); }));
    ASSERT_TRUE(settled(app));
  }

  static bool settled(AppDelegate& app) {
    return waitUntil([&] {
      QBAuthViewController* s = screen(app);
      // A missing graphics effect and a disabled one both count as settled; an enabled effect or a
      // running animation means the screen is still changing.
      return s->isVisible() && !(s->graphicsEffect() && s->graphicsEffect()->isEnabled()) && !s->isAnimating();
    });
  }

  // The consent prompt once it shows.
  static QDialog* prompt(AppDelegate& app) {
    QDialog* dialog = nullptr;
    waitUntil([&] {
      // Asked for again at each poll, since the dialog may not exist yet right after the button
      // click.
      dialog = app.consentPrompt()->dialog();
      return dialog && dialog->isVisible();
    });
    // The wait's own result is dropped, so visibility is tested again: after a timeout the caller
    // gets null and its assertion stops the test.
    return dialog && dialog->isVisible() ? dialog : nullptr;
  }

  // Finds the field by object name, so these names must match the dialog's. An unknown name gives
  // null, and callers use the result at once.
  static QLineEdit* promptField(QDialog* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }

  // Answers the prompt with an identity.
  static void allow(AppDelegate& app, const QString& email, const QString& given, const QString& family) {
    // Waits for the prompt itself, so it can directly follow the click that opens it. A failed
    // assertion here leaves this helper, not the test that called it.
    QDialog* dialog = prompt(app);
    ASSERT_TRUE(dialog);
    // setText replaces whatever the prompt was prefilled with, and an empty string leaves the
    // field blank, as for a provider that shares no name or address.
    promptField(dialog, "consentEmailField")->setText(email);
    promptField(dialog, "consentFirstNameField")->setText(given);
    promptField(dialog, "consentLastNameField")->setText(family);
    dialog->findChild<QPushButton*>("consentAllowButton")->click();
  }

  static bool inCompletion(AppDelegate& app) {
    // The end of the animation is required as well as the mode, so that checks of visibility and
    // focus see the final screen.
    return waitUntil([&] { return screen(app)->mode() == QBAuthModeProviderCompletion && !screen(app)->isAnimating(); });
  }

  // Ticks the terms box and presses Continue; returns once the files list shows.
  static void completeProfile(AppDelegate& app) {
    QBAuthViewController* s = screen(app);
    // Both names must be filled in by now: without them the box is disabled, and a click on a
    // disabled button does nothing. The click toggles, so the box must also start unticked.
    s->legalCheckbox->click();
    ASSERT_TRUE(s->continueButton->isEnabled());
    s->continueButton->click();
    // The screen must also be back in its email mode, which shows that the completion has ended
    // and not just that the list is visible behind it.
    ASSERT_TRUE(waitUntil([&] { return showsFiles(app) && s->mode() == QBAuthModeEmail; }));
  }

  static void appleSignIn(AppDelegate& app, const QString& email, const QString& given, const QString& family) {
    // Returns when Allow has been clicked, before the backend has answered; callers go on with
    // inCompletion or wait for an alert.
    screen(app)->signInWithAppleButton->click();
    allow(app, email, given, family);
  }

  clouddb::Value stored(const QString& path) {
    // Opens the database file through a store of its own, so the tests compare what was written to
    // the file and not what the running application holds in memory.
    clouddb::SqliteStore store(dataDir_.filePath("database.sqlite"));
    return store.valueAt(clouddb::parseRelativePath(path, nullptr));
  }
};

TEST_F(ProviderSignInWiring, AppleNewAccountCompletesItsProfileAndStaysRemembered) {
  // The last account on this computer was not remembered; a provider user always is.
  defaults_->setBool("QBRememberMe", false);
  // Created before the first launch and alive to the end, so the log checks at the bottom cover
  // both runs.
  testsupport::LogCapture log;
  QString uid;
  {
    auto app = launch();
    ready(*app);
    QBAuthViewController* s = screen(*app);
    ASSERT_TRUE(s->signInWithAppleButton->isEnabled());
    ASSERT_TRUE(s->signInWithGoogleButton->isEnabled());

    s->signInWithAppleButton->click();
    // Checked without a wait: the click itself must switch the mode, before the prompt is
    // answered.
    EXPECT_EQ(s->mode(), authform::QBAuthModeSigningIn);
    QDialog* dialog = prompt(*app);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(promptField(dialog, "consentEmailField")->text().isEmpty()) << "Apple gets no hint";
    EXPECT_TRUE(dialog->findChild<QLabel*>("consentNote")->text().startsWith("No Apple account is contacted."));
    promptField(dialog, "consentEmailField")->setText("Ann@Example.com");
    promptField(dialog, "consentFirstNameField")->setText("Ann");
    promptField(dialog, "consentLastNameField")->setText("Lo");
    testsupport::saveScreenshot(app->mainWindow(), {dialog}, "sign_in_consent_prompt");
    dialog->findChild<QPushButton*>("consentAllowButton")->click();

    ASSERT_TRUE(inCompletion(*app));
    EXPECT_TRUE(app->state().providerSignInPending());
    // The sign-in itself turns this on, from the false set above and before the profile is
    // complete. Together with the session file it lets an unfinished profile resume at the next
    // start.
    EXPECT_TRUE(defaults_->boolForKey("QBRememberMe"));
    EXPECT_TRUE(QFile::exists(app->authClient()->sessionFilePath()));
    EXPECT_FALSE(accountButton(*app)->isVisible());
    EXPECT_EQ(s->firstNameTextField->text(), "Ann");
    EXPECT_EQ(s->lastNameTextField->text(), "Lo");
    EXPECT_FALSE(s->passwordCreateTextField->isVisible());
    EXPECT_TRUE(s->legalCheckbox->isEnabled());
    EXPECT_TRUE(s->newsletterCheckbox->isEnabled());
    // The names alone are not enough; Continue waits for the terms box, which completeProfile
    // ticks.
    EXPECT_FALSE(s->continueButton->isEnabled());
    EXPECT_TRUE(s->cancelButton->isEnabled());
    EXPECT_EQ(app->mainWindow()->focusWidget(), s->legalCheckbox) << "the names came: the terms box";
    testsupport::saveScreenshot(app->mainWindow(), "sign_in_mode4_with_names");

    completeProfile(*app);
    uid = app->state().currentUser()->uid();
    EXPECT_FALSE(app->state().providerSignInPending());
    EXPECT_TRUE(app->state().hasLoggedSessionStats());
    EXPECT_TRUE(accountButton(*app)->isVisible());
    const clouddb::Value record = stored("users/" + uid);
    EXPECT_EQ(record.child("signup_provider").toString(), "apple");
    EXPECT_EQ(record.child("email").toString(), "ann@example.com");
    EXPECT_EQ(record.child("first_name").toString(), "Ann");
    EXPECT_EQ(record.child("signup_source").toString(), "direct");
    const auto& os = app->state().versionOS();
    // Joins the version parts with underscores, so 14.5.1 would give "14_5_1", and the entry is
    // then looked up under that key, the user and the system ID.
    const QString osKey = QStringLiteral("%1_%2_%3").arg(os.majorVersion).arg(os.minorVersion).arg(os.patchVersion);
    EXPECT_FALSE(stored("stats/os_version/" + osKey + "/" + uid + "/" + app->state().systemID()).isNull());
  }
  // Remembered: the next start goes straight to the files list.
  auto app = launch();
  ASSERT_TRUE(waitUntil([&] { return showsFiles(*app); }));
  EXPECT_EQ(app->state().currentUser()->uid(), uid);
  // Nothing secret reached the log: no token, no code, no callback address.
  EXPECT_FALSE(log.contains(QStringLiteral("eyJ")));
  EXPECT_FALSE(log.contains(QStringLiteral("id_token")));
  EXPECT_FALSE(log.contains(QStringLiteral("nivora-signin:")));
}

TEST_F(ProviderSignInWiring, WithoutNamesOrAddressCancelSignsOutAndContinueWritesAnEmptyAddress) {
  {
    auto app = launch();
    ready(*app);
    appleSignIn(*app, "", "", "");
    ASSERT_TRUE(inCompletion(*app));
    QBAuthViewController* s = screen(*app);
    EXPECT_TRUE(s->firstNameTextField->text().isEmpty());
    EXPECT_TRUE(s->lastNameTextField->text().isEmpty());
    // Both boxes stay disabled while the names are empty; the second run types "Bo" and "Ek" and
    // finds the terms box enabled.
    EXPECT_FALSE(s->legalCheckbox->isEnabled());
    EXPECT_FALSE(s->newsletterCheckbox->isEnabled());
    EXPECT_EQ(app->mainWindow()->focusWidget(), s->firstNameTextField);
    testsupport::saveScreenshot(app->mainWindow(), "sign_in_mode4_without_names");

    s->cancelButton->click();
    ASSERT_TRUE(waitUntil([&] { return !app->state().currentUser() && s->mode() == QBAuthModeEmail; }));
    EXPECT_FALSE(app->state().providerSignInPending());
    // Cancelling must remove the saved session too, or the next launch would find a user and
    // resume the completion.
    EXPECT_FALSE(QFile::exists(app->authClient()->sessionFilePath()));
  }
  // Cancelled: the next start is at the sign-in screen; the same identity comes back to completion.
  auto app = launch();
  ready(*app);
  EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
  EXPECT_FALSE(app->state().currentUser());
  appleSignIn(*app, "", "", "");
  ASSERT_TRUE(inCompletion(*app));
  QBAuthViewController* s = screen(*app);
  // Key events are sent instead of setText, because a line edit emits textEdited for typing but
  // not for text set by code.
  QTest::keyClicks(s->firstNameTextField, "Bo");
  QTest::keyClicks(s->lastNameTextField, "Ek");
  EXPECT_TRUE(s->legalCheckbox->isEnabled());
  completeProfile(*app);
  const clouddb::Value record = stored("users/" + app->state().currentUser()->uid());
  // Tests the type as well as the text, so that an address stored as an empty string is told apart
  // from a record with no address.
  EXPECT_TRUE(record.child("email").isString());
  EXPECT_EQ(record.child("email").toString(), "");
  EXPECT_EQ(record.child("last_name").toString(), "Ek");
}

TEST_F(ProviderSignInWiring, AProfileLeftUnfinishedResumesAtTheNextStart) {
  {
    auto app = launch();
    ready(*app);
    appleSignIn(*app, "dee@example.com", "Dee", "Oh");
    // The block ends here without Continue or Cancel, which leaves a saved session but no user
    // record.
    ASSERT_TRUE(inCompletion(*app));
  }
  // Remembered without a record: the launch check opens the completion, without the names.
  auto app = launch();
  // ready is not used, since this launch is expected to leave the plain sign-in state by itself;
  // the wait is for the restored user and the completion mode together.
  ASSERT_TRUE(waitUntil([&] { return app->state().currentUser() && screen(*app)->mode() == QBAuthModeProviderCompletion; }));
  EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
  EXPECT_TRUE(app->state().providerSignInPending());
  QBAuthViewController* s = screen(*app);
  // The provider is known again although no button was pressed in this run, and the record written
  // below depends on it for its "apple".
  EXPECT_EQ(s->pendingProviderID(), "apple");
  EXPECT_TRUE(s->firstNameTextField->text().isEmpty());
  QTest::keyClicks(s->firstNameTextField, "Dee");
  QTest::keyClicks(s->lastNameTextField, "Oh");
  completeProfile(*app);
  const clouddb::Value record = stored("users/" + app->state().currentUser()->uid());
  EXPECT_EQ(record.child("signup_provider").toString(), "apple");
  // No prompt was answered in this run, so the address outlived the restart, unlike the names.
  EXPECT_EQ(record.child("email").toString(), "dee@example.com");
}

TEST_F(ProviderSignInWiring, CancellingOrClosingThePromptReturnsToTheAddressWithoutAnAlert) {
  auto app = launch();
  ready(*app);
  QBAuthViewController* s = screen(*app);
  const struct {
    const char* what;
    QPushButton* button;
    bool closeInstead;
  } cases[] = {
      {"Apple, Cancel", s->signInWithAppleButton, false},
      {"Apple, closed", s->signInWithAppleButton, true},
      {"Google, Cancel", s->signInWithGoogleButton, false},
      {"Google, closed (-5)", s->signInWithGoogleButton, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s->emailTextField->setText("kept@example.com");
    c.button->click();
    QDialog* dialog = prompt(*app);
    ASSERT_TRUE(dialog);
    // reject is what QDialog also calls when its window is closed, so this takes the path of the
    // close button.
    if (c.closeInstead) dialog->reject();
    else dialog->findChild<QPushButton*>("consentCancelButton")->click();
    // The click took the screen out of email mode, so this wait ends on the return from the prompt
    // and not on the state before it.
    ASSERT_TRUE(waitUntil([&] { return s->mode() == QBAuthModeEmail; }));
    EXPECT_EQ(s->emailTextField->text(), "kept@example.com");
    EXPECT_FALSE(app->state().currentUser());
    EXPECT_FALSE(app->state().providerSignInPending());
    EXPECT_TRUE(s->currentNonce().isEmpty());
    for (QMessageBox* box : app->mainWindow()->findChildren<QMessageBox*>()) {
      // The launch's own warning about this small offscreen display aside.
      if (box != app->resolutionWarning()) EXPECT_FALSE(box->isVisible()) << "no alert: " << box->text().toStdString();
    }
  }
}

TEST_F(ProviderSignInWiring, GoogleAccountReturnsThroughTheAddressCheckWithItsHint) {
  auto app = launch();
  ready(*app);
  QBAuthViewController* s = screen(*app);
  s->signInWithGoogleButton->click();
  QDialog* dialog = prompt(*app);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->findChild<QLabel*>("consentNote")->text().startsWith("No Google account is contacted."));
  // The prompt is already open, so allow finds the same dialog at once.
  allow(*app, "gus@example.com", "Gus", "Ha");
  ASSERT_TRUE(inCompletion(*app));
  EXPECT_EQ(s->firstNameTextField->text(), "Gus");
  completeProfile(*app);
  const QString uid = app->state().currentUser()->uid();
  EXPECT_EQ(stored("users/" + uid).child("signup_provider").toString(), "google");
  app->account()->logOut();
  ASSERT_TRUE(waitUntil([&] { return !app->state().currentUser() && settled(*app); }));

  // The check finds a Google-only account: Google's window opens with the address as its hint,
  // and the existing record leads straight to the files list.
  s->emailTextField->setText("gus@example.com");
  s->continueButton->click();
  // Fetched anew, because the pointer from the first sign-in need not refer to the dialog now
  // showing.
  dialog = prompt(*app);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(promptField(dialog, "consentEmailField")->text(), "gus@example.com");
  dialog->findChild<QPushButton*>("consentAllowButton")->click();
  ASSERT_TRUE(waitUntil([&] { return showsFiles(*app) && s->mode() == QBAuthModeEmail; }));
  // The same uid shows that the second sign-in reached the existing account and did not create
  // another.
  EXPECT_EQ(app->state().currentUser()->uid(), uid);
  EXPECT_FALSE(app->state().providerSignInPending());
  EXPECT_TRUE(accountButton(*app)->isVisible());
}

TEST_F(ProviderSignInWiring, TheAddressOfAPasswordAccountIsRefusedWithTheSheet) {
  auto app = launch();
  ready(*app);
  bool created = false;
  // Creates the password account directly on the client, without the screen. A failure passes a
  // null user, so created stays false and the wait below fails. The callback writes to a local, so
  // the test must not go on before it has run.
  app->authClient()->createUser("pat@example.com", "Abcdefg1", [&](const auth::AuthUserPtr& u, const auth::AuthError&) {
    created = u != nullptr;
  });
  ASSERT_TRUE(waitUntil([&] { return created; }));
  QBAuthViewController* s = screen(*app);
  for (QPushButton* button : {s->signInWithGoogleButton, s->signInWithAppleButton}) {
    const bool google = button == s->signInWithGoogleButton;
    SCOPED_TRACE(google ? "Google" : "Apple");
    s->emailTextField->setText("typed@example.com");
    button->click();
    allow(*app, "PAT@example.com", "Pat", "Ok");
    QMessageBox* sheet = visibleAlert(*app, "providerSignInErrorAlert");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), google ? "Sign in with Google error" : "Sign in with Apple error");
    EXPECT_EQ(sheet->informativeText(), "An account already exists with this email address. Log in with your password.");
    EXPECT_EQ(s->mode(), QBAuthModeEmail);
    // The field keeps what the user typed, not the address given in the prompt.
    EXPECT_EQ(s->emailTextField->text(), "typed@example.com");
    EXPECT_FALSE(app->state().currentUser());
    EXPECT_FALSE(app->state().providerSignInPending());
    EXPECT_TRUE(app->authClient()->idToken().isEmpty());
    sheet->close();
    // The first alert must be gone before the next round, or visibleAlert could find it again and
    // check the wrong provider's text.
    ASSERT_TRUE(waitUntil([&] { return !app->mainWindow()->findChild<QMessageBox*>("providerSignInErrorAlert"); }));
  }
}

TEST_F(ProviderSignInWiring, ClosingAnAppleAccountRevokesTheGrantThroughTheStandIns) {
  auto app = launch();
  ready(*app);
  appleSignIn(*app, "cleo@example.com", "Cleo", "Ny");
  ASSERT_TRUE(inCompletion(*app));
  completeProfile(*app);
  const QString uid = app->state().currentUser()->uid();

  // Started after the sign-up, so the log holds just what closing the account writes.
  testsupport::LogCapture log;
  app->account()->closeAccount();
  // Closing asks for consent once more; the names are left blank because the account already has
  // its record.
  allow(*app, "cleo@example.com", "", "");
  QMessageBox* closed = visibleAlert(*app, "accountClosedAlert");
  ASSERT_TRUE(closed);
  // The record is marked for deletion and can still be read here; closing does not remove it at
  // once.
  EXPECT_TRUE(stored("users/" + uid + "/awaiting_deletion").toBool());
  EXPECT_FALSE(app->state().currentUser());
  EXPECT_FALSE(log.contains(QStringLiteral("revocation failed"))) << "the revoke answered 204";
  // Covers the case where no revocation is attempted for lack of a code, which the check for a
  // failed one would let through.
  EXPECT_FALSE(log.contains(QStringLiteral("without an authorization code")));
}

}  // namespace
