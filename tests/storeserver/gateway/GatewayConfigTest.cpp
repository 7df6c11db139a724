// The nivora-store command line and its service key file.
#include "storeserver/gateway/GatewayConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace storeserver;

namespace {

TEST(GatewayConfigTest, ArgumentsNameOneStoreAndServeLoopbackWithoutACertificate) {
  struct Good {
    QStringList arguments;
    GatewayConfig::StoreKind kind;
    quint16 port;
    quint16 accountsPort = 0;  // the accounts follow the store's port unless named
  };
  const std::vector<Good> good = {
      {{"--store-memory"}, GatewayConfig::StoreKind::Memory, 0},
      {{"--store-conninfo", "host=/srv/db dbname=nivora", "--port", "8765"}, GatewayConfig::StoreKind::Postgres, 8765, 8766},
      {{"--store-conninfo", "h", "--port", "8765", "--accounts-port", "9000"}, GatewayConfig::StoreKind::Postgres, 8765, 9000},
      {{"--store-sqlite", "/tmp/x.sqlite", "--listen", "::1"}, GatewayConfig::StoreKind::Sqlite, 0},
      {{"--store-memory", "--listen", "0.0.0.0", "--certificate", "c.pem", "--private-key", "k.pem"},
       GatewayConfig::StoreKind::Memory, 0},
  };
  for (const Good& g : good) {
    QString error;
    const auto config = parseGatewayArguments(QStringList{"nivora-store"} + g.arguments, &error);
    ASSERT_TRUE(config) << g.arguments.join(' ').toStdString() << ": " << error.toStdString();
    EXPECT_EQ(config->storeKind, g.kind);
    EXPECT_EQ(config->options.port, g.port);
    EXPECT_EQ(config->accountsPort, g.accountsPort);
  }
  QString error;
  const auto postgres = parseGatewayArguments({"nivora-store", "--store-conninfo", "host=/srv/db dbname=nivora"}, &error);
  ASSERT_TRUE(postgres);
  EXPECT_EQ(postgres->storeConninfo, QStringLiteral("host=/srv/db dbname=nivora"));

  const std::vector<QStringList> bad = {
      {},
      {"--store-memory", "--store-sqlite", "x"},
      {"--store-memory", "--listen", "0.0.0.0"},  // in the clear beyond this computer
      {"--store-memory", "--listen", "store.example.org"},
      {"--store-memory", "--certificate", "c.pem"},
      {"--store-memory", "--port", "70000"},
      {"--store-memory", "--port", "x"},
      {"--store-memory", "--accounts-port", "70000"},
      {"--store-memory", "--unknown"},
      {"--store-memory", "extra"},
  };
  for (const QStringList& arguments : bad) {
    QString error;
    EXPECT_FALSE(parseGatewayArguments(QStringList{"nivora-store"} + arguments, &error)) << arguments.join(' ').toStdString();
    EXPECT_FALSE(error.isEmpty()) << arguments.join(' ').toStdString();
  }
}

TEST(GatewayConfigTest, TheServiceKeyIsALongLineOnlyItsOwnerCanRead) {
  QTemporaryDir dir;
  const QString key(40, QChar('k'));
  struct Case {
    const char* what;
    QByteArray content;
    QFileDevice::Permissions permissions;
    bool accepted;
  };
  const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const std::vector<Case> cases = {
      {"owner only", key.toUtf8() + "\n", owner, true},
      {"readable by the group", key.toUtf8(), owner | QFileDevice::ReadGroup, false},
      {"readable by everyone", key.toUtf8(), owner | QFileDevice::ReadOther, false},
      {"too short", "short-key\n", owner, false},
      {"two lines", key.toUtf8() + "\n" + key.toUtf8(), owner, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QString::fromLatin1(c.what));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
    QString error;
    const auto read = readServiceKey(path, &error);
    EXPECT_EQ(bool(read), c.accepted) << error.toStdString();
    if (read) {
      EXPECT_EQ(*read, key.toUtf8());
    } else {
      EXPECT_FALSE(error.isEmpty());
    }
  }
  QString error;
  EXPECT_FALSE(readServiceKey(dir.filePath("missing"), &error));
}

}  // namespace
