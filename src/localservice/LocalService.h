#pragma once

#include "JobRunner.h"
#include "PocketSphinxRecognizer.h"
#include "UploadServer.h"

#include "platform/clouddb/Database.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace localservice {

// The service process's parts on one data folder: the lock, the upload server, the store client
// acting with the service role, the root "status" and the job runner. Main thread.
class LocalService final : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString dataFolder;
    int port = 0;
    QString projectId;  // the audience of the ID tokens upload requests carry
    // The team's networked store (its gateway's wss:// address, ws:// on this computer only);
    // empty: the data folder's own store file. The service signs in to it with the key in
    // `serviceKeyFile`, a file readable by its owner only that never ships with the program.
    QUrl storeUrl;
    QString serviceKeyFile;
    QString caCertificateFile;  // a team's own certificate authority for the gateway (PEM)
    // The key that signs the accounts' ID tokens; empty: the data folder's accounts' key.
    QString accountsPublicKeyFile;
  };
  // The store settings of `file` (JSON: "storeUrl", "serviceKeyFile", "caCertificateFile",
  // "accountsPublicKeyFile", each optional) over `options`; a missing file leaves them as they are.
  // False, with `problem`, when the file cannot be read or is not such an object.
  static bool readStoreSettings(const QString& file, Options& options, QString* problem);
  explicit LocalService(Options options, QObject* parent = nullptr);
  ~LocalService() override;

  enum class StartResult { Started, AlreadyRunning, Failed };
  // On Failed, `*problem` says why.
  StartResult start(QString* problem);
  // Writes "unavailable", waits (bounded) for the store to take it, then stops the jobs and the
  // server.
  void stop();

  QString apiBase() const;
  QString serviceFolder() const;

  // How long a server thread waits for the store's answer about a file.
  static constexpr int kLookupLimitMs = 10000;

 private:
  struct FileLookups;
  // What the store holds for `fileKey`, for the upload server: asked of the main thread's store
  // client; waits at most kLookupLimitMs, and nothing once the service stops. Any thread but the
  // main one.
  std::optional<StoredFile> storedFile(const QString& fileKey);
  void readStoredFile(const QString& fileKey, std::function<void(std::optional<StoredFile>)> done);
  bool writeEndpoint(QString* problem);
  // The data folder's store file, or the networked store signed in with the service key.
  std::shared_ptr<clouddb::Store> openStore(QString* problem) const;
  std::optional<QByteArray> uploadSecret(QString* problem);
  void setRootStatus(const QString& status, bool wait);
  void releaseLock();

  Options options_;
  std::shared_ptr<FileLookups> lookups_;
  int lockFd_ = -1;  // the service folder's lock file, locked while this process serves it
  std::unique_ptr<UploadServer> server_;
  std::unique_ptr<clouddb::Database> database_;
  PocketSphinxRecognizer recognizer_;
  std::unique_ptr<JobRunner> runner_;
};

}  // namespace localservice
