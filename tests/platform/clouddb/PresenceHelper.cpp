// Opens a connection to a store, writes a presence entry that the store removes when the
// connection ends, prints "ready" and waits to be killed.
//   clouddb_presence_helper <store> <path of the entry> <lease expiry ms> [<path of a kept value>]
// Or, offline with its local cache (named <cache name>, in the data folder), makes <count> writes
// one after another, each setting "burst/words/<n>" and "burst/last" to n, prints "written" and
// waits to be killed:
//   clouddb_presence_helper --burst <store file> <cache name> <count>
// The store is an SQLite file, or, in the helper built with CLOUDDB_HELPER_POSTGRES,
// "postgresql:<libpq connection string>".
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#ifdef CLOUDDB_HELPER_POSTGRES
#include "storeserver/PostgresStore.h"
#endif

#include <QCoreApplication>
#include <cstdio>

namespace {

int burst(const QString& storeFile, const QString& cacheName, int count) {
  clouddb::Database db(std::make_shared<clouddb::SqliteStore>(storeFile), cacheName);
  db.setPersistenceEnabled(true);
  db.setPrincipal(clouddb::Principal::service());
  db.goOffline();
  clouddb::Reference root = db.reference(QStringLiteral("burst"));
  for (int n = 0; n < count; ++n) {
    const QString key = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    root.updateChildValues({{QStringLiteral("words/") + key, clouddb::Value(n)}, {QStringLiteral("last"), clouddb::Value(n)}});
  }
  std::printf("written\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 5 && QByteArray(argv[1]) == "--burst") {
    return burst(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]).toInt());
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: clouddb_presence_helper <store file> <path> <lease expiry ms>\n");
    return 2;
  }
  const QString where = QString::fromLocal8Bit(argv[1]);
  const int leaseExpiryMs = QString::fromLocal8Bit(argv[3]).toInt();
  // Renewed often enough that the helper, while alive, keeps its lease on a busy machine.
  const int heartbeatMs = std::max(50, leaseExpiryMs / 10);
  std::shared_ptr<clouddb::Store> store;
#ifdef CLOUDDB_HELPER_POSTGRES
  if (where.startsWith("postgresql:")) {
    storeserver::PostgresStoreOptions options;
    options.conninfo = where.mid(11);
    options.leaseExpiryMs = leaseExpiryMs;
    options.heartbeatMs = heartbeatMs;
    store = std::make_shared<storeserver::PostgresStore>(options);
  }
#endif
  if (!store) {
    clouddb::SqliteStoreOptions options;
    options.leaseExpiryMs = leaseExpiryMs;
    options.heartbeatMs = heartbeatMs;
    store = std::make_shared<clouddb::SqliteStore>(where, options);
  }
  clouddb::Database db(store, QStringLiteral("helper"));
  db.setPrincipal(clouddb::Principal::service());
  clouddb::Reference entry = db.reference(QString::fromLocal8Bit(argv[2]));
  if (argc > 4) db.reference(QString::fromLocal8Bit(argv[4])).setValue(clouddb::Value("kept"));
  entry.removeOnDisconnect();
  entry.setValue(clouddb::Value("helper"), [](const clouddb::Error& error, const clouddb::Reference&) {
    if (error) {
      std::fprintf(stderr, "write failed\n");
      QCoreApplication::exit(1);
      return;
    }
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return app.exec();
}
