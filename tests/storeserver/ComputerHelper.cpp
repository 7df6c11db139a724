// One computer of a team on the networked store: the application's presence and file-record
// controllers without a window, signed in as one user through a gateway, with the file open in the
// transcript view. Its system id and data folder come from the environment's overrides
// (NIVORA_SYSTEM_ID, NIVORA_DATA_DIR), as two computers would each have their own.
//   storeserver_computer_helper <gateway url> <ID token file> <file uuid>
// It prints one line per thing a user would see:
//   "editing" / "viewing"   the file's access once decided (and again whenever it changes)
//   "alert <message>"       an alert the window would show ("File has been updated", ...)
//   "edited"                the store took the edit asked for by the line "edit" on standard input
#include "state/AppState.h"
#include "cloud/CloudController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileLibraryInterfaces.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/PresenceHost.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBFile.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/RemoteStore.h"
#include "platform/system/AppPaths.h"
#include "platform/system/SystemId.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// What the window would show, as lines.
struct PrintingHost : PresenceHost {
  void connectionStatusChanged() override {}
  void viewingOnlyStatusShown(bool, bool, bool) override {}
  bool viewingOnlyPopoverShown() const override { return false; }
  void showViewingOnlyPopover(const QString&, int) override {}
  void closeViewingOnlyPopover() override {}
  void showFileAccessChangedAlert(const QString& message, const QString&, std::function<void()> ok) override {
    say(QStringLiteral("alert ") + message);
    if (ok) ok();
  }
  void reloadFile(const QBFilePtr&) override {}
};

// The uid an ID token names (the gateway checks the token; this only needs the name).
QString subjectOf(const QByteArray& token) {
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) return {};
  const QByteArray payload =
      QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QJsonDocument::fromJson(payload).object().value(QStringLiteral("sub")).toString();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: storeserver_computer_helper <gateway url> <ID token file> <file uuid>\n");
    return 2;
  }
  QFile tokenFile(QString::fromLocal8Bit(argv[2]));
  if (!tokenFile.open(QIODevice::ReadOnly)) return 2;
  const QByteArray token = tokenFile.readAll().trimmed();
  const QString uid = subjectOf(token);
  const QString uuid = QString::fromLocal8Bit(argv[3]);

  clouddb::RemoteStoreOptions remote;
  remote.url = QUrl(QString::fromLocal8Bit(argv[1]));
  remote.reconnectMs = 200;
  clouddb::Database db(std::make_shared<clouddb::RemoteStore>(remote), QStringLiteral("computer"));
  db.setIdToken(token);

  AppState ad;
  ad.setFbRef(db.rootReference());
  ad.setFilesMetadataRef(ad.fbRef().child(QStringLiteral("files")));
  ad.setUsersOnlineMetadataRef(ad.fbRef().child(QStringLiteral("users_online")));
  ad.setFilesOpenMirrorMetadataRef(ad.fbRef().child(QStringLiteral("files_open_mirror")));
  ad.setSystemID(SystemId::systemId());
  ad.setAppVersionString(QStringLiteral("9.9.9"));
  ad.setCurrentUser(std::make_shared<auth::AuthUser>(uid, QString(), QStringList()));
  ad.setCurrentMode(QBViewingModeTranscript);

  UserDefaults defaults(AppPaths::settingsFile());
  LocalFileData localData(defaults);
  QBVideoThumbnailManager thumbnails;
  MediaFileHelpers helpers(&ad);
  BuiltInOpenCaptionTemplateNames names(ad, defaults);
  FileRecordsController records(ad, localData, thumbnails, helpers);
  records.setOpenCaptionTemplateNames(&names);
  QObject::connect(&records, &FileRecordsController::externalUpdateAlertRequested, &app,
                   [](const QBFilePtr&, const QString& message, const QString&) { say(QStringLiteral("alert ") + message); });

  PrintingHost host;
  CloudController cloud(ad);
  cloud.setHost(&host);
  // Only the states presence decided: connected, with the file open, held here or elsewhere.
  QString shown;
  QObject::connect(&cloud, &CloudController::viewingOnlyStatusChanged, &app, [&](bool viewingOnly) {
    if (!ad.isConnected() || !ad.currentFile()) return;
    QString now;
    if (!viewingOnly && ad.hasFullAccess()) now = QStringLiteral("editing");
    if (viewingOnly && ad.otherSystemHeldFileAccess()) now = QStringLiteral("viewing");
    if (now.isEmpty() || now == shown) return;
    shown = now;
    say(now);
  });
  cloud.setupConnectionObserver();

  // Opens the file as the application does: one read of its record, then its presence.
  const clouddb::Reference fileRef = db.reference(QStringLiteral("files/") + uuid);
  fileRef.readOnce([&](const clouddb::Snapshot& snapshot) {
    const QBFilePtr file = records.createFileFromSnapshot(snapshot, uuid, makeDatabaseReference(fileRef));
    ad.appendFile(file);
    ad.setCurrentFile(file);
    if (ad.isConnected()) cloud.currentFileUserOnlineAdd();
    cloud.updateViewingOnlyStatus();
  });

  // "edit": an edit of the open file, stamped as every edit of the application stamps it.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[64];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    if (!QByteArray(buffer, static_cast<int>(n)).contains("edit") || !ad.currentFile()) return;
    records.updateCurrentFileTimestamp();
    fileRef.child(QStringLiteral("name")).setValue(clouddb::Value(QStringLiteral("Edited elsewhere")),
                                                   [](const clouddb::Error& error, const clouddb::Reference&) {
                                                     say(error ? QStringLiteral("failed ") + error.message
                                                               : QStringLiteral("edited"));
                                                   });
  });
  return app.exec();
}
