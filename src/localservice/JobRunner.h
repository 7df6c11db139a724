#pragma once

#include "JobRecords.h"
#include "SpeechRecognizer.h"

#include "platform/clouddb/Database.h"
#include "platform/system/OwnedThread.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace localservice {

// An uploaded object opened for recognition: its samples in blocks, the duration its container
// states, and why its reading stopped early.
class UploadedAudio : public AudioBlocks {
 public:
  virtual qint64 statedDurationMs() const = 0;  // -1: none stated
  virtual QString error() const = 0;            // empty unless reading failed
};

// Opens the object at `path`, or says in `*error` why it cannot. Runs on the job's worker thread.
using AudioLoader = std::function<std::unique_ptr<UploadedAudio>(const QString& path, QString* error)>;
// The service's loader: the object as an upload (SpeechAudioReader::openUpload).
AudioLoader uploadedAudioLoader();

// What a job's recognition came to: the words, or a message for the user.
struct Transcription {
  std::vector<RecognizedWord> words;
  QString error;
};
// A job's work between the record's judgement and its write: opens the object, refuses audio
// whose stated length passes kLongestAudioMs before recognising any of it, and recognises the
// rest block by block; a reading that passes the limit after all (a header that lied) or fails
// part-way ends the job with its message, not with the words heard so far.
Transcription transcribeUpload(const QString& path, const AudioLoader& loader, SpeechRecognizer& recognizer,
                               const RecognitionRequest& request, const std::atomic<bool>& cancel);

// Runs transcription jobs one at a time, in the order their markers (files_new/<f>) appear, through
// a database client acting with the service role. The store is touched on the main thread only;
// decoding and recognition run on a worker thread. Each job: the record is read and judged, status
// 20 is written with the owner's listing, the object is decoded and recognised, and the transcript
// lands with status 30 and the marker's removal in one write.
class JobRunner final : public QObject {
  Q_OBJECT
 public:
  // `bucketBase`: this service's address of the bucket (records name their object by it);
  // `bucketFolder`: where the objects are on disk. Neither the database nor the recogniser is owned.
  JobRunner(clouddb::Database& database, SpeechRecognizer& recognizer, QString bucketBase, QString bucketFolder,
            AudioLoader loader, QObject* parent = nullptr);
  ~JobRunner() override;

  // Takes up every marker present and each one that appears later.
  void start();
  // Stops observing and cancels the running recognition (its job stays at 20 and is taken up at
  // the next start). Waits for the worker.
  void stop();

  bool isIdle() const { return !busy_ && queue_.empty(); }

 signals:
  // A job ended (finished, kept waiting, failed or dropped) and its write was acknowledged.
  void jobEnded(const QString& fileKey);

 private:
  // Puts a file waiting for its turn into its owner's list at once.
  void listQueuedFile(const QString& fileKey);
  void enqueue(const QString& fileKey);
  void next();
  void judge(const QString& fileKey, const clouddb::Value& record);
  void run(const JobRecord& record);
  void finished(const JobRecord& record, Transcription transcription);
  void write(const QString& fileKey, Update update);
  void joinWorker();

  clouddb::Database& database_;
  SpeechRecognizer& recognizer_;
  QString bucketBase_;
  QString bucketFolder_;
  AudioLoader loader_;
  clouddb::ObserverHandle markers_ = 0;
  std::deque<QString> queue_;
  std::set<QString> seen_;
  bool busy_ = false;
  bool stopped_ = true;
  OwnedThread worker_;
  std::atomic<bool> cancel_{false};
};

}  // namespace localservice
