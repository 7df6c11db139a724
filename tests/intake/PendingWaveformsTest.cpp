/*
 * Tests how pending files get their waveforms: from the cache, by settling without one, or by a
 * queued generation run. The fixture gives a waveform manager a pool of one thread, which a test
 * can block so that queued runs stay countable and no result arrives early. The first test takes
 * one media file at a time through the restore decision and checks the return value, the count
 * still to load, the run count and the channel state. The second goes through the whole list:
 * start, cancel, drop a file, start again, let the runs finish, then restore from the caches they
 * wrote.
 */
#include "ImportFixtures.h"
#include "support/TestSupport.h"
#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "intake/IntakeController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"
#include "playback/QBWaveformManager.h"
#include "playback/WaveformCacheFile.h"
#include "playback/WaveformLevels.h"
#include "platform/system/UserDefaults.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

using namespace intakefixtures;

namespace {

class PendingWaveforms : public MediaFiles {
 protected:
  void SetUp() override {
    previousDataFolder = qgetenv("NIVORA_DATA_DIR");
    qputenv("NIVORA_DATA_DIR", dir.path().toUtf8());
    defaults = std::make_unique<UserDefaults>(dir.filePath("settings.ini"));
    // With a single thread, the one blocking task from holdQueue() is enough to stall everything
    // queued after it.
    pool.setMaxThreadCount(1);
    manager = std::make_unique<QBWaveformManager>(ad, &pool, defaults.get());
    ad.setWaveformManager(manager.get());
  }
  void TearDown() override {
    // The order matters: cancel while the queue may still be held, then open the gate, since
    // waitForDone() would never return with the holding task stuck in acquire(). The manager is
    // detached from the app state before it is destroyed.
    manager->cancelAllWaveformGeneration();
    release();
    pool.waitForDone();
    ad.setWaveformManager(nullptr);
    manager.reset();
    qputenv("NIVORA_DATA_DIR", previousDataFolder);
  }
  // Holds the one waveform thread until release(), so runs stay queued.
  void holdQueue() {
    pool.start([this] { gate.acquire(); });
    held = true;
  }
  void release() {
    // The flag makes a second call harmless, such as TearDown after a test that released already.
    // A surplus permit would let a later holdQueue() task run straight through.
    if (held) gate.release();
    held = false;
  }
  QBMediaFilePtr mediaFile(const QString& path) {
    const QBMediaFilePtr m = intake.createMediaFileFromAsset(MediaAsset::assetWithPath(path));
    m->setMediaOnline(true);
    // Takes the file's own date, which is the base that writeCache() offsets from.
    m->setModificationDate(MediaFileHelpers::getModificationDateForURL(m->url()));
    return m;
  }
  QBFilePendingPtr pendingWith(const QBMediaFilePtr& m, qint64 fileType = 0) {
    auto p = std::make_shared<QBFilePending>();
    p->setMediaFiles({m});
    p->setFileType(fileType);
    return p;
  }
  // A cache file for `m` of one value a channel, dated `offsetMs` from the media's date.
  void writeCache(const QBMediaFile& m, qint64 offsetMs, int channels = 1) {
    QDir().mkpath(manager->waveformCacheFolder());
    QFile f(QDir(manager->waveformCacheFolder()).absoluteFilePath(QBWaveformManager::makeWaveformCacheFileNameForMediaFile(m)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QList<WaveformCacheChannel> cached;
    // One sample of -3.0 with maximum -3.0 and count 1, the values a restored channel is later
    // expected to show.
    for (int c = 0; c < channels; ++c) cached.append({waveform::toBytes({-3.0f}), -3.0f, 1});
    f.write(waveformcache::write(m.modificationDate().addMSecs(offsetMs), QList<QList<WaveformCacheChannel>>{cached}));
  }

  QByteArray previousDataFolder;
  // The manager is given the defaults, app state and pool, and the intake is built over the app
  // state, so those are declared first and destroyed last.
  std::unique_ptr<UserDefaults> defaults;
  AppState ad;
  QThreadPool pool;
  QSemaphore gate;
  bool held = false;
  std::unique_ptr<QBWaveformManager> manager;
  IntakeController intake{ad};
};

TEST_F(PendingWaveforms, RestoreDecidesBetweenCacheSettlingAndGeneration) {
  const QString mono = wavFile("mono.wav", 1);
  const QString clip = wavFile("clip.MXF", 1);  // read by its contents; named as a camera clip
  holdQueue();
  enum Outcome { Restored, Settled, Emptied, Generating };
  struct Row {
    const char* name;
    QString path;
    qint64 fileType;
    bool online;
    // No value means that no cache file is written for the row; in the next field it means that
    // the volume lookup has no answer.
    std::optional<qint64> cacheOffsetMs;
    std::optional<bool> volumeIsLocal;
    bool changeLayout;
    Outcome outcome;
  };
  const std::vector<Row> rows = {
      {"cache 4.9 s from the media's date", mono, 0, true, 4900, true, false, Restored},
      {"cache 5.0 s away is stale", mono, 0, true, 5000, true, false, Generating},
      {"offline with a cache of any date", mono, 0, false, 86'400'000, true, false, Restored},
      {"offline without a cache", mono, 0, false, std::nullopt, true, false, Settled},
      {"tracks no longer match the file", mono, 0, true, std::nullopt, true, true, Settled},
      {"MXF clip on a network volume", clip, 2, true, std::nullopt, false, false, Emptied},
      {"MXF clip on a local volume", clip, 5, true, std::nullopt, true, false, Generating},
      {"MXF clip whose volume is not known", clip, 3, true, std::nullopt, std::nullopt, false, Generating},
      {"plain MXF file on a network volume", clip, 1, true, std::nullopt, false, false, Generating},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows share the same two paths, so a cache left by an earlier row could otherwise be picked
    // up by a later one.
    QDir(manager->waveformCacheFolder()).removeRecursively();
    const QBMediaFilePtr m = mediaFile(row.path);
    m->setMediaOnline(row.online);
    if (row.cacheOffsetMs) writeCache(*m, *row.cacheOffsetMs);
    // Emptying the first track's channel list makes its layout differ from the one read from the
    // file.
    if (row.changeLayout) m->audioTracks()[0]->setAudioChannels({});
    // The callback stays installed after the loop and refers to an element of `rows`, which must
    // therefore outlive the calls below.
    intake.pendingPanelWaveforms().setVolumeIsLocal([&row](const QString&) { return row.volumeIsLocal; });
    ad.setWaveformsStillToLoad(10);
    const int runsBefore = manager->liveRunCount();

    const bool settled = intake.pendingPanelWaveforms().restoreWaveformsForMediaFile(m, row.fileType);
    EXPECT_EQ(settled, row.outcome != Generating);
    const qint64 channels = m->audioTracks()[0]->audioChannels().size();
    // Every outcome but generation counts the track's channels off at once: 10 becomes 9 for a
    // mono file, and stays 10 where the channels were removed.
    EXPECT_EQ(ad.waveformsStillToLoad(), row.outcome == Generating ? 10 : 10 - channels);
    // Earlier rows' runs are still held in the queue, so only the difference counts.
    EXPECT_EQ(manager->liveRunCount(), runsBefore + (row.outcome == Generating ? 1 : 0));
    EXPECT_EQ(m->audioTracks()[0]->isGeneratingWaveform(), row.outcome == Generating);
    if (channels == 0) continue;
    const QBAudioChannelPtr ch = m->audioTracks()[0]->audioChannels()[0];
    EXPECT_EQ(ch->waveformSampleCount(), row.outcome == Restored ? 1 : 0);
    // The maximum tells apart outcomes that all have zero samples: 0.0 for emptied, the floor
    // while generating, and the no-maximum marker for settled.
    EXPECT_EQ(ch->waveformMax(), row.outcome == Restored ? -3.0f
                                 : row.outcome == Emptied ? 0.0f
                                 : row.outcome == Generating ? waveform::kFloorDb
                                                             : QBAudioChannel::kNoWaveformMax);
  }
  // A track already generating is not queued twice.
  const QBMediaFilePtr m = mediaFile(mono);
  EXPECT_FALSE(intake.pendingPanelWaveforms().restoreWaveformsForMediaFile(m, 0));
  // Both calls return false, so only an unchanged run count shows that the second one queued
  // nothing.
  const int runs = manager->liveRunCount();
  EXPECT_FALSE(intake.pendingPanelWaveforms().restoreWaveformsForMediaFile(m, 0));
  EXPECT_EQ(manager->liveRunCount(), runs);
}

TEST_F(PendingWaveforms, RemovingAFileWhileOthersGenerateQueuesTheirsAgain) {
  const QString a = wavFile("a.wav", 1), b = wavFile("b.wav", 2), c = wavFile("c.wav", 1);
  QSignalSpy busy(&intake, &IntakeController::busyErrorStatusRefreshRequested);
  QSignalSpy spinners(&intake, &IntakeController::pendingWaveformsIndicatorStartRequested);

  // Nothing to do for an empty list: not even a status refresh.
  intake.createAllWaveforms();
  EXPECT_EQ(busy.count(), 0);

  holdQueue();
  const std::vector<QBFilePendingPtr> files = {pendingWith(mediaFile(a)), pendingWith(mediaFile(b)),
                                               pendingWith(mediaFile(c))};
  ad.setFilesPending(files);
  // The open file is generating too: cancelling stops its run as well.
  const QBMediaFilePtr open = mediaFile(a);
  auto current = std::make_shared<QBFile>();
  current->setMediaFiles({open});
  ad.setCurrentFile(current);
  manager->startGeneratingWaveform(open, 0, false);

  intake.createAllWaveforms();
  // Three pending files plus the open one.
  EXPECT_EQ(manager->liveRunCount(), 4);
  for (const auto& p : files) EXPECT_TRUE(p->isGeneratingWaveforms());
  EXPECT_EQ(busy.count(), 1);
  // The indicator requests are waited for, one per pending file; the open file adds none.
  ASSERT_TRUE(testsupport::waitUntil([&] { return spinners.count() == 3; }));

  // Remove the first file as the list does: cancel, remove, start again for those that stay.
  intake.cancelWaveformGeneration();
  // The gate is still closed here, so cancelling brings the count to zero without waiting for the
  // worker thread.
  EXPECT_EQ(manager->liveRunCount(), 0);
  EXPECT_FALSE(open->audioTracks()[0]->isGeneratingWaveform());
  for (const auto& p : files) {
    EXPECT_FALSE(p->isGeneratingWaveforms());
    EXPECT_FALSE(p->mediaFiles()[0]->audioTracks()[0]->isGeneratingWaveform());
  }
  EXPECT_EQ(busy.count(), 2);
  ad.setFilesPending({files[1], files[2]});
  intake.createAllWaveforms();
  // Two, not three: the open file's cancelled run is not started again by this call.
  EXPECT_EQ(manager->liveRunCount(), 2);
  EXPECT_TRUE(files[1]->isGeneratingWaveforms());
  EXPECT_TRUE(files[2]->isGeneratingWaveforms());

  release();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->liveRunCount() == 0; }));
  // b.wav has two channels; checking the second shows that generation went past the first.
  EXPECT_GT(files[1]->mediaFiles()[0]->audioTracks()[0]->audioChannels()[1]->waveformSampleCount(), 0);
  EXPECT_GT(files[2]->mediaFiles()[0]->audioTracks()[0]->audioChannels()[0]->waveformSampleCount(), 0);
  // The removed file's cancelled run changed nothing.
  EXPECT_EQ(files[0]->mediaFiles()[0]->audioTracks()[0]->audioChannels()[0]->waveformSampleCount(), 0);
  // The next pass expects to find these caches, so their writing must be finished first.
  manager->waitForCacheWrites();

  // Now all in the cache: no run, no spinner, the flag left as it was.
  spinners.clear();
  // Cleared by hand, so a true flag below could only come from the next call.
  files[1]->setIsGeneratingWaveforms(false);
  intake.createAllWaveforms();
  EXPECT_EQ(manager->liveRunCount(), 0);
  EXPECT_FALSE(files[1]->isGeneratingWaveforms());
  // Lets any indicator request posted for a later turn arrive before the count is checked for
  // zero.
  QCoreApplication::processEvents();
  EXPECT_EQ(spinners.count(), 0);
}

}  // namespace
