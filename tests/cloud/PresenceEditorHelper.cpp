// Another computer editing a file: its own process with presence on an SQLite store. It opens the
// file as u1, prints "editing" once it holds the file's access, and waits to be killed.
//   presence_editor_helper <store file> <file uuid> <lease expiry ms>
#include "state/AppState.h"
#include "cloud/CloudController.h"
#include "model/QBFile.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: presence_editor_helper <store file> <file uuid> <lease expiry ms>\n");
    return 2;
  }
  clouddb::SqliteStoreOptions options;
  options.leaseExpiryMs = QString::fromLocal8Bit(argv[3]).toInt();
  // Renewed often enough that the lease holds while the process lives, on a busy machine too.
  options.heartbeatMs = std::max(50, options.leaseExpiryMs / 10);
  clouddb::Database db(std::make_shared<clouddb::SqliteStore>(QString::fromLocal8Bit(argv[1]), options),
                       QStringLiteral("editor"));
  db.setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
  AppState ad;
  ad.setFbRef(db.rootReference());
  ad.setFilesMetadataRef(ad.fbRef().child(QStringLiteral("files")));
  ad.setUsersOnlineMetadataRef(ad.fbRef().child(QStringLiteral("users_online")));
  ad.setFilesOpenMirrorMetadataRef(ad.fbRef().child(QStringLiteral("files_open_mirror")));
  ad.setSystemID(QStringLiteral("SYS-EDITOR"));
  ad.setCurrentUser(std::make_shared<auth::AuthUser>(QStringLiteral("u1"), QString(), QStringList()));
  ad.setCurrentMode(QBViewingModeTranscript);
  auto file = std::make_shared<QBFile>();
  file->setUuid(QString::fromLocal8Bit(argv[2]));
  ad.setCurrentFile(file);
  CloudController cloud(ad);
  // The file is open before the connection: its entry follows a second after the user's.
  QObject::connect(&cloud, &CloudController::viewingOnlyStatusChanged, &app, [&](bool viewingOnly) {
    static bool told = false;
    if (viewingOnly || told || !ad.hasFullAccess()) return;
    told = true;
    std::printf("editing\n");
    std::fflush(stdout);
  });
  cloud.setupConnectionObserver();
  return app.exec();
}
