#include "JobRunner.h"

#include "cloud/MetadataTree.h"
#include "model/QBTimeConversions.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcJobs, "nivora.localservice.jobs")

using clouddb::Snapshot;
using clouddb::Value;

namespace localservice {

JobRunner::JobRunner(clouddb::Database& database, SpeechRecognizer& recognizer, QString bucketBase,
                     QString bucketFolder, AudioLoader loader, QObject* parent)
    : QObject(parent),
      database_(database),
      recognizer_(recognizer),
      bucketBase_(std::move(bucketBase)),
      bucketFolder_(std::move(bucketFolder)),
      loader_(std::move(loader)) {}

JobRunner::~JobRunner() { stop(); }

void JobRunner::start() {
  if (!stopped_) return;
  stopped_ = false;
  cancel_ = false;
  // A child-added observer hears the markers present in key order, then each new one.
  markers_ = database_.reference(metadata::kFilesNew)
                 .observeEvent(clouddb::EventType::ChildAdded, [this](const Snapshot& marker) { enqueue(marker.key()); });
}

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

void JobRunner::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void JobRunner::enqueue(const QString& fileKey) {
  // A marker is taken once per run: one kept for an unsupported language must not loop.
  if (!seen_.insert(fileKey).second) return;
  queue_.push_back(fileKey);
  next();
}

void JobRunner::next() {
  if (busy_ || stopped_ || queue_.empty()) return;
  busy_ = true;
  const QString fileKey = queue_.front();
  queue_.pop_front();
  QPointer<JobRunner> self(this);
  database_.reference(metadata::kFiles).child(fileKey).readOnce(
      [self, fileKey](const Snapshot& snapshot) {
        if (self) self->judge(fileKey, snapshot.exists() ? snapshot.value() : Value());
      },
      [self, fileKey](const clouddb::Error&) {
        if (!self) return;
        qCWarning(lcJobs) << "the record of" << fileKey << "cannot be read";
        self->busy_ = false;
        self->next();
      });
}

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
  joinWorker();
  const QString path = QDir(bucketFolder_).filePath(record.fileKey + QStringLiteral(".m4a"));
  RecognitionRequest request{record.language, record.customWords, record.diarisation};
  QPointer<JobRunner> self(this);
  worker_ = std::thread([this, self, record, path, request] {
    QString error;
    std::vector<RecognizedWord> words;
    if (std::optional<std::vector<float>> samples = loader_(path, &error)) {
      words = recognizer_.recognize(*samples, request, cancel_);
    } else if (error.isEmpty()) {
      error = QStringLiteral("The uploaded audio could not be read.");
    }
    if (cancel_) return;
    QMetaObject::invokeMethod(
        self.data(), [self, record, words = std::move(words), error]() mutable {
          if (self) self->finished(record, std::move(words), error);
        },
        Qt::QueuedConnection);
  });
}

void JobRunner::finished(const JobRecord& record, std::vector<RecognizedWord> words, const QString& error) {
  if (stopped_) return;
  if (!error.isEmpty()) {
    qCWarning(lcJobs) << "job" << record.fileKey << "failed:" << error;
    write(record.fileKey, failureUpdate(record, error));
    return;
  }
  write(record.fileKey, completionUpdate(record, transcriptFromWords(words, [] { return createUUID(); })));
}

void JobRunner::write(const QString& fileKey, Update update) {
  QPointer<JobRunner> self(this);
  database_.rootReference().updateChildValues(std::move(update), [self, fileKey](const clouddb::Error& error,
                                                                                const clouddb::Reference&) {
    if (!self) return;
    if (error) qCWarning(lcJobs) << "the update of job" << fileKey << "was refused:" << error.message;
    self->busy_ = false;
    emit self->jobEnded(fileKey);
    self->next();
  });
}

}  // namespace localservice

#include "moc_JobRunner.cpp"
