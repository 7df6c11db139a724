#include "localservice/JobRunner.h"

#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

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
    cv.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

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
    observerDb->setPrincipal(Principal::service());
    recognizer.words = {{QStringLiteral("Hello"), 100, 400, 0.9}, {QStringLiteral("world."), 450, 900, 0.9}};
  }
  void TearDown() override {
    runner.reset();
    serviceDb.reset();
    observerDb.reset();
  }

  void submit(const QString& language, const QString& url, qint64 status = 10) {
    const Value record(Value::Object{{QStringLiteral("status"), status},
                                     {QStringLiteral("owner"), kOwner},
                                     {QStringLiteral("language"), language},
                                     {QStringLiteral("url"), url},
                                     {QStringLiteral("duration"), 1.0}});
    observerDb->reference(QStringLiteral("files")).child(kKey).setValue(record);
    bool written = false;
    observerDb->reference(QStringLiteral("files_new")).child(kKey).setValue(true, [&](const clouddb::Error&, const auto&) {
      written = true;
    });
    ASSERT_TRUE(waitUntil([&] { return written; }));
  }

  // Starts a runner (a restarted service) and waits until it has ended `jobs` jobs.
  void runJobs(int jobs = 1) {
    runner = std::make_unique<JobRunner>(*serviceDb, recognizer, kBucket, dir.filePath(QStringLiteral("bucket")),
                                         [this](const QString& path, QString* error) -> std::optional<std::vector<float>> {
                                           opened.append(path);
                                           if (unreadable) {
                                             *error = QStringLiteral("The audio could not be decoded.");
                                             return std::nullopt;
                                           }
                                           return std::vector<float>(16000, 0.0f);
                                         });
    int ended = 0;
    QObject::connect(runner.get(), &JobRunner::jobEnded, [&ended] { ++ended; });
    runner->start();
    ASSERT_TRUE(waitUntil([&] { return ended >= jobs && runner->isIdle(); }));
  }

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

  QTemporaryDir dir;
  std::shared_ptr<clouddb::Store> store;
  std::unique_ptr<Database> serviceDb;
  std::unique_ptr<Database> observerDb;
  FakeRecognizer recognizer;
  std::unique_ptr<JobRunner> runner;
  QStringList opened;
  bool unreadable = false;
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
    if (seen.empty() || seen.back().status != status || seen.back().words != words) seen.push_back({status, words});
    if (status == 20) gate.release();
  });
  // Recognition waits until 20 has been seen, so the test does not depend on how events coalesce.
  recognizer.whileRecognizing = [&gate] { gate.wait(); };
  runJobs();
  ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back().status == 30; }));

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].status, 10);
  EXPECT_EQ(seen[1].status, 20);
  EXPECT_FALSE(seen[1].words);
  EXPECT_EQ(seen[2].status, 30);
  EXPECT_TRUE(seen[2].words) << "30 never comes without its transcript";

  EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("bucket/")) + kKey + QStringLiteral(".m4a")});
  ASSERT_EQ(recognizer.requests.size(), 1u);
  EXPECT_EQ(recognizer.requests[0].language, QStringLiteral("en-US"));
  EXPECT_TRUE(read(marker()).isNull());
  EXPECT_TRUE(read(QStringLiteral("users/") + kOwner + QStringLiteral("/files/") + kKey).toBool());
  EXPECT_TRUE(read(file(QStringLiteral("completed"))).isNumber());
  EXPECT_TRUE(read(file(QStringLiteral("empty_transcript"))).isNull());
  EXPECT_EQ(read(QStringLiteral("transcripts/") + kKey + QStringLiteral("/words")).childCount(), 2);
}

TEST_P(JobRunnerTest, NoWordsMarkAnEmptyTranscript) {
  recognizer.words.clear();
  submit(QStringLiteral("en-GB"), own());
  runJobs();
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
  EXPECT_TRUE(opened.isEmpty());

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
  EXPECT_EQ(recognizer.requests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, JobRunnerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sqlite" : "Memory"; });

}  // namespace
