#pragma once

#include "intake/AudioConversion.h"
#include "intake/AudioUpload.h"
#include "model/QBModelFwd.h"
#include "platform/service/ServiceLauncher.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class AppState;
class LocalFileData;

// Converts the submitted pending files one after another to mono AAC, uploads each to the
// transcription service's storage, checks the storage's entity tag against the file's MD5 and
// creates the file's record; each verified file leaves the pending list. Conversions run on a
// worker (AudioConverter); everything else, and every signal, happens on the main thread.
class QBFileProcessor : public QObject {
  Q_OBJECT

 public:
  explicit QBFileProcessor(AppState& ad, QObject* parent = nullptr);
  ~QBFileProcessor() override;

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

  // The seams (not owned; by default the processor's own conversion on the media layer and upload
  // over the network).
  void setConverter(AudioConverter* converter) { converter_ = converter; }
  void setUploader(AudioUploader* uploader) { uploader_ = uploader; }
  // The signed-in user's ID token for the upload request; an empty token is an upload failure.
  using TokenDone = std::function<void(const QByteArray& idToken)>;
  using IdTokenSource = std::function<void(TokenDone done)>;
  void setIdTokenSource(IdTokenSource source) { idTokenSource_ = std::move(source); }
  // Where a new file's channel choice and media locations are kept (not owned; none in some tests).
  void setLocalFileData(LocalFileData* localFileData) { localFileData_ = localFileData; }

  bool isProcessing() const { return isProcessing_; }
  // The file being processed; kept after a stop, cleared when a run ends with the queue empty.
  const QBFilePendingPtr& fileCurrent() const { return fileCurrent_; }
  double lastProgressValue() const { return lastProgressValue_; }
  bool uploadRequestInFlight() const { return uploadRequestInFlight_; }
  bool uploadInFlight() const { return uploadInFlight_; }

  // Starts a run over AppState::filesToProcess once the service is checked; does nothing while a
  // run is going on.
  void startProcessing();
  // Takes the next file from the queue, or ends the run when it is empty.
  void processNextFile();
  // Ends the run at once: the conversion cancelled, the queue emptied, both upload steps cancelled
  // and the current file's converted audio deleted.
  void stopProcessing();
  void cancelProcessing();
  // Quitting: cancels the conversion and waits at most `boundMs` for its worker (the processor's
  // own converter; one set from outside is its setter's to wait for). True when it is idle.
  bool stopConverting(int boundMs);
  // The file's record (and local data and thumbnail), written once its audio is verified.
  void createNewFileWithPendingFile(const QBFilePendingPtr& pending);
  // The upload-failure alert; its dismissal stops the run.
  void uploadErrorHappened();
  // The window closed the alert `id` (from alertRequested).
  void alertDismissed(int id);

 signals:
  // The pending list updates its buttons and rows (and, when the run ended, redraws the list).
  void processingStateChanged(bool isProcessing);
  // A row of the pending table: its status text, its bar (animated to the value), its option
  // controls hidden while it is processed, and its removal once the file is verified.
  void rowStatusChanged(const QBFilePendingPtr& pending, const QString& text);
  void rowProgressAnimated(const QBFilePendingPtr& pending, double value);
  void rowControlsHidden(const QBFilePendingPtr& pending);
  void rowRemoved(const QBFilePendingPtr& pending, int row);
  // A file went back into the pending list (its record could not be written).
  void pendingFileReturned(const QBFilePendingPtr& pending);
  // A critical alert sheet; the window calls alertDismissed(id) when the user closes it.
  void alertRequested(int id, const QString& messageText, const QString& informativeText);

 private:
  enum class AfterAlert { NextFile, Stop, Nothing };
  void showAlert(const QString& message, const QString& informative, AfterAlert after);
  bool isCurrent(quint64 run, const QBFilePendingPtr& pending) const;
  void conversionFinished(quint64 run, const QBFilePendingPtr& pending, bool success,
                          const std::optional<ConversionError>& error);
  void requestUploadAddress(quint64 run, const QBFilePendingPtr& pending);
  void uploadAddressReceived(quint64 run, const QBFilePendingPtr& pending, const service::ServiceResponse& response);
  void uploadFinished(quint64 run, const QBFilePendingPtr& pending, const AudioUploader::PutResult& result);
  void uploadVerified(quint64 run, const QBFilePendingPtr& pending);
  void recordFailed(const QBFilePendingPtr& pending, const QString& reason);
  QString convertedPath(const QBFilePendingPtr& pending) const;

  AppState& ad_;
  QString queueLabel_;
  QString outputFolder_;
  service::TranscriptionServiceLauncher* serviceLauncher_ = nullptr;
  QUrl remoteServiceBase_;
  service::TranscriptionServiceEndpoint transcriptionService_;

  std::unique_ptr<MediaAudioConverter> ownConverter_;
  std::unique_ptr<NetworkAudioUploader> ownUploader_;
  AudioConverter* converter_ = nullptr;
  AudioUploader* uploader_ = nullptr;
  IdTokenSource idTokenSource_;
  LocalFileData* localFileData_ = nullptr;

  bool isProcessing_ = false;
  // Moves on with every start and stop: work of an earlier run that comes back late is dropped.
  quint64 run_ = 0;
  std::atomic<bool> cancelled_{false};
  // Written from the conversion's thread, reset on the main thread before each conversion.
  std::atomic<double> lastProgressValue_{0};
  QBFilePendingPtr fileCurrent_;
  bool uploadRequestInFlight_ = false;
  bool uploadInFlight_ = false;
  struct PendingAlert {
    AfterAlert after;
    quint64 run;
  };
  QHash<int, PendingAlert> alerts_;
  int nextAlertId_ = 0;
};
