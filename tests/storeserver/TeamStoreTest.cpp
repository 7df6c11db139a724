// Several computers on one networked store for real: two nivora-store processes on one PostgreSQL
// database, and each computer its own process with its own system id and data folder.
#include "TeamSupport.h"

#include <QElapsedTimer>

#include <algorithm>

using clouddb::Snapshot;
using clouddb::Value;
using namespace teamtest;
using testsupport::waitUntil;

namespace {

const QString kFile = QStringLiteral("TEAMFILE0001");
const QString kEditorId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1");
const QString kViewerId = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB2");
// The gateway ends a connection that answers nothing for this long (its default lease).
constexpr qint64 kGatewayLeaseMs = 15000;

class TeamStoreTest : public TeamFixture {
 protected:
  // The user's file, last changed ten minutes ago, written by the service.
  void seedFile(const QUrl& url) {
    clouddb::Database& service = client(url);
    const qint64 tenMinutesAgo = QDateTime::currentMSecsSinceEpoch() - 600000;
    ASSERT_FALSE(write(service, QStringLiteral("files/") + kFile,
                       Value(Value::Object{{"owner", kUid}, {"name", "Interview"}, {"status", 30},
                                           {"created", tenMinutesAgo}, {"updated", tenMinutesAgo}})));
  }

  // One computer of the user: the helper program on the gateway at `url`, with the file open.
  LineProcess& computer(const QUrl& url, const QString& systemId) {
    const QString tokenFile = dir_.filePath(systemId + QStringLiteral(".token"));
    QFile file(tokenFile);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token(kUid));
    file.close();
    const QString data = dir_.filePath(systemId);
    QDir().mkpath(data);
    auto helper = std::make_unique<LineProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVORA_SYSTEM_ID"), systemId);
    environment.insert(QStringLiteral("NIVORA_DATA_DIR"), data);
    helper->process.setProcessEnvironment(environment);
    helper->process.start(QStringLiteral(COMPUTER_HELPER), {url.toString(), tokenFile, kFile});
    EXPECT_TRUE(helper->process.waitForStarted());
    helpers_.push_back(std::move(helper));
    return *helpers_.back();
  }

  // The file open on two computers, each on a gateway of its own: the first edits, the second views.
  void openOnTwoComputers() {
    first_ = startGateway();
    second_ = startGateway();
    ASSERT_FALSE(first_.isEmpty() || second_.isEmpty());
    ASSERT_NO_FATAL_FAILURE(seedFile(first_));
    editor_ = &computer(first_, kEditorId);
    ASSERT_TRUE(editor_->waitFor("editing"));
    viewer_ = &computer(second_, kViewerId);
    ASSERT_TRUE(viewer_->waitFor("viewing"));
    EXPECT_FALSE(viewer_->has("editing"));
  }

  QUrl first_;
  QUrl second_;
  LineProcess* editor_ = nullptr;
  LineProcess* viewer_ = nullptr;
};

TEST_F(TeamStoreTest, AWriteThroughOneGatewayReachesAnObserverOnTheOther) {
  const QUrl first = startGateway();
  const QUrl second = startGateway();
  ASSERT_FALSE(first.isEmpty() || second.isEmpty());
  ASSERT_NE(first.port(), second.port());
  clouddb::Database& writer = client(first, kUid);
  clouddb::Database& observer = client(second, kUid);

  std::vector<std::pair<Value, qint64>> seen;  // each value and when it arrived
  QElapsedTimer clock;
  clock.start();
  observer.reference("users/" + kUid + "/draft").observeEvent(clouddb::EventType::Value, [&](const Snapshot& s) {
    seen.emplace_back(s.value(), clock.elapsed());
  });
  ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));

  // The time from the write's call to the other gateway's event, several times over.
  std::vector<qint64> latencies;
  for (int i = 1; i <= 9; ++i) {
    const qint64 asked = clock.elapsed();
    writer.reference("users/" + kUid + "/draft").setValue(i);
    ASSERT_TRUE(waitUntil([&] { return seen.back().first == Value(i); }, 60000)) << "write " << i;
    latencies.push_back(seen.back().second - asked);
  }
  std::sort(latencies.begin(), latencies.end());
  const qint64 median = latencies[latencies.size() / 2];
  RecordProperty("median_ms", static_cast<int>(median));
  std::printf("between gateways: median %lld ms, slowest %lld ms\n", static_cast<long long>(median),
              static_cast<long long>(latencies.back()));
  // The latency target is measured by bench/storeserver; this test only needs every write to arrive.
}

TEST_F(TeamStoreTest, TheSecondComputerViewsOnlyAndIsToldOfTheFirstOnesEdit) {
  ASSERT_NO_FATAL_FAILURE(openOnTwoComputers());
  LineProcess& editor = *editor_;
  LineProcess& viewer = *viewer_;
  editor.process.write("edit\n");
  ASSERT_TRUE(editor.waitFor("edited"));
  ASSERT_TRUE(viewer.waitFor("alert File has been updated"));
  // The editor's own edit is no news to it.
  EXPECT_FALSE(editor.has("alert File has been updated"));
  clouddb::Database& service = client(second_);
  EXPECT_EQ(read(service, QStringLiteral("files/") + kFile + "/name"), Value("Edited elsewhere"));
}

TEST_F(TeamStoreTest, AKilledComputersPresenceEndsWithinItsLeaseAndTheViewerMayEdit) {
  ASSERT_NO_FATAL_FAILURE(openOnTwoComputers());
  LineProcess& editor = *editor_;
  LineProcess& viewer = *viewer_;
  clouddb::Database& watcher = client(second_, kUid);
  Value online;
  watcher.reference("users_online/" + kUid).observeEvent(clouddb::EventType::Value, [&](const Snapshot& s) { online = s.value(); });
  ASSERT_TRUE(waitUntil([&] { return !online.child(kEditorId).isNull() && !online.child(kViewerId).isNull(); }));

  QElapsedTimer sinceKill;
  editor.process.kill();  // no clean close: the gateway learns of it from the socket or the lease
  sinceKill.start();
  editor.process.waitForFinished();
  ASSERT_TRUE(waitUntil([&] { return online.child(kEditorId).isNull(); }, 60000));
  EXPECT_LT(sinceKill.elapsed(), kGatewayLeaseMs);
  EXPECT_TRUE(!online.child(kViewerId).isNull());
  ASSERT_TRUE(viewer.waitFor("alert File access has changed"));
  EXPECT_TRUE(viewer.waitFor("editing"));
}

}  // namespace
