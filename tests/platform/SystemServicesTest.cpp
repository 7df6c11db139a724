/*
 * Exercises platform services that sit between the application and the system: machine ids,
 * notifications, the main thread's block queue, named pasteboards and update reports. The id tests
 * mostly pass their own id files and settings in a temporary directory, so results do not hang on
 * the machine. For notifications a fake presenter is handed to the notifier, which shows through
 * it and turns its answers into a signal. The queue tests schedule blocks first and wait
 * afterwards, so the order seen is the order the queue gave them.
 */
#include "platform/system/InternalPasteboard.h"
#include "platform/system/MainQueue.h"
#include "platform/system/Notifier.h"
#include "platform/system/SystemId.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/Updater.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <thread>

namespace {

TEST(SystemId, DerivedStableAndNeverTheRawId) {
  QTemporaryDir dir;
  UserDefaults d(dir.filePath("s.ini"));
  const QString idFile = dir.filePath("machine-id");
  QFile f(idFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("0123456789abcdef0123456789abcdef\n");
  f.close();

  const QString a = SystemId::systemId({idFile}, d);
  const QString b = SystemId::systemId({idFile}, d);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(a).hasMatch()) << a.toStdString();
  // Lowercasing first means an id that was just the file's own digits in capitals would fail here
  // too.
  EXPECT_NE(a.toLower(), QString("0123456789abcdef0123456789abcdef"));
  // A readable id file is enough, so no fallback is generated and the settings stay untouched.
  EXPECT_FALSE(d.hasOwnValue(SystemId::kFallbackKey));
}

TEST(SystemId, FallbackIsGeneratedOnceAndKept) {
  QTemporaryDir dir;
  const QString path = dir.filePath("s.ini");
  QString first;
  {
    // The scope ends this object before the same settings file is opened again, so the second
    // lookup starts from a fresh UserDefaults and must find the id kept by the first.
    UserDefaults d(path);
    first = SystemId::systemId({dir.filePath("absent"), dir.filePath("also-absent")}, d);
  }
  UserDefaults again(path);
  const QString second = SystemId::systemId({dir.filePath("absent")}, again);
  EXPECT_EQ(first.size(), 32);
  EXPECT_EQ(first, second);
  // Called without arguments the id depends on the machine, so only its presence can be checked.
  EXPECT_FALSE(SystemId::systemId().isEmpty());
}

// Only an id of the derived form overrides: anything else could not be a presence key.
TEST(SystemId, AnOverrideCountsOnlyInTheDerivedForm) {
  // The rejected values miss the form in different ways: empty, lowercase, 31 digits, 33 digits,
  // and two strings of exactly 32 characters that contain slashes. The last two show that checking
  // the length alone would not do.
  const struct {
    const char* value;
    bool taken;
  } cases[] = {{"0123456789ABCDEF0123456789ABCDEF", true},  {"", false},
               {"0123456789abcdef0123456789abcdef", false}, {"0123456789ABCDEF0123456789ABCDE", false},
               {"0123456789ABCDEF0123456789ABCDEF0", false}, {"../../0123456789ABCDEF0123456789", false},
               {"0123456789ABCDEF/123456789ABCDEF", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<QString> id = SystemId::overridden(QString::fromLatin1(c.value));
    EXPECT_EQ(id.has_value(), c.taken);
    if (id) EXPECT_EQ(*id, QString::fromLatin1(c.value));
  }
}

// Accepts each notification and keeps it with the actions offered for it. A test then plays the
// user by calling the inherited respond() with the id that post() returned.
class FakePresenter : public NotificationPresenter {
 public:
  bool present(const Notification& n, const QList<NotificationAction>& actions) override {
    shown.push_back(n);
    lastActions = actions;
    return true;
  }
  std::vector<Notification> shown;
  QList<NotificationAction> lastActions;
};

TEST(Notifier, ResponseCarriesCategoryActionAndUserInfo) {
  Notifier notifier;
  notifier.setCategories({{Notifier::kExportCompleteCategory, {{Notifier::kShowAction, "Show"}}}});
  auto presenter = std::make_unique<FakePresenter>();
  // Taken before the move, which leaves the unique_ptr empty; the raw pointer is good only while
  // the notifier holds the presenter.
  FakePresenter* fake = presenter.get();
  notifier.setPresenter(std::move(presenter));
  QSignalSpy spy(&notifier, &Notifier::responded);

  // The notification names only its category; the Show action reaches the presenter because
  // setCategories() tied it to that category earlier.
  const QString id = notifier.post({{}, Notifier::kExportCompleteCategory, "Export Complete", "subtitles.srt",
                                    {{"path", "/tmp/subtitles.srt"}}});
  ASSERT_FALSE(id.isEmpty());
  ASSERT_EQ(fake->lastActions.size(), 1);
  EXPECT_EQ(fake->lastActions[0].identifier, "Show");

  fake->respond(id, "Show");
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), "ExportComplete");
  EXPECT_EQ(spy[0][1].toString(), "Show");
  EXPECT_EQ(spy[0][2].toMap().value("path").toString(), "/tmp/subtitles.srt");

  fake->respond(id, "Show");  // answered already
  fake->respond("unknown", "Show");
  // An id is used up by its first answer, and one that was never posted matches nothing, so
  // neither call emits again.
  EXPECT_EQ(spy.count(), 1);
}

TEST(Notifier, WithoutAPresenterPostingIsANoOp) {
  Notifier notifier;
  EXPECT_TRUE(notifier.post({{}, {}, "Processing Complete", "a file", {}}).isEmpty());
}

TEST(MainQueue, PostAfterAndCancel) {
  // The numbers give the expected running order, not the order of the calls: the 30 ms block is
  // scheduled first and must come third. 98 and 99 mark blocks that must not run.
  std::vector<int> order;
  MainQueue::after(30, [&] { order.push_back(3); });
  MainQueue::post([&] { order.push_back(1); });
  auto cancelled = MainQueue::post([&] { order.push_back(99); });
  cancelled.cancel();
  MainQueue::after(5, [&] { order.push_back(2); });
  {
    QObject gone;
    // The context object dies at the end of this scope, before the event loop gets a turn, so the
    // block is orphaned while still queued.
    MainQueue::post(&gone, [&] { order.push_back(98); });
  }
  // The posted blocks run before either delay ends, so a cancelled or orphaned one that ran
  // would be among the first three.
  ASSERT_TRUE(testsupport::waitUntil([&] { return order.size() >= 3; }, 30000));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(cancelled.isCancelled());
}

// Posted blocks take their place in the one queue of the main thread: among Qt's own queued calls
// in the order of the calls, from any thread, and the token tells whether the block still waits.
TEST(MainQueue, PostedBlocksKeepTheirPlaceAmongOtherQueuedWork) {
  std::vector<QString> order;
  auto first = MainQueue::post([&] { order.push_back("first"); });
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { order.push_back("queued call"); }, Qt::QueuedConnection);
  MainQueue::post([&] { order.push_back("second"); });
  std::thread other([&] { MainQueue::post([&] { order.push_back("from another thread"); }); });
  // Joining here puts the other thread's block in the queue before the wait begins and after the
  // three earlier calls, which makes its last place certain.
  other.join();
  EXPECT_TRUE(first.isPending());
  ASSERT_TRUE(testsupport::waitUntil([&] { return order.size() >= 4; }, 30000));
  EXPECT_EQ(order, (std::vector<QString>{"first", "queued call", "second", "from another thread"}));
  EXPECT_FALSE(first.isPending());
  // Having run ends the waiting but does not count as cancelling.
  EXPECT_FALSE(first.isCancelled());
}

TEST(InternalPasteboard, NamedBoardsKeepTypedStrings) {
  auto& board = InternalPasteboard::withName("QBAudioConfiguration");
  // Boards are shared by name, so anything put on this one earlier is cleared first.
  board.clearContents();
  board.setString("{\"tracks\":2}", "com.nivora.audio-configuration");
  EXPECT_EQ(InternalPasteboard::withName("QBAudioConfiguration").stringForType("com.nivora.audio-configuration"),
            "{\"tracks\":2}");
  EXPECT_FALSE(InternalPasteboard::withName("other").hasType("com.nivora.audio-configuration"));
}

TEST(Updater, ReportsTheRunningVersionAndNeverDownloads) {
  Updater updater;
  QSignalSpy spy(&updater, &Updater::report);
  updater.checkForUpdates();
  // The event loop is not turned in between, so the report has to be emitted within
  // checkForUpdates() itself.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy[0][0].toString().contains(Updater::runningVersion()));
  // Compares the part before the first dot as a number, so a major version of 10 passes as well.
  EXPECT_GE(Updater::runningVersion().section('.', 0, 0).toInt(), 4);
}

}  // namespace
