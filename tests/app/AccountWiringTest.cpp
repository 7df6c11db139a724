/*
 * Drives the whole application on temporary data to check that sign-in state, main window, account
 * button and alerts follow one another. A test launches the app, acts through the auth client, the
 * account controller or the visible buttons, and then waits on the shared app state, because the
 * results arrive through the event loop. The ways of logging out are kept apart: directly, after a
 * confirmation when imported files exist, and from outside with an alert.
 */
#include "account/AccountController.h"
#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "widgets/Popover.h"
#include "app/WindowPopovers.h"
#include "model/QBFilePending.h"
#include "state/AppState.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "AppOnTemporaryData.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class AccountWiring : public AppOnTemporaryData {
 protected:
  // Goes through the real button click. Returns null when no popover exists or it is not visible,
  // so callers must check the result before using it.
  static Popover* openAccountPopover(AppDelegate& app) {
    accountButton(app)->click();
    Popover* popover = app.mainWindow()->popovers().accountPopover();
    return popover && popover->isVisible() ? popover : nullptr;
  }

  // Finds the button by object name and presses it unchecked, so the popover must be valid and
  // contain that button.
  static void pressLogOut(Popover* popover) { popover->findChild<QPushButton*>("logOutButton")->click(); }

};

TEST_F(AccountWiring, SignInShowsTheFilesARememberedSessionReturnsAndLogOutEndsAtSignIn) {
  // Declared outside the block so that the user of the second launch can be compared with that of
  // the first.
  QString uid;
  {
    auto app = launch();
    // The mode means little until the launch check has finished, so wait for that first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
    EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
    EXPECT_FALSE(accountButton(*app)->isVisible());

    auth::LocalAuthClient* client = app->authClient();
    ASSERT_NE(client, nullptr);
    bool created = false;
    // The address is given with spaces and capitals here, but the sign-in below uses the plain
    // lower-case form; both must reach the same account.
    client->createUser(" Ann@Example.com ", "correct horse battery", [&](const auth::AuthUserPtr& user, const auth::AuthError& error) {
      EXPECT_TRUE(error.isNone()) << error.description.toStdString();
      created = user != nullptr;
    });
    // The callback may run later, and it writes to a local variable, so the test waits here before
    // going on.
    ASSERT_TRUE(testsupport::waitUntil([&] { return created; }));
    // Creating an account does not sign in.
    EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);

    // No callback is passed; success is read from the window showing the files.
    client->signIn("ann@example.com", "correct horse battery", {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsFiles(*app); }));
    uid = app->state().currentUser()->uid();
    EXPECT_TRUE(accountButton(*app)->isVisible());
    // This file is what lets the second launch resume without a password.
    EXPECT_TRUE(QFile::exists(client->sessionFilePath()));

    // The database acts for the signed-in user: the sign-up's record can be written.
    bool written = false;
    // The path contains the uid of the signed-in user, so the write also shows that the database
    // knows who is acting.
    app->database()->reference("users/" + uid + "/status").setValue(clouddb::Value(qint64(10)),
                                                                     [&](const clouddb::Error& error, const clouddb::Reference&) {
                                                                       EXPECT_EQ(error.code, clouddb::Error::Code::None) << error.message.toStdString();
                                                                       written = true;
                                                                     });
    ASSERT_TRUE(testsupport::waitUntil([&] { return written; }));
  }

  // A new start on the same folder finds the remembered session and goes straight to the files.
  auto app = launch();
  std::vector<int> modes;
  // Records each mode change from here on, so a brief detour through the sign-in screen would be
  // caught and not just the final mode.
  QObject::connect(&app->state(), &AppState::currentModeChanged, [&] { modes.push_back(app->state().currentMode()); });
  ASSERT_TRUE(testsupport::waitUntil([&] { return showsFiles(*app); }));
  EXPECT_EQ(app->state().currentUser()->uid(), uid);
  // Exactly one change, straight to the files. It is compared before logging out, which changes
  // the mode again.
  EXPECT_EQ(modes, std::vector<int>{QBViewingModeFiles});

  // The path is fetched while the session still exists, to check afterwards that the file is gone.
  const QString sessionFile = app->authClient()->sessionFilePath();
  app->account()->logOut();
  // Mode and user are separate pieces of state, so both must have changed before the checks below.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return app->state().currentMode() == QBViewingModeLogIn && !app->state().currentUser(); }));
  EXPECT_FALSE(QFile::exists(sessionFile));
  EXPECT_FALSE(accountButton(*app)->isVisible());
  // Logging out is the user's own act: no "You have been logged out".
  EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("loggedOutAlert"), nullptr);
}

TEST_F(AccountWiring, TheAccountButtonIsTitledFromTheRecordAndItsPopoverLogsOutAtOnceWithoutImportedFiles) {
  auto app = launchSignedIn(namedRecord());
  ASSERT_TRUE(app->state().currentUser());
  QToolButton* button = accountButton(*app);
  // The title is awaited because it comes from the user's record, which can arrive after sign-in.
  ASSERT_TRUE(testsupport::waitUntil([&] { return button->text() == QStringLiteral("Ann Example \u25BC"); }));
  EXPECT_EQ(button->toolTip(), QStringLiteral("ann@example.com"));
  EXPECT_GE(button->width(), button->sizeHint().width()) << "the button fits its title";

  Popover* popover = openAccountPopover(*app);
  ASSERT_TRUE(popover);
  // An empty result means that no screenshot was saved.
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {popover}, "account_popover").isEmpty());

  pressLogOut(popover);
  ASSERT_TRUE(testsupport::waitUntil([&] { return app->state().currentMode() == QBViewingModeLogIn; }));
  // Without imported files there is nothing to lose, so no question may have been asked.
  EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("logOutConfirmation"), nullptr);
  // The sign-in screen closes the popover; the signed-out report resets the button.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !app->mainWindow()->popovers().accountPopover(); }));
  // The mode can change before the user is cleared, and the button is reset only with the latter,
  // so this second wait comes before the button checks.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !app->state().currentUser(); }));
  EXPECT_FALSE(button->isVisible());
  // Back to the placeholder title, so the next user does not see the previous name.
  EXPECT_EQ(button->text(), QStringLiteral("Loading\u2026 \u25BC"));
  EXPECT_TRUE(button->toolTip().isEmpty());
}

TEST_F(AccountWiring, ImportedFilesAskBeforeLoggingOut) {
  struct Case {
    int files;
    const char* message;
    bool logOut;
  };
  // The texts are compared exactly: singular with two line breaks for one file, plural with one
  // line break for three. The first case answers Cancel, the second Log Out.
  for (const Case& c : {Case{1, "You have 1 imported file.\n\nAre you sure you want to log out?", false},
                        Case{3, "You have 3 imported files.\nAre you sure you want to log out?", true}}) {
    SCOPED_TRACE(c.files);
    QTemporaryDir folder;
    // Must be set before launching so that the app works in this case's own folder and no session
    // or files carry over. The folder is declared before the app and so outlives it.
    qputenv("NIVORA_DATA_DIR", folder.path().toUtf8());
    auto app = launchSignedIn(namedRecord());
    ASSERT_TRUE(app->state().currentUser());
    std::vector<QBFilePendingPtr> pending;
    // Empty entries are enough, since the question depends only on how many files there are.
    for (int i = 0; i < c.files; ++i) pending.push_back(std::make_shared<QBFilePending>());
    app->state().setFilesPending(pending);

    Popover* popover = openAccountPopover(*app);
    ASSERT_TRUE(popover);
    pressLogOut(popover);
    // The box does not block the click that opened it, so the test can go on to inspect and answer
    // it.
    QMessageBox* box = visibleAlert(*app, "logOutConfirmation");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.message));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Imported files are removed on log out."));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), app->mainWindow());
    QList<QWidget*> above{box};
    // The popover may have closed when the question appeared, so it joins the screenshot only if
    // still reported, and then beneath the box.
    if (app->mainWindow()->popovers().accountPopover()) above.prepend(popover);
    EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), above,
                                             QStringLiteral("log_out_confirmation_%1_files").arg(c.files))
                     .isEmpty());

    QAbstractButton* answer = nullptr;
    // Buttons are matched by their visible text, so this also checks the labels.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == (c.logOut ? QStringLiteral("Log Out") : QStringLiteral("Cancel"))) answer = b;
    ASSERT_TRUE(answer);
    answer->click();
    if (c.logOut) {
      // The user is cleared only some time after the click, so the mode and the file list are read
      // after this wait.
      ASSERT_TRUE(testsupport::waitUntil([&] { return !app->state().currentUser(); }));
      EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
      EXPECT_TRUE(app->state().filesPending().empty());
    } else {
      // Cancel keeps the user and the files; nothing is pending afterwards.
      testsupport::waitUntil([&] { return !box->isVisible(); });
      // Lets queued events run, so that a log-out wrongly started by Cancel has a chance to show.
      QCoreApplication::processEvents();
      EXPECT_TRUE(app->state().currentUser());
      EXPECT_EQ(app->state().currentMode(), QBViewingModeFiles);
      // The cancelled case is the one with a single file, and that file must still be there.
      EXPECT_EQ(app->state().filesPending().size(), 1u);
    }
    // A message box is a window of its own even with a parent, so it appears in this list. Closing
    // them keeps an open box from reaching the next case.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* open = qobject_cast<QMessageBox*>(w)) open->close();
  }
}

TEST_F(AccountWiring, ASignOutFromOutsideTellsTheUserTheyHaveBeenLoggedOut) {
  auto app = launchSignedIn(namedRecord());
  ASSERT_TRUE(app->state().currentUser());
  // Signing out on the client bypasses the account controller, so the app cannot take it for the
  // user's own log-out and has to explain it.
  ASSERT_TRUE(app->authClient()->signOut());

  QMessageBox* box = visibleAlert(*app, "loggedOutAlert");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("You have been logged out"));
  // Only the opening words are checked, so the rest of the explanation can change freely.
  EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("The account's password was changed")));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  // The sign-in screen is already showing behind the alert; it does not wait for the alert to be
  // closed.
  EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {box}, "you_have_been_logged_out").isEmpty());
  box->close();
}

}  // namespace
