#pragma once
// A file processor over fakes of its conversion and upload, an in-memory store and a signed-in user:
// what the run, upload and record tests share.

#include "state/AppState.h"
#include "intake/FileProcessing.h"
#include "intake/QBFileProcessor.h"
#include "model/QBFilePending.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "support/FakeServiceLauncher.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace processorfixtures {

// Conversions the test scripts per pending-file name: written with some bytes, failed with an
// error, or an empty file; held until the test lets them finish when `hold` is set.
class FakeConverter : public AudioConverter {
 public:
  enum class Outcome { Converted, Failed, Empty };
  std::map<QString, Outcome> outcomes;  // by file name; Converted by default
  int progressCalls = 0;               // fractions reported per conversion (evenly spaced)
  bool hold = false;
  int starts = 0;
  int cancels = 0;

  void start(const MediaAssetPtr&, const ConversionSource& source, const QString& outputPath, Progress progress,
             Done done) override {
    ++starts;
    current_ = {source.fileName, outputPath, std::move(progress), std::move(done)};
    if (!hold) MainQueue::post(&context_, [this] { finish(); });
  }
  void cancel() override { ++cancels; }
  bool running() const { return bool(current_.done); }
  QString outputPath() const { return current_.outputPath; }

  // Reports the progress and the scripted outcome.
  void finish() {
    if (!current_.done) return;
    Job job = std::move(current_);
    current_ = {};
    for (int i = 1; i <= progressCalls; ++i) job.progress(double(i) / progressCalls);
    const auto found = outcomes.find(job.fileName);
    const Outcome outcome = found == outcomes.end() ? Outcome::Converted : found->second;
    if (outcome == Outcome::Failed) {
      job.done(false, ConversionError{QStringLiteral("Cannot decode ") + job.fileName, QStringLiteral("Try another file."), {}});
      return;
    }
    QFile file(job.outputPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    if (outcome == Outcome::Converted) file.write(QByteArray("converted audio of ") + job.fileName.toUtf8());
    file.close();
    job.done(true, std::nullopt);
  }

 private:
  struct Job {
    QString fileName;
    QString outputPath;
    Progress progress;
    Done done;
  };
  Job current_;
  QObject context_;  // work posted by a fake that is gone is dropped
};

// The two upload steps, answered on a later turn: by default a signed loopback address and a 200
// with the file's MD5 as its entity tag. `holdPut` keeps the PUT open until finishPut or cancel.
class FakeUploader : public AudioUploader {
 public:
  service::ServiceResponse addressAnswer{
      200, QByteArrayLiteral(R"({"signed_request":"http://127.0.0.1:4100/bucket/object.m4a?expires=1&signature=abc"})"), {}};
  // Replaces the PUT's answer when set; the entity tag then is what it says.
  std::optional<PutResult> putAnswer;
  bool holdPut = false;
  std::vector<QString> requestedNames;
  std::vector<QByteArray> tokens;
  std::vector<QUrl> putAddresses;
  int cancels = 0;

  void requestUploadAddress(const QUrl&, const QString& objectName, const QByteArray& idToken, AddressDone done) override {
    requestedNames.push_back(objectName);
    tokens.push_back(idToken);
    const quint64 generation = generation_;
    MainQueue::post(&context_, [this, generation, done] {
      if (generation == generation_) done(addressAnswer);
    });
  }
  void put(const QUrl& address, const QString& filePath, Progress progress, PutDone done) override {
    putAddresses.push_back(address);
    put_ = {filePath, std::move(progress), std::move(done)};
    if (!holdPut) MainQueue::post(&context_, [this] { finishPut(); });
  }
  void cancel() override {
    ++cancels;
    ++generation_;
    if (put_.done) {
      PutDone done = std::move(put_.done);
      put_ = {};
      MainQueue::post([done] { done(PutResult{true, {}, 0, {}}); });
    }
  }
  bool putOpen() const { return bool(put_.done); }
  void finishPut() {
    if (!put_.done) return;
    Put job = std::move(put_);
    put_ = {};
    job.progress(50, 100);
    job.progress(100, 100);
    if (putAnswer) return job.done(*putAnswer);
    job.done(PutResult{false, {}, 200, '"' + fileprocessing::md5HexOfFile(job.filePath) + '"'});
  }

 private:
  struct Put {
    QString filePath;
    Progress progress;
    PutDone done;
  };
  Put put_;
  quint64 generation_ = 0;
  QObject context_;
};

const service::TranscriptionServiceEndpoint kEndpoint{QUrl(QStringLiteral("http://127.0.0.1:4100/api")),
                                                      QUrl(QStringLiteral("http://127.0.0.1:4100/bucket"))};

// What the processor showed, in order.
struct Shown {
  struct Alert {
    int id;
    QString message;
    QString informative;
  };
  std::vector<Alert> alerts;
  std::map<QBFilePending*, std::vector<double>> progress;
  std::map<QBFilePending*, std::vector<QString>> texts;
  std::vector<QString> removed;  // names, in order
  std::vector<bool> states;
};

class Processor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("processortest"));
    db->setPrincipal(clouddb::Principal::service());
    ad.setFbRef(db->rootReference());  // the first reference connects
    ASSERT_TRUE(testsupport::waitUntil([&] { return db->isConnected(); }));
    ad.setFbRef(db->rootReference());
    ad.setCurrentUser(std::make_shared<auth::AuthUser>(QStringLiteral("owner-uid-1"), QStringLiteral("e@example.org"), QStringList{}));
    ad.setAppVersionString(QStringLiteral("9.9.9"));
    processor = std::make_unique<QBFileProcessor>(ad);
    processor->setConverter(&converter);
    processor->setUploader(&uploader);
    processor->setTranscriptionService(&launcher, {});
    processor->setIdTokenSource([this](QBFileProcessor::TokenDone done) {
      MainQueue::post(processor.get(), [done] { done(QByteArrayLiteral("id-token-of-owner")); });
    });
    QObject::connect(processor.get(), &QBFileProcessor::alertRequested, [this](int id, const QString& m, const QString& i) {
      shown.alerts.push_back({id, m, i});
      if (autoDismiss) MainQueue::post(processor.get(), [this, id] { processor->alertDismissed(id); });
    });
    QObject::connect(processor.get(), &QBFileProcessor::rowProgressAnimated,
                     [this](const QBFilePendingPtr& p, double v) { shown.progress[p.get()].push_back(v); });
    QObject::connect(processor.get(), &QBFileProcessor::rowStatusChanged,
                     [this](const QBFilePendingPtr& p, const QString& t) { shown.texts[p.get()].push_back(t); });
    QObject::connect(processor.get(), &QBFileProcessor::rowRemoved,
                     [this](const QBFilePendingPtr& p, int) { shown.removed.push_back(p->name()); });
    QObject::connect(processor.get(), &QBFileProcessor::processingStateChanged, [this](bool on) { shown.states.push_back(on); });
  }
  void TearDown() override {
    processor.reset();
    db.reset();
  }

  // A pending file named `name` with a fresh uuid, in the pending list.
  QBFilePendingPtr addPending(const QString& name) {
    auto p = std::make_shared<QBFilePending>();
    p->setName(name);
    p->setUuid(QString::number(++uuids_, 16).toUpper().rightJustified(32, u'0'));
    p->setLanguage(QStringLiteral("en-US"));
    p->setDuration(1000);
    std::vector<QBFilePendingPtr> list = ad.filesPending();
    list.push_back(p);
    ad.setFilesPending(list);
    return p;
  }
  // Transcribe: the whole list submitted.
  void transcribe() {
    ad.setFilesToProcess(ad.filesPending());
    processor->startProcessing();
  }
  bool runEnds() { return testsupport::waitUntil([&] { return !processor->isProcessing(); }); }
  std::vector<QString> pendingNames() const {
    std::vector<QString> names;
    for (const auto& p : ad.filesPending()) names.push_back(p->name());
    return names;
  }
  clouddb::Value stored(const QString& path) const { return store->valueAt(path.split(u'/')); }
  bool writesSettled() { return testsupport::waitUntil([&] { return db->pendingWriteCount() == 0; }); }

  QTemporaryDir dir;
  AppState ad;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  FakeServiceLauncher launcher{kEndpoint};
  FakeConverter converter;
  FakeUploader uploader;
  std::unique_ptr<QBFileProcessor> processor;
  Shown shown;
  bool autoDismiss = true;

 private:
  int uuids_ = 0xA0;
};

}  // namespace processorfixtures
