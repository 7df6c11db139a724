/*
 * Runs a JobRunner on a memory or SQLite store, as the test parameter says, and checks what a
 * client reads afterwards. The fixture opens two databases on one store: serviceDb belongs to the
 * runner, while observerDb submits uploads and reads the results. A test submits a record with its
 * marker, starts a runner, waits for its jobs to end and then reads paths back. Recognition is
 * faked, and the audio is scripted unless a test turns on the service's own loader. The
 * TranscribeUpload test calls the job's work directly, with neither store nor runner.
 */
#include "localservice/JobRunner.h"
#include "localservice/ScriptedAudio.h"

#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace localservice;
using clouddb::Database;
using clouddb::Principal;
using clouddb::Snapshot;
using clouddb::Value;
using testsupport::waitUntil;

namespace {

const QString kBucket = QStringLiteral("http://127.0.0.1:8000/bucket");
const QString kOwner = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");
const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// A gate the recognising thread waits at until the main thread opens it (bounded).
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate is checked before sleeping, so a release that came earlier is not lost. After
    // 30 seconds the wait ends anyway, and the job goes on instead of hanging the test.
    cv.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
  }
  void release() {
    {
      // The flag changes under the mutex; otherwise a waiter that had just found it false could
      // miss the notification and sleep until its time runs out.
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

// 16 samples per millisecond is the 16 kHz rate in which job audio is counted; it turns the length
// limit into a number of samples.
constexpr qint64 kSamplesPerMs = 16;
const QString kTooLong =
    QStringLiteral("The uploaded audio is longer than 12 hours, the longest this service transcribes.");


// A 440 Hz tone of `seconds` as AAC in MPEG-4, as the application uploads its audio.
bool makeTone(const QString& path, double seconds) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                QStringLiteral("-c:a"), QStringLiteral("aac"), path});
  // The order matters: the exit code means something only once the process has finished, and
  // finished normally. A program that cannot be started also gives false here.
  return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as a failure, and the file is closed when it goes out of scope.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The parameter picks the store: false for memory, true for an SQLite file in the test's own
// directory.
class JobRunnerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    if (GetParam()) {
      store = std::make_shared<clouddb::SqliteStore>(dir.filePath(QStringLiteral("database.sqlite")));
    } else {
      store = std::make_shared<clouddb::MemoryStore>();
    }
    serviceDb = std::make_unique<Database>(store, QStringLiteral("service"));
    serviceDb->setPrincipal(Principal::service());
    observerDb = std::make_unique<Database>(store, QStringLiteral("observer"));
    // Both clients hold the service principal, so the observer stands for a second session and not
    // for a user with fewer rights.
    observerDb->setPrincipal(Principal::service());
    recognizer.words = {{QStringLiteral("Hello"), 100, 400, 0.9}, {QStringLiteral("world."), 450, 900, 0.9}};
  }
  void TearDown() override {
    // The runner was built on *serviceDb, so it has to go before the database it refers to.
    runner.reset();
    serviceDb.reset();
    observerDb.reset();
  }

  void submit(const QString& language, const QString& url, qint64 status = 10, const QString& key = kKey) {
    const Value record(Value::Object{{QStringLiteral("status"), status},
                                     {QStringLiteral("owner"), kOwner},
                                     {QStringLiteral("language"), language},
                                     {QStringLiteral("url"), url},
                                     {QStringLiteral("duration"), 1.0}});
    // This replaces the whole record, so submitting a key again also clears the service_status of
    // an earlier run. The failure test needs that: with "failed" left over, the first failure of
    // its next case would already count as the second.
    observerDb->reference(QStringLiteral("files")).child(key).setValue(record);
    bool written = false;
    // The marker is what makes a file a job, so it is written after the record, and its callback
    // is the one waited for before a runner is started.
    observerDb->reference(QStringLiteral("files_new")).child(key).setValue(true, [&](const clouddb::Error&, const auto&) {
      written = true;
    });
    ASSERT_TRUE(waitUntil([&] { return written; }));
  }

  // Starts a runner (a restarted service) and waits until it has ended `jobs` jobs.
  void runJobs(int jobs = 1) {
    startRunner();
    // Both conditions are needed: an idle runner may be one that has not taken up its first job
    // yet, and an ended job may leave others running.
    ASSERT_TRUE(waitUntil([&] { return ended_ >= jobs && runner->isIdle(); }));
  }

  // Starts a runner without waiting; `ended_` counts the jobs it ends.
  void startRunner() {
    // On a restart the new runner is built first, then the assignment destroys the old one. Since
    // start() comes later, the two never work on the markers at the same time.
    runner = std::make_unique<JobRunner>(*serviceDb, recognizer, kBucket, dir.filePath(QStringLiteral("bucket")),
                                         [this](const QString& path, QString* error) -> std::unique_ptr<UploadedAudio> {
                                           // The path is noted before the outcome is chosen, so
                                           // `opened` also holds attempts that fail.
                                           opened.append(path);
                                           if (realLoader) return uploadedAudioLoader()(path, error);
                                           if (unreadable) {
                                             *error = QStringLiteral("The audio could not be decoded.");
                                             return nullptr;
                                           }
                                           // The audio is 16,000 samples, one second, whatever
                                           // statedMs claims; the two can be set against each
                                           // other.
                                           return std::make_unique<ScriptedAudio>(16000, statedMs);
                                         });
    // The count starts again with each runner, and the signal is connected before start(), so no
    // ended job is missed.
    ended_ = 0;
    QObject::connect(runner.get(), &JobRunner::jobEnded, [this] { ++ended_; });
    runner->start();
  }
  int ended_ = 0;

  // Reads one path through the observer and waits for the answer. A node that does not exist comes
  // back as a null Value, so isNull in the tests means that nothing is stored at the path.
  Value read(const QString& path) {
    Value value;
    bool done = false;
    observerDb->reference(path).readOnce([&](const Snapshot& s) {
      value = s.exists() ? s.value() : Value();
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return value;
  }

  QString own() const { return objectAddressForFile(kBucket, kKey); }
  QString file(const QString& child) const { return QStringLiteral("files/") + kKey + u'/' + child; }
  QString marker() const { return QStringLiteral("files_new/") + kKey; }

  // Declared before the store and therefore destroyed after it, so the store is released before
  // the directory with its file is removed.
  QTemporaryDir dir;
  std::shared_ptr<clouddb::Store> store;
  std::unique_ptr<Database> serviceDb;
  std::unique_ptr<Database> observerDb;
  FakeRecognizer recognizer;
  std::unique_ptr<JobRunner> runner;
  QStringList opened;
  bool unreadable = false;
  bool realLoader = false;  // the service's own loader on the bucket folder
  // The length the container claims, in milliseconds.
  qint64 statedMs = 1000;
};

TEST_P(JobRunnerTest, TranscriptAndStatus30ArriveTogether) {
  submit(QStringLiteral("en-US"), own());
  // Every root event another client sees: the file's status, and whether its words were there.
  struct Seen {
    qint64 status;
    bool words;
  };
  std::vector<Seen> seen;
  Gate gate;
  observerDb->rootReference().observeEvent(clouddb::EventType::Value, [&](const Snapshot& root) {
    const qint64 status = root.childSnapshot(file(QStringLiteral("status"))).intValue();
    const bool words = root.hasChild(QStringLiteral("transcripts/") + kKey + QStringLiteral("/words"));
    // Root events also come for changes to other paths, so a pair equal to the last one is
    // skipped. A correct run leaves exactly (10, no), (20, no), (30, yes); a status written ahead
    // of its words would add (30, no) as a fourth entry.
    if (seen.empty() || seen.back().status != status || seen.back().words != words) seen.push_back({status, words});
    // The gate opens only after the pair with 20 has been stored.
    if (status == 20) gate.release();
  });
  // Recognition waits until 20 has been seen, so the test does not depend on how events coalesce.
  recognizer.whileRecognizing = [&gate] { gate.wait(); };
  runJobs();
  // The runner being idle does not mean that the observer has had its last event, so that is
  // waited for separately.
  ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back().status == 30; }));

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].status, 10);
  EXPECT_EQ(seen[1].status, 20);
  EXPECT_FALSE(seen[1].words);
  EXPECT_EQ(seen[2].status, 30);
  EXPECT_TRUE(seen[2].words) << "30 never comes without its transcript";

  // The record's address is mapped to a file of the bucket folder, and that file is opened once.
  EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("bucket/")) + kKey + QStringLiteral(".m4a")});
  ASSERT_EQ(recognizer.requests.size(), 1u);
  EXPECT_EQ(recognizer.requests[0].language, QStringLiteral("en-US"));
  EXPECT_TRUE(read(marker()).isNull());
  EXPECT_TRUE(read(QStringLiteral("users/") + kOwner + QStringLiteral("/files/") + kKey).toBool());
  EXPECT_TRUE(read(file(QStringLiteral("completed"))).isNumber());
  EXPECT_TRUE(read(file(QStringLiteral("empty_transcript"))).isNull());
  EXPECT_EQ(read(QStringLiteral("transcripts/") + kKey + QStringLiteral("/words")).childCount(), 2);
}

// A file queued behind a running job is in its owner's files list at once, with the status its
// record has (10), not only when its own job starts; a file the service drops is not listed.
TEST_P(JobRunnerTest, AFileWaitingBehindAnotherIsListedForItsOwnerAtOnce) {
  const QString second = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
  const QString dropped = QStringLiteral("00000000000000000000000000000000");
  submit(QStringLiteral("en-US"), own());
  submit(QStringLiteral("en-US"), objectAddressForFile(kBucket, second), 10, second);
  submit(QStringLiteral("en-US"), objectAddressForFile(kBucket, dropped), 30, dropped);  // already transcribed
  Gate gate;
  recognizer.whileRecognizing = [&gate] { gate.wait(); };
  startRunner();
  const QString listed = QStringLiteral("users/") + kOwner + QStringLiteral("/files/");
  // The first job holds the recognizer; the second waits, and is listed all the same.
  ASSERT_TRUE(waitUntil([&] { return read(file(QStringLiteral("status"))).toInt() == 20; }));
  ASSERT_TRUE(waitUntil([&] { return read(listed + second).toBool(); }));
  EXPECT_EQ(read(QStringLiteral("files/") + second + QStringLiteral("/status")).toInt(), 10);
  gate.release();
  // Dropping a marker counts as an ended job too: two transcriptions and one dropped file make
  // three.
  ASSERT_TRUE(waitUntil([&] { return ended_ >= 3 && runner->isIdle(); }));
  EXPECT_EQ(read(QStringLiteral("files/") + second + QStringLiteral("/status")).toInt(), 30);
  EXPECT_TRUE(read(listed + dropped).isNull());
}

TEST_P(JobRunnerTest, NoWordsMarkAnEmptyTranscript) {
  recognizer.words.clear();
  submit(QStringLiteral("en-GB"), own());
  runJobs();
  // Hearing nothing is a result and not a failure: the file reaches 30 and its marker goes, but
  // the flag takes the place of a transcripts node.
  EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 30);
  EXPECT_TRUE(read(file(QStringLiteral("empty_transcript"))).toBool());
  EXPECT_TRUE(read(QStringLiteral("transcripts/") + kKey).isNull());
  EXPECT_TRUE(read(marker()).isNull());
}

TEST_P(JobRunnerTest, UnsupportedLanguageWaitsForAServiceThatHasIt) {
  submit(QStringLiteral("fr"), own());
  runJobs();
  EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 10);
  EXPECT_EQ(read(file(QStringLiteral("service_status"))).toString(), QStringLiteral("unsupported_language"));
  EXPECT_EQ(read(file(QStringLiteral("service_message"))).toString(),
            QStringLiteral("Transcription in French is not available from the local transcription service."));
  EXPECT_TRUE(read(marker()).toBool());
  EXPECT_TRUE(read(QStringLiteral("users/") + kOwner + QStringLiteral("/files/") + kKey).toBool());
  // The language is decided before any audio is opened.
  EXPECT_TRUE(opened.isEmpty());

  // The added language and the new runner act as a later service that has French. The kept marker
  // leads it to the file, and completion clears the old message.
  recognizer.languages.append(QStringLiteral("fr"));
  runJobs();
  EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 30);
  EXPECT_TRUE(read(file(QStringLiteral("service_message"))).isNull());
  EXPECT_TRUE(read(marker()).isNull());
}

TEST_P(JobRunnerTest, FailuresReturnToWaitingAndAreRetriedOnce) {
  struct Case {
    const char* what;
    QString url;
    bool unreadable;
    bool opens;
  };
  // The two rows fail at different points: the first address is refused before the loader is
  // called, the second reaches the loader, which returns null.
  const Case cases[] = {
      {"an address elsewhere", QStringLiteral("file:///etc/passwd"), false, false},
      {"an unreadable object", own(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    unreadable = c.unreadable;
    submit(QStringLiteral("en-US"), c.url);
    runJobs();
    EXPECT_EQ(!opened.isEmpty(), c.opens);
    EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 10);
    EXPECT_EQ(read(file(QStringLiteral("service_status"))).toString(), QStringLiteral("failed"));
    EXPECT_FALSE(read(file(QStringLiteral("service_message"))).toString().isEmpty());
    EXPECT_TRUE(read(marker()).toBool()) << "kept for one more try";

    runJobs();  // the next start fails again and gives up
    EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 10);
    EXPECT_TRUE(read(marker()).isNull());
  }
  EXPECT_TRUE(recognizer.requests.empty());
}

TEST_P(JobRunnerTest, AJobLeftAt20IsFinishedAndFinishedOnesAreDropped) {
  submit(QStringLiteral("en-AU"), own(), 20);
  runJobs();
  EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 30);

  // The user has since deleted the file (40): its stale marker goes, the record stays as it is.
  submit(QStringLiteral("en-US"), own(), 40);
  runJobs();
  EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 40);
  EXPECT_TRUE(read(marker()).isNull());
  // The one request is from the first run; the file at 40 added none.
  EXPECT_EQ(recognizer.requests.size(), 1u);
}

TEST_P(JobRunnerTest, AudioPastTheLimitFailsBeforeRecognition) {
  // The scripted audio is still one second long, so only the stated length can cause this failure.
  statedMs = kLongestAudioMs + 1000;
  submit(QStringLiteral("en-US"), own());
  runJobs();
  EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 10);
  EXPECT_EQ(read(file(QStringLiteral("service_status"))).toString(), QStringLiteral("failed"));
  EXPECT_EQ(read(file(QStringLiteral("service_message"))).toString(), kTooLong);
  EXPECT_TRUE(recognizer.requests.empty());
}

// An upload is opened as MPEG-4 audio and nothing else: a concatenation list or a playlist naming
// another account's object, or a file elsewhere, is not read, nor is a FIFO or a device (which
// would block the job, or never end).
TEST_P(JobRunnerTest, UploadsNeverLeadToOtherAudio) {
  realLoader = true;
  const QDir bucket(dir.filePath(QStringLiteral("bucket")));
  ASSERT_TRUE(bucket.mkpath(QStringLiteral(".")));
  const QString others = QStringLiteral("FEDCBA9876543210FEDCBA9876543210.m4a");
  ASSERT_TRUE(makeTone(bucket.filePath(others), 2.0));
  const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.ts"));
  // The same tone lies outside the bucket as well, so the lists below name audio that does exist,
  // and a refusal cannot be due to an absent target.
  ASSERT_TRUE(QFile::copy(bucket.filePath(others), elsewhere));
  const QString object = bucket.filePath(kKey + QStringLiteral(".m4a"));

  // A control: the same tone as this file's own object is read and recognised.
  ASSERT_TRUE(QFile::copy(bucket.filePath(others), object));
  submit(QStringLiteral("en-US"), own());
  runJobs();
  ASSERT_EQ(read(file(QStringLiteral("status"))).toInt(), 30);
  ASSERT_EQ(recognizer.sampleCounts.size(), 1u);
  // Two seconds at 16 kHz are 32,000 samples. The tolerance of 1,600, a tenth of a second, leaves
  // room for what encoding and resampling add or cut.
  EXPECT_NEAR(double(recognizer.sampleCounts[0]), 2.0 * 16000, 0.1 * 16000);
  // Emptied so that the checks in the loop see requests from the refused objects only.
  recognizer.requests.clear();

  const QByteArray playlistHead = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2,\n";
  const struct {
    const char* what;
    QByteArray text;  // the object's bytes; empty for the special files below
    bool fifo;
    bool device;
  } cases[] = {
      {"a concatenation list", "ffconcat version 1.0\nfile '" + others.toUtf8() + "'\n", false, false},
      {"a playlist naming another object", playlistHead + others.toUtf8() + "\n#EXT-X-ENDLIST\n", false, false},
      {"a playlist naming a file elsewhere", playlistHead + elsewhere.toUtf8() + "\n#EXT-X-ENDLIST\n", false, false},
      {"a FIFO", {}, true, false},
      {"a device", {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous object has to go first, since neither mkfifo nor link replaces an existing
    // path.
    QFile::remove(object);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(object.toUtf8().constData(), 0600), 0);
    } else if (c.device) {
      ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), object));
    } else {
      ASSERT_TRUE(writeFile(object, c.text));
    }
    // Should the FIFO be opened after all, a writer that comes and goes lets the job end.
    const auto unblock = qScopeGuard([&] {
      if (!c.fifo) return;
      // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, so in the
      // expected case the guard does not block either. It also runs when an ASSERT leaves the loop
      // early.
      const int fd = ::open(object.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    submit(QStringLiteral("en-US"), own());
    runJobs();
    EXPECT_EQ(read(file(QStringLiteral("status"))).toInt(), 10);
    EXPECT_EQ(read(file(QStringLiteral("service_message"))).toString(),
              QStringLiteral("The uploaded audio could not be read."));
    EXPECT_TRUE(recognizer.requests.empty()) << "nothing of the other audio was recognised";
  }
}

// The job's work on its own: what the container states and what the reading finds against the
// limit, and failures part-way.
TEST(TranscribeUpload, LengthsPastTheLimitAndFailuresEndTheJob) {
  // By the 12 hours in kTooLong this is 43,200,000 ms, or 691,200,000 samples.
  constexpr qint64 kLimitSamples = kLongestAudioMs * kSamplesPerMs;
  const QString undecodable = QStringLiteral("The uploaded audio could not be decoded.");
  // In statedMs, -1 means that the container states no length; in failAfter, that the reading does
  // not fail. The limit itself is still allowed. A stated length 1 ms above it ends the job before
  // recognition, while an understated or absent one is found out only by reading, so recognition
  // has begun by then and its words are discarded.
  const struct {
    const char* what;
    qint64 samples;
    qint64 statedMs;
    qint64 failAfter;
    QString error;
    bool recognised;
  } cases[] = {
      {"a second", 16000, 1000, -1, {}, true},
      {"exactly the limit", kLimitSamples, kLongestAudioMs, -1, {}, true},
      {"a container stating more than the limit", 16000, kLongestAudioMs + 1, -1, kTooLong, false},
      {"a container understating a length past the limit", kLimitSamples + 16000, 1000, -1, kTooLong, true},
      {"no stated length, past the limit", kLimitSamples + 1, -1, -1, kTooLong, true},
      {"a reading that fails part-way", 10 * 16000, 10000, 5 * 16000, undecodable, true},
  };
  const std::atomic<bool> cancel{false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRecognizer recognizer;
    recognizer.words = {{QStringLiteral("Heard."), 0, 500, 0.9}};
    const AudioLoader loader = [&c](const QString&, QString*) {
      return std::make_unique<ScriptedAudio>(c.samples, c.statedMs, c.failAfter);
    };
    const Transcription result = transcribeUpload(QStringLiteral("object.m4a"), loader, recognizer, {}, cancel);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.words.size(), c.error.isEmpty() ? 1u : 0u) << "no words of a job that failed";
    ASSERT_EQ(recognizer.sampleCounts.size(), c.recognised ? 1u : 0u);
    if (c.recognised) {
      // Even for longer audio the recognizer is handed no more than the limit, in blocks of at
      // most 16,000 samples, one second each.
      EXPECT_LE(qint64(recognizer.sampleCounts[0]), kLimitSamples);
      EXPECT_LE(recognizer.largestBlock, 16000u);
    }
  }

  FakeRecognizer recognizer;
  // This loader returns null without setting an error, so the expected message is the one
  // transcribeUpload supplies itself.
  const Transcription unopened = transcribeUpload(
      QStringLiteral("object.m4a"), [](const QString&, QString*) { return std::unique_ptr<UploadedAudio>(); },
      recognizer, {}, cancel);
  EXPECT_EQ(unopened.error, QStringLiteral("The uploaded audio could not be read."));
  EXPECT_TRUE(recognizer.requests.empty());
}

// Each TEST_P runs once for each store, with the store's name in the test name.
INSTANTIATE_TEST_SUITE_P(Stores, JobRunnerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sqlite" : "Memory"; });

}  // namespace
