// The sign-in screen's provider flows over scripted providers, a scripted backend sign-in and a
// database whose answers the test decides: the chooser, the Apple request, failures and refusals.
#include "account/QBAuthViewController.h"
#include "account/QBLinkCheckbox.h"
#include "widgets/Appearance.h"
#include "state/AppState.h"
#include "platform/auth/AuthClient.h"
#include "platform/auth/GoogleSignInClient.h"
#include "platform/auth/LocalIdentityProvider.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/service/ServiceTransport.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include "support/LogCapture.h"
#include "SheetMaker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

using testsupport::waitUntil;
using authform::QBAuthModeEmail;
using authform::QBAuthModeProviderCompletion;
using authform::QBAuthModeSigningIn;

// The one user of these tests. The scripted backend signs this user in, the database principal is
// set to the same id and the record is read back under it, so all three have to agree.
const QString kUid = QStringLiteral("Uaaaaaaaaaaaaaaaaaaaaaaaaaa1");

// Holds a user and does nothing else: listeners are never called, the sign-in methods never
// complete, and signOut reports success but leaves the user in place. The signed-in user therefore
// changes only through the `user` field, which the fixture's credential sign-in sets and its
// logOut hook clears.
class SignedInAuth : public auth::AuthClient {
 public:
  auth::AuthUserPtr user;
  ListenerHandle addStateDidChangeListener(StateListener) override { return 1; }
  void removeStateDidChangeListener(ListenerHandle) override {}
  void setIdTokenObserver(TokenObserver) override {}
  void createUser(const QString&, const QString&, UserCompletion) override {}
  void signIn(const QString&, const QString&, UserCompletion) override {}
  void sendPasswordReset(const QString&, ErrorCompletion) override {}
  auth::AuthUserPtr currentUser() const override { return user; }
  QByteArray idToken() const override { return {}; }
  void getIdToken(TokenCompletion) override {}
  void setPersistence(bool) override {}
  bool signOut(auth::AuthError*) override { return true; }
};

class ScriptedGoogle : public auth::GoogleSignInClient {
 public:
  // Gets one entry for each call, even with an empty hint, so its size also counts how often
  // Google was asked.
  QStringList hints;
  Result next;
  void signIn(QWindow*, const QString& hint, std::function<void(const Result&)> completion) override {
    hints << hint;
    // The result is copied when the sign-in starts, so changing `next` afterwards affects only
    // later calls. Posting the answer lets the caller return first, and a test can look at the
    // form while it is still signing in.
    MainQueue::post([completion, r = next] { completion(r); });
  }
  void signOut() override {}
};

// A web session that records its request and answers with the callback the test makes of it.
class ScriptedSession : public auth::WebAuthSession {
 public:
  struct Started {
    QUrl url;
    QString scheme;
    bool ephemeral = true;
  };
  // The session is handed to the form as a unique_ptr and may be gone when the test looks, so its
  // requests go into the caller's list, which has to outlive it.
  ScriptedSession(std::vector<Started>& log, std::function<Result(const QUrl&)> answer) : log_(log), answer_(answer) {}
  void start(const QUrl& url, const QString& scheme, bool ephemeral, std::function<void(const Result&)> done) override {
    log_.push_back({url, scheme, ephemeral});
    // The answer is worked out now, while the request's URL is at hand, and is captured by value.
    // The posted call then uses nothing of this object, which need not live until the call runs.
    MainQueue::post([done, r = answer_(url)] { done(r); });
  }

 private:
  std::vector<Started>& log_;
  std::function<Result(const QUrl&)> answer_;
};

class ScriptedService : public service::ServiceTransport {
 public:
  // Sent with status 200 for any request. It names two providers and no password, which is what
  // makes the address check end in the chooser.
  QByteArray body = R"({"user_exists": true, "providers": ["apple", "google"]})";
  void send(const service::ServiceRequest&, Completion completion) override {
    MainQueue::post([completion, b = body] { completion({200, b, {}}); });
  }
};

QUrl callbackFor(const QUrl& authorize, std::initializer_list<std::pair<const char*, QString>> more) {
  QUrlQuery query;
  query.addQueryItem("state", QUrlQuery(authorize).queryItemValue("state"));
  for (const auto& [name, value] : more) query.addQueryItem(name, value);
  QUrl url("nivora-test://apple-sign-in");
  url.setQuery(query);
  return url;
}

// Puts the real form into a window and replaces what it talks to: providers, backend sign-in and
// address check are scripted, and the database lives in memory. A test sets the answers first,
// then presses something on the form, then waits for the mode, a sheet or one of the counters,
// because the scripted answers arrive through the main queue.
class ProviderSignInFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    Appearance::apply(*qApp);
    ad_.setSystemID("SYSTEM-1");
    database_ = std::make_unique<clouddb::Database>(std::make_shared<clouddb::MemoryStore>());
    // Access to the database follows this principal, which is separate from auth_.user. A test can
    // thus have reads and writes refused while the user still counts as signed in.
    database_->setPrincipal(clouddb::Principal::user(kUid));
    ad_.setUsersMetadataRef(database_->rootReference().child("users"));
    ad_.setStatsMetadataRef(database_->rootReference().child("stats"));
    window_.resize(520, 560);
    form_ = new QBAuthViewController(&window_);
    form_->setGeometry(20, 10, 480, 540);

    QBAuthViewController::Services s;
    s.ad = &ad_;
    s.defaults = &defaults_;
    s.auth = &auth_;
    s.transport = &service_;
    s.appleProviderId = "apple";
    s.googleProviderId = "google";
    s.transitionToFiles = [this] { ++transitions_; };
    // Clears the user as well as counting, because the form asks auth_ who is signed in and must
    // find nobody after a log-out.
    s.logOut = [this] {
      ++logOuts_;
      auth_.user = nullptr;
    };
    s.loadFiles = [this] { ++loads_; };
    s.setAccountButtonShown = [this](bool shown) { accountButtonShown_ = shown; };
    // The sheets have to belong to this window: alert() and the findChild checks look for them
    // there.
    s.makeAlert = windowModalAlerts(&window_);
    // Never contacted: the scripted session only records the URL. The .invalid ending is reserved
    // and resolves to nothing.
    s.accountSettings.appleAuthorizeEndpoint = QUrl("https://sign-in.invalid/apple/authorize");
    s.accountSettings.appleServicesId = "app.nivora.signin";
    s.accountSettings.callbackScheme = "nivora-test";
    // The answer is copied into the session when the form asks for one, so a test has to set
    // appleAnswer_ before it presses the Apple button.
    s.makeWebAuthSession = [this] { return std::make_unique<ScriptedSession>(sessions_, appleAnswer_); };
    s.google = &google_;
    s.googleErrorDomain = "test.google";
    s.signInWithCredential = [this](const auth::ProviderCredential& c, auth::AuthClient::UserCompletion done) {
      credentials_.push_back(c);
      // Tied to the window: a test that ends before the answer comes must not get it afterwards.
      MainQueue::post(&window_, [this, done] {
        // Read when the answer is delivered, not when the sign-in is asked for, so a test has to
        // leave the value in place until then.
        if (signInError_) {
          done(nullptr, auth::AuthError::make(signInError_));
          return;
        }
        // Set before the completion runs, so that the form already finds this user through
        // currentUser() while it handles the answer.
        auth_.user = std::make_shared<auth::AuthUser>(kUid, userEmail_, QStringList{"apple"});
        done(auth_.user, {});
      });
    };
    form_->setServices(std::move(s));
    window_.show();
  }

  QMessageBox* alert(const char* name) { return visibleSheet(window_, name); }

  // The address check with both providers and no password: the chooser.
  QMessageBox* chooser() {
    form_->emailTextField->setText("both@example.com");
    form_->didPressContinueButton();
    return alert("providerChooserAlert");
  }

  // Compares the whole title and gives null when none is equal, so callers have to pass one of the
  // three titles the chooser test lists.
  static QAbstractButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

  void signInWithApple(std::initializer_list<std::pair<const char*, QString>> fields) {
    // The fields are copied into a vector because the elements of an initializer list live only as
    // long as the caller's statement, while this function stays in appleAnswer_ for later clicks.
    appleAnswer_ = [fields = std::vector(fields)](const QUrl& url) {
      QUrlQuery query;
      // Hands back the state of the very request being answered, without which the form would drop
      // the callback as foreign. Whatever the fields hold, the test then gets past that check.
      query.addQueryItem("state", QUrlQuery(url).queryItemValue("state"));
      for (const auto& [name, value] : fields) query.addQueryItem(name, value);
      QUrl callback("nivora-test://apple-sign-in");
      callback.setQuery(query);
      return auth::WebAuthSession::Result{callback, 0, {}};
    };
    form_->signInWithAppleButton->click();
  }

  QWidget window_;
  // Owned by window_ as its Qt child, so it is not deleted here.
  QBAuthViewController* form_ = nullptr;
  // Has to stand before defaults_, whose initialiser asks it for a path; members are initialised
  // in the order of their declaration.
  QTemporaryDir dir_;
  UserDefaults defaults_{dir_.filePath("settings.ini")};
  AppState ad_;
  SignedInAuth auth_;
  ScriptedService service_;
  ScriptedGoogle google_;
  std::unique_ptr<clouddb::Database> database_;
  std::vector<ScriptedSession::Started> sessions_;
  // Unless a test sets another answer, Apple's sheet ends as cancelled, with no URL. The chooser
  // test relies on this to get back to the address step.
  std::function<auth::WebAuthSession::Result(const QUrl&)> appleAnswer_ = [](const QUrl&) {
    return auth::WebAuthSession::Result{QUrl(), 1, "cancelled"};
  };
  std::vector<auth::ProviderCredential> credentials_;
  // Zero lets the backend sign-in succeed; any other value is the error code it fails with.
  int signInError_ = 0;
  QString userEmail_ = QStringLiteral("amy@example.com");
  int transitions_ = 0;
  int logOuts_ = 0;
  int loads_ = 0;
  bool accountButtonShown_ = false;
};

TEST_F(ProviderSignInFlows, TheChooserOffersThreeButtonsAndReturnChoosesNone) {
  QMessageBox* box = chooser();
  ASSERT_TRUE(box);
  EXPECT_EQ(form_->mode(), QBAuthModeSigningIn);
  EXPECT_EQ(box->text(), "This account uses Sign in with Apple or Google");
  EXPECT_EQ(box->informativeText(), "Choose how you would like to sign in.");
  QStringList titles;
  for (QAbstractButton* b : box->buttons()) titles << b->text();
  EXPECT_EQ(titles, (QStringList{"Sign in with Apple", "Sign in with Google", "Cancel"}));
  testsupport::saveScreenshot(&window_, {box}, "sign_in_provider_chooser");

  // Return is sent twice, to the box itself and then to a button that has the focus, because Qt
  // can press a default button in the first case and the focused one in the second.
  QTest::keyClick(box, Qt::Key_Return);
  box->findChildren<QPushButton*>().first()->setFocus();
  QTest::keyClick(box->findChildren<QPushButton*>().first(), Qt::Key_Return);
  // Lets anything a choice would have set off run first; otherwise the checks that nothing
  // happened could pass too early.
  QApplication::processEvents();
  EXPECT_TRUE(box->isVisible()) << "Return chose nothing";
  EXPECT_TRUE(sessions_.empty());
  EXPECT_TRUE(google_.hints.isEmpty());

  // Google gets the address as its hint; cancelled there, the address stays.
  google_.next.errorDomain = "test.google";
  // This code stands for the user cancelling at Google, so the form goes back quietly; the test's
  // last line checks that no error sheet was made. Code -4, used in the failures test, does bring
  // up the sheet.
  google_.next.errorCode = -5;
  button(box, "Sign in with Google")->click();
  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeEmail; }));
  EXPECT_EQ(google_.hints, QStringList{"both@example.com"});
  EXPECT_EQ(form_->emailTextField->text(), "both@example.com");

  // Apple gets none; Cancel keeps the address.
  box = chooser();
  ASSERT_TRUE(box);
  button(box, "Sign in with Apple")->click();
  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeEmail; }));
  ASSERT_EQ(sessions_.size(), 1u);
  EXPECT_FALSE(sessions_[0].url.toString().contains("both")) << "the address is not passed on";
  box = chooser();
  ASSERT_TRUE(box);
  button(box, "Cancel")->click();
  // The mode alone is not enough here: the form may still be moving, so the end of the animation
  // is waited for too. The counts below stay at one for each provider, since Cancel asks neither.
  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeEmail && !form_->isAnimating(); }));
  EXPECT_EQ(form_->emailTextField->text(), "both@example.com");
  EXPECT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(google_.hints.size(), 1);
  EXPECT_EQ(window_.findChild<QMessageBox*>("googleSignInErrorAlert"), nullptr);
}

TEST_F(ProviderSignInFlows, AppleAsksWithTheNonceHashAndSignsInWithTheRawNonce) {
  const QString user = R"({"name":{"firstName":"Amy","lastName":"Lo"}})";
  signInWithApple({{"id_token", "T.K.N"}, {"code", "C1"}, {"user", user}});
  ASSERT_EQ(sessions_.size(), 1u);
  // The session's answer is still waiting in the main queue, so the form can be seen between
  // request and callback, with the state it will compare still set.
  EXPECT_EQ(form_->mode(), QBAuthModeSigningIn);
  EXPECT_FALSE(sessions_[0].ephemeral);
  EXPECT_EQ(sessions_[0].scheme, "nivora-test");
  const QUrlQuery query(sessions_[0].url);
  // Fully decoded, so that the space between the two words is compared as a space and not as %20.
  EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "name email");
  EXPECT_EQ(query.queryItemValue("state"), form_->currentAppleWebState());
  EXPECT_EQ(form_->currentAppleWebState().size(), 32) << "a new identifier";
  const QString nonceHash = query.queryItemValue("nonce");

  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeProviderCompletion; }));
  ASSERT_EQ(credentials_.size(), 1u);
  // A copy and not a reference: the second sign-in below appends to credentials_, which may move
  // its elements, and this nonce is compared after that.
  const auth::ProviderCredential c = credentials_[0];
  EXPECT_EQ(c.providerId, "apple");
  EXPECT_EQ(c.idToken, "T.K.N");
  EXPECT_EQ(c.rawNonce.size(), 32);
  // The two values have to belong together. The provider puts the hash it was sent into the ID
  // token, and the backend can hash the raw nonce and compare, which ties the token to this one
  // request.
  EXPECT_EQ(auth::sha256Hex(c.rawNonce), nonceHash) << "Apple got the hash, the backend the raw nonce";
  EXPECT_TRUE(form_->currentNonce().isEmpty());
  EXPECT_EQ(form_->pendingProviderID(), "apple");
  EXPECT_EQ(form_->firstNameTextField->text(), "Amy");

  // A second sign-in takes a new nonce and a new state.
  form_->didPressCancelButton();
  signInWithApple({{"id_token", "T.K.N"}});
  ASSERT_TRUE(waitUntil([&] { return credentials_.size() == 2; }));
  EXPECT_NE(credentials_[1].rawNonce, c.rawNonce);
  EXPECT_NE(QUrlQuery(sessions_[1].url).queryItemValue("state"), query.queryItemValue("state"));
}

TEST_F(ProviderSignInFlows, AForeignStateIsOnlyLoggedAndDropsTheNonce) {
  testsupport::LogCapture log;
  form_->emailTextField->setText("kept@example.com");
  appleAnswer_ = [](const QUrl&) {
    // The callback is complete and carries a token; only its state differs from the one sent. If
    // the form did not compare the two, a credential would reach the backend and the check on
    // credentials_ would fail.
    return auth::WebAuthSession::Result{QUrl("nivora-test://apple-sign-in?state=OTHER&id_token=T"), 0, {}};
  };
  form_->signInWithAppleButton->click();
  // The nonce is there from the click until the callback is handled. Seeing it set first gives the
  // later check for an empty one its meaning.
  EXPECT_FALSE(form_->currentNonce().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeEmail; }));
  EXPECT_TRUE(form_->currentNonce().isEmpty());
  EXPECT_TRUE(credentials_.empty());
  EXPECT_TRUE(log.contains(QStringLiteral("Sign in with Apple: web callback state mismatch, ignoring")));
  EXPECT_EQ(form_->emailTextField->text(), "kept@example.com");
  EXPECT_EQ(window_.findChild<QMessageBox*>(), nullptr);
}

TEST_F(ProviderSignInFlows, FailuresShowTheirSheetAndKeepTheAddress) {
  const struct {
    const char* what;
    std::function<void()> start;
    const char* sheet;
    QString title;
    QString text;
  } cases[] = {
      {"Apple refused", [this] { signInWithApple({{"error", "invalid_client"}}); }, "appleSignInErrorAlert",
       "Sign in with Apple error", "invalid_client"},
      {"a Google error",
       [this] {
         google_.next = {};
         google_.next.errorDomain = "test.google";
         google_.next.errorCode = -4;
         google_.next.errorText = "The sign-in could not reach the provider.";
         form_->signInWithGoogleButton->click();
       },
       "googleSignInErrorAlert", "Sign in with Google error", "The sign-in could not reach the provider."},
      {"Google without an ID token",
       [this] {
         // A result with neither an error nor a token. It must count as a failure, and since there
         // is no error to quote, the sheet's second text is empty.
         google_.next = {};
         form_->signInWithGoogleButton->click();
       },
       "googleSignInErrorAlert", "Sign in with Google error", ""},
      {"the backend refused the token",
       [this] {
         // Stays set for the rest of the test, so this case has to be the last one: any later
         // backend sign-in would be refused as well.
         signInError_ = auth::kInvalidCredential;
         signInWithApple({{"id_token", "T.K.N"}});
       },
       "providerSignInErrorAlert", "Sign in with Apple error", auth::authErrorDescription(auth::kInvalidCredential)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    form_->emailTextField->setText("kept@example.com");
    c.start();
    QMessageBox* sheet = alert(c.sheet);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->icon(), QMessageBox::Critical);
    EXPECT_EQ(sheet->text(), c.title);
    EXPECT_EQ(sheet->informativeText(), c.text);
    EXPECT_EQ(form_->mode(), QBAuthModeEmail);
    EXPECT_EQ(form_->emailTextField->text(), "kept@example.com");
    EXPECT_FALSE(ad_.providerSignInPending());
    // Only the last case has such a token; it must not turn up in the log although the sign-in
    // with it failed.
    EXPECT_FALSE(log.contains(QStringLiteral("T.K.N")));
    sheet->close();
    // Waits until the sheet is really gone. The two Google cases use the same sheet name, so a
    // leftover from the first could be taken for the second's.
    ASSERT_TRUE(waitUntil([&] { return !window_.findChild<QMessageBox*>(); }));
  }
  EXPECT_EQ(transitions_, 0);
}

TEST_F(ProviderSignInFlows, ARefusedStatusReadSignsTheUserOut) {
  testsupport::LogCapture log;
  // The backend still accepts the sign-in, but the database then refuses to read the user's
  // record, so the form cannot tell whether the account is complete.
  database_->setPrincipal(clouddb::Principal::noUser());
  form_->emailTextField->setText("amy@example.com");
  signInWithApple({{"id_token", "T.K.N"}});
  ASSERT_TRUE(waitUntil([&] { return logOuts_ == 1; }));
  EXPECT_TRUE(log.contains(QStringLiteral("Provider sign-in: status read cancelled for uid ") + kUid));
  EXPECT_FALSE(ad_.providerSignInPending());
  EXPECT_EQ(form_->mode(), QBAuthModeEmail);
  // Unlike the failures before the sign-in, which keep the address, this one starts over with an
  // empty field.
  EXPECT_TRUE(form_->emailTextField->text().isEmpty());
  EXPECT_EQ(transitions_, 0);
}

TEST_F(ProviderSignInFlows, ARefusedRecordWriteKeepsTheFormAndTheUserAndTriesAgain) {
  // An account for which the provider gave no address; what the record holds in that case is
  // checked at the end.
  userEmail_.clear();
  signInWithApple({{"id_token", "T.K.N"}, {"user", R"({"name":{"firstName":"Amy","lastName":"Lo"}})"}});
  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeProviderCompletion; }));
  EXPECT_TRUE(ad_.providerSignInPending());
  // The names came with Apple's answer, so agreeing to the terms is the last thing Continue waits
  // for.
  form_->legalCheckbox->click();
  ASSERT_TRUE(form_->continueButton->isEnabled());

  // The session's token no longer opens the database: the write is refused.
  database_->setPrincipal(clouddb::Principal::noUser());
  form_->continueButton->click();
  // The form is locked while the write is on its way, so the names cannot change under it. The
  // loop below checks that a refusal unlocks all of it.
  EXPECT_FALSE(form_->firstNameTextField->isEnabled());
  QMessageBox* box = alert("createAccountErrorAlert");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Account could not be created");
  EXPECT_EQ(form_->mode(), QBAuthModeProviderCompletion);
  // A refused write is treated differently from a refused read: the user stays signed in and the
  // sign-in stays pending, so that Continue can be pressed again without going back to Apple.
  EXPECT_EQ(logOuts_, 0);
  EXPECT_TRUE(auth_.user);
  EXPECT_TRUE(ad_.providerSignInPending());
  for (QWidget* w : std::initializer_list<QWidget*>{form_->firstNameTextField, form_->lastNameTextField,
                                                    form_->legalCheckbox, form_->newsletterCheckbox,
                                                    form_->continueButton, form_->cancelButton}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  box->close();

  // Continue again, now allowed: the record, then the files list.
  database_->setPrincipal(clouddb::Principal::user(kUid));
  form_->continueButton->click();
  ASSERT_TRUE(waitUntil([&] { return transitions_ == 1 && form_->mode() == QBAuthModeEmail; }));
  EXPECT_EQ(loads_, 1);
  EXPECT_TRUE(accountButtonShown_);
  EXPECT_FALSE(ad_.providerSignInPending());
  EXPECT_TRUE(ad_.hasLoggedSessionStats());
  clouddb::Value record;
  ad_.usersMetadataRef().child(kUid).readOnce([&](const clouddb::Snapshot& s) { record = s.value(); });
  // The read is answered later, and waiting for a value that is not null also proves that the
  // record was written.
  ASSERT_TRUE(waitUntil([&] { return !record.isNull(); }));
  EXPECT_EQ(record.child("email").toString(), "");
  // The key has to be there with an empty string; the check of the type rules out a missing value.
  EXPECT_TRUE(record.child("email").isString());
  EXPECT_EQ(record.child("signup_provider").toString(), "apple");
}

}  // namespace

namespace {

TEST_F(ProviderSignInFlows, ContinueWithoutASignedInUserStartsAgain) {
  testsupport::LogCapture log;
  signInWithApple({{"id_token", "T.K.N"}, {"user", R"({"name":{"firstName":"Amy","lastName":"Lo"}})"}});
  ASSERT_TRUE(waitUntil([&] { return form_->mode() == QBAuthModeProviderCompletion; }));
  form_->legalCheckbox->click();
  // SignedInAuth tells no listener, so the form learns of this only when Continue asks for the
  // current user.
  auth_.user = nullptr;  // signed out meanwhile
  form_->continueButton->click();
  EXPECT_TRUE(log.contains(QStringLiteral("Completion step: no current user at Continue; back to mode 0")));
  EXPECT_EQ(form_->mode(), QBAuthModeEmail);
  EXPECT_FALSE(ad_.providerSignInPending());
  EXPECT_EQ(transitions_, 0);
  clouddb::Value record;
  // The expected record is null, so it cannot show whether the answer has come, and this flag
  // does. The principal is still the user, so the read is allowed and null means that there is no
  // record.
  bool read = false;
  ad_.usersMetadataRef().child(kUid).readOnce([&](const clouddb::Snapshot& s) {
    record = s.value();
    read = true;
  });
  ASSERT_TRUE(waitUntil([&] { return read; }));
  EXPECT_TRUE(record.isNull()) << "nothing written";
}

}  // namespace
