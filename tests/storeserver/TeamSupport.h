#pragma once

// A team's networked store for tests: nivora-store processes on one fresh PostgreSQL database of
// the test run's cluster, the accounts' signing key and the service key they trust, and clients
// and helper processes signed in to them.

#include "PostgresTestDatabase.h"

#include "platform/auth/IdToken.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/RemoteStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

namespace teamtest {

inline const QString kAudience = QStringLiteral("nivora-team-test");
inline const QString kUid = QStringLiteral("TeamUserTeamUserTeamUser0001");
inline const QString kOtherUid = QStringLiteral("OtherUserOtherUserOtherUs002");

// A program whose standard output is read line by line.
class LineProcess {
 public:
  LineProcess() {
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
      while (process.canReadLine()) lines.push_back(QString::fromUtf8(process.readLine()).trimmed());
    });
  }
  ~LineProcess() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
    }
  }

  bool has(const QString& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // Waits for `line`; false when the program ended or the (generous) time ran out first.
  bool waitFor(const QString& line, int timeoutMs = 60000) {
    testsupport::waitUntil([&] { return has(line) || process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!has(line)) ADD_FAILURE() << "no line \"" << line.toStdString() << "\"; stderr: " << process.readAllStandardError().toStdString();
    return has(line);
  }

  QProcess process;
  std::vector<QString> lines;
};

class TeamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    database_ = std::make_unique<PostgresTestDatabase>();
    ASSERT_TRUE(database_->isValid()) << database_->error().toStdString();
    keys_ = auth::SigningKeyPair::generate();
    ASSERT_TRUE(auth::writePublicKeyFile(dir_.filePath(QStringLiteral("token-public.key")), keys_.publicKey));
    serviceKey_ = "team-test-service-key-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "-0123456789";
    QFile key(serviceKeyFile());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    ASSERT_TRUE(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    key.write(serviceKey_ + '\n');
  }

  void TearDown() override {
    // Every connection to the database ends before it is dropped.
    clients_.clear();
    helpers_.clear();
    gateways_.clear();
  }

  QString serviceKeyFile() const { return dir_.filePath(QStringLiteral("service.key")); }
  QString accountsKeyFile() const { return dir_.filePath(QStringLiteral("token-public.key")); }

  // A nivora-store on the test's database; its address.
  QUrl startGateway() {
    auto gateway = std::make_unique<LineProcess>();
    gateway->process.start(QStringLiteral(NIVORA_STORE_PROGRAM),
                           {QStringLiteral("--store-conninfo"), database_->conninfo(), QStringLiteral("--accounts-public-key"),
                            accountsKeyFile(), QStringLiteral("--audience"), kAudience,
                            QStringLiteral("--service-key-file"), serviceKeyFile()});
    const bool started = testsupport::waitUntil(
        [&] { return !gateway->lines.empty() || gateway->process.state() == QProcess::NotRunning; }, 60000);
    const QString prefix = QStringLiteral("nivora-store: listening on ");
    if (!started || gateway->lines.empty() || !gateway->lines.front().startsWith(prefix)) {
      ADD_FAILURE() << "nivora-store did not start: " << gateway->process.readAllStandardError().toStdString();
      return {};
    }
    const QUrl url(gateway->lines.front().mid(prefix.size()));
    gateways_.push_back(std::move(gateway));
    return url;
  }

  QByteArray token(const QString& uid) const {
    auth::IdTokenClaims c;
    c.issuer = QString::fromLatin1(auth::kIdTokenIssuer);
    c.audience = kAudience;
    c.subject = uid;
    c.issuedAt = QDateTime::currentSecsSinceEpoch();
    c.expiresAt = c.issuedAt + 3600;
    return auth::signIdToken(c, keys_.secretKey);
  }

  // A client through the gateway at `url`, signed in as `uid`, or as the service when `uid` is empty.
  clouddb::Database& client(const QUrl& url, const QString& uid = QString()) {
    clouddb::RemoteStoreOptions remote;
    remote.url = url;
    remote.reconnectMs = 200;
    if (uid.isEmpty()) remote.serviceKey = serviceKey_;
    auto db = std::make_unique<clouddb::Database>(std::make_shared<clouddb::RemoteStore>(remote),
                                                  QStringLiteral("team%1").arg(clients_.size()));
    if (uid.isEmpty()) db->setPrincipal(clouddb::Principal::service());
    else db->setIdToken(token(uid));
    db->rootReference();
    EXPECT_TRUE(testsupport::waitUntil([&] { return db->isConnected(); }, 60000));
    clients_.push_back(std::move(db));
    return *clients_.back();
  }

  // Writes and waits for the store's answer.
  static clouddb::Error write(clouddb::Database& db, const QString& path, const clouddb::Value& value) {
    bool done = false;
    clouddb::Error error;
    db.reference(path).setValue(value, [&](const clouddb::Error& e, const clouddb::Reference&) {
      error = e;
      done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 60000));
    return error;
  }

  static clouddb::Value read(clouddb::Database& db, const QString& path, clouddb::Error* error = nullptr) {
    bool done = false;
    clouddb::Value value;
    db.reference(path).readOnce(
        [&](const clouddb::Snapshot& s) {
          value = s.value();
          done = true;
        },
        [&](const clouddb::Error& e) {
          if (error) *error = e;
          done = true;
        });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 60000));
    return value;
  }

  // Destroyed last: the database outlives every process and client on it.
  std::unique_ptr<PostgresTestDatabase> database_;
  QTemporaryDir dir_;
  auth::SigningKeyPair keys_;
  QByteArray serviceKey_;
  std::vector<std::unique_ptr<LineProcess>> gateways_;
  std::vector<std::unique_ptr<LineProcess>> helpers_;
  std::vector<std::unique_ptr<clouddb::Database>> clients_;
};

}  // namespace teamtest
