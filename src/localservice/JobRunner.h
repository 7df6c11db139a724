#pragma once

#include "JobRecords.h"
#include "SpeechRecognizer.h"

#include "platform/clouddb/Database.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace localservice {

// Decodes the object at `path` to 16 kHz mono samples, or says in `*error` why it cannot. Runs on
// the job's worker thread.
using AudioLoader = std::function<std::optional<std::vector<float>>(const QString& path, QString* error)>;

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
  void enqueue(const QString& fileKey);
  void next();
  void judge(const QString& fileKey, const clouddb::Value& record);
  void run(const JobRecord& record);
  void finished(const JobRecord& record, std::vector<RecognizedWord> words, const QString& error);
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
  std::thread worker_;
  std::atomic<bool> cancel_{false};
};

}  // namespace localservice
