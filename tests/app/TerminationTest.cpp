/*
 * Checks how a quit is decided and carried out, with no window, no service and no real waiting: a
 * fake host logs the requests it gets as words in a list, and a virtual clock moves only when a
 * test advances it. A quit request is answered with Now, Cancel or Later; after Later the reply
 * follows as a signal, set off by a confirmation, an answered alert or the time limit. The last
 * work before the process ends and the closing of the window are tested as separate entry points.
 * Where a test compares the whole call list, it pins the order of the steps too.
 */
#include "app/shell/Termination.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchTables.h"
#include "cloud/CloudController.h"
#include "model/QBFilePending.h"
#include "platform/auth/AuthClient.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

// Records what quitting asks, in order. The reset's confirmation is the test's to give, unless
// `onReset` answers it.
class FakeHost : public TerminationHost {
 public:
  void bringMainWindowToFront() override { calls << "front"; }
  void saveLocalDataAndThumbnailBeforeQuit() override { calls << "save"; }
  void finishEditingIfNecessary() override { calls << "finishEditing"; }
  void resetUserDataAndTerminateApp(bool terminate) override {
    // The argument is part of the recorded word, which keeps two uses apart: "reset(YES)" belongs
    // to a quit request that waits for a confirmation, "reset(NO)" to the last work.
    calls << (terminate ? "reset(YES)" : "reset(NO)");
    // Runs inside the request, before applicationShouldTerminate has returned to the test.
    if (terminate && onReset) onReset();
  }
  void clearPendingFiles() override { calls << "clearPending"; }
  void showLoadingAlert(const QString& message) override {
    calls << "loadingAlert";
    alertMessage = message;
  }
  void showImportedFilesAlert(const QString& message, const QString& informativeText,
                              std::function<void(bool quit)> answer) override {
    calls << "importedFilesAlert";
    alertMessage = message;
    alertInformative = informativeText;
    // Only kept, not called, so the alert counts as open until the test calls answerAlert with
    // true for Quit or false for Cancel.
    answerAlert = std::move(answer);
  }
  // Not recorded: the call lists hold the actions asked of the host, and reading the frame is not
  // one.
  QString windowFrameString() const override { return frame; }
  void removeAuthStateListener(quint64 handle) override { calls << QStringLiteral("removeListener(%1)").arg(handle); }
  void signOut() override { calls << "signOut"; }
  void deleteUserDataFromPrefs() override { calls << "deletePrefs"; }

  QStringList calls;
  QString alertMessage;
  QString alertInformative;
  std::function<void(bool)> answerAlert;
  std::function<void()> onReset;
  QString frame = "{{10, 20}, {1400, 900}}";
};

class TerminationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    // Keys that a test does not set read as the application's registered defaults.
    defaults_->registerDefaults(LaunchTables::registeredDefaults());
    termination_ = std::make_unique<Termination>(state_, *defaults_, host_);
  }

  void signIn() { state_.setCurrentUser(std::make_shared<const auth::AuthUser>("u1", "ann@example.com", QStringList{"password"})); }
  // A count of zero means that the first files load is over. Tests of the later steps call this so
  // that an unfinished load cannot refuse the quit.
  void filesLoaded() { state_.setUserFilesStillToLoad(0); }
  // The pending files are left blank, since these tests depend only on how many there are.
  void importedFiles(int count) {
    std::vector<QBFilePendingPtr> pending;
    for (int i = 0; i < count; ++i) pending.push_back(std::make_shared<QBFilePending>());
    state_.setFilesPending(pending);
  }

  // Declared first, so the clock is in place before the state and the termination are created and
  // is still there when they are destroyed.
  VirtualClock clock_{1'700'000'000'000};
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  AppState state_;
  FakeHost host_;
  // Declared after the defaults, the state and the host it is given, so it is destroyed before
  // them.
  std::unique_ptr<Termination> termination_;
};

TEST_F(TerminationTest, NobodySignedInEndsAtOnceAndTheLastWorkStillStoresTheFrame) {
  EXPECT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Now);
  // With nobody signed in, nothing is saved and no reset is asked for at this point. The frame is
  // stored only by applicationWillTerminate.
  EXPECT_EQ(host_.calls, QStringList{"front"});
  termination_->applicationWillTerminate();
  EXPECT_EQ(defaults_->stringForKey(DefaultsKeys::QBMainWindowFrame), host_.frame);
  EXPECT_EQ(host_.calls, (QStringList{"front", "reset(NO)"}));
}

TEST_F(TerminationTest, TheFirstFilesLoadRefusesQuittingUntilTheFlagOrTheCountAllows) {
  signIn();
  state_.setUserFilesStillToLoad(3);
  // The refusal needs both conditions: files still to load and a migration flag that is not set.
  // The loop below lifts them one at a time.
  defaults_->setBool(DefaultsKeys::QBBetaLegacyFilesMigrationComplete, false);
  EXPECT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Cancel);
  EXPECT_EQ(host_.calls, (QStringList{"front", "loadingAlert"}));
  EXPECT_EQ(host_.alertMessage,
            "Nivora is updating file data and cannot be quit until the files list has finished loading.");
  // A refused quit leaves no reply outstanding, so a later request is judged afresh.
  EXPECT_FALSE(termination_->awaitingReply());

  struct Allow {
    const char* name;
    bool migrated;
    qint64 stillToLoad;
  };
  // The first case sets the flag and keeps three files to load; the second leaves the flag off and
  // has none. Either alone is enough to let the quit go on.
  for (const Allow& allow : {Allow{"flag set", true, 3}, Allow{"count at zero", false, 0}}) {
    // State, host and termination are new in each round, so the call list starts empty and no
    // earlier request is still waiting. The defaults are shared, which is why the flag is written
    // each time.
    AppState state;
    state.setCurrentUser(state_.currentUser());
    state.setUserFilesStillToLoad(allow.stillToLoad);
    defaults_->setBool(DefaultsKeys::QBBetaLegacyFilesMigrationComplete, allow.migrated);
    FakeHost host;
    Termination termination(state, *defaults_, host);
    EXPECT_EQ(termination.applicationShouldTerminate(), Termination::Reply::Later) << allow.name;
    EXPECT_EQ(host.calls, (QStringList{"front", "save", "finishEditing", "reset(YES)"})) << allow.name;
  }
}

TEST_F(TerminationTest, TheUsualPathRepliesOnceThePresenceRemovalConfirms) {
  signIn();
  filesLoaded();
  QSignalSpy replies(termination_.get(), &Termination::replyToApplicationShouldTerminate);
  EXPECT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Later);
  EXPECT_EQ(host_.calls, (QStringList{"front", "save", "finishEditing", "reset(YES)"}));
  // 4000 ms is still within the five-second limit, so neither the confirmation nor the limit has
  // given a reply. The 5000 ms added below bring the total to 9000, well past the limit.
  clock_.advance(4000);
  EXPECT_EQ(replies.count(), 0);
  termination_->terminationConfirmed();
  ASSERT_EQ(replies.count(), 1);
  EXPECT_TRUE(replies.at(0).at(0).toBool());
  // The time limit of this request has nothing left to answer.
  clock_.advance(5000);
  EXPECT_EQ(replies.count(), 1);
}

TEST_F(TerminationTest, AStoreThatNeverAnswersIsWaitedForFiveSeconds) {
  signIn();
  filesLoaded();
  QSignalSpy replies(termination_.get(), &Termination::replyToApplicationShouldTerminate);
  ASSERT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Later);
  // One millisecond short of the limit; the single millisecond added further down reaches it
  // exactly.
  clock_.advance(Termination::kPresenceRemovalWaitMs - 1);
  EXPECT_EQ(replies.count(), 0);
  // A second request meanwhile waits for the first one's reply.
  EXPECT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Later);
  // The second request must neither start another reset nor restart the limit: the one remaining
  // millisecond still brings the reply.
  EXPECT_EQ(host_.calls.count("reset(YES)"), 1);
  clock_.advance(1);
  ASSERT_EQ(replies.count(), 1);
  EXPECT_TRUE(replies.at(0).at(0).toBool());
  // A confirmation arriving after the limit answers nothing more.
  termination_->terminationConfirmed();
  EXPECT_EQ(replies.count(), 1);
}

TEST_F(TerminationTest, OfflineThePresenceRemovalAnswersAfterOneSecond) {
  signIn();
  filesLoaded();
  state_.setIsConnected(false);
  CloudController cloud(state_);
  // Joins the fake host to a real CloudController, whose callback gives the confirmation that
  // other tests give by hand. The lambda refers to the local `cloud`, so it may run only during
  // this test.
  host_.onReset = [&] { cloud.userOnlineRemoveAndTerminateApp(true, [&] { termination_->terminationConfirmed(); }); };
  QSignalSpy replies(termination_.get(), &Termination::replyToApplicationShouldTerminate);
  ASSERT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Later);
  // The offline delay of one second ends well before the five-second limit, so a reply at this
  // moment comes from the confirmation and not from the limit.
  clock_.advance(CloudController::kOfflineTerminationDelayMs - 1);
  EXPECT_EQ(replies.count(), 0);
  clock_.advance(1);
  ASSERT_EQ(replies.count(), 1);
  EXPECT_TRUE(replies.at(0).at(0).toBool());
}

TEST_F(TerminationTest, ImportedFilesAskFirstCancelKeepsThemQuitCommitsTheEditAndEnds) {
  signIn();
  filesLoaded();
  importedFiles(2);
  QSignalSpy replies(termination_.get(), &Termination::replyToApplicationShouldTerminate);
  ASSERT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Later);
  // With imported files the question comes before finishEditing, unlike on the usual path. Cancel
  // can therefore leave an open edit as it is.
  EXPECT_EQ(host_.calls, (QStringList{"front", "save", "importedFilesAlert"}));
  EXPECT_EQ(host_.alertMessage, "You have 2 imported files.\nAre you sure you want to quit?");
  EXPECT_EQ(host_.alertInformative, "Imported files are removed when Nivora quits.");

  host_.answerAlert(false);
  ASSERT_EQ(replies.count(), 1);
  EXPECT_FALSE(replies.at(0).at(0).toBool());
  EXPECT_EQ(state_.filesPending().size(), 2u);
  EXPECT_EQ(host_.calls.count("finishEditing"), 0);

  // Only the call list starts again; the spy keeps counting, so the second reply is at index 1.
  host_.calls.clear();
  ASSERT_EQ(termination_->applicationShouldTerminate(), Termination::Reply::Later);
  host_.answerAlert(true);
  ASSERT_EQ(replies.count(), 2);
  EXPECT_TRUE(replies.at(1).at(0).toBool());
  EXPECT_TRUE(state_.filesPending().empty());
  // The open word edit is committed before the reply, and no reset is waited for on this path.
  EXPECT_EQ(host_.calls, (QStringList{"front", "save", "importedFilesAlert", "finishEditing", "clearPending"}));
  // Nothing is left waiting that could answer again.
  clock_.advance(Termination::kPresenceRemovalWaitMs);
  EXPECT_EQ(replies.count(), 2);
}

TEST_F(TerminationTest, ImportedFilesMessageCountsOneOrMany) {
  EXPECT_EQ(Termination::importedFilesMessage(1), "You have 1 imported file.\nAre you sure you want to quit?");
  EXPECT_EQ(Termination::importedFilesMessage(3), "You have 3 imported files.\nAre you sure you want to quit?");
}

TEST_F(TerminationTest, ClosingTheWindowSavesAndAsksToQuitOnTheNextTurn) {
  signIn();
  filesLoaded();
  QSignalSpy requests(termination_.get(), &Termination::terminateRequested);
  // No imported files: the close is allowed; the request comes on the next turn.
  EXPECT_TRUE(termination_->windowShouldClose());
  termination_->windowWillClose();
  EXPECT_EQ(requests.count(), 0);
  // Advancing by zero runs what is due now without moving the time, which stands for the next turn
  // of the event loop.
  clock_.advance(0);
  EXPECT_EQ(requests.count(), 1);
  // The quit request then saves the local data a second time.
  termination_->applicationShouldTerminate();
  EXPECT_EQ(host_.calls.count("save"), 2);

  // Imported files: the sheet, the close refused; Cancel leaves all as it was, Quit asks again.
  AppState state;
  // This state has no signed-in user, so the sheet depends on the imported file alone.
  state.setFilesPending({std::make_shared<QBFilePending>()});
  FakeHost host;
  Termination termination(state, *defaults_, host);
  QSignalSpy again(&termination, &Termination::terminateRequested);
  // The close is refused while the sheet is still open, since the answer can only come later. The
  // answer then decides whether a quit is requested.
  EXPECT_FALSE(termination.windowShouldClose());
  EXPECT_EQ(host.alertMessage, "You have 1 imported file.\nAre you sure you want to quit?");
  host.answerAlert(false);
  clock_.advance(0);
  EXPECT_EQ(again.count(), 0);
  EXPECT_EQ(state.filesPending().size(), 1u);
  EXPECT_FALSE(termination.windowShouldClose());
  host.answerAlert(true);
  // Quit empties the list before the request goes out, so the quit that follows finds no imported
  // files to ask about again.
  EXPECT_TRUE(state.filesPending().empty());
  clock_.advance(0);
  EXPECT_EQ(again.count(), 1);
}

// One row for the last work: the two settings that choose the steps, and the complete list of
// calls expected from them in order.
struct LastWorkCase {
  const char* name;
  bool rememberMe;
  quint64 listener;
  QStringList expected;
};

TEST_F(TerminationTest, TheLastWorkReleasesSignsOutWhenNotRememberedAndRunsOnce) {
  const LastWorkCase cases[] = {
      {"remembered", true, 7, {"reset(NO)", "removeListener(7)"}},
      {"not remembered", false, 7, {"reset(NO)", "removeListener(7)", "signOut", "deletePrefs"}},
      {"no listener", false, 0, {"reset(NO)", "signOut", "deletePrefs"}},
  };
  for (const LastWorkCase& c : cases) {
    AppState state;
    // Handle 0 stands for no registered listener, so that case expects no removeListener call.
    state.setAuthStateListenerHandle(c.listener);
    defaults_->setBool(DefaultsKeys::QBRememberMe, c.rememberMe);
    FakeHost host;
    // The handle goes into the frame: 7 gives "{{7, 0}, {800, 600}}" and 0 gives "{{0, 0}, {800,
    // 600}}". The last case therefore cannot pass on a frame left in the settings file by the ones
    // before it.
    host.frame = QStringLiteral("{{%1, 0}, {800, 600}}").arg(c.listener);
    Termination termination(state, *defaults_, host);
    termination.applicationWillTerminate();
    // The repeated call must add nothing: each expected list names its steps once.
    termination.applicationWillTerminate();
    EXPECT_EQ(host.calls, c.expected) << c.name;
    // Written to disk at once: a new reader of the file sees the frame.
    UserDefaults reread(dir_.filePath("settings.ini"));
    EXPECT_EQ(reread.stringForKey(DefaultsKeys::QBMainWindowFrame), host.frame) << c.name;
  }
}

}  // namespace
