// Presence and single-editor access: two computers of one user on the in-memory store, each with
// its own state, controller and window stand-in, on one virtual clock. The store's connection loss
// runs a computer's on-disconnect removals as the server would.

#include "PresenceSupport.h"

#include "platform/clouddb/MemoryStore.h"

#include <QSignalSpy>

using clouddb::Value;
using presencetest::Computer;
using testsupport::advanceUntil;

namespace {

class PresenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<clouddb::MemoryStore>();
    seedFile(QStringLiteral("f1"));
    seedFile(QStringLiteral("f2"));
  }

  void seedFile(const QString& uuid) {
    store_->setValueAt({"files", uuid}, Value(Value::Object{{"owner", Value("u1")}, {"name", Value(uuid)}}));
  }

  // A computer signed in as u1, connected, in the transcript of nothing yet. Connections are
  // numbered in the order computers are made.
  std::unique_ptr<Computer> computer(const QString& systemId) {
    auto c = std::make_unique<Computer>(store_, systemId);
    EXPECT_TRUE(advanceUntil(clock_, [&] { return c->ad.isConnected(); }));
    return c;
  }

  // Opens `uuid` as the switch does while connected, and waits for its first access decision.
  void open(Computer& c, const QString& uuid) {
    c.openFile(uuid);
    ASSERT_TRUE(advanceUntil(clock_, [&] { return c.ad.hasSetInitialFileAccess(); }));
  }

  Value storeValue(const QString& path) const { return store_->valueAt(path.split('/')); }

  VirtualClock clock_{1'700'000'000'000};
  std::shared_ptr<clouddb::MemoryStore> store_;
};

TEST_F(PresenceTest, TheFirstWriterEditsAndTheSecondViewsOnlyWithTheExplanation) {
  auto a = computer(QStringLiteral("SYS-A"));
  auto b = computer(QStringLiteral("SYS-B"));
  open(*a, QStringLiteral("f1"));
  const size_t beforeOpening = b->host.shown.size();
  open(*b, QStringLiteral("f1"));
  clock_.advance(0);

  EXPECT_TRUE(a->ad.hasFullAccess());
  EXPECT_FALSE(a->ad.isViewingOnly());
  EXPECT_FALSE(a->host.shown.back().buttonShown);
  EXPECT_TRUE(a->host.shown.back().captionSettingsEnabled);
  EXPECT_FALSE(b->ad.hasFullAccess());
  EXPECT_TRUE(b->ad.isViewingOnly());
  EXPECT_TRUE(b->host.shown.back().buttonShown);
  EXPECT_FALSE(b->host.shown.back().captionSettingsEnabled);
  // The second computer never held the file, not even before it heard of the first one's entry.
  for (size_t i = beforeOpening; i < b->host.shown.size(); ++i) EXPECT_FALSE(b->host.shown[i].captionSettingsEnabled);
  EXPECT_TRUE(a->host.alerts.empty());
  EXPECT_TRUE(b->host.alerts.empty());

  // The records: the user's entries, the file's entries holding the system ids, and the mirrors.
  const Value users = storeValue(QStringLiteral("users_online/u1/SYS-A"));
  ASSERT_EQ(users.childCount(), 1);
  EXPECT_EQ(users.toObject().begin()->second, Value("Linux App (9.9.9)"));
  const Value entries = storeValue(QStringLiteral("files/f1/users_online/u1"));
  ASSERT_EQ(entries.childCount(), 2);
  EXPECT_EQ(entries.toObject().begin()->second, Value("SYS-A"));
  const QString keyOfB = b->file->userSystemOnlineRef()->key();
  EXPECT_EQ(entries.child(keyOfB), Value("SYS-B"));
  EXPECT_EQ(storeValue(QStringLiteral("files_open_mirror/u1/SYS-B/f1/") + keyOfB), Value(true));

  // The viewing-only button opens its explanation at 300 points and closes it when pressed again.
  b->cloud.viewingOnlyPressed();
  ASSERT_TRUE(b->host.popoverShown);
  EXPECT_EQ(b->host.popoverText,
            QStringLiteral("Another user is editing this file.\nTranscripts and captions can be viewed but not edited."));
  EXPECT_EQ(b->host.popoverWidth, 300);
  b->cloud.viewingOnlyPressed();
  EXPECT_FALSE(b->host.popoverShown);
  EXPECT_EQ(b->host.popoversOpened, 1);
}

// The editor leaves, by closing the file or by losing its connection: the viewer is told, and
// edits only once it has reloaded the file.
TEST_F(PresenceTest, TheEditorLeavingGivesTheViewerTheAlertAndOkReloadsItAsEditor) {
  for (const bool connectionLost : {false, true}) {
    SCOPED_TRACE(connectionLost ? "connection lost" : "file closed");
    store_ = std::make_shared<clouddb::MemoryStore>();
    seedFile(QStringLiteral("f1"));
    auto a = computer(QStringLiteral("SYS-A"));
    auto b = computer(QStringLiteral("SYS-B"));
    open(*a, QStringLiteral("f1"));
    open(*b, QStringLiteral("f1"));
    ASSERT_TRUE(b->ad.isViewingOnly());

    if (connectionLost) {
      store_->dropConnection(1);
    } else {
      bool removed = false;
      a->cloud.currentFileUserOnlineRemoveWithCallbackBlock([&] { removed = true; });
      ASSERT_TRUE(advanceUntil(clock_, [&] { return removed; }));
      EXPECT_TRUE(storeValue(QStringLiteral("files_open_mirror/u1/SYS-A")).isNull());
    }
    ASSERT_TRUE(advanceUntil(clock_, [&] { return !b->host.alerts.empty(); }));
    ASSERT_EQ(b->host.alerts.size(), 1u);
    EXPECT_EQ(b->host.alerts[0].message, QStringLiteral("File access has changed"));
    EXPECT_EQ(b->host.alerts[0].informative, QStringLiteral("After reloading you will be able to edit this file."));
    EXPECT_TRUE(b->ad.hasFullAccess());
    EXPECT_TRUE(b->ad.isViewingOnly());  // until the reload
    EXPECT_TRUE(b->host.reloads.empty());

    b->host.alerts[0].ok();
    ASSERT_EQ(b->host.reloads.size(), 1u);
    EXPECT_EQ(b->host.reloads[0], b->file);
    EXPECT_FALSE(b->ad.isViewingOnly());
    EXPECT_FALSE(b->ad.otherSystemHeldFileAccess());
  }
}

TEST_F(PresenceTest, AComputerAloneEditsOnItsFirstDecisionWithoutAnAlert) {
  auto a = computer(QStringLiteral("SYS-A"));
  open(*a, QStringLiteral("f1"));
  EXPECT_TRUE(a->ad.hasFullAccess());
  EXPECT_FALSE(a->ad.isViewingOnly());
  EXPECT_TRUE(a->host.alerts.empty());
}

TEST_F(PresenceTest, WithoutAConnectionEveryModeButSignInViewsOnly) {
  auto a = computer(QStringLiteral("SYS-A"));
  open(*a, QStringLiteral("f1"));
  a->cloud.viewingOnlyPressed();
  ASSERT_TRUE(a->host.popoverShown);
  const int connectionReports = a->host.connectionChanges;
  store_->dropConnection(1);
  ASSERT_TRUE(advanceUntil(clock_, [&] { return !a->ad.isConnected(); }));
  EXPECT_EQ(a->host.connectionChanges, connectionReports + 1);
  EXPECT_FALSE(a->host.popoverShown);  // a shown explanation is closed
  EXPECT_FALSE(a->ad.currentUserOnlineRef().isValid());
  EXPECT_EQ(a->ad.currentFileUsersOnlineHandle(), 0u);

  struct Row {
    QBViewingMode mode;
    bool fileOpen;
    bool viewingOnly;
    bool buttonShown;
  };
  const Row rows[] = {
      {QBViewingModeLogIn, false, false, false},   {QBViewingModeFiles, false, true, false},
      {QBViewingModeFiles, true, true, false},     {QBViewingModeTranscript, true, true, true},
      {QBViewingModeCaptions, true, true, true},
  };
  const QBFilePtr file = a->file;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << (row.fileOpen ? " with a file" : ""));
    a->ad.setCurrentFile(row.fileOpen ? file : nullptr);
    a->ad.setCurrentMode(row.mode);
    a->cloud.updateViewingOnlyStatus();
    EXPECT_EQ(a->ad.isViewingOnly(), row.viewingOnly);
    EXPECT_EQ(a->host.shown.back().buttonShown, row.buttonShown);
    EXPECT_EQ(a->host.shown.back().captionSettingsEnabled, !row.viewingOnly);
  }
  a->cloud.viewingOnlyPressed();
  EXPECT_EQ(a->host.popoverText,
            QStringLiteral("No internet connection was found.\nTranscripts and captions can be viewed but not edited."));
}

// A reconnection writes the user's entry at once and the file's a second later, with new keys that
// sort after the entries of a computer that stayed connected.
TEST_F(PresenceTest, AReconnectedComputersEntrySortsAfterTheOthers) {
  auto a = computer(QStringLiteral("SYS-A"));
  auto b = computer(QStringLiteral("SYS-B"));
  open(*a, QStringLiteral("f1"));
  open(*b, QStringLiteral("f1"));
  const QString oldUserKey = a->ad.currentUserOnlineRef().key();

  store_->dropConnection(1);
  ASSERT_TRUE(advanceUntil(clock_, [&] { return !b->host.alerts.empty(); }));
  b->host.alerts[0].ok();
  EXPECT_FALSE(b->ad.isViewingOnly());
  EXPECT_TRUE(a->ad.isViewingOnly());

  store_->restoreConnection(1);
  ASSERT_TRUE(advanceUntil(clock_, [&] { return a->ad.isConnected(); }));
  const qint64 connectedAt = clock_.now();
  EXPECT_NE(a->ad.currentUserOnlineRef().key(), oldUserKey);
  EXPECT_EQ(storeValue(QStringLiteral("files/f1/users_online/u1")).childCount(), 1);  // b's alone, for now
  ASSERT_TRUE(advanceUntil(clock_, [&] {
    return storeValue(QStringLiteral("files/f1/users_online/u1")).childCount() == 2 && a->ad.currentFileUsersOnlineHandle() != 0;
  }));
  EXPECT_EQ(clock_.now() - connectedAt, 1000);
  clock_.advance(0);
  EXPECT_FALSE(a->ad.hasFullAccess());
  EXPECT_TRUE(a->ad.isViewingOnly());
  EXPECT_TRUE(b->ad.hasFullAccess());
  EXPECT_FALSE(b->ad.isViewingOnly());
  EXPECT_TRUE(a->host.alerts.empty());
  EXPECT_EQ(b->host.alerts.size(), 1u);
}

TEST_F(PresenceTest, RemovingTheUsersEntryAnswersTheTerminationWhenItIsThrough) {
  auto a = computer(QStringLiteral("SYS-A"));
  QSignalSpy replies(&a->cloud, &CloudController::terminationReply);

  // Online: when the store confirms the removal.
  ASSERT_FALSE(storeValue(QStringLiteral("users_online/u1/SYS-A")).isNull());
  int done = 0;
  a->cloud.userOnlineRemoveAndTerminateApp(true, [&] { ++done; });
  EXPECT_EQ(replies.count(), 0);
  ASSERT_TRUE(advanceUntil(clock_, [&] { return replies.count() == 1; }));
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(replies.first().first().toBool());
  EXPECT_TRUE(storeValue(QStringLiteral("users_online/u1")).isNull());
  EXPECT_FALSE(a->ad.currentUserOnlineRef().isValid());

  // Online without an entry: at once.
  a->cloud.userOnlineRemoveAndTerminateApp(true, [&] { ++done; });
  EXPECT_EQ(replies.count(), 2);
  EXPECT_EQ(done, 2);

  // Offline: the removal is queued and the answer comes one second later.
  a->cloud.userOnlineAdd();
  store_->dropConnection(1);
  ASSERT_TRUE(advanceUntil(clock_, [&] { return !a->ad.isConnected(); }));
  a->cloud.userOnlineAdd();  // written while offline: queued
  a->cloud.userOnlineRemoveAndTerminateApp(true, [&] { ++done; });
  EXPECT_FALSE(a->ad.currentUserOnlineRef().isValid());
  clock_.advance(999);
  EXPECT_EQ(replies.count(), 2);
  clock_.advance(1);
  EXPECT_EQ(replies.count(), 3);
  EXPECT_EQ(done, 3);
  // A removal that is not for quitting answers nothing.
  a->cloud.userOnlineRemoveAndTerminateApp(false);
  clock_.advance(1000);
  EXPECT_EQ(replies.count(), 3);
}

TEST_F(PresenceTest, OfflineTheFilesEntryIsRemovedAndTheBlockRunsAtOnce) {
  auto a = computer(QStringLiteral("SYS-A"));
  open(*a, QStringLiteral("f1"));
  store_->dropConnection(1);
  ASSERT_TRUE(advanceUntil(clock_, [&] { return !a->ad.isConnected(); }));
  int blockRuns = 0;
  a->cloud.currentFileUserOnlineRemoveWithCallbackBlock([&] { ++blockRuns; });
  EXPECT_EQ(blockRuns, 1);
  EXPECT_EQ(a->file->userSystemOnlineRef(), nullptr);
  // Without an entry the block runs at once too.
  a->cloud.currentFileUserOnlineRemoveWithCallbackBlock([&] { ++blockRuns; });
  EXPECT_EQ(blockRuns, 2);
}

// The removal of the file left completes only after another file was opened: it still removes the
// left file's entry and mirror, and leaves the new file's presence alone.
TEST_F(PresenceTest, ALateRemovalCompletionRemovesTheLeftFilesNodes) {
  auto a = computer(QStringLiteral("SYS-A"));
  open(*a, QStringLiteral("f1"));
  store_->holdWrites(true);
  bool removed = false;
  a->cloud.currentFileUserOnlineRemoveWithCallbackBlock([&] { removed = true; });
  a->openFile(QStringLiteral("f2"));
  clock_.advance(0);
  EXPECT_FALSE(removed);
  store_->holdWrites(false);
  store_->releaseWrites();
  ASSERT_TRUE(advanceUntil(clock_, [&] { return removed && a->ad.hasSetInitialFileAccess(); }));
  EXPECT_TRUE(storeValue(QStringLiteral("files/f1/users_online")).isNull());
  EXPECT_TRUE(storeValue(QStringLiteral("files_open_mirror/u1/SYS-A/f1")).isNull());
  EXPECT_EQ(storeValue(QStringLiteral("files/f2/users_online/u1")).childCount(), 1);
  EXPECT_EQ(storeValue(QStringLiteral("files_open_mirror/u1/SYS-A/f2")).childCount(), 1);
  EXPECT_TRUE(a->ad.hasFullAccess());
}

// Events of the left file's observer, still on their way, decide nothing for the open one.
TEST_F(PresenceTest, AnAccessEventOfAnotherFileIsIgnored) {
  auto a = computer(QStringLiteral("SYS-A"));
  auto b = computer(QStringLiteral("SYS-B"));
  open(*a, QStringLiteral("f1"));
  open(*b, QStringLiteral("f2"));
  // b's observer of f2 hears of a change while f1 is b's open file (as when an event of the file
  // left arrives after the switch): nothing is decided.
  const QBFilePtr f1 = std::make_shared<QBFile>();
  f1->setUuid(QStringLiteral("f1"));
  b->ad.setCurrentFile(f1);
  b->ad.setHasFullAccess(false);
  store_->setValueAt({"files", "f2", "users_online", "u1", "-0000000000000000000"}, Value("SYS-C"));
  clock_.advance(0);
  EXPECT_FALSE(b->ad.hasFullAccess());
  EXPECT_FALSE(b->ad.otherSystemHeldFileAccess());
}

}  // namespace
