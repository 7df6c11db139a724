/*
 * Takes files from their markers to a stored transcript, one job at a time. A marker is queued,
 * its record read and judged, and a job worth running goes to a worker thread, whose result is
 * posted back to the runner's own thread and written to the store. The busy_ flag spans this whole
 * chain of callbacks, and the answer to the closing write starts the next job. The worker shares
 * only the loader, the recogniser and the cancel flag with the runner, so it must be joined before
 * the runner goes.
 */
#include "JobRunner.h"

#include "cloud/MetadataTree.h"
#include "model/QBTimeConversions.h"
#include "platform/media/SpeechAudio.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcJobs, "nivora.localservice.jobs")

using clouddb::Snapshot;
using clouddb::Value;

namespace localservice {

namespace {

class UploadedObject final : public UploadedAudio {
 public:
  explicit UploadedObject(std::unique_ptr<SpeechAudioReader> reader) : reader_(std::move(reader)) {}
  bool next(std::vector<float>& block) override { return reader_->read(block); }
  qint64 statedDurationMs() const override { return reader_->statedDurationMs(); }
  QString error() const override { return reader_->error(); }

 private:
  std::unique_ptr<SpeechAudioReader> reader_;
};

// The blocks of `audio` up to `limit` samples; the block that would pass it is not handed out.
class LimitedBlocks final : public AudioBlocks {
 public:
  LimitedBlocks(AudioBlocks& audio, qint64 limit) : audio_(audio), limit_(limit) {}
  bool next(std::vector<float>& block) override {
    // Once over the limit the source is not read again, and further calls keep answering false.
    if (overLimit_ || !audio_.next(block)) return false;
    read_ += qint64(block.size());
    // The block is counted before it is handed out: with a limit of 10 samples, blocks of 6 and 6
    // give one block and then the end, while 6 and 4 both pass.
    overLimit_ = read_ > limit_;
    if (overLimit_) block.clear();
    return !overLimit_;
  }
  // next() answers false both at the limit and at the ordinary end of the audio; this tells the
  // two apart.
  bool overLimit() const { return overLimit_; }

 private:
  AudioBlocks& audio_;
  qint64 limit_;
  qint64 read_ = 0;
  bool overLimit_ = false;
};

}  // namespace

AudioLoader uploadedAudioLoader() {
  return [](const QString& path, QString* error) -> std::unique_ptr<UploadedAudio> {
    std::unique_ptr<SpeechAudioReader> reader = SpeechAudioReader::openUpload(path, error);
    if (!reader) return nullptr;
    return std::make_unique<UploadedObject>(std::move(reader));
  };
}

Transcription transcribeUpload(const QString& path, const AudioLoader& loader, SpeechRecognizer& recognizer,
                               const RecognitionRequest& request, const std::atomic<bool>& cancel) {
  Transcription result;
  const std::unique_ptr<UploadedAudio> audio = loader(path, &result.error);
  if (!audio) {
    // finished() knows a failure only by a non-empty error, so a loader that gives no reason still
    // needs a message, or the job would be stored as an empty transcript.
    if (result.error.isEmpty()) result.error = QStringLiteral("The uploaded audio could not be read.");
    return result;
  }
  // Audio that states no duration (-1) passes here and is held to the limit by LimitedBlocks
  // instead.
  if (audio->statedDurationMs() > kLongestAudioMs) {
    result.error = tooLongMessage();
    return result;
  }
  // Twelve hours are 43,200,000 ms; at 16,000 samples a second, for example, that makes
  // 691,200,000 samples. The integer division needs a rate that is a multiple of 1000.
  LimitedBlocks limited(*audio, kLongestAudioMs * (SpeechAudioReader::kSampleRate / 1000));
  result.words = recognizer.recognize(limited, request, cancel);
  if (limited.overLimit()) {
    result.error = tooLongMessage();
  } else if (!audio->error().isEmpty()) {
    result.error = audio->error();
  }
  if (!result.error.isEmpty()) result.words.clear();
  return result;
}

JobRunner::JobRunner(clouddb::Database& database, SpeechRecognizer& recognizer, QString bucketBase,
                     QString bucketFolder, AudioLoader loader, QObject* parent)
    : QObject(parent),
      database_(database),
      recognizer_(recognizer),
      bucketBase_(std::move(bucketBase)),
      bucketFolder_(std::move(bucketFolder)),
      loader_(std::move(loader)) {}

JobRunner::~JobRunner() { stop(); }

// The flags are reset before observing, because a marker heard while stopped_ is still true would
// be queued but not started by next().
void JobRunner::start() {
  if (!stopped_) return;
  stopped_ = false;
  cancel_ = false;
  // A child-added observer hears the markers present in key order, then each new one.
  markers_ = database_.reference(metadata::kFilesNew)
                 .observeEvent(clouddb::EventType::ChildAdded, [this](const Snapshot& marker) { enqueue(marker.key()); });
}

// The observer goes first so that no new marker is queued. cancel_ must be set before the join,
// which otherwise waits for the recognition to run its full course, and stopped_ makes finished()
// ignore a result already posted.
void JobRunner::stop() {
  if (markers_ != 0) {
    database_.reference(metadata::kFilesNew).removeObserver(markers_);
    markers_ = 0;
  }
  stopped_ = true;
  queue_.clear();
  cancel_ = true;
  joinWorker();
}

void JobRunner::joinWorker() { worker_.join(); }

void JobRunner::enqueue(const QString& fileKey) {
  // A marker is taken once per run: one kept for an unsupported language must not loop.
  if (!seen_.insert(fileKey).second) return;
  queue_.push_back(fileKey);
  listQueuedFile(fileKey);
  next();
}

void JobRunner::listQueuedFile(const QString& fileKey) {
  QPointer<JobRunner> self(this);
  // If this read fails nothing is lost: the update written when the file's turn comes lists it for
  // the owner too.
  database_.reference(metadata::kFiles).child(fileKey).readOnce([self, fileKey](const Snapshot& snapshot) {
    if (!self || self->stopped_ || !snapshot.exists()) return;
    const JobRecord record = jobRecordFromValue(fileKey, snapshot.value());
    // Only a file this service will take (or keep waiting for a language): what it drops stays out.
    const JobDecision decision =
        decideJob(record, self->recognizer_, objectAddressForFile(self->bucketBase_, fileKey));
    if (decision != JobDecision::Run && decision != JobDecision::UnsupportedLanguage) return;
    self->database_.rootReference().updateChildValues(queuedUpdate(record));
  });
}

void JobRunner::next() {
  if (busy_ || stopped_ || queue_.empty()) return;
  // Stays set through the read, the worker and the closing write. It is cleared only when the read
  // fails or the write is answered, so a new branch in judge() has to end in write() or the queue
  // stalls.
  busy_ = true;
  const QString fileKey = queue_.front();
  queue_.pop_front();
  QPointer<JobRunner> self(this);
  database_.reference(metadata::kFiles).child(fileKey).readOnce(
      [self, fileKey](const Snapshot& snapshot) {
        // A missing record is passed on as an empty Value, which decideJob answers with
        // DropMarker, so the orphaned marker is removed.
        if (self) self->judge(fileKey, snapshot.exists() ? snapshot.value() : Value());
      },
      [self, fileKey](const clouddb::Error&) {
        if (!self) return;
        qCWarning(lcJobs) << "the record of" << fileKey << "cannot be read";
        // Nothing is written and jobEnded is not emitted; the marker stays in the store and the
        // queue moves on.
        self->busy_ = false;
        self->next();
      });
}

// Judges the record as it stands now, not as listQueuedFile() saw it, since it may have changed
// while the file waited.
void JobRunner::judge(const QString& fileKey, const Value& value) {
  const JobRecord record = jobRecordFromValue(fileKey, value);
  const QString objectAddress = objectAddressForFile(bucketBase_, fileKey);
  switch (decideJob(record, recognizer_, objectAddress)) {
    case JobDecision::DropMarker:
      write(fileKey, {{metadata::kFilesNew + u'/' + fileKey, Value()}});
      return;
    case JobDecision::UnsupportedLanguage:
      qCInfo(lcJobs) << "no recognition for language" << record.language << "of" << fileKey;
      write(fileKey, unsupportedLanguageUpdate(record));
      return;
    case JobDecision::ForeignUrl:
      // Never follow an address the service did not give: the object is not opened.
      qCWarning(lcJobs) << "the record of" << fileKey << "names an object elsewhere";
      write(fileKey, failureUpdate(record, QStringLiteral("The uploaded audio is not held by this service.")));
      return;
    case JobDecision::Run:
      run(record);
      return;
  }
}

void JobRunner::run(const JobRecord& record) {
  database_.rootReference().updateChildValues(startUpdate(record));
  // The previous worker has to be joined before worker_ is replaced. It posted its result before
  // this job could start, so the wait is short.
  joinWorker();
  // The path is built from the file key; the record's url is only compared, never opened.
  const QString path = QDir(bucketFolder_).filePath(record.fileKey + QStringLiteral(".m4a"));
  RecognitionRequest request{record.language, record.customWords, record.diarisation};
  QPointer<JobRunner> self(this);
  // The record, path and request are copied into the thread. The bare `this` serves for loader_,
  // recognizer_ and cancel_, and holds because the destructor calls stop(), which joins the
  // worker.
  worker_ = OwnedThread(QStringLiteral("transcription job"), [this, self, record, path, request] {
    Transcription transcription = transcribeUpload(path, loader_, recognizer_, request, cancel_);
    // A cancelled recognition may return part of the words with no error, which would otherwise be
    // stored as a finished transcript.
    if (cancel_) return;
    // Queued, so that finished() runs on the runner's thread, where the store may be touched.
    QMetaObject::invokeMethod(
        self.data(), [self, record, transcription = std::move(transcription)]() mutable {
          if (self) self->finished(record, std::move(transcription));
        },
        Qt::QueuedConnection);
  });
}

void JobRunner::finished(const JobRecord& record, Transcription transcription) {
  // A result posted just before stop() can still arrive after it. Dropping it leaves the record at
  // 20, a status decideJob accepts again.
  if (stopped_) return;
  if (!transcription.error.isEmpty()) {
    qCWarning(lcJobs) << "job" << record.fileKey << "failed:" << transcription.error;
    write(record.fileKey, failureUpdate(record, transcription.error));
    return;
  }
  // Audio without any words is a success too: it is stored as an empty transcript, not as a
  // failure.
  write(record.fileKey,
        completionUpdate(record, transcriptFromWords(transcription.words, [] { return createUUID(); })));
}

void JobRunner::write(const QString& fileKey, Update update) {
  QPointer<JobRunner> self(this);
  database_.rootReference().updateChildValues(std::move(update), [self, fileKey](const clouddb::Error& error,
                                                                                const clouddb::Reference&) {
    if (!self) return;
    if (error) qCWarning(lcJobs) << "the update of job" << fileKey << "was refused:" << error.message;
    // Cleared even when the update was refused, so one bad write does not hold up the queue, and
    // before jobEnded, so a slot asking isIdle() no longer counts this job.
    self->busy_ = false;
    emit self->jobEnded(fileKey);
    self->next();
  });
}

}  // namespace localservice

#include "moc_JobRunner.cpp"
