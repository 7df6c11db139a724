/*
 * Drives the launched application's sign-in screen through its own widgets, then checks the
 * screen, the application state, the stored database records and the session file. The fixture's
 * helpers build on one another: submitEmail moves the form past the address, fillAccountForm or
 * the log-in field supplies the rest, and createAccount chains them up to the files list. Answers
 * arrive asynchronously, so a step usually ends in a wait, and the form has to settle before the
 * next step uses it. A test that launches again does so over the same temporary data, after the
 * earlier application has gone out of scope.
 */
#include "account/QBAuthViewController.h"
#include "account/QBLinkCheckbox.h"
#include "account/QBPasswordTextField.h"
#include "widgets/Popover.h"
#include "app/WindowPopovers.h"
#include "state/AppState.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/clouddb/SqliteStore.h"

#include "AppOnTemporaryData.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsEffect>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using testsupport::waitUntil;

// Every popover shown while it lives, by its text: a popover that closes itself after a few
// seconds may come and go within one turn of a test's wait on a loaded machine.
class PopoverShows : public QObject {
 public:
  // Installed on the application object, the filter sees the events of the objects in the main
  // thread, so a popover is noticed whichever window it belongs to.
  PopoverShows() { qApp->installEventFilter(this); }
  ~PopoverShows() override { qApp->removeEventFilter(this); }
  QStringList texts;

 protected:
  // The text is taken at the moment of the Show event, so it stays in the list after the popover
  // has closed. Returning false passes the event on to its receiver: the filter records and holds
  // nothing back.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* popover = qobject_cast<Popover*>(watched)) texts << popover->shownText();
    return false;
  }
};

// The sign-in screen of the real application on the embedded service.
class SignInWiring : public AppOnTemporaryData {
 protected:
  static QBAuthViewController* screen(AppDelegate& app) { return app.state().authAccountVC(); }

  // Waits until the form has faded in and the mode display has come to rest.
  static bool settled(AppDelegate& app) {
    // All three conditions have to hold in the same pass: the screen is visible, no enabled
    // graphics effect is left on it, and no mode animation is running. A test that clicks or takes
    // a screenshot earlier would meet a form still in motion.
    return waitUntil([&] {
      QBAuthViewController* s = screen(app);
      return s->isVisible() && !(s->graphicsEffect() && s->graphicsEffect()->isEnabled()) && !s->isAnimating();
    });
  }

  // The text goes in as key events, so the field reports it as a user's edit; setText would not
  // emit textEdited. Clearing first makes the field end up with just `text`, whatever an earlier
  // step left there.
  static void type(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
  }

  // The e-mail step with `email`, then Continue; returns once the answer has moved the screen on.
  static void submitEmail(AppDelegate& app, const QString& email, qint64 expectedMode) {
    QBAuthViewController* s = screen(app);
    type(s->emailTextField, email);
    s->continueButton->click();
    // The mode and the wheel are checked together, so the wait ends only when the new step is
    // there and the progress display has stopped. These are EXPECTs: a timeout is recorded and the
    // caller still goes on.
    EXPECT_TRUE(waitUntil([&] { return s->mode() == expectedMode && !s->progressWheel->isSpinning(); }));
    EXPECT_TRUE(settled(app));
  }

  // Both password fields get the same text, so a form that stays blocked afterwards is blocked by
  // the password itself and not by a mismatch. The legal checkbox is left to the caller.
  static void fillAccountForm(AppDelegate& app, const QString& password) {
    QBAuthViewController* s = screen(app);
    type(s->firstNameTextField, "First");
    type(s->lastNameTextField, "Last");
    type(s->passwordCreateTextField, password);
    type(s->passwordConfirmTextField, password);
  }

  static void answerRemember(AppDelegate& app, bool remember, const QString& screenshot = QString()) {
    QMessageBox* sheet = visibleAlert(app, "rememberMeAlert");
    // A failed ASSERT leaves only this helper. The calling test continues and then fails at its
    // own next wait.
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), "Do you want your email and password to be remembered on this computer?");
    EXPECT_EQ(sheet->buttons().first()->text(), "Remember");
    if (!screenshot.isEmpty()) testsupport::saveScreenshot(app.mainWindow(), {sheet}, screenshot);
    for (QAbstractButton* b : sheet->buttons()) {
      if (b->text() == (remember ? "Remember" : "Do Not Remember")) b->click();
    }
  }

  // Creates First Last's account through the screen.
  void createAccount(AppDelegate& app, bool remember, const QString& screenshot = QString()) {
    ASSERT_TRUE(waitUntil([&] { return app.state().hasCheckedAuthOnLaunch(); }));
    submitEmail(app, " First@Example.COM ", authform::QBAuthModeCreateAccount);
    fillAccountForm(app, kPassword);
    // A click on a disabled checkbox does nothing, and the box is disabled while the password is
    // too weak, so the form has to be filled before this line.
    screen(app)->legalCheckbox->click();
    ASSERT_TRUE(screen(app)->continueButton->isEnabled());
    screen(app)->continueButton->click();
    answerRemember(app, remember, screenshot);
    // Success shows in two places: the files list takes over, and the sign-in form goes back to
    // its e-mail step, ready for the next log-out.
    ASSERT_TRUE(waitUntil([&] { return showsFiles(app) && screen(app)->mode() == authform::QBAuthModeEmail; }));
  }

  // Returns right after the click, without waiting for an answer; the caller waits for the outcome
  // it expects. The address must already have an account, or the wait for the log-in mode fails.
  static void logInWithPassword(AppDelegate& app, const QString& password) {
    submitEmail(app, "first@example.com", authform::QBAuthModeLogIn);
    type(screen(app)->passwordLoginTextField, password);
    screen(app)->continueButton->click();
  }

  // Opens a store of its own on the application's database file for this one read, so the checks
  // see what has reached the file and not what the running application holds in memory.
  clouddb::Value stored(const QString& path) {
    clouddb::SqliteStore store(dataDir_.filePath("database.sqlite"));
    return store.valueAt(clouddb::parseRelativePath(path, nullptr));
  }

  static void logOutThroughThePopover(AppDelegate& app) {
    accountButton(app)->click();
    Popover* popover = app.mainWindow()->popovers().accountPopover();
    ASSERT_TRUE(popover);
    popover->findChild<QPushButton*>("logOutButton")->click();
    // The user and the mode are separate pieces of state, so the log-out counts as finished only
    // when both have changed.
    ASSERT_TRUE(waitUntil([&] { return !app.state().currentUser() && app.state().currentMode() == QBViewingModeLogIn; }));
  }

  static constexpr const char* kPassword = "Abcdefg1 ";  // the trailing space is trimmed
};

TEST_F(SignInWiring, CreateAccountRememberedLogOutReturnAndLogInWithThePassword) {
  QString uid;
  {
    auto app = launch();
    std::vector<qint64> statuses;
    // Connected before the first wait, so that statuses sent while the launch check runs are in
    // the list.
    QObject::connect(&app->state(), &AppState::userStatusChanged, [&](qint64 s) { statuses.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
    ASSERT_TRUE(settled(*app));
    // Qt gives keyboard focus only within the active window, so without this the wait for the
    // field's focus could time out.
    app->mainWindow()->activateWindow();
    EXPECT_TRUE(waitUntil([&] { return screen(*app)->emailTextField->hasFocus(); }));
    testsupport::saveScreenshot(app->mainWindow(), "sign_in_mode0");

    createAccount(*app, true, "sign_in_remember_sheet");
    uid = app->state().currentUser()->uid();
    EXPECT_TRUE(defaults_->boolForKey("QBRememberMe"));
    EXPECT_TRUE(QFile::exists(app->authClient()->sessionFilePath()));
    // Only the first and the last status are pinned; what comes between is left open. The last one
    // may arrive after the files list is shown, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !statuses.empty() && statuses.back() == 30; }));
    EXPECT_EQ(statuses.front(), 10);
    EXPECT_TRUE(screen(*app)->emailTextField->text().isEmpty()) << "the form is reset";
    ASSERT_TRUE(waitUntil([&] { return accountButton(*app)->text() == QStringLiteral("First Last \u25BC"); }));

    const clouddb::Value record = stored("users/" + uid);
    EXPECT_EQ(record.child("email").toString(), "first@example.com");
    EXPECT_EQ(record.child("first_name").toString(), "First");
    EXPECT_EQ(record.child("signup_source").toString(), "direct");
    EXPECT_TRUE(record.child("created").isNumber());
    // createAccount gives no consent, and the record must then have no value here at all, not a
    // stored false.
    EXPECT_TRUE(record.child("newsletter_consent").isNull());
    const auto& os = app->state().versionOS();
    // Version 10.0.22631, for example, gives the key "10_0_22631".
    const QString osKey = QStringLiteral("%1_%2_%3").arg(os.majorVersion).arg(os.minorVersion).arg(os.patchVersion);
    const QString systemID = app->state().systemID();
    EXPECT_EQ(record.child("os_version").child(osKey).child(systemID).child("app_type").toString(), "Direct");
    // The same entry is kept twice, in a different order of keys: under the user by version and
    // system, and under the statistics by version, user and system. Both have to be written.
    EXPECT_EQ(stored("stats/os_version/" + osKey + "/" + uid + "/" + systemID).child("app_type").toString(), "Direct");

    logOutThroughThePopover(*app);
    // findChild also finds hidden children, so null means that the window holds no such box, not
    // merely that none is visible.
    EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("logOutConfirmation"), nullptr);
    EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("loggedOutAlert"), nullptr);
    EXPECT_FALSE(QFile::exists(app->authClient()->sessionFilePath()));
  }
  {
    // Log out removed the session: the next start is at the sign-in screen; the password signs in.
    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
    EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
    logInWithPassword(*app, "Abcdefg1");
    ASSERT_TRUE(waitUntil([&] { return showsFiles(*app) && screen(*app)->mode() == authform::QBAuthModeEmail; }));
    // The same uid shows that the log-in reached the account created above and did not make a
    // second one.
    EXPECT_EQ(app->state().currentUser()->uid(), uid);
  }
  // Remembered: straight to the files list.
  auto app = launch();
  std::vector<int> modes;
  QObject::connect(&app->state(), &AppState::currentModeChanged, [&] { modes.push_back(app->state().currentMode()); });
  ASSERT_TRUE(waitUntil([&] { return showsFiles(*app); }));
  EXPECT_EQ(app->state().currentUser()->uid(), uid);
  // The list must hold exactly one change. A start that passed through the sign-in screen on its
  // way would add an entry.
  EXPECT_EQ(modes, std::vector<int>{QBViewingModeFiles});
}

TEST_F(SignInWiring, NotRememberedTheNextStartIsAtTheSignInScreen) {
  {
    auto app = launch();
    createAccount(*app, false);
    EXPECT_FALSE(defaults_->boolForKey("QBRememberMe"));
    // Checked while the application is still running: declining to be remembered takes effect
    // without waiting for the application to quit.
    EXPECT_FALSE(QFile::exists(app->authClient()->sessionFilePath()));
  }
  auto app = launch();
  ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
  EXPECT_FALSE(app->state().currentUser());
  // The log-in form's box shows the setting.
  EXPECT_FALSE(screen(*app)->rememberMeButton->isChecked());
}

// One application runs through all the blocks, and later blocks build on what earlier ones left:
// the refused creation completes the form of the weak-password block, and the lockout counts on
// from the wrong password. They cannot be reordered or run singly.
TEST_F(SignInWiring, BadInputGrantsNothing) {
  auto app = launch();
  QBAuthViewController* s = screen(*app);
  ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  ASSERT_TRUE(settled(*app));
  // Looks at three separate places, since a refused attempt could leave a trace in one of them
  // alone: the signed-in user, the session file and the token.
  auto grantsNothing = [&] {
    EXPECT_FALSE(app->state().currentUser());
    EXPECT_FALSE(QFile::exists(app->authClient()->sessionFilePath()));
    EXPECT_TRUE(app->authClient()->idToken().isEmpty()) << "the database acts for nobody";
  };

  {
    SCOPED_TRACE("a malformed address");
    testsupport::LogCapture log;
    type(s->emailTextField, "first@example");
    s->continueButton->click();
    // No wait here: the popover must be there as soon as click() returns, so the address is judged
    // without asking the service.
    ASSERT_TRUE(s->popover());
    EXPECT_EQ(s->mode(), authform::QBAuthModeEmail);
    testsupport::saveScreenshot(app->mainWindow(), {s->popover()}, "sign_in_mode0_invalid_email");
    EXPECT_FALSE(log.contains(QStringLiteral("check-existing-user"))) << "no request";
  }
  {
    SCOPED_TRACE("an address the service refuses");
    // 309 letters and the 12 characters of "@example.com" make 321. The address has the usual
    // shape, so it gets past the form's own check and the refusal comes as an alert, not as a
    // popover.
    type(s->emailTextField, QString(309, QChar(u'a')) + "@example.com");
    s->continueButton->click();
    QMessageBox* sheet = visibleAlert(*app, "authenticationErrorAlert");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), "Authentication error");
    EXPECT_FALSE(s->continueButton->isEnabled());
    testsupport::saveScreenshot(app->mainWindow(), {sheet}, "sign_in_authentication_error");
    sheet->button(QMessageBox::Ok)->click();
  }
  {
    SCOPED_TRACE("a weak password");
    submitEmail(*app, "first@example.com", authform::QBAuthModeCreateAccount);
    testsupport::saveScreenshot(app->mainWindow(), "sign_in_mode1");
    fillAccountForm(*app, "abcdefgh");
    EXPECT_FALSE(s->legalCheckbox->isEnabled());
    EXPECT_FALSE(s->continueButton->isEnabled());
    // Key events from QTest reach a field without giving it the focus, so the focus is set
    // explicitly to bring up the password rules.
    s->passwordCreateTextField->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return s->popover() && s->popover()->isVisible(); }));
    testsupport::saveScreenshot(app->mainWindow(), {s->popover()}, "sign_in_mode1_password_rules");
    type(s->passwordCreateTextField, "Abcdefg1");
    // Both passwords now have the accepted shape and differ in the last character only. The first
    // field keeps "Abcdefg1", which the next block matches by correcting the confirmation.
    type(s->passwordConfirmTextField, "Abcdefg2");
    ASSERT_TRUE(waitUntil([&] { return s->popover() && s->popover()->isVisible(); }));
    testsupport::saveScreenshot(app->mainWindow(), {s->popover()}, "sign_in_mode1_passwords_do_not_match");
    grantsNothing();
  }
  {
    SCOPED_TRACE("a refused creation");
    // The address gets an account elsewhere between the check and Create Account.
    bool created = false;
    app->authClient()->createUser("first@example.com", "Other1234", [&](const auth::AuthUserPtr& u, const auth::AuthError&) {
      created = u != nullptr;
    });
    // The callback writes to a local variable, so the block waits for the answer before going on.
    // The form itself still stands at account creation, as it knows nothing of this account.
    ASSERT_TRUE(waitUntil([&] { return created; }));
    type(s->passwordConfirmTextField, "Abcdefg1");
    s->legalCheckbox->click();
    ASSERT_TRUE(s->continueButton->isEnabled());
    s->continueButton->click();
    QMessageBox* alert = visibleAlert(*app, "createAccountErrorAlert", 30000);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Account could not be created");
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    // With the alert still open, the form behind it must already be usable again and its wheel at
    // rest.
    EXPECT_TRUE(s->cancelButton->isEnabled());
    EXPECT_TRUE(s->firstNameTextField->isEnabled());
    EXPECT_FALSE(s->progressWheel->isSpinning());
    testsupport::saveScreenshot(app->mainWindow(), {alert}, "sign_in_account_could_not_be_created");
    alert->button(QMessageBox::Ok)->click();
    grantsNothing();
  }
  {
    SCOPED_TRACE("a wrong password");
    s->cancelButton->click();
    ASSERT_TRUE(settled(*app));
    // No address is typed here, so Cancel must have kept the old one. It now leads to the log-in
    // step, because the account has existed since the previous block.
    s->continueButton->click();
    ASSERT_TRUE(waitUntil([&] { return s->mode() == authform::QBAuthModeLogIn; }));
    ASSERT_TRUE(settled(*app));
    type(s->passwordLoginTextField, "Wrongpass1");
    // Created before the click, so a popover that comes and goes during the wait is still
    // recorded.
    PopoverShows shows;
    s->continueButton->click();
    ASSERT_TRUE(waitUntil([&] { return shows.texts.contains("Incorrect password") && s->passwordLoginTextField->isEnabled(); }, 60000))
        << shows.texts.join('|').toStdString();
    // The refused password stays in the field, selected so that typing replaces it. The next block
    // relies on it being there and only clicks Continue again.
    EXPECT_EQ(s->passwordLoginTextField->selectedText(), "Wrongpass1");
    // The popover may have closed by now, so the screenshot is optional; the recorded text is what
    // the test depends on.
    if (s->popover()) testsupport::saveScreenshot(app->mainWindow(), {s->popover()}, "sign_in_mode2_incorrect_password");
    grantsNothing();
  }
  {
    SCOPED_TRACE("the eleventh attempt");
    // The wrong-password block made attempt 1 and this loop makes attempts 2 to 10, so the click
    // after it is the eleventh. Ten refusals must pass without the alert.
    for (int attempt = 2; attempt <= 10; ++attempt) {
      s->continueButton->click();
      ASSERT_TRUE(waitUntil([&] { return s->passwordLoginTextField->isEnabled(); }, 60000));
    }
    EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("logInErrorAlert"), nullptr);
    s->continueButton->click();
    QMessageBox* sheet = visibleAlert(*app, "logInErrorAlert", 60000);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), "Log in error");
    EXPECT_EQ(sheet->informativeText(), "Too many unsuccessful log-in attempts. Please try again in 15 minutes.");
    testsupport::saveScreenshot(app->mainWindow(), {sheet}, "sign_in_lockout");
    sheet->button(QMessageBox::Ok)->click();
    grantsNothing();
  }
  {
    SCOPED_TRACE("the other screens");
    s->resetModeShouldClearEmail(false);
    ASSERT_TRUE(settled(*app));
    // This and the next state are called up directly, so no service has to ban a domain or hold
    // back an answer for their screenshots.
    s->showBannedDomain("banned.example");
    testsupport::saveScreenshot(app->mainWindow(), {s->popover()}, "sign_in_mode0_banned_domain");
    s->showLoggingInControls();
    testsupport::saveScreenshot(app->mainWindow(), "sign_in_mode3");
    EXPECT_TRUE(s->loggingInSpinner->isSpinning());
  }
}

}  // namespace
