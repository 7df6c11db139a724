/*
 * Tests the sign-in form, its link check box and its password field, first alone and then against
 * scripted services. The SignInForm tests set no services and move the form between steps by
 * calling its show methods. The SignInFlows tests connect a scripted authentication client, a
 * scripted transport and an in-memory database, then submit the form and read the outcome from the
 * form, the application state and two counters. Scripted answers are posted to the main queue, so
 * they arrive after the call that asked for them has returned; the tests therefore wait for a
 * condition or advance a virtual clock.
 */
#include "account/QBAuthViewController.h"
#include "account/QBLinkCheckbox.h"
#include "account/QBPasswordTextField.h"
#include "widgets/Appearance.h"
#include "state/AppState.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/service/ServiceTransport.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/MainQueue.h"

#include "SheetMaker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

using testsupport::waitUntil;

// "Read the terms here and more words" with "terms" linked to `href`, in a pinned font.
std::unique_ptr<QTextDocument> linkedTitle(const QString& text, const QString& linked, const QString& href) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  QTextCursor cursor(document.get());
  cursor.insertText(text);
  // The linked words must occur in the text, since indexOf gives -1 otherwise, which is no cursor
  // position. For "terms" in "Read the terms" this is 9, and the selection below runs from 9 to
  // 14.
  const int at = int(text.indexOf(linked));
  cursor.setPosition(at);
  // KeepAnchor leaves the anchor at the start of the words, so this move selects them; a plain
  // move would select nothing for the format to apply to.
  cursor.setPosition(at + int(linked.size()), QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setAnchor(true);
  format.setAnchorHref(href);
  format.setFontWeight(QFont::Bold);
  // Merging changes only the properties set above, so the words keep the rest of their format,
  // such as the pinned font.
  cursor.mergeCharFormat(format);
  return document;
}

// A check box in a shown window, with a link opener that records addresses instead of opening
// them. The window owns the box and deletes it.
struct LinkBox {
  QWidget window;
  QBLinkCheckbox* box = new QBLinkCheckbox(&window);
  QList<QUrl> opened;

  LinkBox() {
    // The same font that linkedTitle gives its document, so that widths measured with it match the
    // title's layout.
    box->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    box->setLinkOpener([this](const QUrl& url) { opened.append(url); });
    // Wide enough that "Read the terms" stays on one line with blank space to its right, which the
    // click beside the link needs.
    box->setGeometry(0, 0, 400, 40);
    window.resize(420, 100);
    window.show();
  }
  void click(const QPoint& p) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, p); }
};

// Follows one box through three clicks: on the link, right of the text and on plain words. Only
// the last two send the clicked signal, so the box is ticked, then unticked, and the count ends at
// 2.
TEST(LinkCheckbox, ALinkClickOpensWithoutTogglingAndEverythingElseToggles) {
  LinkBox b;
  const QString text = QStringLiteral("Read the terms");
  b.box->setAttributedTitle(*linkedTitle(text, QStringLiteral("terms"), QStringLiteral("https://example.org/terms")));
  EXPECT_FALSE(b.box->text().isEmpty());
  QSignalSpy clicked(b.box, &QAbstractButton::clicked);
  const QList<QRect> rects = b.box->linkCursorRects();
  ASSERT_EQ(rects.size(), 1);
  EXPECT_GE(rects[0].left(), b.box->titleRect().left());

  b.click(rects[0].center());
  EXPECT_EQ(b.opened, QList<QUrl>{QUrl("https://example.org/terms")});
  EXPECT_FALSE(b.box->isChecked());
  EXPECT_EQ(clicked.count(), 0) << "a link click sends no action";

  // Right of the line's last word: the nearest glyph is the link's, but no glyph box holds the point.
  b.click(QPoint(rects[0].right() + 30, rects[0].center().y()));
  EXPECT_TRUE(b.box->isChecked());
  EXPECT_EQ(b.opened.size(), 1);
  // On the unlinked words.
  b.click(QPoint(b.box->titleRect().left() + 3, rects[0].center().y()));
  // The click before this one ticked the box, so an unticked box shows that this click toggled as
  // well.
  EXPECT_FALSE(b.box->isChecked());
  EXPECT_EQ(clicked.count(), 2);
}

// An address that is not one for the web leaves the words in the title but gives them no cursor
// rectangle and no link at the point, so a click on them toggles like a click on plain text.
TEST(LinkCheckbox, TitlesWithoutOpenableLinksToggleAndShowNoHand) {
  struct Case {
    const char* what;
    QString href;  // null: a plain title
  };
  for (const Case& c : {Case{"plain title", QString()}, Case{"not an address", QStringLiteral("::not a url")},
                        Case{"not the web", QStringLiteral("file:///etc/passwd")},
                        Case{"script", QStringLiteral("javascript:alert(1)")}}) {
    SCOPED_TRACE(c.what);
    LinkBox b;
    if (c.href.isNull()) b.box->setTitle(QStringLiteral("Read the terms"));
    else b.box->setAttributedTitle(*linkedTitle(QStringLiteral("Read the terms"), QStringLiteral("terms"), c.href));
    EXPECT_TRUE(b.box->linkCursorRects().isEmpty());
    // Aims inside "terms": the width of "Read the te" from the title's left edge ends after the
    // word's second letter. There is no link rectangle to aim at in these cases, so the point
    // comes from the font.
    const QPoint onTerms(b.box->titleRect().left() + QFontMetrics(b.box->font()).horizontalAdvance("Read the te"), 8);
    EXPECT_TRUE(b.box->linkAtPoint(onTerms).isEmpty());
    b.click(onTerms);
    EXPECT_TRUE(b.box->isChecked());
    EXPECT_TRUE(b.opened.isEmpty());
  }
  // setTitle drops the links of an earlier attributed title.
  LinkBox b;
  b.box->setAttributedTitle(*linkedTitle("Read the terms", "terms", "https://example.org/"));
  // The link has to be there first, or its absence after setTitle would prove nothing.
  ASSERT_EQ(b.box->linkCursorRects().size(), 1);
  b.box->setTitle(QStringLiteral("Read the terms"));
  EXPECT_EQ(b.box->linkedTitle(), nullptr);
  EXPECT_TRUE(b.box->linkCursorRects().isEmpty());
}

// A resize drops the layout, and the next request for rectangles works at the new width. The same
// link then yields one rectangle for each line it touches instead of one in all.
TEST(LinkCheckbox, AWrappedLinkHasAHandOnEachLineAndTheLayoutFollowsResizing) {
  LinkBox b;
  const QString text = QStringLiteral("I agree to the Terms of Service and Privacy Policy");
  b.box->setAttributedTitle(*linkedTitle(text, QStringLiteral("Terms of Service"), QStringLiteral("https://example.org/t")));
  ASSERT_EQ(b.box->linkCursorRects().size(), 1);
  EXPECT_TRUE(b.box->hasLinkLayout());

  // Narrow enough that "Terms of Service" breaks after "Terms of".
  const int indent = b.box->titleRect().left();
  const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
  // Room for the text up to "Terms of " and 4 pixels more, which is too little for "Service", so
  // that word moves to the second line.
  const int width = indent + metrics.horizontalAdvance(QStringLiteral("I agree to the Terms of ")) + 4;
  b.box->resize(width, 80);
  EXPECT_FALSE(b.box->hasLinkLayout()) << "a new size drops the layout";
  const QList<QRect> rects = b.box->linkCursorRects();
  ASSERT_EQ(rects.size(), 2);
  // The slack of 2 lets the rectangles of the two lines overlap slightly while still placing the
  // first above the second.
  EXPECT_LT(rects[0].bottom(), rects[1].top() + 2);
  // The second part starts the next line; between the parts (left of "Terms" on line 1) is no hand.
  EXPECT_EQ(rects[1].left(), indent);
  EXPECT_GT(rects[0].left(), indent + 10);
  // This point is on the first line but within the second rectangle's horizontal range. One
  // rectangle drawn around both parts would report a link here.
  EXPECT_TRUE(b.box->linkAtPoint(QPoint(indent + 2, rects[0].center().y())).isEmpty());
  EXPECT_FALSE(b.box->linkAtPoint(rects[1].center()).isEmpty());
  EXPECT_FALSE(b.box->linkAtPoint(rects[0].center()).isEmpty());
}

// The fields differ in whether they have the form and whether they can take the focus. One with
// the focus but no form, and one with the form but disabled, both leave the popover closed; the
// form's own create field meets both conditions and opens it.
TEST(PasswordTextField, TellsTheFormOnlyWhenItTakesTheFocus) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* form = new QBAuthViewController(&window);
  form->setFixedSize(380, 500);
  auto* plain = new QBPasswordTextField(&window);
  auto* disabled = new QBPasswordTextField(&window);
  layout->addWidget(form);
  layout->addWidget(plain);
  layout->addWidget(disabled);
  window.show();
  window.activateWindow();
  // A widget gets the keyboard focus only in the active window, so the focus checks below mean
  // nothing before this.
  ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
  EXPECT_EQ(plain->echoMode(), QLineEdit::Password);
  // A field without the form takes the focus silently; the form's create field opens the rules.
  plain->setFocus();
  ASSERT_TRUE(waitUntil([&] { return plain->hasFocus(); }));
  EXPECT_EQ(form->popover(), nullptr);
  disabled->setAuthAccountVC(form);
  disabled->setEnabled(false);
  // setFocus on a disabled widget does not move the focus, so having the form set is not enough to
  // open the rules.
  disabled->setFocus();
  EXPECT_FALSE(disabled->hasFocus());
  EXPECT_EQ(form->popover(), nullptr);
  form->passwordCreateTextField->setFocus();
  ASSERT_TRUE(waitUntil([&] { return form->passwordCreateTextField->hasFocus(); }));
  EXPECT_NE(form->popover(), nullptr) << "the password rules";
}

// The sign-in form on its own, without services: the typing, focus and Escape rules.
class SignInForm : public ::testing::Test {
 protected:
  // Waits for the window to become active because these tests check which field has the focus.
  // When this assertion fails, GoogleTest does not run the test body.
  void SetUp() override {
    window_.resize(420, 520);
    form_ = new QBAuthViewController(&window_);
    form_->setGeometry(20, 10, 380, 500);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window_.isActiveWindow(); }));
  }

  // The account form, as after the e-mail check found no account.
  void enterCreateAccount() {
    form_->emailTextField->setText(QStringLiteral("ann@example.com"));
    form_->didPressContinueButton();  // no service: only the address is kept
    form_->showCreateAccountControls();
    // The focus may arrive on a later turn. Waiting for it here keeps a late focus change from
    // disturbing the steps that follow.
    ASSERT_TRUE(waitUntil([&] { return form_->firstNameTextField->hasFocus(); }));
  }

  // Sends key events, so a line edit reports the change as typed by the user, which setText does
  // not.
  static void type(QWidget* field, const QString& text) { QTest::keyClicks(field, text); }

  QWidget window_;
  // Owned by window_, which deletes it.
  QBAuthViewController* form_ = nullptr;
};

// The password has 8 characters. Seven in the confirmation stay without a message; the eighth, a 2
// where the password has a 1, makes the lengths equal and the mismatch shows.
TEST_F(SignInForm, TheConfirmationShowsNothingUntilItIsAsLongAsThePasswordThenAMismatchForThreeSeconds) {
  enterCreateAccount();
  form_->passwordCreateTextField->setText(QStringLiteral("Abcdefg1"));
  // Made before the typing so that the popover's closing timer runs on this clock. It is still
  // open one millisecond before kPopoverCloseMs and closed at that time.
  VirtualClock clock;
  type(form_->passwordConfirmTextField, QStringLiteral("Abcdefg"));
  EXPECT_EQ(form_->popover(), nullptr);
  type(form_->passwordConfirmTextField, QStringLiteral("2"));
  ASSERT_NE(form_->popover(), nullptr);
  // A QPointer turns null when its object is deleted, so the checks below can handle a popover
  // that is already gone.
  QPointer<Popover> mismatch = form_->popover();
  clock.advance(QBAuthViewController::kPopoverCloseMs - 1);
  EXPECT_TRUE(mismatch && mismatch->isVisible());
  clock.advance(1);
  EXPECT_EQ(form_->popover(), nullptr);
  // The form gives up its pointer at once, but the popover itself may take longer to go, so either
  // a hidden or a deleted one is accepted.
  EXPECT_TRUE(waitUntil([&] { return !mismatch || !mismatch->isVisible(); }));
}

// Both check boxes wait for the two names, the password and a matching confirmation. Continue
// needs the legal box ticked as well, but not the newsletter box, which stays unticked here.
TEST_F(SignInForm, EnablingFollowsTheFormInTheAccountStep) {
  enterCreateAccount();
  EXPECT_FALSE(form_->legalCheckbox->isEnabled());
  type(form_->firstNameTextField, "Ann");
  type(form_->lastNameTextField, "Example");
  type(form_->passwordCreateTextField, "Abcdefg1");
  EXPECT_FALSE(form_->legalCheckbox->isEnabled());
  type(form_->passwordConfirmTextField, "Abcdefg1");
  EXPECT_TRUE(form_->legalCheckbox->isEnabled());
  EXPECT_TRUE(form_->newsletterCheckbox->isEnabled());
  EXPECT_FALSE(form_->continueButton->isEnabled());
  form_->legalCheckbox->click();
  EXPECT_TRUE(form_->continueButton->isEnabled());
  form_->legalCheckbox->click();
  EXPECT_FALSE(form_->continueButton->isEnabled()) << "unticking disables Continue at once";
}

// With the name emptied, neither Tab nor a mouse focus change gets away from the field. One typed
// letter makes it valid, and the next Tab goes through to the last name.
TEST_F(SignInForm, AnEmptiedNameKeepsTheFocusWithItsMessage) {
  enterCreateAccount();
  type(form_->firstNameTextField, "A");
  QTest::keyClick(form_->firstNameTextField, Qt::Key_Backspace);
  ASSERT_NE(form_->popover(), nullptr) << "Minimum 1 character";
  QTest::keyClick(form_->firstNameTextField, Qt::Key_Tab);
  // The focus moves, then comes back on the next turn.
  ASSERT_TRUE(waitUntil([&] { return form_->firstNameTextField->hasFocus(); }));
  form_->lastNameTextField->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(waitUntil([&] { return form_->firstNameTextField->hasFocus(); }));
  type(form_->firstNameTextField, "A");
  EXPECT_EQ(form_->popover(), nullptr) << "a valid name closes its message";
  QTest::keyClick(form_->firstNameTextField, Qt::Key_Tab);
  EXPECT_TRUE(waitUntil([&] { return form_->lastNameTextField->hasFocus(); }));
}

TEST_F(SignInForm, EditingTheAddressInTheLogInStepReturnsToTheEmailStep) {
  form_->emailTextField->setText(QStringLiteral("ann@example.com"));
  form_->didPressContinueButton();
  form_->showLogInControls();
  EXPECT_EQ(form_->mode(), authform::QBAuthModeLogIn);
  EXPECT_EQ(form_->continueButton->text(), "Log In");
  EXPECT_EQ(form_->emailNextKeyView(), form_->passwordLoginTextField);
  type(form_->emailTextField, "x");
  EXPECT_EQ(form_->mode(), authform::QBAuthModeEmail);
  EXPECT_EQ(form_->emailTextField->text(), "ann@example.comx");
  EXPECT_EQ(form_->continueButton->text(), "Continue");
  EXPECT_EQ(form_->emailNextKeyView(), nullptr);
}

// Escape has three outcomes here: nothing in the log-in step, nothing in the account step while
// Cancel is disabled, and a return to the e-mail step once Cancel is enabled. That return clears
// the names but keeps the address.
TEST_F(SignInForm, EscapeCancelsTheAccountStepOnlyWhileCancelIsEnabled) {
  form_->emailTextField->setText(QStringLiteral("ann@example.com"));
  form_->didPressContinueButton();
  form_->showLogInControls();
  QTest::keyClick(form_->passwordLoginTextField, Qt::Key_Escape);
  QTest::keyClick(form_, Qt::Key_Escape);
  EXPECT_EQ(form_->mode(), authform::QBAuthModeLogIn) << "Escape does nothing in the log-in step";

  form_->showCreateAccountControls();
  form_->cancelButton->setEnabled(false);  // as while an account is being created
  QTest::keyClick(form_->firstNameTextField, Qt::Key_Escape);
  EXPECT_EQ(form_->mode(), authform::QBAuthModeCreateAccount);
  form_->cancelButton->setEnabled(true);
  // Gives the field some text, so that finding it empty at the end shows that cancelling cleared
  // it.
  type(form_->firstNameTextField, "Ann");
  QTest::keyClick(form_->firstNameTextField, Qt::Key_Escape);
  EXPECT_EQ(form_->mode(), authform::QBAuthModeEmail);
  EXPECT_EQ(form_->emailTextField->text(), "ann@example.com") << "the address is kept";
  EXPECT_TRUE(form_->firstNameTextField->text().isEmpty());
}

TEST_F(SignInForm, TextTypedUnderThePasswordRulesLandsInTheField) {
  enterCreateAccount();
  form_->passwordCreateTextField->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return form_->popover() != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return form_->popover()->isVisible(); }));
  ASSERT_EQ(QApplication::focusWidget(), form_->passwordCreateTextField) << "the popover takes no focus";
  // The keys go to whichever widget has the focus, not to the field by name, so a popover that
  // took the keyboard would make the next check fail.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Abc"));
  EXPECT_EQ(form_->passwordCreateTextField->text(), "Abc");
}

TEST_F(SignInForm, TheModeDisplayFadesThenHidesWhatLeaves) {
  VirtualClock clock;
  // With the animations on the virtual clock, a fade makes no progress until advance is called, so
  // both the fading and the finished state can be checked. This has to come before the step
  // changes.
  clock.driveAnimations();
  EXPECT_TRUE(form_->welcomeTextUpper->isVisible());
  form_->showCreateAccountControls();
  EXPECT_TRUE(form_->createAccountGridView->isVisible()) << "shown at once";
  EXPECT_TRUE(form_->welcomeTextUpper->isVisible()) << "fading";
  clock.advance(QBAuthViewController::kModeAnimationMs);
  EXPECT_FALSE(form_->welcomeTextUpper->isVisible());
  EXPECT_FALSE(form_->passwordLoginTextField->isVisible());
  EXPECT_TRUE(form_->cancelButton->isVisible());
  // The e-mail field sits 10 points above the account grid.
  const int emailBottom = form_->emailTextField->mapTo(form_, QPoint(0, form_->emailTextField->height())).y();
  // Both edges are mapped to the form's coordinates before they are subtracted, since each
  // widget's own position is relative to its parent.
  const int gridTop = form_->createAccountGridView->mapTo(form_, QPoint(0, 0)).y();
  EXPECT_EQ(gridTop - emailBottom, 10);

  // The clock is not advanced after this call: the upper container must be hidden and the spinner
  // running as soon as it returns.
  form_->showLoggingInControls();
  EXPECT_FALSE(form_->containerAuthUpper->isVisible());
  EXPECT_TRUE(form_->loggingInSpinner->isSpinning());
}

}  // namespace

namespace {

// An authentication client whose answers the test sets; each arrives on a later turn.
class ScriptedAuth : public auth::AuthClient {
 public:
  // For these three codes 0 means success and another value becomes an AuthError. Each is read
  // when the request is made, so a test sets it before it submits the form.
  int createCode = 0;
  int signInCode = 0;
  int resetCode = 0;
  std::vector<bool> rememberAtSignIn;  // "QBRememberMe" when each sign-in started
  // Not owned. While it is null, each sign-in is recorded as false.
  UserDefaults* defaults = nullptr;

  // Listeners and the token observer are dropped, so this client reports no state changes; what it
  // answers comes through the completions alone.
  ListenerHandle addStateDidChangeListener(StateListener) override { return 1; }
  void removeStateDidChangeListener(ListenerHandle) override {}
  void setIdTokenObserver(TokenObserver) override {}
  void createUser(const QString& email, const QString&, UserCompletion completion) override { answer(email, createCode, completion); }
  void signIn(const QString& email, const QString&, UserCompletion completion) override {
    rememberAtSignIn.push_back(defaults && defaults->boolForKey("QBRememberMe"));
    answer(email, signInCode, completion);
  }
  void sendPasswordReset(const QString&, ErrorCompletion completion) override {
    // A local copy, because [=] would otherwise capture `this` and read resetCode only when the
    // answer runs.
    const int code = resetCode;
    MainQueue::post([=] { completion(code ? auth::AuthError::make(code) : auth::AuthError()); });
  }
  auth::AuthUserPtr currentUser() const override { return nullptr; }
  QByteArray idToken() const override { return {}; }
  // The completion is not called, so a flow that waited for a token would stall.
  void getIdToken(TokenCompletion) override {}
  void setPersistence(bool) override {}
  bool signOut(auth::AuthError*) override { return true; }

 private:
  // Shared by creation and sign-in: a code gives a null user with an error, and 0 gives user "U1"
  // with the submitted address and an empty error. The lambda copies its captures, so the posted
  // call does not depend on the caller's arguments still existing.
  static void answer(const QString& email, int code, const UserCompletion& completion) {
    MainQueue::post([=] {
      if (code) completion(nullptr, auth::AuthError::make(code));
      else completion(std::make_shared<auth::AuthUser>("U1", email, QStringList{"password"}), auth::AuthError());
    });
  }
};

// Counts each request and answers it with `response`. The default is 200 with an empty JSON
// object, on which the form goes on to the account step.
class ScriptedService : public service::ServiceTransport {
 public:
  service::ServiceResponse response{200, "{}", {}};
  int requests = 0;
  void send(const service::ServiceRequest&, Completion completion) override {
    ++requests;
    // Copied at sending time, so changing `response` afterwards does not alter an answer already
    // on its way.
    const service::ServiceResponse r = response;
    MainQueue::post([=] { completion(r); });
  }
};

// The form with scripted services and a store that refuses or accepts the new account's record.
class SignInFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    // With true registered here, a false recorded at sign-in can only come from the answer given
    // in the sheet.
    defaults_.registerDefaults({{"QBRememberMe", true}});
    ad_.setSystemID("SYSTEM-1");
    auth_.defaults = &defaults_;
    window_.resize(420, 520);
    form_ = new QBAuthViewController(&window_);
    form_->setGeometry(20, 10, 380, 500);
    window_.show();
  }

  // `writable`: whether the store takes the record (acting with the service role) or acts for nobody.
  void connect(bool writable) {
    database_ = std::make_unique<clouddb::Database>(std::make_shared<clouddb::MemoryStore>());
    database_->setPrincipal(writable ? clouddb::Principal::service() : clouddb::Principal::noUser());
    ad_.setUsersMetadataRef(database_->rootReference().child("users"));
    ad_.setStatsMetadataRef(database_->rootReference().child("stats"));
    QBAuthViewController::Services s;
    s.ad = &ad_;
    s.defaults = &defaults_;
    s.auth = &auth_;
    s.transport = &service_;
    // The two callbacks only count, so a test can tell that the form asked to leave for the files
    // or to log out without either happening.
    s.transitionToFiles = [this] { ++transitions_; };
    s.logOut = [this] { ++logOuts_; };
    s.makeAlert = windowModalAlerts(&window_);
    form_->setServices(std::move(s));
  }

  // The first Continue sends the e-mail check, whose posted answer has to arrive before the
  // account fields are filled in; the second asks for the account. The handler is called directly,
  // so the button's enabled state and the legal box play no part.
  void submitCompleteAccountForm() {
    form_->emailTextField->setText("ann@example.com");
    form_->didPressContinueButton();
    ASSERT_TRUE(waitUntil([&] { return form_->mode() == authform::QBAuthModeCreateAccount; }));
    form_->firstNameTextField->setText("Ann");
    form_->lastNameTextField->setText("Example");
    form_->passwordCreateTextField->setText("Abcdefg1");
    form_->passwordConfirmTextField->setText("Abcdefg1");
    form_->didPressContinueButton();
  }

  // Waits for the alert in real time and gives null when it does not show. Tests that hold a
  // VirtualClock advance it and look the box up on the window instead.
  QMessageBox* alert(const char* name) { return visibleSheet(window_, name); }

  // Clicks the button whose text matches exactly. A text that matches none clicks nothing and
  // leaves the sheet open.
  void answerRemember(const char* button) {
    QMessageBox* sheet = alert("rememberMeAlert");
    ASSERT_TRUE(sheet);
    for (QAbstractButton* b : sheet->buttons()) {
      if (b->text() == button) b->click();
    }
  }

  // Declared before defaults_, whose file path is taken from it.
  QTemporaryDir dir_;
  UserDefaults defaults_{dir_.filePath("settings.ini")};
  AppState ad_;
  ScriptedAuth auth_;
  ScriptedService service_;
  // Null until connect is called, which makes a new database on an empty store.
  std::unique_ptr<clouddb::Database> database_;
  // Declared after the services, so it is destroyed before them, and the form it owns goes while
  // the objects it was given still exist.
  QWidget window_;
  QBAuthViewController* form_ = nullptr;
  int transitions_ = 0;
  int logOuts_ = 0;
};

TEST_F(SignInFlows, ARefusedSignInAfterCreationSaysSoAndOffersTheLogInStep) {
  connect(true);
  // createCode stays 0, so the account is created and only the sign-in that follows is refused.
  // That sign-in does not start until the sheet is answered.
  auth_.signInCode = auth::kTooManyAttempts;
  submitCompleteAccountForm();
  EXPECT_TRUE(ad_.hasLoggedSessionStats()) << "set before anything else";
  answerRemember("Do Not Remember");
  QMessageBox* sheet = alert("logInErrorAlert");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->informativeText(), auth::authErrorDescription(auth::kTooManyAttempts));
  // Comparing the whole vector also shows that there was exactly one sign-in up to here.
  EXPECT_EQ(auth_.rememberAtSignIn, std::vector<bool>{false}) << "the choice is stored before the sign-in";
  EXPECT_EQ(form_->mode(), authform::QBAuthModeLogIn);
  EXPECT_EQ(form_->emailTextField->text(), "ann@example.com");
  EXPECT_TRUE(form_->emailTextField->isEnabled());
  EXPECT_TRUE(form_->passwordLoginTextField->isEnabled());
  EXPECT_FALSE(form_->progressWheel->isSpinning());
  EXPECT_EQ(transitions_, 0);
}

TEST_F(SignInFlows, ARecordTheStoreRefusesStopsTheWheelAndResetsTheForm) {
  // The store acts for nobody, so it refuses the record although both the creation and the sign-in
  // succeed.
  connect(false);
  submitCompleteAccountForm();
  answerRemember("Remember");
  ASSERT_TRUE(waitUntil([&] { return !form_->progressWheel->isSpinning(); }));
  EXPECT_EQ(auth_.rememberAtSignIn, std::vector<bool>{true});
  EXPECT_EQ(form_->mode(), authform::QBAuthModeEmail);
  // A refused sign-in keeps the address for another try at logging in; a refused record empties
  // the form.
  EXPECT_TRUE(form_->emailTextField->text().isEmpty());
  EXPECT_TRUE(form_->firstNameTextField->isEnabled());
  EXPECT_EQ(transitions_, 0);
}

TEST_F(SignInFlows, AWrittenRecordShowsTheFilesAndARefusedCreationRestoresTheForm) {
  connect(true);
  submitCompleteAccountForm();
  answerRemember("Remember");
  // Waits for both signs together, since the transition and the stopped wheel need not come on the
  // same turn.
  ASSERT_TRUE(waitUntil([&] { return transitions_ == 1 && !form_->progressWheel->isSpinning(); }, 5000))
      << transitions_ << " " << form_->progressWheel->isSpinning() << " " << form_->mode();
  EXPECT_EQ(form_->mode(), authform::QBAuthModeEmail);

  auth_.createCode = auth::kEmailInUse;
  // The first submission sets this flag. Without clearing it, the check that no sign-in followed
  // could not pass.
  ad_.setHasLoggedSessionStats(false);
  VirtualClock clock;
  submitCompleteAccountForm();
  // This stops as soon as Cancel is enabled again, before the alert's delay has run out, which is
  // why the alert can still be found absent below.
  ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return form_->cancelButton->isEnabled(); }));
  EXPECT_FALSE(ad_.hasLoggedSessionStats()) << "no sign-in followed";
  EXPECT_EQ(window_.findChild<QMessageBox*>("createAccountErrorAlert"), nullptr) << "half a second later";
  clock.advance(QBAuthViewController::kAlertDelayMs);
  QMessageBox* box = window_.findChild<QMessageBox*>("createAccountErrorAlert");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Account could not be created");
  // Boxes from windowModalAlerts start out window-modal, but this one must be application-modal by
  // the time it is found.
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  box->close();
}

TEST_F(SignInFlows, PasswordResetAlertsComeHalfASecondLater) {
  connect(true);
  VirtualClock clock;
  struct Case {
    int code;
    const char* alert;
    const char* text;
  };
  for (const Case& c : {Case{0, "passwordResetSuccessAlert", "Password reset in progress"},
                        Case{auth::kNoSuchAccount, "passwordResetErrorAlert", "Password could not be reset"}}) {
    auth_.resetCode = c.code;
    form_->didPressForgotPasswordButton();
    // The reset answer is posted to the main queue, so this advance has to deliver it as well as
    // run the delay. Checking one millisecond early and then on time pins the delay exactly.
    clock.advance(QBAuthViewController::kAlertDelayMs - 1);
    EXPECT_EQ(window_.findChild<QMessageBox*>(c.alert), nullptr);
    clock.advance(1);
    QMessageBox* box = window_.findChild<QMessageBox*>(c.alert);
    ASSERT_TRUE(box) << c.alert;
    EXPECT_EQ(box->text(), c.text);
    box->close();
  }
}

TEST_F(SignInFlows, ProviderAnswersWithoutProviderSignInsKeepTheAddressAndCompletionCancelLogsOut) {
  connect(true);
  // This screen has no provider sign-ins: the answer leaves the form at the address, usable.
  service_.response = {200, R"({"user_exists":true,"providers":["apple.com"]})", {}};
  form_->emailTextField->setText("Ann@Example.com");
  form_->didPressContinueButton();
  // The mode stays at the e-mail step in this case, so the stopped wheel is the sign that the
  // answer has been handled.
  ASSERT_TRUE(waitUntil([&] { return !form_->progressWheel->isSpinning(); }));
  EXPECT_EQ(form_->mode(), authform::QBAuthModeEmail);
  // The capitals show that the field keeps the text as it was typed.
  EXPECT_EQ(form_->emailTextField->text(), "Ann@Example.com") << "the address is kept";
  EXPECT_TRUE(form_->continueButton->isEnabled());
  EXPECT_FALSE(form_->signInWithAppleButton->isEnabled());
  EXPECT_FALSE(form_->signInWithGoogleButton->isEnabled());

  // The listener's resumed completion: mode 4 without names; its Cancel logs the user out.
  ad_.setProviderSignInPending(true);
  form_->setPendingProviderID("google.com");
  form_->showProviderCompletionControls();
  EXPECT_EQ(form_->mode(), authform::QBAuthModeProviderCompletion);
  EXPECT_EQ(logOuts_, 0);
  EXPECT_TRUE(ad_.providerSignInPending());
  EXPECT_FALSE(form_->legalCheckbox->isEnabled());
  EXPECT_FALSE(form_->continueButton->isEnabled());
  // Escape acts as Cancel here, but with more effect than in the account step: it logs out, clears
  // the pending flag and empties the address.
  QTest::keyClick(form_->firstNameTextField, Qt::Key_Escape);
  EXPECT_EQ(logOuts_, 1);
  EXPECT_FALSE(ad_.providerSignInPending());
  EXPECT_EQ(form_->mode(), authform::QBAuthModeEmail);
  EXPECT_TRUE(form_->emailTextField->text().isEmpty());

  // A malformed address sends nothing.
  const int before = service_.requests;
  form_->emailTextField->setText("ann@");
  form_->didPressContinueButton();
  // send raises the count before it returns, so the comparison needs no wait. "ann@" has nothing
  // after the @, and the form answers with a popover instead of a request.
  EXPECT_EQ(service_.requests, before);
  EXPECT_NE(form_->popover(), nullptr);
}

}  // namespace
