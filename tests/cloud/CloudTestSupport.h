#pragma once

// A file library over the in-memory store: one client acting as the service, the shared state, a
// user-defaults file of its own and the controllers that build file records. The store answers on
// the main thread, so the fixture runs on a virtual clock: delayed steps run when a test moves it.

#include "state/AppState.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileLibraryInterfaces.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace cloudtest {

inline clouddb::Value obj(std::initializer_list<std::pair<const QString, clouddb::Value>> items) {
  return clouddb::Value(clouddb::Value::Object(items));
}

struct RecordingCache : SyncedTranscriptCache {
  std::vector<QBFilePtr> added;
  void addFileToSyncedTranscripts(const QBFilePtr& file) override { added.push_back(file); }
};

class FileLibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("cloudtest"));
    db_->setPrincipal(clouddb::Principal::service());
    clouddb::Reference root = db_->rootReference();
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    defaults_ = std::make_unique<UserDefaults>(dir_.path() + "/defaults.ini");
    localData_ = std::make_unique<LocalFileData>(*defaults_);
    thumbnails_ = std::make_unique<QBVideoThumbnailManager>();
    helpers_ = std::make_unique<MediaFileHelpers>(&ad_);
    names_ = std::make_unique<BuiltInOpenCaptionTemplateNames>(ad_, *defaults_);
    controller_ = std::make_unique<FileRecordsController>(ad_, *localData_, *thumbnails_, *helpers_);
    controller_->setOpenCaptionTemplateNames(names_.get());
    controller_->setSyncedTranscriptCache(&cache_);
  }

  void TearDown() override {
    controller_.reset();
    db_.reset();
  }

  clouddb::Path path(const QString& text) const { return text.split('/'); }
  clouddb::Value storeValue(const QString& text) const { return store_->valueAt(path(text)); }

  // Stores `record` at files/<uuid> and builds the file from one read of it.
  QBFilePtr build(const QString& uuid, const clouddb::Value& record) {
    store_->setValueAt(path("files/" + uuid), record);
    return buildExisting(uuid);
  }

  QBFilePtr buildExisting(const QString& uuid) {
    const clouddb::Reference ref = db_->reference("files/" + uuid);
    QBFilePtr file;
    bool done = false;
    ref.readOnce([&](const clouddb::Snapshot& s) {
      file = controller_->createFileFromSnapshot(s, uuid, makeDatabaseReference(ref));
      done = true;
    });
    EXPECT_TRUE(testsupport::advanceUntil(clock_, [&] { return done; }));
    ad_.appendFile(file);
    return file;
  }

  // Lets the client deliver writes and events.
  void settle() {
    EXPECT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->pendingWriteCount() == 0; }));
    clock_.advance(0);
  }

  // First, so it outlives everything that schedules on it.
  VirtualClock clock_;
  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<LocalFileData> localData_;
  std::unique_ptr<QBVideoThumbnailManager> thumbnails_;
  std::unique_ptr<MediaFileHelpers> helpers_;
  std::unique_ptr<BuiltInOpenCaptionTemplateNames> names_;
  RecordingCache cache_;
  std::unique_ptr<FileRecordsController> controller_;
};

// Runs the ffmpeg command; true when it made its output.
inline bool runFfmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace cloudtest

namespace cloudtest {

// Media made once per test program with the ffmpeg command, in a folder that lives as long as it.
inline QString mediaFolder() {
  static QTemporaryDir dir;
  return dir.path();
}

inline QString makeMedia(const QString& name, const QStringList& arguments) {
  const QString path = mediaFolder() + "/" + name;
  if (QFileInfo::exists(path)) return path;
  return runFfmpeg(arguments + QStringList{path}) ? path : QString();
}

// One second of video with a stereo and a 5.1 audio track.
inline QString stereoAndSurroundClip() {
  return makeMedia("two-tracks.mov", {"-f", "lavfi", "-i", "testsrc=s=160x90:r=25:d=1", "-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=48000,pan=stereo|c0=c0|c1=c0", "-f", "lavfi",
                                      "-i", "anullsrc=cl=5.1:r=48000", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-t",
                                      "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// Landscape pixels shown turned a quarter: a portrait picture once upright.
inline QString portraitClip() {
  const QString raw = makeMedia("landscape-raw.mp4", {"-f", "lavfi", "-i", "testsrc=s=640x360:r=25:d=1", "-c:v",
                                                      "libx264", "-pix_fmt", "yuv420p"});
  if (raw.isEmpty()) return {};
  return makeMedia("portrait.mp4", {"-i", raw, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// A movie whose boxes are intact but whose video data is noise: it opens and cannot be decoded.
inline QString undecodableClip() {
  const QString path = mediaFolder() + "/undecodable.mp4";
  if (QFileInfo::exists(path)) return path;
  const QString good = makeMedia("pattern.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x64:r=25:d=2", "-c:v", "libx264",
                                                 "-g", "25", "-pix_fmt", "yuv420p"});
  QFile in(good);
  if (good.isEmpty() || !in.open(QIODevice::ReadOnly)) return {};
  QByteArray data = in.readAll();
  const qsizetype mdat = data.indexOf("mdat");
  if (mdat < 4) return {};
  const quint32 size = (quint8(data[mdat - 4]) << 24) | (quint8(data[mdat - 3]) << 16) | (quint8(data[mdat - 2]) << 8) |
                       quint8(data[mdat - 1]);
  quint32 state = 4242;
  for (qsizetype i = mdat + 4; i < mdat - 4 + static_cast<qsizetype>(size) && i < data.size(); ++i) {
    state = state * 1103515245u + 12345u;
    data[i] = static_cast<char>(state >> 16);
  }
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(data);
  return path;
}

}  // namespace cloudtest
