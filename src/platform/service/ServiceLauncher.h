#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace service {

// Makes sure the local transcription service of a data folder answers, starting it when needed.
// The application's tests give a fake, so they never start the service.
class TranscriptionServiceLauncher {
 public:
  // The service's base address ("http://127.0.0.1:PORT"), or an empty URL when it cannot be had.
  using Done = std::function<void(const QUrl& base)>;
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
  // The base in the endpoint file, when it names a loopback http address.
  static QUrl endpointBase(const QString& dataFolder);
  static QString defaultProgram();

 private:
  void checkHealth(const QUrl& base, std::function<void(bool)> answered);
  void startChild();
  void finish(const QUrl& base);

  Options options_;
  std::unique_ptr<QProcess> child_;
  std::vector<Done> waiting_;
  QByteArray output_;
};

}  // namespace service
