#pragma once

#include "platform/service/ServiceLauncher.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class AppState;

// Converts pending files to compressed audio, uploads them and creates their file records, one at
// a time on its own serial queue.
class QBFileProcessor : public QObject {
  Q_OBJECT

 public:
  explicit QBFileProcessor(AppState& ad, QObject* parent = nullptr);

  AppState& ad() const { return ad_; }
  QString queueLabel() const { return queueLabel_; }
  // "Temporary Audio Files" in the application's data folder, created when missing.
  QString outputFolder() const { return outputFolder_; }

  // The transcription service the uploads go to: this computer's own service program, kept running
  // by `launcher` (not owned), or a remote service at the https `remoteBase` (its API at
  // `<base>/api`, its bucket at `<base>/bucket`, as the local program lays them out). With neither
  // (the application's tests) there is no service and nothing is started.
  void setTranscriptionService(service::TranscriptionServiceLauncher* launcher, const QUrl& remoteBase);
  // Runs at launch and before each run: makes sure the service answers (starting our own program
  // when it does not), then reports its endpoint on a later turn, invalid when it cannot be had.
  // `ready` may be empty.
  using ServiceReady = std::function<void(const service::TranscriptionServiceEndpoint&)>;
  void ensureTranscriptionService(ServiceReady ready);
  // The endpoint the last check found.
  const service::TranscriptionServiceEndpoint& transcriptionService() const { return transcriptionService_; }

 private:
  AppState& ad_;
  QString queueLabel_;
  QString outputFolder_;
  service::TranscriptionServiceLauncher* serviceLauncher_ = nullptr;
  QUrl remoteServiceBase_;
  service::TranscriptionServiceEndpoint transcriptionService_;
};
