/*
 * Exercises the waveform manager from sound file to cache file and back. A run reads one track on
 * a pool thread, makes about 50 levels a second for each channel and reports on the main thread;
 * the run that ends last completes the load with the combined waveform and the cache file. The
 * fixture gives each test its own data folder, settings and pool, so a test can block the pool to
 * keep runs waiting. Reports arrive as events and cache files are written in the background, so
 * both must be drained before checking that something did not happen.
 */
#include "WaveformTestSupport.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/media/MediaComposition.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBWaveformManager.h"
#include "playback/WaveformCacheFile.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"
#include "timeline/QBTimelineManager.h"

#include "platform/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <chrono>

using namespace wavetest;
using namespace mediafixtures;

namespace {

MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

class WaveformManagerTest : public ::testing::Test {
 protected:
  // The folder variable is set before the manager exists, so its cache lies in this test's
  // temporary folder from the first use, and the settings file sits there too. The old value is
  // kept because the environment belongs to the whole process.
  void SetUp() override {
    previousDataFolder_ = qgetenv("NIVORA_DATA_DIR");
    qputenv("NIVORA_DATA_DIR", dataDir_.path().toUtf8());
    defaults_ = std::make_unique<UserDefaults>(dataDir_.path() + "/settings.ini");
    ad_.setTimelineManager(&timeline_);
    manager_ = std::make_unique<QBWaveformManager>(ad_, &pool_, defaults_.get());
  }
  void TearDown() override {
    // The manager goes while the variable still names the temporary folder, so whatever it does on
    // the way out lands there. If a test has already destroyed it, this reset does nothing.
    manager_.reset();
    qputenv("NIVORA_DATA_DIR", previousDataFolder_);
  }

  // Opens a file made of `media` whose waveforms the panel is about to load.
  void openFile(const QList<QBMediaFilePtr>& media) {
    auto file = std::make_shared<QBFile>();
    file->setMediaFiles(media);
    ad_.setCurrentFile(file);
    // The counter is in channels, not tracks or files, so one stereo track adds 2.
    qint64 channels = 0;
    for (const auto& m : media)
      for (const auto& t : m->audioTracks()) channels += t->audioChannels().size();
    ad_.setWaveformsStillToLoad(channels);
  }
  // Runs every track of `m` and waits until the runs have reported on the main thread.
  void generate(const QBMediaFilePtr& m, bool pending = false) {
    for (qsizetype i = 0; i < m->audioTracks().size(); ++i) manager_->startGeneratingWaveform(m, i, pending);
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager_->liveRunCount() == 0; }));
  }
  QStringList recent() const { return manager_->recentCacheFiles(); }
  QStringList cacheFiles() const { return QDir(manager_->waveformCacheFolder()).entryList(QDir::Files | QDir::System); }
  QString cachePathOf(const QBMediaFile& m) const {
    return QDir(manager_->waveformCacheFolder()).absoluteFilePath(QBWaveformManager::makeWaveformCacheFileNameForMediaFile(m));
  }

  // Members are destroyed from the last to the first, so the manager goes before the pool,
  // timeline, state and settings it was given, and the folder goes after everything that may still
  // write to it.
  QTemporaryDir dataDir_;
  QByteArray previousDataFolder_;
  std::unique_ptr<UserDefaults> defaults_;
  AppState ad_;
  QBTimelineManager timeline_;
  QThreadPool pool_;
  std::unique_ptr<QBWaveformManager> manager_;
};

// Stereo 16-bit: the left channel a full-scale square wave, the right a constant 3277.
QString levelsWav(int rate, int seconds) {
  std::vector<int16_t> s;
  s.reserve(static_cast<size_t>(rate) * seconds * 2);
  // Samples alternate left and right. The left ones swing between +32767 and -32767, so their
  // plain mean is about 0 and only a mean of absolute values gives full scale; using -32767 rather
  // than -32768 keeps both halves equally loud.
  for (int64_t i = 0; i < int64_t(rate) * seconds; ++i) {
    s.push_back(i % 2 ? -32767 : 32767);
    s.push_back(3277);
  }
  return writeWav(QStringLiteral("levels-%1.wav").arg(rate), rate, 2, s);
}

}  // namespace

TEST(WaveformLevels, BlockSizeAndLevels) {
  // A value covers a fiftieth of a second, rounded down to whole samples: 11025 / 50 is 220.5, so
  // 220.
  EXPECT_EQ(waveform::samplesPerValue(44100), 882);
  EXPECT_EQ(waveform::samplesPerValue(48000), 960);
  EXPECT_EQ(waveform::samplesPerValue(22050), 441);
  EXPECT_EQ(waveform::samplesPerValue(11025), 220);
  // Levels are 20 x log10(mean / 32767), held between -50 and 0. A mean of 1 would be about -90
  // and stops at -50; 32768, the absolute value of the lowest 16-bit sample, would come out just
  // above 0 and stops there. The tolerance for 3277 is tight enough to show the reference is
  // 32767, as 32768 would give -19.9995.
  EXPECT_EQ(waveform::levelOfMeanAbsolute(0), -50.0f);
  EXPECT_EQ(waveform::levelOfMeanAbsolute(32767), 0.0f);
  EXPECT_EQ(waveform::levelOfMeanAbsolute(32768), 0.0f);
  EXPECT_NEAR(waveform::levelOfMeanAbsolute(3277), -19.9992f, 5e-5);
  EXPECT_EQ(waveform::levelOfMeanAbsolute(1), -50.0f);  // -90 dB
}

// Whole runs over files of three rates: 50 values a second (the remainder of 11.025 kHz dropped),
// the square wave at 0 dBFS and 3277 at -19.9992, each channel complete and the track free again.
TEST_F(WaveformManagerTest, GeneratesFiftyValuesASecondPerChannel) {
  // Ten seconds at 11025 Hz are 110250 samples; blocks of 220 fit 501 times and the last 30
  // samples make no value. The other two rates divide evenly into 500.
  const struct {
    int rate;
    int64_t values;
  } cases[] = {{48000, 500}, {44100, 500}, {11025, 501}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto m = mediaFileFor(levelsWav(c.rate, 10));
    openFile({m});
    generate(m);
    const auto& track = m->audioTracks()[0];
    EXPECT_FALSE(track->isGeneratingWaveform());
    ASSERT_EQ(track->audioChannels().size(), 2);
    const auto& left = *track->audioChannels()[0];
    const auto& right = *track->audioChannels()[1];
    EXPECT_EQ(left.waveformSampleCount(), c.values);
    EXPECT_EQ(right.waveformSampleCount(), c.values);
    for (float v : valuesOf(left)) ASSERT_EQ(v, 0.0f);
    for (float v : valuesOf(right)) ASSERT_NEAR(v, -19.9992f, 5e-5);
    EXPECT_EQ(left.waveformMax(), 0.0f);
    EXPECT_EQ(ad_.waveformsStillToLoad(), 0);
  }
}

TEST_F(WaveformManagerTest, AnMP3StopsFiftyMillisecondsEarly) {
  const QString mp3 = mediafixtures::generate("wave.mp3", {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "3", "-c:a", "libmp3lame"});
  ASSERT_FALSE(mp3.isEmpty());
  auto m = mediaFileFor(mp3);
  m->setIsMP3(true);
  openFile({m});
  generate(m);
  // The length is read back from the asset because encoding may pad it. If it were exactly 3 s,
  // the waveform would end at 2.95 s: 141600 frames / 960 = 147.5, so 147 values.
  const MediaTime end = MediaTime::subtract(m->asset()->duration(), ms(50));
  const int64_t frames = static_cast<int64_t>(std::llround(end.seconds() * 48000));
  const auto& ch = *m->audioTracks()[0]->audioChannels()[0];
  EXPECT_EQ(ch.waveformSampleCount(), frames / 960);
  for (float v : valuesOf(ch)) ASSERT_EQ(v, -50.0f);
}

// A composed track is read alone; the composition's other tracks run 2.5 s longer, which the
// waveform covers with silence.
TEST_F(WaveformManagerTest, ComposedTrackEndsWithSilenceToTheCompositionsLength) {
  auto source = MediaAsset::assetWithPath(levelsWav(48000, 3));
  auto comp = MediaComposition::composition();
  auto mine = comp->addMutableTrack(MediaType::Audio);
  auto other = comp->addMutableTrack(MediaType::Audio);
  // The wanted track holds 1 s, while the other starts at 0.5 s and runs to 3.5 s. So 50 values
  // come from audio and 2.5 s x 50 = 125 are silence.
  ASSERT_TRUE(comp->insertTimeRange(mine, {ms(0), ms(1000)}, source->tracks().front(), ms(0)));
  ASSERT_TRUE(comp->insertTimeRange(other, {ms(0), ms(3000)}, source->tracks().front(), ms(500)));
  auto m = std::make_shared<QBMediaFile>();
  auto track = std::make_shared<QBAudioTrack>();
  track->setComposition(comp);
  // The track ID picks the one track to read. Were the other mixed in, its square wave would show
  // as 0 dB after the first second, where the test demands -50.
  track->setCompositeAssetTrackID(mine->trackID);
  for (int c = 0; c < 2; ++c) track->audioChannels().append(std::make_shared<QBAudioChannel>());
  m->audioTracks().append(track);
  openFile({m});
  generate(m);
  const auto values = valuesOf(*track->audioChannels()[0]);
  ASSERT_EQ(values.size(), 50u + 125u);
  EXPECT_EQ(values[49], 0.0f);
  EXPECT_TRUE(std::all_of(values.begin() + 50, values.end(), [](float v) { return v == -50.0f; }));
  EXPECT_EQ(track->audioChannels()[0]->waveformSampleCount(), 175);
}

// A cancelled run changes nothing: no count, the counter kept, no cache file; the track is free.
TEST_F(WaveformManagerTest, CancelledRunsLeaveNoTrace) {
  auto m = mediaFileFor(levelsWav(48000, 10));
  openFile({m});
  QSemaphore hold;
  pool_.setMaxThreadCount(1);
  pool_.start([&] { hold.acquire(); });  // the run waits behind this
  manager_->startGeneratingWaveform(m, 0, false);
  // Cancelling while the run is still queued makes the outcome certain: with a free thread the run
  // might finish first.
  manager_->cancelAllWaveformGeneration();
  hold.release();
  pool_.waitForDone();
  // A report queued for the main thread arrives only when events are processed; without this the
  // checks would pass before a wrong one had its chance.
  QCoreApplication::processEvents();
  EXPECT_FALSE(m->audioTracks()[0]->isGeneratingWaveform());
  EXPECT_EQ(m->audioTracks()[0]->audioChannels()[0]->waveformSampleCount(), 0);
  EXPECT_EQ(ad_.waveformsStillToLoad(), 2);
  // A write still under way would make the folder look empty too early.
  manager_->waitForCacheWrites();
  EXPECT_TRUE(cacheFiles().isEmpty());
}

// Quitting: a stop cancels every live run, leaving the records as they are, and waits for the pool
// no longer than its bound; once the pool is free the cancelled runs end without reading.
TEST_F(WaveformManagerTest, AStopCancelsTheRunsAndWaitsNoLongerThanItsBound) {
  auto m = mediaFileFor(twoTrackFile());
  ASSERT_EQ(m->audioTracks().size(), 2);
  openFile({m});
  const qint64 toLoad = ad_.waveformsStillToLoad();
  QSemaphore hold;
  pool_.setMaxThreadCount(1);
  pool_.start([&] { hold.acquire(); });  // the runs wait behind this
  for (qsizetype i = 0; i < m->audioTracks().size(); ++i) manager_->startGeneratingWaveform(m, i, false);
  const auto started = std::chrono::steady_clock::now();
  // The blocking task is released only after this call, so a wait without a bound would hang here.
  // The limit of 10 s against a bound of 200 ms leaves room for a slow machine.
  EXPECT_FALSE(manager_->stopAllWork(200)) << "the pool is still held";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  hold.release();
  EXPECT_TRUE(manager_->stopAllWork(QBWaveformManager::kStopWaitMs));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  for (const auto& track : m->audioTracks())
    for (const auto& channel : track->audioChannels()) EXPECT_EQ(channel->waveformSampleCount(), 0);
  EXPECT_EQ(ad_.waveformsStillToLoad(), toLoad);
}

// Without a pool given, the runs go to the manager's own, never the process's shared one, and the
// manager cancels and waits for them as it goes.
TEST_F(WaveformManagerTest, WithoutAPoolTheRunsAreTheManagersOwn) {
  auto m = mediaFileFor(levelsWav(48000, 10));
  openFile({m});
  auto own = std::make_unique<QBWaveformManager>(ad_, nullptr, defaults_.get());
  own->startGeneratingWaveform(m, 0, false);
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
  own.reset();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(m->audioTracks()[0]->audioChannels()[0]->waveformSampleCount(), 0);
}

TEST_F(WaveformManagerTest, FailuresAreReportedAndFreeTheTrack) {
  // The file turns unreadable after it was probed: the reader fails and the alert names the file.
  const QString path = writeWav("not-audio.wav", 48000, 1, std::vector<int16_t>(48000, 100));
  // Probing comes before the file is overwritten, so the media file already has its track and
  // channel and the failure comes from the run.
  auto m = mediaFileFor(path);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("RIFF garbage");
  }
  openFile({m});
  QSignalSpy alerts(manager_.get(), &QBWaveformManager::waveformGenerationFailed);
  generate(m);
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0][0].toString().startsWith("Waveform generation failed for file:\nnot-audio.wav\n\n"));
  EXPECT_FALSE(m->audioTracks()[0]->isGeneratingWaveform());
  EXPECT_EQ(m->audioTracks()[0]->audioChannels()[0]->waveformSampleCount(), 0);
  EXPECT_EQ(ad_.waveformsStillToLoad(), 1);

  // No asset and no composition: nothing to read, but the track is not left generating for good.
  m->setAsset(nullptr);
  generate(m);
  EXPECT_EQ(alerts.size(), 1);
  EXPECT_FALSE(m->audioTracks()[0]->isGeneratingWaveform());
  EXPECT_EQ(ad_.waveformsStillToLoad(), 1);
}

// Two tracks finishing together: one timeline channel, one combined build, one cache file, written
// by the run that ends last.
TEST_F(WaveformManagerTest, TheLastRunToEndCompletesTheLoad) {
  // Under this mask a new file would by default be 0644 and a new folder 0755, so the 0600 and
  // 0700 expected below can come only from modes set on purpose.
  const testsupport::ScopedUmask umask(022);
  auto m = mediaFileFor(twoTrackFile());
  ASSERT_EQ(m->audioTracks().size(), 2);
  openFile({m});
  QSignalSpy channels(manager_.get(), &QBWaveformManager::timelineAudioChannelChanged);
  QSignalSpy builds(manager_.get(), &QBWaveformManager::combinedWaveformBuilt);
  QSignalSpy redraws(&timeline_, &QBTimelineManager::visibleWaveformTilesRedrawRequested);
  QSignalSpy written(manager_.get(), &QBWaveformManager::cacheFileWritten);
  generate(m);
  // The first write ends the wait, then the write queue and the events are drained, so a second
  // write would be seen and the counts of one mean something.
  ASSERT_TRUE(testsupport::waitUntil([&] { return written.size() >= 1; }));
  manager_->waitForCacheWrites();
  QCoreApplication::processEvents();
  EXPECT_EQ(channels.size(), 1);
  EXPECT_EQ(builds.size(), 1);
  EXPECT_EQ(redraws.size(), 1);
  EXPECT_EQ(written.size(), 1);
  EXPECT_TRUE(written[0][1].toBool());
  EXPECT_EQ(ad_.waveformCombinedSampleCount(), 150);
  const auto contents = waveformcache::read([&] {
    QFile f(cachePathOf(*m));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }());
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->tracksData.size(), 2);
  EXPECT_EQ(contents->tracksData[1].size(), 2);
  // Kept in the data folder, so its owner's alone.
  EXPECT_EQ(testsupport::modeOf(cachePathOf(*m)), 0600);
  EXPECT_EQ(testsupport::modeOf(QFileInfo(cachePathOf(*m)).absolutePath()), 0700);
}

// ---------------------------------------------------------------------------------------------
// The cache

TEST(WaveformCacheName, FromThePathAndTheSourceRange) {
  QBMediaFile m;
  EXPECT_TRUE(QBWaveformManager::makeWaveformCacheFileNameForMediaFile(m).isNull());
  // Only letters and digits of the path remain, accented ones included; slashes, spaces, dots,
  // hyphens and underscores go, and case is kept.
  m.setFilePath("/Volumes/Media/Interview 1.mov");
  EXPECT_EQ(QBWaveformManager::makeWaveformCacheFileNameForMediaFile(m), "VolumesMediaInterview1mov.v4waveform");
  m.setSourceDelay(ms(1000));
  m.setSourceDuration(ms(60000));
  EXPECT_EQ(QBWaveformManager::makeWaveformCacheFileNameForMediaFile(m), "VolumesMediaInterview1mov-1000-60000-0.v4waveform");
  m.setFilePath(QString::fromUtf8("/tmp/Café_../x-ÿ.wav"));
  // With a duration of zero the range suffix is left off, although the delay is still 1000 ms.
  m.setSourceDuration(MediaTime::zero());
  EXPECT_EQ(QBWaveformManager::makeWaveformCacheFileNameForMediaFile(m), QString::fromUtf8("tmpCaféxÿwav.v4waveform"));
}

namespace {
// A media file with complete waveforms, named after `path` (a real file, for its date).
QBMediaFilePtr completeMediaFile(const QString& path, const QString& filePath) {
  // The file path only names the cache file, while the URL and date come from the real one. One
  // sound file can therefore stand behind 101 cache names, and its date is the one a restore
  // compares.
  auto m = std::make_shared<QBMediaFile>();
  m->setFilePath(filePath);
  m->setUrl(QUrl::fromLocalFile(path));
  m->setMediaOnline(true);
  m->setModificationDate(QFileInfo(path).lastModified());
  auto t = std::make_shared<QBAudioTrack>();
  t->audioChannels().append(channelWith({-10.0f, -20.5f, -50.0f}));
  m->audioTracks().append(t);
  return m;
}
}  // namespace

TEST_F(WaveformManagerTest, KeepsTheHundredMostRecentlyUsedFiles) {
  const QString media = sineWav();
  QList<QBMediaFilePtr> files;
  for (int i = 0; i < 101; ++i) {
    files.append(completeMediaFile(media, QStringLiteral("/media/clip%1.wav").arg(i)));
    manager_->saveWaveformsForMediaFile(files.last());
    manager_->waitForCacheWrites();
  }
  EXPECT_EQ(cacheFiles().size(), 100);
  EXPECT_FALSE(QFile::exists(cachePathOf(*files[0])));
  EXPECT_EQ(recent().size(), 100);
  EXPECT_EQ(recent().first(), cachePathOf(*files[100]));

  // A restore moves the file to the head without a second entry.
  ASSERT_EQ(manager_->restoreWaveformsForMediaFile(files[50]).size(), 1);
  EXPECT_EQ(recent().first(), cachePathOf(*files[50]));
  EXPECT_EQ(recent().count(cachePathOf(*files[50])), 1);
  EXPECT_EQ(recent().size(), 100);

  // The list reaches the defaults within a second, and at the latest when the manager goes.
  const QStringList expected = recent();
  const auto stored = [&] { return defaults_->objectForKey(QBWaveformManager::kRecentCacheFilesKey).toStringList(); };
  EXPECT_TRUE(testsupport::waitUntil([&] { return stored() == expected; }));
  manager_->restoreWaveformsForMediaFile(files[60]);
  // The list is copied first because recent() asks the manager, which is gone after the next line.
  // That reset follows at once, so the stored list has to be brought up to date by the destruction
  // itself, not by the delayed save.
  const QStringList afterRestore = recent();
  manager_.reset();
  EXPECT_EQ(stored(), afterRestore);
}

// The prune deletes what it does not know, but never a file being written, never what a link
// points to, and no folder.
TEST_F(WaveformManagerTest, ThePruneSparesWritesInProgressAndFollowsNoLink) {
  const QString folder = manager_->waveformCacheFolder();
  QTemporaryDir outside;
  const QString target = outside.path() + "/precious";
  QFile(target).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(target, folder + "/link"));
  QFile(folder + "/stray.txt").open(QIODevice::WriteOnly);
  QDir(folder).mkdir("sub");

  QThreadPool held;
  held.setMaxThreadCount(1);
  QSemaphore hold;
  held.start([&] { hold.acquire(); });
  // Writes now queue behind a task that holds the only thread, so the save below stays unfinished
  // for as long as the test needs.
  manager_->setCacheWriteQueue(&held);
  auto m = completeMediaFile(sineWav(), "/media/being-written.wav");
  manager_->saveWaveformsForMediaFile(m);  // waits behind the held task
  const QString name = QBWaveformManager::makeWaveformCacheFileNameForMediaFile(*m);
  // The suffix follows the final name, so the prune has to spare names that begin with that of a
  // pending write, not only the exact name.
  QFile(folder + "/" + name + ".Ab12Cd").open(QIODevice::WriteOnly);  // the writer's temporary file

  // Recording a use starts the prune; the file named here doesn't need to exist.
  manager_->addCacheFileToRecentlyUsed(folder + "/other.v4waveform");
  EXPECT_FALSE(QFile::exists(folder + "/stray.txt"));
  EXPECT_FALSE(QFileInfo(folder + "/link").isSymLink());
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_TRUE(QDir(folder + "/sub").exists());
  EXPECT_TRUE(QFile::exists(folder + "/" + name + ".Ab12Cd"));
  hold.release();
  manager_->waitForCacheWrites();
  // The manager outlives this test's local pool, so it must let go of it before the pool is
  // destroyed.
  manager_->setCacheWriteQueue(nullptr);
  EXPECT_TRUE(QFile::exists(folder + "/" + name));
}

TEST_F(WaveformManagerTest, RestoresOnlyFromAFileOfTheMediasDate) {
  // Dates may differ by less than 5 s either way: 4900 ms passes, 5000 doesn't. Offline media is
  // not held to this, and a date a whole day off still restores.
  const QDateTime stored = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  const struct {
    qint64 offsetMs;
    bool online;
    bool restores;
  } cases[] = {{4900, true, true}, {-4900, true, true}, {5000, true, false}, {-5000, true, false},
               {86'400'000, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetMs);
    auto m = completeMediaFile(sineWav(), "/media/dated.wav");
    QFile f(cachePathOf(*m));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds two values and the media file three, so the count afterwards tells which ones
    // the channel has.
    f.write(waveformcache::write(stored, {{{waveform::toBytes({-1.0f, -2.0f}), -1.0f, 2}}}));
    f.close();
    m->setModificationDate(stored.addMSecs(c.offsetMs));
    m->setMediaOnline(c.online);
    const auto& ch = m->audioTracks()[0]->audioChannels()[0];
    EXPECT_EQ(manager_->restoreWaveformsForMediaFile(m).size(), c.restores ? 1 : 0);
    EXPECT_EQ(ch->waveformSampleCount(), c.restores ? 2 : 3);
  }
}

TEST(WaveformCacheFile, RoundTripsByteForByte) {
  // The quarter second must survive the trip, as must floats without a short decimal form, such as
  // -3.1415927.
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'800'000'000'250, Qt::UTC);
  const QList<QList<WaveformCacheChannel>> tracks = {
      {{waveform::toBytes({-50.0f, -19.9992f, 0.0f}), 0.0f, 3}, {waveform::toBytes({-3.1415927f}), -3.1415927f, 1}},
      {{waveform::toBytes({-0.1f, -49.99f}), -0.1f, 2}}};
  const QByteArray first = waveformcache::write(date, tracks);
  const auto read = waveformcache::read(first);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fileModifiedDate, date);
  QList<QList<WaveformCacheChannel>> again;
  for (const auto& t : read->tracksData) {
    again.append(QList<WaveformCacheChannel>());
    for (const auto& ch : t) {
      ASSERT_TRUE(ch);
      again.last().append(*ch);
    }
  }
  EXPECT_EQ(waveformcache::write(read->fileModifiedDate, again), first);
  EXPECT_EQ(again[0][1].waveformMax, -3.1415927f);
  EXPECT_EQ(again[1][0].waveformData, tracks[1][0].waveformData);
  // The reader turns away a file with a document type, so one written that way could not be
  // restored.
  EXPECT_FALSE(first.contains("DOCTYPE"));
}

// Corrupt files: refused whole, or the bad channel skipped, and never read past the data.
TEST(WaveformCacheFile, RefusesWhatItCannotTrust) {
  const auto file = [](const QString& channelDict) {
    return QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>fileModifiedDate</key>"
                          "<date>2027-01-15T08:00:00Z</date><key>tracksData</key><array><array>%1</array></array>"
                          "</dict></plist>")
        .arg(channelDict)
        .toUtf8();
  };
  const auto channel = [](const QByteArray& data, const QString& max, const QString& count) {
    return QStringLiteral("<dict><key>waveformData</key><data>%1</data><key>waveformMax</key>%2"
                          "<key>waveformSampleCount</key>%3</dict>")
        .arg(QString::fromLatin1(data.toBase64()), max, count);
  };
  const QByteArray two = waveform::toBytes({-10.0f, -20.0f});
  const float nan = std::nanf("");
  // A broken document gives no result, while a broken channel leaves an empty place in a result
  // that is otherwise good. The huge count is 2 to the power 62: times 4 bytes it wraps to 0 in 64
  // bits, so a size check that multiplies first would let it through. Chopping 10 bytes takes the
  // closing plist tag and the last two characters of the tag before it.
  const struct {
    const char* name;
    QByteArray bytes;
    bool parses;
    bool channelTaken;
  } cases[] = {
      {"good", file(channel(two, "<real>-10</real>", "<integer>2</integer>")), true, true},
      {"count beyond the data", file(channel(two, "<real>-10</real>", "<integer>3</integer>")), true, false},
      {"huge count", file(channel(two, "<real>-10</real>", "<integer>4611686018427387904</integer>")), true, false},
      {"count 0", file(channel(two, "<real>-10</real>", "<integer>0</integer>")), true, false},
      {"negative count", file(channel(two, "<real>-10</real>", "<integer>-2</integer>")), true, false},
      {"count as text", file(channel(two, "<real>-10</real>", "<string>2</string>")), true, false},
      {"data as text", file(QStringLiteral("<dict><key>waveformData</key><string>AAAA</string><key>waveformMax</key>"
                                           "<real>0</real><key>waveformSampleCount</key><integer>1</integer></dict>")),
       true, false},
      {"channel not a dictionary", file("<integer>5</integer>"), true, false},
      {"document type", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><dict/></plist>", false, false},
      {"not a dictionary", "<?xml version=\"1.0\"?><plist><array/></plist>", false, false},
      {"not XML", "bplist00\x01\x02", false, false},
      {"unclosed", file(channel(two, "<real>-10</real>", "<integer>2</integer>")).chopped(10), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = waveformcache::read(c.bytes);
    ASSERT_EQ(read.has_value(), c.parses);
    if (!c.parses) continue;
    ASSERT_EQ(read->tracksData.size(), 1);
    ASSERT_EQ(read->tracksData[0].size(), 1);
    EXPECT_EQ(read->tracksData[0][0].has_value(), c.channelTaken);
  }

  // Values out of range or not numbers are brought into -50 ... 0; the data is cut to the count.
  const auto odd = waveformcache::read(
      file(channel(waveform::toBytes({nan, 7.0f, -80.0f, -5.0f}), "<real>nan</real>", "<integer>3</integer>")));
  // Four values with a count of 3 lose the last. NaN becomes -50, 7 becomes 0 and -80 becomes -50.
  // The NaN maximum also becomes -50 although one value is now 0: it is corrected by itself, not
  // worked out again from the data.
  ASSERT_TRUE(odd && odd->tracksData[0][0]);
  const auto& ch = *odd->tracksData[0][0];
  EXPECT_EQ(ch.waveformData, waveform::toBytes({-50.0f, 0.0f, -50.0f}));
  EXPECT_EQ(ch.waveformMax, -50.0f);

  // No tracks: read, but nothing to restore.
  const auto bare = waveformcache::read("<plist><dict><key>fileModifiedDate</key><date>2027-01-15T08:00:00Z</date></dict></plist>");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->hasTracksData);

  // Too large: refused unread.
  EXPECT_FALSE(waveformcache::read(QByteArray(100 * 1024 * 1024, ' ')));
}

TEST_F(WaveformManagerTest, ACorruptOrBareFileRestoresNothing) {
  auto m = completeMediaFile(sineWav(), "/media/corrupt.wav");
  // Offline media skips the date check, so only the contents can be the reason for the refusal.
  m->setMediaOnline(false);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"no tracks", "<plist><dict><key>fileModifiedDate</key><date>2027-01-15T08:00:00Z</date></dict></plist>"},
      {"over 64 MB", QByteArray(65 * 1024 * 1024, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(cachePathOf(*m));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    EXPECT_TRUE(manager_->restoreWaveformsForMediaFile(m).isEmpty());
    EXPECT_FALSE(recent().contains(cachePathOf(*m)));
    // The three values from before stay: a refused file must not clear or partly replace them.
    EXPECT_EQ(m->audioTracks()[0]->audioChannels()[0]->waveformSampleCount(), 3);
  }
}
