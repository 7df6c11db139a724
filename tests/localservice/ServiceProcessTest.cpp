/*
 * Runs the real service program on temporary data folders and checks what it leaves on disk and
 * how it ends. One test follows a service from its printed port through its endpoint file, health
 * answer and root status, a refused second instance and a clean stop; the other starts it on a
 * folder with loose permissions and checks modes and upload key afterwards. Both wait for the port
 * first, then read the folder's files and store directly.
 */
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "ServiceChild.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <httplib.h>

using testsupport::waitUntil;

namespace {

// Whether the root "status" reads `expected`, or comes to within the wait limit.
bool rootStatusBecomes(const QString& dataDir, const QString& expected) {
  // Opens the store file itself rather than asking the service, so this also works once the
  // service has exited.
  auto store = std::make_shared<clouddb::SqliteStore>(dataDir + QStringLiteral("/database.sqlite"));
  clouddb::Database database(store, QStringLiteral("observer"));
  database.setPrincipal(clouddb::Principal::service());
  QString status;
  database.reference(QStringLiteral("status")).observeEvent(clouddb::EventType::Value, [&](const clouddb::Snapshot& s) {
    status = s.stringValue();
  });
  // Compares the latest value seen, so an earlier status still in the store does not end the wait.
  return waitUntil([&] { return status == expected; });
}

}  // namespace

TEST(ServiceProcess, ListensOnceAFolderAndSaysWhenItStops) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ServiceChild service(dir.path());
  const int port = service.waitForPort();
  ASSERT_GT(port, 0) << service.output.toStdString();

  QFile endpointFile(dir.filePath(QStringLiteral("service/endpoint.json")));
  ASSERT_TRUE(endpointFile.open(QIODevice::ReadOnly));
  // Only group and other bits are masked in; the owner's own bits are not checked here.
  EXPECT_EQ(endpointFile.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
  const QJsonObject endpoint = QJsonDocument::fromJson(endpointFile.readAll()).object();
  EXPECT_EQ(endpoint.value(QStringLiteral("api")).toString(), QStringLiteral("http://127.0.0.1:%1/api").arg(port));
  EXPECT_EQ(endpoint.value(QStringLiteral("bucket")).toString(), QStringLiteral("http://127.0.0.1:%1/bucket").arg(port));
  httplib::Client client("127.0.0.1", port);
  const httplib::Result health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_TRUE(rootStatusBecomes(dir.path(), QStringLiteral("normal")));

  {
    // Both instances ask for port 0, which lets the system pick a free one, so the second is
    // turned away over the shared folder and not over a port clash.
    ServiceChild second(dir.path());
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitCode(), 1);
    EXPECT_TRUE(second.process.readAllStandardError().contains("already running"));
  }

  service.process.terminate();  // SIGTERM to its pid
  ASSERT_TRUE(service.process.waitForFinished(30000));
  // A process killed by the signal itself would report CrashExit; NormalExit with code 0 shows
  // that the service handled SIGTERM and returned.
  EXPECT_EQ(service.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(service.process.exitCode(), 0);
  EXPECT_TRUE(rootStatusBecomes(dir.path(), QStringLiteral("unavailable")));
}

// The service's folder as an earlier version, or a careless copy, left it (folders 0755, files
// 0644) is its owner's alone once the service has started, with a new upload key in place of the
// one others could read; what the service writes, there and in the data folder, is owner-only
// from the start.
TEST(ServiceProcess, MakesItsFolderAndWhatItWritesOwnerOnly) {
  // The child inherits this umask, under which a file created with the usual 0666 ends up 0644.
  // Owner-only modes must therefore come from the service, not from a strict umask in the test's
  // environment.
  const testsupport::ScopedUmask umask(022);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath(QStringLiteral("data"));
  const QString folder = data + QStringLiteral("/service");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/bucket")));
  const QByteArray oldKey(32, 'k');
  const std::pair<QString, QByteArray> files[] = {
      {QStringLiteral("upload.key"), oldKey},
      {QStringLiteral("endpoint.json"), "{}"},
      {QStringLiteral("store.json"), "{}"},
      {QStringLiteral("bucket/0123456789ABCDEF0123456789ABCDEF.m4a"), "aac"},
  };
  for (const auto& [name, content] : files) {
    QFile file(folder + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  testsupport::loosenTree(folder);
  // The five are the four files and `bucket/`; `folder` itself is checked separately below. This
  // proves the starting state is loose, so the empty list expected later means something.
  ASSERT_EQ(testsupport::notOwnerOnly(testsupport::modesUnder(folder)).size(), 5);

  ServiceChild service(data);
  ASSERT_GT(service.waitForPort(), 0) << service.output.toStdString();
  ASSERT_TRUE(rootStatusBecomes(data, QStringLiteral("normal")));

  EXPECT_EQ(testsupport::modeOf(folder), 0700);
  const QMap<QString, int> modes = testsupport::modesUnder(folder);
  // An empty listing would pass the owner-only check, so the names are required first. `lock` was
  // not laid out above: it appears only once the service has run.
  for (const char* name : {"upload.key", "endpoint.json", "store.json", "bucket/", "lock"})
    EXPECT_TRUE(modes.contains(QString::fromLatin1(name))) << name;
  EXPECT_EQ(testsupport::notOwnerOnly(modes).join(", ").toStdString(), "");
  QFile key(folder + QStringLiteral("/upload.key"));
  ASSERT_TRUE(key.open(QIODevice::ReadOnly));
  const QByteArray newKey = key.readAll();
  EXPECT_EQ(newKey.size(), oldKey.size());
  EXPECT_NE(newKey, oldKey) << "a key others could read is replaced";

  // The store file the service made in the data folder, with its WAL and shared memory.
  const QMap<QString, int> dataModes = testsupport::modesUnder(data);
  // The default of -1 makes a missing file fail as well. SQLite normally removes the -wal and -shm
  // files when the last connection closes, so this has to run while the service is still up.
  for (const char* name : {"database.sqlite", "database.sqlite-wal", "database.sqlite-shm"})
    EXPECT_EQ(dataModes.value(QString::fromLatin1(name), -1), 0600) << name;
  EXPECT_EQ(testsupport::notOwnerOnly(dataModes).join(", ").toStdString(), "");
}
