#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "ServiceChild.h"
#include "support/TestSupport.h"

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
  auto store = std::make_shared<clouddb::SqliteStore>(dataDir + QStringLiteral("/database.sqlite"));
  clouddb::Database database(store, QStringLiteral("observer"));
  database.setPrincipal(clouddb::Principal::service());
  QString status;
  database.reference(QStringLiteral("status")).observeEvent(clouddb::EventType::Value, [&](const clouddb::Snapshot& s) {
    status = s.stringValue();
  });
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
    ServiceChild second(dir.path());
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitCode(), 1);
    EXPECT_TRUE(second.process.readAllStandardError().contains("already running"));
  }

  service.process.terminate();  // SIGTERM to its pid
  ASSERT_TRUE(service.process.waitForFinished(30000));
  EXPECT_EQ(service.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(service.process.exitCode(), 0);
  EXPECT_TRUE(rootStatusBecomes(dir.path(), QStringLiteral("unavailable")));
}
