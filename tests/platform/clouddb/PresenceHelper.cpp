// Opens a connection to an SQLite store, writes a presence entry that the store removes when the
// connection ends, prints "ready" and waits to be killed.
//   clouddb_presence_helper <store file> <path of the entry> <lease expiry ms> [<path of a kept value>]
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: clouddb_presence_helper <store file> <path> <lease expiry ms>\n");
    return 2;
  }
  clouddb::SqliteStoreOptions options;
  options.leaseExpiryMs = QString::fromLocal8Bit(argv[3]).toInt();
  // Renewed often enough that the helper, while alive, keeps its lease on a busy machine.
  options.heartbeatMs = std::max(50, options.leaseExpiryMs / 10);
  auto store = std::make_shared<clouddb::SqliteStore>(QString::fromLocal8Bit(argv[1]), options);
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
