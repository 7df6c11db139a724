// The editor in another process on the file store: when it is killed, nothing removes its entry
// but its lease's expiry; then the viewer here is told that it may edit.

#include "PresenceSupport.h"

#include "platform/clouddb/SqliteStore.h"

#include <QProcess>
#include <QTemporaryDir>

using clouddb::Value;
using presencetest::Computer;
using testsupport::waitUntil;

namespace {

TEST(PresenceProcessTest, TheViewerGetsAccessOnceAKilledEditorsLeaseExpires) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString storeFile = dir.filePath(QStringLiteral("database.sqlite"));
  clouddb::SqliteStoreOptions options;
  options.heartbeatMs = 100;  // sweeps expired leases this often
  auto store = std::make_shared<clouddb::SqliteStore>(storeFile, options);
  ASSERT_TRUE(store->setValueAt({"files", "f1", "owner"}, Value("u1")));

  QProcess editor;
  editor.start(PRESENCE_EDITOR_HELPER, {storeFile, QStringLiteral("f1"), QStringLiteral("2000")});
  ASSERT_TRUE(editor.waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return editor.canReadLine() || editor.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(editor.readLine().trimmed(), QByteArray("editing"));

  Computer viewer(store, QStringLiteral("SYS-VIEWER"));
  ASSERT_TRUE(waitUntil([&] { return viewer.ad.isConnected(); }));
  viewer.openFile(QStringLiteral("f1"));
  ASSERT_TRUE(waitUntil([&] { return viewer.ad.hasSetInitialFileAccess(); }));
  EXPECT_TRUE(viewer.ad.isViewingOnly());
  EXPECT_FALSE(viewer.ad.hasFullAccess());

  editor.kill();  // no clean close: only the lease's expiry removes its entries
  editor.waitForFinished();
  ASSERT_TRUE(waitUntil([&] { return !viewer.host.alerts.empty(); }, 60000));
  EXPECT_EQ(viewer.host.alerts[0].message, QStringLiteral("File access has changed"));
  EXPECT_TRUE(store->valueAt({"users_online", "u1", "SYS-EDITOR"}).isNull());
  EXPECT_TRUE(store->valueAt({"files_open_mirror", "u1", "SYS-EDITOR"}).isNull());
  viewer.host.alerts[0].ok();
  EXPECT_FALSE(viewer.ad.isViewingOnly());
}

}  // namespace
