#pragma once

#include "JobRunner.h"
#include "PocketSphinxRecognizer.h"
#include "UploadServer.h"

#include "platform/clouddb/Database.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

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
  };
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

 private:
  bool writeEndpoint(QString* problem);
  std::optional<QByteArray> uploadSecret(QString* problem);
  void setRootStatus(const QString& status, bool wait);

  Options options_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<UploadServer> server_;
  std::unique_ptr<clouddb::Database> database_;
  PocketSphinxRecognizer recognizer_;
  std::unique_ptr<JobRunner> runner_;
};

}  // namespace localservice
