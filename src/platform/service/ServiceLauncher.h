#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace service {

// Where the transcription service is reached: its HTTP API (`GET {api}/make-upload-request`) and the
// base of its bucket (an object's address is `{bucket}/<name>`). Both empty when there is none.
struct TranscriptionServiceEndpoint {
  QUrl api;
  QUrl bucket;
  bool isValid() const { return !api.isEmpty() && api.isValid() && !bucket.isEmpty() && bucket.isValid(); }
  bool operator==(const TranscriptionServiceEndpoint&) const = default;
};

// Makes sure the local transcription service of a data folder answers, starting it when needed.
// The application's tests give a fake, so they never start the service.
class TranscriptionServiceLauncher {
 public:
  // The running service's endpoint, or an invalid one when it cannot be had.
  using Done = std::function<void(const TranscriptionServiceEndpoint& endpoint)>;
  virtual ~TranscriptionServiceLauncher() = default;
  virtual void ensureRunning(Done done) = 0;
};

// Checks `GET /health` at the address of `<data>/service/endpoint.json`; otherwise starts the
// program as a child that ends with this process and takes the address it prints. Main thread.
class ServiceLauncher final : public QObject, public TranscriptionServiceLauncher {
  Q_OBJECT
 public:
  struct Options {
    QString dataFolder;
    QString program;  // nivora-service, beside the application's executable unless given
    QString projectId;
    int startTimeoutMs = 30000;
  };
  explicit ServiceLauncher(Options options, QObject* parent = nullptr);
  ~ServiceLauncher() override;

  void ensureRunning(Done done) override;
  // The addresses in the data folder's endpoint file, when both are loopback http addresses of
  // one server; an invalid endpoint otherwise.
  static TranscriptionServiceEndpoint endpoint(const QString& dataFolder);
  // `<data>/service`: the service's own folder (its lock, upload key, endpoint file and bucket),
  // which the service keeps private itself.
  static QString serviceFolder(const QString& dataFolder);
  static QString defaultProgram();

 private:
  void checkHealth(const QUrl& api, std::function<void(bool)> answered);
  void startChild();
  void finish(const TranscriptionServiceEndpoint& endpoint);

  Options options_;
  std::unique_ptr<QProcess> child_;
  std::vector<Done> waiting_;
  QByteArray output_;
};

}  // namespace service
