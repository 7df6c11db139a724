// The account controller over the in-memory store, a fake authentication client, a fake host and a
// modifier reader the test sets: the sign-in listener, log out and account closing.
#include "account/AccountController.h"
#include "account/AccountHost.h"

#include "state/AppState.h"
#include "model/QBCaptionTemplate.h"
#include "model/QBOpenCaptionArea.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "opencaptions/OpenCaptionTemplateActions.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/auth/WebAuthSession.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/service/ServiceTransport.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrlQuery>
#include <map>

using namespace clouddb;
using testsupport::waitUntil;

namespace {

const QString kUid = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");

// Every report to the listeners, and the answer to getIdToken, runs on a later turn of the main
// queue, so tests wait for effects with waitUntil. Creating a user, signing in with a password and
// resetting one do nothing here, and their completions never run.
class FakeAuth final : public auth::AuthClient {
 public:
  // The listener is stored before the report is posted, and the report carries the present user
  // even when that is null. This is how a launch gets its first answer with no change of user. The
  // handle returned is the key the listener was stored under.
  ListenerHandle addStateDidChangeListener(StateListener listener) override {
    listeners_[next_] = std::move(listener);
    report(user_);
    return next_++;
  }
  void removeStateDidChangeListener(ListenerHandle handle) override { listeners_.erase(handle); }
  void setIdTokenObserver(TokenObserver) override {}
  void createUser(const QString&, const QString&, UserCompletion) override {}
  void signIn(const QString&, const QString&, UserCompletion) override {}
  void sendPasswordReset(const QString&, ErrorCompletion) override {}
  auth::AuthUserPtr currentUser() const override { return user_; }
  QByteArray idToken() const override { return token; }
  // The token is copied at the call, so changing it afterwards doesn't alter an answer already
  // under way. An empty token is answered with kSessionInvalid.
  void getIdToken(TokenCompletion completion) override {
    const QByteArray t = token;
    MainQueue::post([completion, t] {
      completion(t, t.isEmpty() ? auth::AuthError::make(auth::kSessionInvalid) : auth::AuthError());
    });
  }
  void setPersistence(bool r) override { remember = r; }
  // The attempt is counted before the failure switch is looked at, so a refused sign-out raises
  // signOutCalls too. On success currentUser() is null as soon as this returns, while the
  // listeners hear of it on a later turn.
  bool signOut(auth::AuthError*) override {
    signOutCalls += 1;
    if (signOutFails) return false;
    setUser(nullptr);
    return true;
  }

  // A change of user, reported on a later turn as the real client does.
  void setUser(auth::AuthUserPtr user) {
    user_ = std::move(user);
    report(user_);
  }
  // Used before the observers are set up: the report that adding a listener posts then carries
  // this user. setUser would post a report of its own on top of that one.
  void setUserQuietly(auth::AuthUserPtr user) { user_ = std::move(user); }

  QByteArray token = "token";
  bool remember = false;
  bool signOutFails = false;
  int signOutCalls = 0;

 private:
  void report(const auth::AuthUserPtr& user) {
    // The user is captured by value, so a report tells of the user at the time of the call even if
    // user_ has changed since. The FakeAuth itself is captured by pointer and has to exist when
    // the turn comes.
    MainQueue::post([this, user] {
      // Looping over a copy lets a listener add or remove listeners while it is being called. The
      // copy is made when the turn runs, so a listener removed before then hears nothing.
      auto copy = listeners_;
      for (auto& [h, l] : copy) l(user);
    });
  }
  std::map<ListenerHandle, StateListener> listeners_;
  ListenerHandle next_ = 1;
  auth::AuthUserPtr user_;
};

// Most calls are noted in order as strings, with an argument worth checking joined after a colon,
// such as "crashUser:" and the uid. Tests compare positions in the list to check order, and clear
// it to look only at what follows. The pending files calls go to pendingEnabled and pendingAdded
// instead, which clearing the list leaves alone.
class FakeHost final : public AccountHost {
 public:
  QStringList calls;
  bool accountWords = true;
  std::function<void(bool)> confirm;
  QString confirmMessage;
  QString alertText;
  QList<QUrl> pendingAdded;
  bool pendingEnabled = true;

  // Matches a whole entry and not a prefix: "crashUser" alone isn't found when the entry is
  // "crashUser:" followed by a uid.
  bool called(const QString& name) const { return calls.contains(name); }
  int count(const QString& name) const { return static_cast<int>(calls.count(name)); }

  void transitionToFiles() override { calls << "transitionToFiles"; }
  void transitionToLogIn() override { calls << "transitionToLogIn"; }
  void animateLogIn() override { calls << "animateLogIn"; }
  void bringMainWindowToFront() override { calls << "bringMainWindowToFront"; }
  void setAccountButtonShown(bool shown) override { calls << (shown ? "showAccountButton" : "hideAccountButton"); }
  void resetAccountButton() override { calls << "resetAccountButton"; }
  void refreshAccountButton() override { calls << "refreshAccountButton"; }
  void setPendingProvider(const QString& id, const QString&, const QString&) override {
    calls << "setPendingProvider:" + id;
  }
  void showProviderCompletionControls() override { calls << "showProviderCompletionControls"; }
  // The answer is kept rather than given, so the test plays the user by calling confirm with true
  // or false. A second question replaces the first one's answer.
  void confirmLogOut(const QString& message, const QString&, std::function<void(bool)> answer) override {
    calls << "confirmLogOut";
    confirmMessage = message;
    confirm = std::move(answer);
  }
  void showLoggedOutAlert(const QString& text) override {
    calls << "loggedOutAlert";
    alertText = text;
  }
  void showSettingsAlert(const QString& message, const QString& text) override {
    calls << "settingsAlert:" + message;
    alertText = text;
  }
  void closeSettingsWindow() override { calls << "closeSettingsWindow"; }
  void showAccountClosedAlert(const QString& message, const QString&) override { calls << "closedAlert:" + message; }
  bool finishEditingIfNecessary() override {
    calls << "finishEditing";
    return false;
  }
  void editWordsCancel() override { calls << "editWordsCancel"; }
  bool viewAccountWords() override { return accountWords; }
  void refreshCustomWordsDisplay(bool animated) override { calls << QString("customWords:%1").arg(animated); }
  void loadFiles() override { calls << "loadFiles"; }
  void clearFilesList() override { calls << "clearFilesList"; }
  void hideOpenFileControls() override { calls << "hideOpenFileControls"; }
  void userOnlineAdd() override { calls << "userOnlineAdd"; }
  // Calls done before returning, so a log out isn't held up here and tests can check its results
  // straight after logOut().
  void currentFileUserOnlineRemove(std::function<void()> done) override {
    calls << "fileOnlineRemove";
    done();
  }
  // The flag is written as 0 or 1, giving "userOnlineRemove:0" or "userOnlineRemove:1". With
  // deferUserOnlineRemove set, done is kept in presenceRemoved and the log out stays open until
  // the test calls it.
  void userOnlineRemoveAndTerminateApp(bool terminate, std::function<void()> done) override {
    calls << QString("userOnlineRemove:%1").arg(terminate);
    if (deferUserOnlineRemove) presenceRemoved = std::move(done);
    else done();
  }
  bool deferUserOnlineRemove = false;
  std::function<void()> presenceRemoved;
  void evictAllSyncedTranscripts() override { calls << "evictAllSyncedTranscripts"; }
  void deleteFirebaseCache() override { calls << "deleteFirebaseCache"; }
  void setPendingFilesEnabled(bool enabled) override { pendingEnabled = enabled; }
  // Appends rather than replaces, so handing over the same files twice would show as a longer
  // list.
  void addPendingFiles(const QList<QUrl>& urls) override { pendingAdded += urls; }
  void clearPendingFiles() override { calls << "clearPendingFiles"; }
  void refreshPendingView() override { calls << "refreshPendingView"; }
  void sortCaptionAreasUserAndRefreshStrip() override { calls << "sortAreas"; }
  void sortOpenCaptionTemplatesUserAndRefresh() override { calls << "sortOpenTemplates"; }
  void invalidateCachedThumbnail(const QString& uuid) override { calls << "invalidate:" + uuid; }
  void openUrl(const QString& address) override { calls << "open:" + address; }
  void showAccountPageAlert(const QString& message, const QString&) override { calls << "pageAlert:" + message; }
  void setCrashReporterUser(const QString& uid) override { calls << "crashUser:" + uid; }
  void googleSignOut() override { calls << "googleSignOut"; }
};

// Answers the closing's browser session with a scripted result.
class ScriptedWebSession final : public auth::WebAuthSession {
 public:
  explicit ScriptedWebSession(std::function<Result(const QUrl&)> script) : script_(std::move(script)) {}
  // The script runs inside start and only its result is delivered on a later turn. A script can
  // thus read the address at once, for example to take the state out of its query. A closing must
  // not ask for an ephemeral session, which is checked at each start.
  void start(const QUrl& url, const QString&, bool ephemeral, std::function<void(const Result&)> completion) override {
    EXPECT_FALSE(ephemeral);
    const Result r = script_(url);
    MainQueue::post([completion, r] { completion(r); });
  }

 private:
  std::function<Result(const QUrl&)> script_;
};

// Keeps every request for inspection and answers with the response that was set when the request
// was sent. Changing answer later affects only the requests that follow. The default is an empty
// 204.
class ScriptedTransport final : public service::ServiceTransport {
 public:
  service::ServiceResponse answer{204, {}, {}};
  std::vector<service::ServiceRequest> requests;
  void send(const service::ServiceRequest& request, Completion completion) override {
    requests.push_back(request);
    const auto a = answer;
    MainQueue::post([completion, a] { completion(a); });
  }
};

Value obj(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }

// Each test gets a new store, database, state and controller, with nobody signed in. The usual
// order is to fill the store, set the user quietly and then launch, because the launch acts on
// what it finds at that moment.
class AccountControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<MemoryStore>();
    db_ = std::make_unique<Database>(store_, QStringLiteral("accounttest"));
    // The database acts as the service and services.database is left unset, so no test on this
    // fixture depends on a user's token reaching the database. AccountTokenFlow covers that.
    db_->setPrincipal(Principal::service());
    db_->rootReference();
    ASSERT_TRUE(waitUntil([&] { return db_->isConnected(); }));
    ad_.setUsersMetadataRef(db_->reference("users"));
    ad_.setStatsMetadataRef(db_->reference("stats"));
    ad_.setFilesMetadataRef(db_->reference("files"));
    ad_.setTranscriptsMetadataRef(db_->reference("transcripts"));
    ad_.setSystemID(QStringLiteral("SYSTEM1"));
    ad_.setAppVersionString(QStringLiteral("4.0.0"));
    // The version appears in the statistics paths as 6_1_0, and the system ID above as their last
    // key, so changing either means changing the expected paths.
    ad_.setVersionOS({6, 1, 0});
    defaults_ = std::make_unique<UserDefaults>(dir_.path() + "/defaults.ini");
    controller_ = std::make_unique<AccountController>(ad_, *defaults_);
    AccountController::Services services;
    services.auth = &auth_;
    services.host = &host_;
    // Read through a callback, so a test can change modifiers_ after the controller is set up and
    // the next report sees the new value.
    services.modifiers = [this] { return modifiers_; };
    services.transport = &transport_;
    services.accountSiteTransport = &siteTransport_;
    services.settings.accountSiteBase = QStringLiteral("https://account.example.org");
    services.settings.appleAuthorizeEndpoint = QUrl(QStringLiteral("https://signin.example.org/auth/authorize"));
    services.settings.callbackScheme = QStringLiteral("nivora-cb");
    // Each session takes a copy of webScript_ as it is made, so a script must be in place before
    // closeAccount is called, and replacing it later doesn't affect a session already made.
    services.makeWebAuthSession = [this] { return std::make_unique<ScriptedWebSession>(webScript_); };
    // A fixed day, so that the date written with the statistics can be compared as 2026-12-16.
    services.today = [] { return QDate(2026, 12, 16); };
    controller_->setServices(services);
  }

  // The controller goes first, while the database behind the references it works with still
  // exists.
  void TearDown() override {
    controller_.reset();
    db_.reset();
  }

  // The provider list steers several tests: "apple.com" brings a browser session into closing an
  // account, and "password" allows the plain account page as a fallback. Each call makes a new
  // object with the same uid.
  static auth::AuthUserPtr user(QStringList providers = {QStringLiteral("password")}) {
    return std::make_shared<auth::AuthUser>(kUid, QStringLiteral("ann@example.com"), providers);
  }
  // Paths are written without a leading slash, which would add an empty first part:
  // "users/x/status" becomes users, x, status.
  Path path(const QString& text) const { return text.split('/'); }
  // Waits until the launch check is done and no provider sign-in is pending. A test that ends in
  // profile completion can't use this, since there the sign-in stays pending and the wait would
  // run out.
  void launch() {
    controller_->setupUserObservers();
    ASSERT_TRUE(waitUntil([&] { return ad_.hasCheckedAuthOnLaunch() && !ad_.providerSignInPending(); }));
  }

  QTemporaryDir dir_;
  std::shared_ptr<MemoryStore> store_;
  std::unique_ptr<Database> db_;
  AppState ad_;
  std::unique_ptr<UserDefaults> defaults_;
  FakeAuth auth_;
  FakeHost host_;
  ScriptedTransport transport_;
  ScriptedTransport siteTransport_;
  Qt::KeyboardModifiers modifiers_;
  std::function<auth::WebAuthSession::Result(const QUrl&)> webScript_;
  std::unique_ptr<AccountController> controller_;
};

// The listener's first report is null. At launch that leads to animateLogIn, whereas losing a user
// later, as in AForcedSignOutDuringAnEditTellsTheUser, leads to transitionToLogIn and never
// animateLogIn.
TEST_F(AccountControllerTest, LaunchWithNobodyShowsTheEntranceWithoutAnAlert) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return host_.called("animateLogIn"); }));
  EXPECT_FALSE(host_.called("loggedOutAlert"));
  EXPECT_FALSE(host_.called("transitionToLogIn"));
  EXPECT_EQ(ad_.currentUser(), nullptr);
}

TEST_F(AccountControllerTest, ARememberedUserWithARecordGoesToTheFilesListAndWritesStatisticsOnce) {
  // The record has to be there before the launch: with a user but no record the controller goes to
  // profile completion and not to the files list.
  store_->setValueAt(path("users/" + kUid), obj({{"status", Value(30)}, {"first_name", Value("Ann")}}));
  auth_.setUserQuietly(user());
  launch();
  ASSERT_TRUE(waitUntil([&] { return host_.called("transitionToFiles"); }));
  EXPECT_TRUE(host_.called("loadFiles"));
  EXPECT_TRUE(host_.called("showAccountButton"));
  EXPECT_TRUE(host_.called("crashUser:" + kUid));
  const Path stats = path("stats/os_version/6_1_0/" + kUid + "/SYSTEM1");
  const Path own = path("users/" + kUid + "/os_version/6_1_0/SYSTEM1");
  // Only the user's own entry is waited for. The one under stats is read right after, so this
  // relies on it being written no later than the other.
  ASSERT_TRUE(waitUntil([&] { return !store_->valueAt(own).isNull(); }));
  EXPECT_EQ(store_->valueAt(stats).child("date").toString(), QStringLiteral("2026-12-16"));
  EXPECT_EQ(store_->valueAt(own).child("app_type").toString(), QStringLiteral("Direct"));
  ASSERT_TRUE(waitUntil([&] { return ad_.userFirstName() == QStringLiteral("Ann"); }));
  EXPECT_EQ(ad_.userStatus(), 30);

  // With the entry emptied, a repeated write would show itself by bringing the value back.
  store_->setValueAt(stats, Value());
  controller_->logSessionStatsIfNeeded();  // the same sign-in: nothing more
  EXPECT_EQ(host_.count("crashUser:" + kUid), 1);
  EXPECT_TRUE(store_->valueAt(stats).isNull());
}

// One setup leads to two reports. The first carries the user, whom the controller signs out
// because Shift is held; the sign-out then posts a null report, which resets the account button.
// The count stays at 1 because the second report has nobody to sign out.
TEST_F(AccountControllerTest, ShiftAloneLogsTheUserOutAtEveryReport) {
  modifiers_ = Qt::ShiftModifier;
  auth_.setUserQuietly(user());
  controller_->setupUserObservers();
  ASSERT_TRUE(waitUntil([&] { return host_.called("resetAccountButton"); }));  // the signed-out report
  EXPECT_TRUE(host_.called("loadFiles"));
  EXPECT_EQ(auth_.signOutCalls, 1);
  EXPECT_TRUE(host_.called("transitionToLogIn"));
  EXPECT_FALSE(host_.called("loggedOutAlert"));

  // Shift with another modifier: no log out.
  for (const Qt::KeyboardModifiers m : {Qt::ShiftModifier | Qt::AltModifier, Qt::ShiftModifier | Qt::KeypadModifier}) {
    modifiers_ = m;
    host_.calls.clear();
    auth_.setUser(user());
    ASSERT_TRUE(waitUntil([&] { return ad_.currentUser() != nullptr; }));
    EXPECT_EQ(auth_.signOutCalls, 1);
    // No sign-out ran, so the user is cleared by hand. Otherwise the next pass would find its wait
    // for a user already met by this one.
    ad_.setCurrentUser(nullptr);
  }
}

TEST_F(AccountControllerTest, ASignedInUserWithoutARecordResumesProfileCompletion) {
  auth_.setUserQuietly(user({"password", "google.com"}));
  // Called directly instead of through launch(), whose wait needs providerSignInPending to be
  // false, while here it ends up true.
  controller_->setupUserObservers();
  ASSERT_TRUE(waitUntil([&] { return host_.called("showProviderCompletionControls"); }));
  EXPECT_TRUE(host_.called("setPendingProvider:google.com"));
  // The button may be shown and then hidden again, so what counts is that the last hide comes
  // after the last show. A missing hide gives -1 and fails.
  EXPECT_GT(host_.calls.lastIndexOf("hideAccountButton"), host_.calls.lastIndexOf("showAccountButton"));
  EXPECT_TRUE(ad_.providerSignInPending());
  EXPECT_FALSE(host_.called("transitionToFiles"));
  EXPECT_TRUE(store_->valueAt(path("stats")).isNull());
}

TEST_F(AccountControllerTest, ARefusedLaunchReadIsLoggedAndTreatedAsARecord) {
  // The store is empty, so an answered read would find no record and lead to profile completion,
  // as in the test before. Reaching the files list shows that the refusal is taken as a record
  // being there.
  store_->failNextRead();
  auth_.setUserQuietly(user());
  launch();
  EXPECT_TRUE(host_.called("transitionToFiles"));
}

// With status 10 imports stay off and a file dropped before launch waits in AppState; status 30
// turns imports on and hands the file over.
TEST_F(AccountControllerTest, TheStatusGatesImportsAndRefillsTheListsWithoutDuplicates) {
  store_->setValueAt(path("users/" + kUid),
                     obj({{"status", Value(10)},
                          {"custom_words", obj({{"w1", Value("Nivora")}})},
                          {"caption_templates_closed", obj({{"t2", obj({{"name", Value("beta")}})},
                                                            {"t1", obj({{"name", Value("Alpha")}})},
                                                            {"bad", Value(3)}})},
                          {"caption_areas", obj({{"a1", obj({{"name", Value("Mine")}, {"top", Value(50)}})}})},
                          {"caption_templates_open", obj({{"o1", obj({{"name", Value("Bold")}})}})}}));
  ad_.setDroppedFilesBeforeLaunch(QList<QUrl>{QUrl::fromLocalFile("/media/a.mov")});
  auth_.setUserQuietly(user());
  launch();
  ASSERT_TRUE(waitUntil([&] { return ad_.openCaptionTemplatesUser().size() == 1; }));
  EXPECT_FALSE(host_.pendingEnabled);
  EXPECT_TRUE(host_.pendingAdded.isEmpty());
  // The node holds three children, but "bad" is a plain number and not an object, so it is passed
  // over and two templates remain.
  ASSERT_EQ(ad_.captionTemplatesUser().size(), 2u);
  EXPECT_EQ(ad_.captionTemplatesUser()[0]->name(), QStringLiteral("Alpha"));
  ASSERT_EQ(ad_.captionAreasUser().size(), 1u);
  EXPECT_EQ(ad_.captionAreasUser()[0]->presetUUID(), QStringLiteral("a1"));
  // The record holds the inset as a percentage, so 50 is read as 0.5.
  EXPECT_DOUBLE_EQ(ad_.captionAreasUser()[0]->topInset(), 0.5);
  EXPECT_EQ(ad_.userCustomWords().value("w1"), QStringLiteral("Nivora"));

  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));  // the service verifies the address
  ASSERT_TRUE(waitUntil([&] { return host_.pendingEnabled; }));
  // The change of status fills the lists again. The closed templates must still number 2 and the
  // open one 1, where adding to the old lists would give 4 and 2. Both sizes are in one condition
  // because the lists can be partly filled between turns.
  ASSERT_TRUE(waitUntil([&] { return ad_.openCaptionTemplatesUser().size() == 1 && ad_.captionTemplatesUser().size() == 2; }));
  // The whole list is compared, so the file has to arrive exactly once.
  EXPECT_EQ(host_.pendingAdded, QList<QUrl>{QUrl::fromLocalFile("/media/a.mov")});
  EXPECT_FALSE(ad_.droppedFilesBeforeLaunch());
  EXPECT_EQ(ad_.captionAreasUser().size(), 1u);
  EXPECT_EQ(ad_.userCustomWords().size(), 1);

  // Counted before the write. Observers left over from the first filling would handle the change a
  // second time and give sorts + 2.
  const int sorts = host_.count("sortOpenTemplates");
  store_->setValueAt(path("users/" + kUid + "/caption_templates_open/o1/name"), Value("Bolder"));
  ASSERT_TRUE(waitUntil([&] { return host_.count("sortOpenTemplates") > sorts; }));
  EXPECT_EQ(host_.count("sortOpenTemplates"), sorts + 1) << "one change is handled once";
  EXPECT_TRUE(host_.called("invalidate:o1"));

  // Writing an empty value removes the child, so the controller hears of a removal and not of a
  // change.
  store_->setValueAt(path("users/" + kUid + "/caption_templates_closed/t1"), Value());
  ASSERT_TRUE(waitUntil([&] { return ad_.captionTemplatesUser().size() == 1; }));
  EXPECT_EQ(ad_.captionTemplatesUser()[0]->uuid(), QStringLiteral("t2"));
}

// Update Template writes the style into its record; the record's echo replaces the listed
// template in its place, so the list still holds one, and the file's style is its reference again.
TEST_F(AccountControllerTest, AnUpdatedOpenCaptionTemplatesEchoKeepsOneEntry) {
  store_->setValueAt(path("users/" + kUid),
                     obj({{"status", Value(30)}, {"caption_templates_open", obj({{"o1", obj({{"name", Value("Bold")}})}})}}));
  auth_.setUserQuietly(user());
  launch();
  ASSERT_TRUE(waitUntil([&] { return ad_.openCaptionTemplatesUser().size() == 1; }));
  QBCaptionsManager manager(ad_, *defaults_);
  ad_.setCaptionsManager(&manager);
  auto file = std::make_shared<QBFile>();
  file->setCaptionType(QStringLiteral("open"));
  // Works on a copy so that the listed template keeps its old size. The file's style then differs
  // from it, which is what makes the template count as modified.
  QBOpenCaptionTemplatePtr changed = ad_.openCaptionTemplatesUser().front()->copy();
  changed->setTextSize(0.1);
  file->setOpenCaptionSettings(changed);
  ad_.setCurrentFile(file);
  manager.setFile(file);
  ASSERT_TRUE(manager.isOpenCaptionTemplateModified());

  OpenCaptionTemplateActions actions(ad_, manager);
  const int sorts = host_.count("sortOpenTemplates");
  actions.openCaptionTemplateActionSelected(OpenCaptionTemplateActions::kUpdate);
  // The list holds one template both before and after the echo, so its size can't tell when the
  // echo has been handled. The extra sort can.
  ASSERT_TRUE(waitUntil([&] { return host_.count("sortOpenTemplates") > sorts; })) << "the echo arrives";
  ASSERT_EQ(ad_.openCaptionTemplatesUser().size(), 1u);
  EXPECT_EQ(ad_.openCaptionTemplatesUser().front()->uuid(), QStringLiteral("o1"));
  EXPECT_DOUBLE_EQ(ad_.openCaptionTemplatesUser().front()->textSize(), 0.1);
  // The listed template now has the text size 0.1 too, so the file's style no longer differs from
  // it.
  EXPECT_FALSE(manager.isOpenCaptionTemplateModified());
  EXPECT_TRUE(host_.called("invalidate:o1"));
  // The manager is local to this test while ad_ lives on in the fixture, so the file and the
  // pointer to the manager are let go before it is destroyed.
  manager.setFile(nullptr);
  ad_.setCurrentFile(nullptr);
  ad_.setCaptionsManager(nullptr);
}

// The caption settings sheet changes the list at once and writes the node; the echoes of its
// writes then find the list as it is. A name changed on another computer moves to its place.
TEST_F(AccountControllerTest, CaptionTemplateEchoesKeepOneEntryInNameOrder) {
  store_->setValueAt(path("users/" + kUid),
                     obj({{"status", Value(30)},
                          {"caption_templates_closed", obj({{"t1", obj({{"name", Value("Alpha")}})},
                                                            {"t2", obj({{"name", Value("beta")}})}})}}));
  auth_.setUserQuietly(user());
  launch();
  ASSERT_TRUE(waitUntil([&] { return ad_.captionTemplatesUser().size() == 2; }));
  const auto names = [&] {
    QStringList list;
    for (const QBCaptionTemplatePtr& t : ad_.captionTemplatesUser()) list << t->name();
    return list;
  };

  // The echoes, as every observer of the node hears them.
  int echoes = 0;
  for (const EventType type : {EventType::ChildAdded, EventType::ChildChanged, EventType::ChildRemoved}) {
    // Observing the node also reports the children already there, t1 and t2, so only t3 is
    // counted: 1 for its addition, 2 for its change and 3 for its removal. The checks after each
    // wait read the list at once and so need the controller to have heard the event by then; its
    // observers were added first, during launch.
    ad_.userCaptionTemplatesRef().observeEvent(type, [&](const Snapshot& s) {
      if (s.key() == QStringLiteral("t3")) ++echoes;
    });
  }

  // Saved as new: listed at once, then the child-added echo finds it listed.
  auto made = std::make_shared<QBCaptionTemplate>(QStringLiteral("t3"), QVariantMap{{"name", "Gamma"}, {"maxLinesPerPage", 2}});
  std::vector<QBCaptionTemplatePtr> list = ad_.captionTemplatesUser();
  list.push_back(made);
  sortCaptionTemplatesByName(list);
  ad_.setCaptionTemplatesUser(list);
  ad_.userCaptionTemplatesRef().child("t3").setValue(Value::fromVariant(made->toDictionary()));
  ASSERT_TRUE(waitUntil([&] { return echoes == 1; }));
  EXPECT_EQ(names(), (QStringList{"Alpha", "beta", "Gamma"}));

  // Renamed in place and written: the child-changed echo replaces it with an equal template.
  made->setName("Aardvark");
  list = ad_.captionTemplatesUser();
  // made is the very object in the list, so renaming it leaves the list out of order: as Gamma it
  // stood last, as Aardvark it belongs first.
  sortCaptionTemplatesByName(list);
  ad_.setCaptionTemplatesUser(list);
  ad_.userCaptionTemplatesRef().child("t3").setValue(Value::fromVariant(made->toDictionary()));
  ASSERT_TRUE(waitUntil([&] { return echoes == 2; }));
  EXPECT_NE(ad_.captionTemplatesUser().front(), made) << "the echo's template takes the listed one's place";
  EXPECT_EQ(names(), (QStringList{"Aardvark", "Alpha", "beta"}));

  // Renamed on another computer: it moves to its sorted place.
  store_->setValueAt(path("users/" + kUid + "/caption_templates_closed/t1/name"), Value("zeta"));
  ASSERT_TRUE(waitUntil([&] { return names() == QStringList{"Aardvark", "beta", "zeta"}; }));

  // Deleted here: gone from the list at once; the child-removed echo finds nothing to remove.
  list = ad_.captionTemplatesUser();
  // The first entry is Aardvark, which is t3, the same child whose node is removed below.
  list.erase(list.begin());
  ad_.setCaptionTemplatesUser(list);
  ad_.userCaptionTemplatesRef().child("t3").removeValue();
  ASSERT_TRUE(waitUntil([&] { return echoes == 3; }));
  EXPECT_EQ(names(), (QStringList{"beta", "zeta"}));
}

TEST_F(AccountControllerTest, AForcedSignOutDuringAnEditTellsTheUser) {
  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));
  auth_.setUserQuietly(user());
  launch();
  // An open transcript edit is what the alert's closing words about the edit in progress refer to,
  // and what editWordsCancel drops.
  ad_.setCurrentMode(QBViewingModeTranscript);
  ad_.setIsEditing(true);
  host_.calls.clear();
  auth_.setUser(nullptr);  // the backend revoked the session
  ASSERT_TRUE(waitUntil([&] { return host_.called("loggedOutAlert"); }));
  EXPECT_TRUE(host_.called("editWordsCancel"));
  EXPECT_LT(host_.calls.indexOf("transitionToLogIn"), host_.calls.indexOf("loggedOutAlert"));
  EXPECT_TRUE(host_.alertText.endsWith(QStringLiteral("apart from the edit in progress.")));
  EXPECT_FALSE(host_.called("animateLogIn"));
  // Nothing of the old user stays behind: the status is back to 0 and its reference no longer
  // points anywhere.
  EXPECT_EQ(ad_.userStatus(), 0);
  EXPECT_FALSE(ad_.userStatusRef().isValid());
}

TEST_F(AccountControllerTest, LogOutAsksOnlyWhileImportedFilesWait) {
  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));
  auth_.setUserQuietly(user());
  launch();

  // 0 files: no question; an open edit is committed first.
  host_.calls.clear();
  // The fake host answers both presence steps at once, so the log out runs to its end within this
  // call and the checks need no wait.
  controller_->logOut();
  EXPECT_EQ(host_.calls.value(0), QStringLiteral("finishEditing"));
  EXPECT_FALSE(host_.called("confirmLogOut"));
  EXPECT_EQ(auth_.signOutCalls, 1);
  EXPECT_TRUE(host_.called("deleteFirebaseCache"));
  EXPECT_TRUE(host_.called("transitionToLogIn"));

  for (int files : {1, 3}) {
    SCOPED_TRACE(files);
    auth_.setUser(user());
    ASSERT_TRUE(waitUntil([&] { return ad_.currentUser() != nullptr; }));
    // The entries are null pointers, because only their number matters to the question. 1 and 3
    // try the message for a single file and for several.
    ad_.setFilesPending(std::vector<QBFilePendingPtr>(static_cast<size_t>(files)));
    host_.calls.clear();
    const int before = auth_.signOutCalls;
    controller_->logOut();
    ASSERT_TRUE(host_.called("confirmLogOut"));
    EXPECT_EQ(host_.confirmMessage, accountrules::logOutConfirmationMessage(files));
    host_.confirm(false);  // Cancel
    EXPECT_EQ(auth_.signOutCalls, before);
    // Asks afresh and replaces host_.confirm, so the true below answers this second question and
    // not the cancelled one.
    controller_->logOut();
    host_.confirm(true);
    EXPECT_EQ(auth_.signOutCalls, before + 1);
    // Waits for the null report, so that the next pass doesn't take this pass's user for its own.
    ASSERT_TRUE(waitUntil([&] { return ad_.currentUser() == nullptr; }));
  }
}

TEST_F(AccountControllerTest, AFailedSignOutChangesNothing) {
  auth_.setUserQuietly(user());
  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));
  launch();
  auth_.signOutFails = true;
  host_.calls.clear();
  // The clean-up depends on the sign-out succeeding: after a refusal the cache is kept, the user
  // stays set and the entrance isn't shown.
  controller_->logOutFinish();
  EXPECT_EQ(auth_.signOutCalls, 1);
  EXPECT_FALSE(host_.called("transitionToLogIn"));
  EXPECT_FALSE(host_.called("deleteFirebaseCache"));
  EXPECT_NE(ad_.currentUser(), nullptr);
}

// An apple.com account first goes through a browser session whose answer must carry back the state
// that was sent. Then come the mark in the user's record and, when the answer holds a code, its
// revocation; sign-out and the closing alert end the chain. The failing answers come first, so the
// counts of requests and sign-outs can be checked at 0 before the one closing that succeeds.
TEST_F(AccountControllerTest, TheClosingChain) {
  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));
  auth_.setUserQuietly(user({"apple.com"}));
  launch();
  QString sentState;
  auto answer = [&](const QString& query) {
    // $STATE in the query is replaced by the state found in the address the controller opened, so
    // the answer matches. A query without it, such as "state=other&code=c", gives a mismatch. The
    // captured query is const and replace works in place, hence the copy.
    webScript_ = [&sentState, query](const QUrl& url) {
      sentState = QUrlQuery(url).queryItemValue("state");
      auth::WebAuthSession::Result r;
      r.callbackUrl = QUrl("nivora-cb://done?" + QString(query).replace("$STATE", sentState));
      return r;
    };
  };
  const Path mark = path("users/" + kUid + "/awaiting_deletion");

  // Cancelled sheet (code 1): nothing.
  webScript_ = [](const QUrl&) { return auth::WebAuthSession::Result{QUrl(), 1, "cancelled"}; };
  controller_->closeAccount();
  answer("state=other&code=c");  // state mismatch next
  controller_->closeAccount();
  answer("state=$STATE&error=invalid_request");
  controller_->closeAccount();
  // The third closing is the one that alerts. The first two were asked for earlier, so the checks
  // below speak for all three: no mark and no request.
  ASSERT_TRUE(waitUntil([&] { return host_.called("settingsAlert:Sign in with Apple error"); }));
  EXPECT_EQ(host_.alertText, QStringLiteral("invalid_request"));
  EXPECT_TRUE(store_->valueAt(mark).isNull());
  EXPECT_TRUE(transport_.requests.empty());

  // The mark refused.
  answer("state=$STATE");  // no code: no revocation
  // Fails just one write, so it is set right before the closing, where the next write is the mark.
  store_->failNextWrite();
  controller_->closeAccount();
  ASSERT_TRUE(waitUntil([&] { return host_.called("settingsAlert:Your account could not be closed"); }));
  EXPECT_TRUE(transport_.requests.empty());
  EXPECT_EQ(auth_.signOutCalls, 0);

  // A revoke answering 200 is logged (at most 512 bytes of its body, never the token) and the
  // closing goes on to its end.
  testsupport::LogCapture log;
  answer("state=$STATE&code=the-code");
  // The body is 600 bytes long, so a log cut at 512 holds a run of 512 x but not one of 513.
  transport_.answer = {200, QByteArray(600, 'x'), QString()};
  auth_.token = "secret-id-token";
  controller_->closeAccount();
  ASSERT_TRUE(waitUntil([&] { return host_.called("closedAlert:Your Nivora account has been closed"); }));
  EXPECT_TRUE(log.contains(QStringLiteral("(status 200)")));
  EXPECT_TRUE(log.contains(QString(512, 'x')));
  EXPECT_FALSE(log.contains(QString(513, 'x')));
  EXPECT_FALSE(log.contains(QStringLiteral("secret-id-token")));
  EXPECT_EQ(transport_.requests.back().headers.at(0).second, QByteArray("Bearer secret-id-token"));
  // One request over the whole test, so none of the earlier closings sent anything.
  ASSERT_EQ(transport_.requests.size(), 1u);
  EXPECT_EQ(transport_.requests[0].path, QStringLiteral("apple-revoke"));
  EXPECT_EQ(transport_.requests[0].body, QByteArray(R"({"code":"the-code"})"));
  EXPECT_TRUE(store_->valueAt(mark).toBool());
  EXPECT_EQ(auth_.signOutCalls, 1);
  EXPECT_LT(host_.calls.indexOf("closeSettingsWindow"), host_.calls.indexOf("closedAlert:Your Nivora account has been closed"));
}

TEST_F(AccountControllerTest, ClosingAPasswordAccountMarksItAtOnce) {
  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));
  auth_.setUserQuietly(user());
  launch();
  // An empty script would throw when called; this one turns an unwanted browser session into a
  // readable test failure.
  webScript_ = [](const QUrl&) -> auth::WebAuthSession::Result {
    ADD_FAILURE() << "no browser session for a password account";
    return {};
  };
  controller_->closeAccount();
  ASSERT_TRUE(waitUntil([&] { return host_.called("closedAlert:Your Nivora account has been closed"); }));
  EXPECT_TRUE(store_->valueAt(path("users/" + kUid + "/awaiting_deletion")).toBool());
}

TEST_F(AccountControllerTest, AccountPagesOpenSignedInOrFallBack) {
  store_->setValueAt(path("users/" + kUid + "/status"), Value(30));
  auth_.setUserQuietly(user({"password", "apple.com"}));
  launch();
  const QString page = QStringLiteral("https://account.example.org/account");

  siteTransport_.answer = {200, R"({"token":"custom-1"})", {}};
  controller_->showManageAccount();
  // The token travels in the fragment, the part after #, which a browser doesn't send to the
  // server with the page request.
  ASSERT_TRUE(waitUntil([&] { return host_.called("open:" + page + "#token=custom-1"); }));
  ASSERT_EQ(siteTransport_.requests.size(), 1u);
  EXPECT_EQ(siteTransport_.requests[0].path, QStringLiteral("app-custom-token"));
  EXPECT_EQ(siteTransport_.requests[0].headers.at(0).second, QByteArray("Bearer token"));
  EXPECT_TRUE(siteTransport_.requests[0].body.isEmpty());

  // A failed exchange: a password account gets the plain page.
  siteTransport_.answer = {201, R"({"token":"custom-2"})", {}};
  controller_->openAccountSitePath(QStringLiteral("account"));
  // The answer was 201, which counts as a failed exchange even though its body holds a token, so
  // the page opens without a fragment. called() compares whole entries, so the earlier address
  // with its token can't satisfy this wait.
  ASSERT_TRUE(waitUntil([&] { return host_.called("open:" + page); }));

  // An account without a password is told instead; so is everyone when there is no token.
  auth_.setUserQuietly(user({"apple.com"}));
  // The quiet change reports nothing, so AppState is given the new user by hand.
  ad_.setCurrentUser(auth_.currentUser());
  // With no token getIdToken fails, so the exchange is never sent and the site transport still
  // holds only the two earlier requests.
  auth_.token.clear();
  controller_->openAccountSitePath(QStringLiteral("account"));
  ASSERT_TRUE(waitUntil([&] { return host_.called("pageAlert:Your account page could not be opened"); }));
  EXPECT_EQ(siteTransport_.requests.size(), 2u);
}

// The real local client and a store that checks tokens: the database acts for the user from before
// the sign-in's completion, and keeps acting for them until their presence is gone after sign-out.
TEST(AccountTokenFlow, TheDatabaseHoldsTheTokenFromSignInUntilThePresenceIsGone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auth::LocalAuthClient client({dir.path() + "/Auth", dir.path() + "/Outbox", QStringLiteral("nivora-test"), {}});
  // Turns a token into the user the store acts for: the subject if the token verifies against the
  // client's own key at the present time, nobody otherwise. The client is captured by reference,
  // so it is declared before the store and outlives it.
  auto store = std::make_shared<MemoryStore>([&client](const QByteArray& token) -> std::optional<QString> {
    const auto claims = auth::verifyIdToken(token, client.accountStore().signingKeys().publicKey,
                                            QStringLiteral("nivora-test"), auth::systemClockMs());
    if (!claims) return std::nullopt;
    return claims->subject;
  });
  Database db(store, QStringLiteral("tokenflow"));
  db.rootReference();
  ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
  AppState ad;
  ad.setUsersMetadataRef(db.reference("users"));
  ad.setStatsMetadataRef(db.reference("stats"));
  QTemporaryDir defaultsDir;
  UserDefaults defaults(defaultsDir.path() + "/defaults.ini");
  FakeHost host;
  // Holds the log out open at the removal of the presence entry, so the test can read both before
  // and after it.
  host.deferUserOnlineRemove = true;
  AccountController controller(ad, defaults);
  AccountController::Services services;
  services.auth = &client;
  services.host = &host;
  // Set here, unlike in the fixture, so that the controller can pass the user's token on to the
  // database.
  services.database = &db;
  services.modifiers = [] { return Qt::KeyboardModifiers(); };
  controller.setServices(services);
  ASSERT_TRUE(client.start());
  controller.setupUserObservers();
  ASSERT_TRUE(waitUntil([&] { return ad.hasCheckedAuthOnLaunch(); }));

  bool created = false;
  QString uid;
  client.createUser(QStringLiteral("flow@example.com"), QStringLiteral("a long password"),
                    [&](const auth::AuthUserPtr& u, const auth::AuthError&) {
                      uid = u ? u->uid() : QString();
                      created = true;
                    });
  ASSERT_TRUE(waitUntil([&] { return created; }));
  ASSERT_FALSE(uid.isEmpty());
  // Written to the store directly and not through the database, so it needs no token. It gives the
  // user a record to be found and read.
  store->setValueAt({"users", uid, "status"}, Value(10));

  // Reads are checked when they are asked for: one asked inside the completion acts for the user.
  auto read = [&](std::optional<bool>& granted) {
    db.reference("users/" + uid).readOnce([&granted](const Snapshot&) { granted = true; },
                                          [&granted](const Error&) { granted = false; });
  };
  std::optional<bool> inCompletion;
  client.signIn(QStringLiteral("flow@example.com"), QStringLiteral("a long password"),
                [&](const auth::AuthUserPtr&, const auth::AuthError&) { read(inCompletion); });
  ASSERT_TRUE(waitUntil([&] { return inCompletion.has_value(); }));
  // A token handed over only after the completion would come too late for this read, which would
  // then be refused.
  EXPECT_TRUE(*inCompletion);
  ASSERT_TRUE(waitUntil([&] { return ad.currentUser() != nullptr; }));

  // Log out: until the presence entry is gone the token stays, then the database acts for nobody.
  controller.logOut();
  // The host has been asked to remove the presence entry but hasn't reported it done, so the log
  // out is now halfway.
  ASSERT_TRUE(waitUntil([&] { return bool(host.presenceRemoved); }));
  std::optional<bool> beforeRemoval;
  read(beforeRemoval);
  ASSERT_TRUE(waitUntil([&] { return beforeRemoval.has_value(); }));
  EXPECT_TRUE(*beforeRemoval);
  host.presenceRemoved();
  std::optional<bool> afterRemoval;
  // Asked right after presenceRemoved() with no wait. As reads are checked when they are asked
  // for, the token has to be dropped within that call.
  read(afterRemoval);
  ASSERT_TRUE(waitUntil([&] { return afterRemoval.has_value(); }));
  EXPECT_FALSE(*afterRemoval);
}

}  // namespace
