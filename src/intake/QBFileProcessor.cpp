/*
 * Sends the queued files one after another: a file is converted to an .m4a, uploaded to a signed
 * address that the transcription service hands out, checked by its MD5 and recorded in the
 * database. The steps are chained by callbacks, and a step hands the file on once the one before
 * it has succeeded. A run number, the processing flag and the current file are shared by the
 * steps, so an answer that arrives after a stop is dropped. Failures become alerts, and what
 * follows an alert waits until it is dismissed. AppState holds both the queue and the visible
 * pending list, which are shortened at different times.
 */
#include "QBFileProcessor.h"

#include "state/AppState.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "intake/ClipComposition.h"
#include "intake/FileProcessing.h"
#include "model/QBFilePending.h"
#include "platform/auth/AuthClient.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcFileProcessor, "nivora.intake.processor")

namespace fp = fileprocessing;

QBFileProcessor::QBFileProcessor(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {
  queueLabel_ = QStringLiteral("%1 serialization queue").arg(QStringLiteral("QBFileProcessor(0x%1)").arg(quintptr(this), 0, 16));
  outputFolder_ = AppPaths::cacheFolder(QStringLiteral("Temporary Audio Files"));
  ownConverter_ = std::make_unique<MediaAudioConverter>();
  ownUploader_ = std::make_unique<NetworkAudioUploader>();
  converter_ = ownConverter_.get();
  uploader_ = ownUploader_.get();
}

QBFileProcessor::~QBFileProcessor() {
  if (converter_) converter_->cancel();
  if (uploader_) uploader_->cancel();
  // Waits for its worker, whose progress calls read this processor's value.
  ownConverter_.reset();
}

// Forgets the endpoint found so far, so an address from the old setting is not kept;
// ensureTranscriptionService must run again before an upload can start.
void QBFileProcessor::setTranscriptionService(service::TranscriptionServiceLauncher* launcher, const QUrl& remoteBase) {
  serviceLauncher_ = launcher;
  remoteServiceBase_ = remoteBase;
  transcriptionService_ = {};
}

// Stores the endpoint before calling `ready`, so the callback may already rely on
// transcriptionService_. A configured remote base wins over the launcher. The remote and
// no-launcher answers are posted, so in those cases `ready` runs after this method has returned.
void QBFileProcessor::ensureTranscriptionService(ServiceReady ready) {
  QPointer<QBFileProcessor> self(this);
  auto report = [self, ready = std::move(ready)](const service::TranscriptionServiceEndpoint& endpoint) {
    if (!self) return;
    self->transcriptionService_ = endpoint;
    if (ready) ready(endpoint);
  };
  if (!remoteServiceBase_.isEmpty()) {
    // Appends a folder to the base's path with exactly one added slash where none ends it: a base
    // path of /v1 or /v1/ both give /v1/api.
    const auto under = [this](const QString& folder) {
      QUrl address = remoteServiceBase_;
      QString path = address.path();
      if (!path.endsWith(u'/')) path += u'/';
      address.setPath(path + folder);
      return address;
    };
    const service::TranscriptionServiceEndpoint remote{under(QStringLiteral("api")), under(QStringLiteral("bucket"))};
    MainQueue::post(this, [report, remote] { report(remote); });
    return;
  }
  if (!serviceLauncher_) {
    // The empty endpoint still reaches `ready`. startProcessing ignores the value it gets, so a
    // missing service shows up in requestUploadAddress, after the conversion.
    MainQueue::post(this, [report] { report({}); });
    return;
  }
  serviceLauncher_->ensureRunning(std::move(report));
}

// --- The run -------------------------------------------------------------------------------------

void QBFileProcessor::startProcessing() {
  if (isProcessing_) return;
  ad_.setFilesAwaitingCreation({});
  isProcessing_ = true;
  lastProgressValue_ = 0;
  // Callbacks keep this number and compare it later. stopProcessing raises it too: run 1 stopped
  // makes it 2, the next start makes it 3, and a late answer holding 1 no longer matches.
  const quint64 run = ++run_;
  emit processingStateChanged(true);
  // With nothing queued the service is not started; processNextFile finds the empty queue and ends
  // the run at once, so listeners get true and then false.
  if (ad_.filesToProcess().empty()) {
    processNextFile();
    return;
  }
  // The service is checked (and our own program started when it is not running) before every run.
  QPointer<QBFileProcessor> self(this);
  ensureTranscriptionService([self, run](const service::TranscriptionServiceEndpoint&) {
    // Launching can take a while, and the user may have stopped or restarted meanwhile; then this
    // answer must not start a file.
    if (self && self->isProcessing_ && self->run_ == run) self->processNextFile();
  });
}

// Takes the front file off the queue before working on it, so a file that fails is not tried again
// in this run. It stays in the pending list until its upload is verified. An empty queue is the
// normal end of a run.
void QBFileProcessor::processNextFile() {
  std::vector<QBFilePendingPtr> queue = ad_.filesToProcess();
  if (queue.empty()) {
    stopProcessing();
    // Reset after stopProcessing, which needs the current file to find the converted audio to
    // delete and sets cancelled_ through cancelProcessing.
    fileCurrent_ = nullptr;
    cancelled_ = false;
    return;
  }
  const QBFilePendingPtr pending = queue.front();
  fileCurrent_ = pending;
  queue.erase(queue.begin());
  ad_.setFilesToProcess(std::move(queue));
  const quint64 run = run_;

  emit rowStatusChanged(pending, QStringLiteral("Converting"));
  emit rowProgressAnimated(pending, 0);
  emit rowControlsHidden(pending);
  lastProgressValue_ = 0;
  cancelled_ = false;

  if (!pending) {
    // A null entry is skipped on a later turn of the event loop instead of by a nested call, and a
    // stop in between still takes effect.
    MainQueue::post(this, [this, run] {
      if (isProcessing_ && run_ == run) processNextFile();
    });
    return;
  }
  // A uuid names a file in the temporary folder: only the plain form ever does.
  if (!fp::isValidFileUuid(pending->uuid())) {
    // With no URL convertedPath is empty, so neither the checks in conversionFinished nor the
    // deletion in stopProcessing touches a path built from the bad identifier.
    pending->setConvertedURL({});
    conversionFinished(run, pending, false,
                       ConversionError{QStringLiteral("“%1” could not be converted.").arg(pending->name()),
                                       QStringLiteral("The file's identifier is not valid. Remove it and add it again."), {}});
    return;
  }
  // Set before conversion starts, because the later steps and stopProcessing derive the path from
  // it through convertedPath.
  pending->setConvertedURL(QUrl::fromLocalFile(QDir(outputFolder_).filePath(pending->uuid() + QStringLiteral(".m4a"))));
  MediaAssetPtr asset = pending->asset();
  if (!MediaFileHelpers::isSimpleFile(pending->fileType()) && !asset) {
    // A multi-file clip without its composition gets one now.
    asset = clipcomposition::createAssetWithMediaFiles(pending->mediaFiles(),
                                                       MediaTime::make(pending->duration(), 1000), nullptr);
    pending->setAsset(asset);
    if (!asset) {
      conversionFinished(run, pending, false,
                         ConversionError{QStringLiteral("“%1” could not be converted.").arg(pending->name()),
                                         QStringLiteral("The clip's media could not be put together."), {}});
      return;
    }
  }
  const ConversionSource source = conversionSourceForPendingFile(*pending);
  QPointer<QBFileProcessor> self(this);
  auto progress = [self, run, pending, this](double fraction) {
    // The conversion's thread: only the atomic value is touched here.
    double last = lastProgressValue_.load();
    const std::optional<double> step = fp::conversionProgressStep(fraction, last);
    // If another progress call changed the value since it was loaded, the exchange fails and this
    // step is dropped, so an outdated reading does not overwrite a newer one.
    if (!step || !lastProgressValue_.compare_exchange_strong(last, *step)) return;
    MainQueue::post([self, run, pending, value = *step] {
      // Checked again on the main thread: by the time the posted call runs, the file may be
      // finished or the run stopped.
      if (self && self->isCurrent(run, pending)) emit self->rowProgressAnimated(pending, value);
    });
  };
  converter_->start(asset, source, convertedPath(pending), std::move(progress),
                    [self, run, pending](bool success, const std::optional<ConversionError>& error) {
                      if (self) self->conversionFinished(run, pending, success, error);
                    });
}

// All three parts are needed: the flag and the run number reject answers from a stopped run, and
// the file rejects late answers for an earlier file of the same run.
bool QBFileProcessor::isCurrent(quint64 run, const QBFilePendingPtr& pending) const {
  return isProcessing_ && run_ == run && fileCurrent_ == pending;
}

QString QBFileProcessor::convertedPath(const QBFilePendingPtr& pending) const {
  return pending ? pending->convertedURL().toLocalFile() : QString();
}

// Tests the outcome in order: stale, error, empty output, success. On an error the run stays
// active but idle until alertDismissed moves on to the next file.
void QBFileProcessor::conversionFinished(quint64 run, const QBFilePendingPtr& pending, bool success,
                                         const std::optional<ConversionError>& error) {
  // A stop has already deleted the converted file and ended the run: nothing to say.
  if (!isCurrent(run, pending)) return;
  cancelled_ = false;
  if (error) {
    const QString informative = !error->recoverySuggestion.isEmpty() ? error->recoverySuggestion : error->failureReason;
    showAlert(error->description, informative, AfterAlert::NextFile);
    return;
  }
  const QString path = convertedPath(pending);
  const QFileInfo converted(path);
  // A zero-byte result counts as a failure even when the converter reported success; it is deleted
  // here so that it is not uploaded.
  if (converted.exists() && converted.size() == 0) {
    QFile::remove(path);
    const ConversionError empty = emptyConversionError();
    showAlert(empty.description, empty.recoverySuggestion, AfterAlert::NextFile);
    return;
  }
  if (!success) return;
  requestUploadAddress(run, pending);
}

// --- Upload --------------------------------------------------------------------------------------

void QBFileProcessor::requestUploadAddress(quint64 run, const QBFilePendingPtr& pending) {
  // The upload needs a valid endpoint and then an ID token, which arrives by callback. The
  // endpoint is copied into that callback, so the request goes to the address that was checked
  // here.
  const service::TranscriptionServiceEndpoint endpoint = transcriptionService_;
  if (!endpoint.isValid()) {
    qCWarning(lcFileProcessor).noquote() << "Error: the transcription service is not available";
    uploadErrorHappened();
    return;
  }
  if (!idTokenSource_) {
    qCWarning(lcFileProcessor).noquote() << "Error: no signed-in user to upload for";
    uploadErrorHappened();
    return;
  }
  uploadRequestInFlight_ = true;
  QPointer<QBFileProcessor> self(this);
  idTokenSource_([self, run, pending, endpoint](const QByteArray& token) {
    // A stale token leaves uploadRequestInFlight_ alone: stopProcessing has already cleared it,
    // and a newer run may have set it again.
    if (!self || !self->isCurrent(run, pending)) return;
    if (token.isEmpty()) {
      self->uploadRequestInFlight_ = false;
      qCWarning(lcFileProcessor).noquote() << "Error: no ID token for the upload request";
      self->uploadErrorHappened();
      return;
    }
    self->uploader_->requestUploadAddress(endpoint.api, fp::objectName(pending->uuid()), token,
                                          [self, run, pending](const service::ServiceResponse& response) {
                                            if (self) self->uploadAddressReceived(run, pending, response);
                                          });
  });
}

void QBFileProcessor::uploadAddressReceived(quint64 run, const QBFilePendingPtr& pending,
                                            const service::ServiceResponse& response) {
  if (!isCurrent(run, pending)) return;
  uploadRequestInFlight_ = false;
  const QUrl api = transcriptionService_.api;
  if (!response.answered()) {
    qCWarning(lcFileProcessor).noquote() << QStringLiteral("Error: %1 (%2)").arg(response.error, fp::addressForLog(api));
    uploadErrorHappened();
    return;
  }
  // Any 2xx status is accepted, but the body must hold the signed address, so a 204 with no
  // content is an error as well.
  if (response.status < 200 || response.status > 299 || response.body.isEmpty()) {
    qCWarning(lcFileProcessor).noquote()
        << QStringLiteral("Error: bad server response, status %1 (%2)").arg(response.status).arg(fp::addressForLog(api));
    uploadErrorHappened();
    return;
  }
  const std::optional<QUrl> address = fp::signedUploadAddress(response.body, api);
  if (!address) {
    qCWarning(lcFileProcessor).noquote()
        << QStringLiteral("Error: the upload-request answer holds no usable signed address (%1)").arg(fp::addressForLog(api));
    uploadErrorHappened();
    return;
  }
  emit rowStatusChanged(pending, QStringLiteral("Uploading"));
  // Gives the row a starting value before the first byte count arrives; from then on
  // uploadProgress sets it.
  emit rowProgressAnimated(pending, 0.15);
  uploadInFlight_ = true;
  QPointer<QBFileProcessor> self(this);
  uploader_->put(
      *address, convertedPath(pending),
      [self, run, pending](qint64 sent, qint64 expected) {
        if (self && self->isCurrent(run, pending)) emit self->rowProgressAnimated(pending, fp::uploadProgress(sent, expected));
      },
      [self, run, pending](const AudioUploader::PutResult& result) {
        if (self) self->uploadFinished(run, pending, result);
      });
}

void QBFileProcessor::uploadFinished(quint64 run, const QBFilePendingPtr& pending, const AudioUploader::PutResult& result) {
  // Handled before the isCurrent test, since a stop makes the run stale before it cancels the
  // upload. stopProcessing does not clear uploadInFlight_, so it has to be cleared here.
  if (result.cancelled) {
    uploadInFlight_ = false;
    return;
  }
  if (!isCurrent(run, pending)) return;
  uploadInFlight_ = false;
  if (!result.transportError.isEmpty()) {
    qCWarning(lcFileProcessor).noquote() << QStringLiteral("Upload error from the storage is %1").arg(result.transportError);
    uploadErrorHappened();
    return;
  }
  // Only status 200 with an entity tag matching the local file's MD5 counts as stored. The hash is
  // read from the converted file, which must therefore still exist; uploadVerified deletes it
  // afterwards.
  if (result.status != 200 || !fp::entityTagMatches(result.entityTag, fp::md5HexOfFile(convertedPath(pending)))) {
    uploadErrorHappened();
    return;
  }
  uploadVerified(run, pending);
}

void QBFileProcessor::uploadVerified(quint64 run, const QBFilePendingPtr& pending) {
  QFile::remove(convertedPath(pending));
  // Set before createNewFileWithPendingFile, which builds the database record from this file
  // object.
  pending->setRemotePath(fp::objectAddress(transcriptionService_.bucket, fp::objectName(pending->uuid())).toString());
  createNewFileWithPendingFile(pending);
  std::vector<QBFilePendingPtr> list = ad_.filesPending();
  const auto found = std::find(list.begin(), list.end(), pending);
  if (found != list.end()) {
    // The row is taken before the erase, which invalidates the iterator. The signal follows the
    // list update, so listeners see the shortened list together with the row's old position.
    const int row = int(found - list.begin());
    list.erase(found);
    ad_.setFilesPending(std::move(list));
    emit rowRemoved(pending, row);
  }
  // The next file once the row's removal has had its turn.
  MainQueue::post(this, [this, run] {
    if (isProcessing_ && run_ == run) processNextFile();
  });
}

// Unlike a conversion error, which skips one file, an upload error ends the whole run once the
// alert is dismissed, and the files still queued are dropped from the queue.
void QBFileProcessor::uploadErrorHappened() {
  const QString host = transcriptionService_.bucket.host();
  showAlert(QStringLiteral("File could not be uploaded"),
            QStringLiteral("Please check that %1 can be reached from this computer.")
                .arg(host.isEmpty() ? QStringLiteral("the transcription service") : host),
            AfterAlert::Stop);
}

// --- Stop ----------------------------------------------------------------------------------------

void QBFileProcessor::cancelProcessing() {
  cancelled_ = true;
  if (converter_) converter_->cancel();
}

// Cancels, then waits at most `boundMs` for the processor's own converter and answers whether it
// finished. Without an own converter there is nothing to wait for, so the answer is true.
bool QBFileProcessor::stopConverting(int boundMs) {
  cancelProcessing();
  return ownConverter_ ? ownConverter_->waitForDone(boundMs) : true;
}

void QBFileProcessor::stopProcessing() {
  cancelProcessing();
  isProcessing_ = false;
  // The flag and the number change before the signal and before the uploader is cancelled, so
  // callbacks triggered by either already find the run over.
  ++run_;
  emit processingStateChanged(false);
  ad_.setFilesToProcess({});
  if (uploader_) uploader_->cancel();
  uploadRequestInFlight_ = false;
  if (fileCurrent_) {
    const QString path = convertedPath(fileCurrent_);
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
  }
}

// --- Alerts --------------------------------------------------------------------------------------

void QBFileProcessor::showAlert(const QString& message, const QString& informative, AfterAlert after) {
  const int id = ++nextAlertId_;
  alerts_.insert(id, {after, run_});
  emit alertRequested(id, message, informative);
}

void QBFileProcessor::alertDismissed(int id) {
  const auto found = alerts_.find(id);
  if (found == alerts_.end()) return;
  const PendingAlert alert = *found;
  // Copied and removed before acting, because processNextFile can raise a new alert and change the
  // table. A second dismissal of the same id then finds nothing.
  alerts_.erase(found);
  // An alert left open across a stop must not advance or end a later run.
  if (alert.run != run_ || !isProcessing_) return;
  if (alert.after == AfterAlert::NextFile) processNextFile();
  else if (alert.after == AfterAlert::Stop) stopProcessing();
}

// --- The record ----------------------------------------------------------------------------------

void QBFileProcessor::createNewFileWithPendingFile(const QBFilePendingPtr& pending) {
  if (!pending || pending->uuid().isEmpty()) return;
  const QString uuid = pending->uuid();
  const AuthUserPtr& user = ad_.currentUser();
  const clouddb::Reference root = ad_.fbRef();
  // A record must name its owner: without a signed-in user nothing is written.
  if (!user || user->uid().isEmpty() || !root.isValid()) {
    recordFailed(pending, QStringLiteral("No user is signed in."));
    return;
  }
  // Marked as awaiting before the write is sent, so that recordFailed can take the mark back
  // whenever the failure arrives.
  QSet<QString> awaiting = ad_.filesAwaitingCreation();
  awaiting.insert(uuid);
  ad_.setFilesAwaitingCreation(std::move(awaiting));
  if (localFileData_)
    localFileData_->saveLocalDataForFileUUID(uuid, true, true, 0, -1, pending->mediaFiles(), -1, std::nullopt, std::nullopt);
  if (pending->thumbnail() && ad_.videoThumbnailManager()) ad_.videoThumbnailManager()->saveThumbnail(pending->thumbnail(), uuid);

  const clouddb::Reference file = root.child(QStringLiteral("files/") + uuid);
  const clouddb::Reference words = file.child(QStringLiteral("custom_words"));
  std::map<QString, clouddb::Value> record =
      fp::newFileRecord(*pending, user->uid(), ad_.appVersionString(), metadata::createFirebaseDataFromMediaFiles(pending->mediaFiles()),
                        [&words] { return words.childByAutoId().key(); });
  QPointer<QBFileProcessor> self(this);
  // The files_new entry is written only after the record itself was saved, so it does not announce
  // a file whose record failed. A failure is logged even when the processor is gone by then.
  file.updateChildValues(std::move(record), [self, pending, root, uuid](const clouddb::Error& error, const clouddb::Reference&) {
    if (error) {
      qCWarning(lcFileProcessor).noquote() << QStringLiteral("Data could not be saved due to %1").arg(error.message);
      if (self) self->recordFailed(pending, error.message);
      return;
    }
    if (self) root.child(QStringLiteral("files_new/") + uuid).setValue(true, self->ad_.saveCompletion());
  });
}

// Undoes the awaiting mark and appends the file to the end of the pending list unless the same
// object is still there. The alert has no follow-up, so a run already on its next file continues.
void QBFileProcessor::recordFailed(const QBFilePendingPtr& pending, const QString& reason) {
  ad_.removeFileAwaitingCreation(pending->uuid());
  std::vector<QBFilePendingPtr> list = ad_.filesPending();
  if (std::find(list.begin(), list.end(), pending) == list.end()) {
    list.push_back(pending);
    ad_.setFilesPending(std::move(list));
    emit pendingFileReturned(pending);
  }
  showAlert(QStringLiteral("File could not be saved"),
            QStringLiteral("“%1” could not be saved: %2 It is back in the list; transcribe it again to send it once more.")
                .arg(pending->name(), reason.endsWith(u'.') ? reason : reason + u'.'),
            AfterAlert::Nothing);
}

#include "moc_QBFileProcessor.cpp"
