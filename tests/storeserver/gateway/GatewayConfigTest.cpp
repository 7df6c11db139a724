// The nivora-store command line and its key files.
#include "storeserver/gateway/GatewayConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace storeserver;

namespace {

// The base mode, with no bit for group or others. The key tables below add one bit to it with | to
// build a file that must be refused.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Returns void because the ASSERT macros need that. A failed assert leaves only this helper: the
// calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();
  // A new file gets its mode from the process umask, so the mode is set explicitly. Otherwise the
  // machine's umask would decide the permission cases.
  ASSERT_TRUE(QFile::setPermissions(path, permissions));
}

TEST(GatewayConfigTest, ArgumentsNameOneStoreAndServeLoopbackWithoutACertificate) {
  struct Good {
    QStringList arguments;
    GatewayConfig::StoreKind kind;
    quint16 port;
    quint16 accountsPort = 0;  // the accounts follow the store's port unless named
  };
  // The port rule by numbers: --port 8765 alone puts the accounts on 8766, --accounts-port 9000
  // overrides that, and a port left at 0 gives 0 for both, not 1. Each --store-conninfo row
  // carries exactly one of the two accounts key options; the memory and SQLite rows carry neither.
  const std::vector<Good> good = {
      {{"--store-memory"}, GatewayConfig::StoreKind::Memory, 0},
      {{"--store-conninfo", "host=/srv/db dbname=nivora", "--port", "8765", "--accounts-signing-key-file", "s.key"},
       GatewayConfig::StoreKind::Postgres, 8765, 8766},
      {{"--store-conninfo", "h", "--port", "8765", "--accounts-port", "9000", "--accounts-signing-key-file", "s.key"},
       GatewayConfig::StoreKind::Postgres, 8765, 9000},
      {{"--store-conninfo", "h", "--accounts-public-key", "p.key"}, GatewayConfig::StoreKind::Postgres, 0},
      {{"--store-sqlite", "/tmp/x.sqlite", "--listen", "::1"}, GatewayConfig::StoreKind::Sqlite, 0},
      {{"--store-memory", "--listen", "0.0.0.0", "--certificate", "c.pem", "--private-key", "k.pem"},
       GatewayConfig::StoreKind::Memory, 0},
  };
  for (const Good& g : good) {
    QString error;
    // The program name comes first, as in argv, so the rows list only what follows it.
    const auto config = parseGatewayArguments(QStringList{"nivora-store"} + g.arguments, &error);
    // An assert, because the lines below dereference config. The first row that fails ends the
    // test.
    ASSERT_TRUE(config) << g.arguments.join(' ').toStdString() << ": " << error.toStdString();
    EXPECT_EQ(config->storeKind, g.kind);
    EXPECT_EQ(config->options.port, g.port);
    EXPECT_EQ(config->accountsPort, g.accountsPort);
  }
  QString error;
  // The connection string contains a space and equals signs, and must come back as one unsplit
  // value.
  const auto postgres = parseGatewayArguments({"nivora-store", "--store-conninfo", "host=/srv/db dbname=nivora",
                                               "--accounts-signing-key-file", "/srv/accounts-signing.key"},
                                              &error);
  ASSERT_TRUE(postgres);
  EXPECT_EQ(postgres->storeConninfo, QStringLiteral("host=/srv/db dbname=nivora"));
  EXPECT_EQ(postgres->signingKeyFile, QStringLiteral("/srv/accounts-signing.key"));
  // A gateway that keeps the accounts and has no key to sign their tokens says what it misses.
  EXPECT_FALSE(parseGatewayArguments({"nivora-store", "--store-conninfo", "h"}, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("--accounts-signing-key-file"))) << error.toStdString();

  // The first row names no store and the second names two. A host name is refused where an address
  // is expected, and a certificate needs its private key. 70000 is above 65535, the largest
  // quint16; a plain cast would turn it into the valid port 4464.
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
      {"--store-conninfo", "h"},  // keeps the accounts without their signing key
      {"--store-conninfo", "h", "--accounts-signing-key-file", "s.key", "--accounts-public-key", "p.key"},
      {"--store-memory", "--accounts-signing-key-file", "s.key"},  // no accounts to sign for
  };
  for (const QStringList& arguments : bad) {
    // Fresh for each row, so a message left by an earlier row cannot pass the check for a
    // non-empty error.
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
  const QFileDevice::Permissions owner = kOwnerOnly;
  // The permission rows hold a key of accepted length, so only the mode can refuse them. The
  // lengths tested are 40 bytes, accepted, and 9, refused; the limit between them is not pinned
  // here.
  const std::vector<Case> cases = {
      {"owner only", key.toUtf8() + "\n", owner, true},
      {"readable by the group", key.toUtf8(), owner | QFileDevice::ReadGroup, false},
      {"readable by everyone", key.toUtf8(), owner | QFileDevice::ReadOther, false},
      {"too short", "short-key\n", owner, false},
      {"two lines", key.toUtf8() + "\n" + key.toUtf8(), owner, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file, so neither content nor mode carries over from the one before.
    const QString path = dir.filePath(QString::fromLatin1(c.what));
    writeFile(path, c.content, c.permissions);
    QString error;
    const auto read = readServiceKey(path, &error);
    EXPECT_EQ(bool(read), c.accepted) << error.toStdString();
    if (read) {
      // The file holds 41 bytes and 40 come back: the line end is not part of the key.
      EXPECT_EQ(*read, key.toUtf8());
    } else {
      EXPECT_FALSE(error.isEmpty());
    }
  }
  QString error;
  EXPECT_FALSE(readServiceKey(dir.filePath("missing"), &error));
}

// The signing key file holds the seed; the whole pair, public half included, follows from it, so
// every gateway given the file signs and checks the same tokens.
TEST(GatewayConfigTest, TheSigningKeyIsAHexSeedOnlyItsOwnerCanRead) {
  QTemporaryDir dir;
  const auth::SigningKeyPair keys = auth::SigningKeyPair::generate();
  // The secret key begins with its seed, so the leading bytes are enough. toHex writes two
  // lower-case digits per byte.
  const QByteArray seed = keys.secretKey.left(auth::SigningKeyPair::kSeedBytes).toHex();
  struct Case {
    const char* what;
    QByteArray content;
    QFileDevice::Permissions permissions;
    bool accepted;
  };
  // The 62 digits of "too short" are 31 whole bytes and decode without trouble, so the length
  // itself must be checked. QByteArray::fromHex skips characters that are not hex digits, so
  // decoding alone would not report the 'g' row or the line break between two seeds. A file its
  // owner can only read is accepted, while write access for others is refused just as read access
  // is.
  const std::vector<Case> cases = {
      {"owner only", seed + "\n", kOwnerOnly, true},
      {"upper case", seed.toUpper(), QFileDevice::ReadOwner, true},
      {"readable by the group", seed, kOwnerOnly | QFileDevice::ReadGroup, false},
      {"writable by everyone", seed, kOwnerOnly | QFileDevice::WriteOther, false},
      {"too short", seed.left(62), kOwnerOnly, false},
      {"the whole secret key", keys.secretKey.toHex(), kOwnerOnly, false},
      {"not hexadecimal", QByteArray(64, 'g'), kOwnerOnly, false},
      {"two lines", seed + "\n" + seed, kOwnerOnly, false},
      {"empty", "", kOwnerOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QString::fromLatin1(c.what));
    writeFile(path, c.content, c.permissions);
    QString error;
    const auto read = readSigningKey(path, &error);
    EXPECT_EQ(bool(read), c.accepted) << error.toStdString();
    if (read) {
      EXPECT_EQ(read->publicKey, keys.publicKey);
      EXPECT_EQ(read->secretKey, keys.secretKey);
    } else {
      // Stricter than the service key test: the message must contain the path of the refused file.
      EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
  }
  QString error;
  EXPECT_FALSE(readSigningKey(dir.filePath("missing"), &error));
}

}  // namespace
