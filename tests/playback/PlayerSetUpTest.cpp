// Setting up the main player for the open file's media over generated fixtures, with every
// neighbour a recording fake: the video branch, the timecode step of old files, the display link
// and the playback tick it drives.

#include "PlaybackFixture.h"
#include "PlayerTestSupport.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "cloud/MediaFileHelpers.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "playback/QBDisplayLink.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

using playbacktest::ms;
using testsupport::waitUntil;

namespace {

// Converts frames under the file's grid, as the caption engine does for the open file.
class FileGrid : public QBCaptionContext {
 public:
  // Shares the file instead of copying its frame duration, so each conversion uses the grid the
  // file has at that moment. The reframing test depends on this, since the grid changes under an
  // existing page.
  explicit FileGrid(QBFilePtr file) : file_(std::move(file)) {}
  int64_t convertFramesToMilliseconds(int64_t frame) const override {
    const MediaTime d = file_->videoFrameDuration();
    // Without a usable grid there is no time to give, so the largest integer stands for "unknown".
    // With 1/25 s, frame 24 becomes 24/25 s and then 960 ms.
    if (!d.isValid() || d.value == 0) return QBIntegerMax;
    return MediaTime::multiply(d, frame).convertScale(1000).value;
  }
  bool cpsIncludesSpacesAndPunctuation() const override { return true; }

 private:
  QBFilePtr file_;
};

class PlayerSetUp : public playbacktest::PlaybackFixture {
 protected:
  // The prefix is put into a regular expression, so a caller can join two names with | to get the
  // entries of both in logged order.
  QStringList logged(const QString& prefix) const { return n_.log.filter(QRegularExpression("^" + prefix)); }
};

// One file object goes through every case, and each set-up must leave the expected frame grid and
// the same sequence of neighbour calls. Only the aspect and the unsupported flag differ between
// the sequences.
TEST_F(PlayerSetUp, TheVideoBranchSetsGridShapeAndPicture) {
  struct Case {
    const char* name;
    QString path;
    bool missingMedia;
    MediaTime captionFrameDuration;
    MediaTime grid;
    // The logged aspect is height over width: a 16:9 viewer gives 0.5625, and the 16:9 clip turned
    // a quarter gives 16/9, about 1.77778.
    QString aspect;
    bool unsupported;
  };
  // An invalid time means "not set", both for a missing caption grid and for clearing the video
  // grid between cases.
  const MediaTime none = MediaTime::invalid();
  const Case cases[] = {
      {"square 25 fps", mediafixtures::pattern25(), false, none, MediaTime::make(1, 25), "aspect 1", false},
      {"16:9 turned a quarter", mediafixtures::rotatedClip(), false, none, MediaTime::make(1, 25), "aspect 1.77778",
       false},
      {"29.97 fps", mediafixtures::clip2997(), false, none, MediaTime::make(1001, 30000), "aspect 0.666667", false},
      {"missing media with a caption grid", mediafixtures::pattern25(), true, MediaTime::make(1, 24),
       MediaTime::make(1, 24), "aspect 1", false},
      {"missing media without one", mediafixtures::pattern25(), true, none, MediaTime::make(1, 50), "aspect 1", false},
      // A file marked as having video whose media has no picture: the generated grid, a 16:9 viewer
      // and the picture that says it cannot be shown.
      {"no video track", mediafixtures::sineWav(), false, none, MediaTime::make(1, 25), "aspect 0.5625", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_->setHasVideo(true);
    file_->setHasMissingMediaFiles(c.missingMedia);
    file_->setCaptionFrameDuration(c.captionFrameDuration);
    // The grid found for the preceding case must go, or this one could pass with a value it did
    // not work out itself.
    file_->setVideoFrameDuration(none);
    n_.log.clear();
    playback_.setUpPlaybackOfAsset(MediaAsset::assetWithPath(c.path), {QStringLiteral("tracks")});
    EXPECT_EQ(MediaTime::compare(file_->videoFrameDuration(), c.grid), 0)
        << file_->videoFrameDuration().value << "/" << file_->videoFrameDuration().timescale;
    const QStringList expected{"recalculateTimelineFrameDimensions",
                               "saveCaptionFrameDurationIfMissing",
                               c.aspect,
                               "refreshTabViewHeight",
                               QStringLiteral("unsupported %1").arg(c.unsupported),
                               "rightPanelLayout",
                               "applyAudioMonitoringSettings",
                               "resetWordFastHighlightTiming"};
    // The layer is attached during the first case only. Taking that entry out lets all cases share
    // one expected list.
    QStringList seen = n_.log;
    seen.removeAll("attachPlayerLayer");
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(playback_.hasCurrentItem());
  }
  // The player's picture is attached once, by the first set-up.
  file_->setHasVideo(false);
  playback_.setUpPlaybackOfAsset(MediaAsset::assetWithPath(mediafixtures::sineWav()), {});
  // The log was last cleared at the start of the final case, so this count covers that case as
  // well as the audio set-up just made.
  EXPECT_EQ(n_.log.count("attachPlayerLayer"), 0);
}

// A page stores its times in milliseconds beside its frame numbers. The test changes the grid
// twice and checks that the times are worked out again from the frames for video, but left alone
// for audio.
TEST_F(PlayerSetUp, OnlyTheVideoBranchReframesTheCaptionPages) {
  auto grid = std::make_shared<FileGrid>(file_);
  auto w = std::make_shared<QBWord>();
  w->setName(QStringLiteral("Hello"));
  auto line = std::make_shared<QBCaptionLine>();
  line->setWords({w});
  auto page = std::make_shared<QBCaptionPage>(grid);
  page->setCaptionLines({line});
  file_->setVideoFrameDuration(MediaTime::make(1, 25));
  page->setStartFrame(24);
  page->setEndFrame(48);
  // Frame 24 at 40 ms a frame starts at 960 ms; this is the value the audio set-up has to keep.
  ASSERT_EQ(page->start(), 960);
  ad_.setCaptionPages(std::vector<QBCaptionPagePtr>{page});

  // Audio only: the grid becomes 1/50 s, the pages keep their times.
  playback_.setUpPlaybackOfAsset(MediaAsset::assetWithPath(mediafixtures::sineWav()), {});
  EXPECT_EQ(file_->videoFrameDuration(), MediaTime::make(1, 50));
  // Reframing on the new 1/50 s grid would have moved frame 24 to 480 ms.
  EXPECT_EQ(page->start(), 960);
  EXPECT_EQ(page->wpm(), 0.0);
  EXPECT_TRUE(logged("recalculateCaptionStats").isEmpty());

  // Video on the caption grid of 24 a second: the same frames fall later, the reading speed follows.
  file_->setHasVideo(true);
  // Marking the media as missing makes set-up take the caption grid instead of the clip's own 25
  // frames a second.
  file_->setHasMissingMediaFiles(true);
  file_->setCaptionFrameDuration(MediaTime::make(1, 24));
  playback_.setUpPlaybackOfAsset(MediaAsset::assetWithPath(mediafixtures::pattern25()), {});
  EXPECT_EQ(page->startFrame(), 24);
  // Frame 24 at 1/24 s is exactly 1000 ms, and frame 48 is 2000 ms.
  EXPECT_EQ(page->start(), 1000);
  EXPECT_EQ(page->end(), 2000);
  // One word shown for one second is 60 words a minute.
  EXPECT_DOUBLE_EQ(page->wpm(), 60.0);
  EXPECT_EQ(logged("recalculateCaptionStats").size(), 1);
}

// The timecode step runs for a file that is old enough, has a single-media type and has no
// timecode yet. The last three cases each break one of these conditions and expect no timecode
// call.
TEST_F(PlayerSetUp, OldSingleMediaFilesReadTheirTimecodeFirst) {
  struct Case {
    const char* name;
    // The limit lies between two neighbouring values: 1489795199 still counts as old, 1489795200
    // does not.
    int64_t created;
    int64_t fileType;
    MediaTime timecodeStart;
    bool inMetadata;
    QStringList calls;
    // The flag is set to true before every set-up, so false shows that the set-up cleared it. That
    // is expected when the metadata has no timecode and the reader is called.
    bool loaded;
  };
  const Case cases[] = {
      {"from the metadata", 0, QBFileTypeVideo, MediaTime::invalid(), true, {"metadataTimecode"}, true},
      {"by a reader", 1489795199, QBFileTypeAudio, MediaTime::invalid(), false, {"metadataTimecode", "timecodeReader"},
       false},
      {"made later", 1489795200, QBFileTypeVideo, MediaTime::invalid(), true, {}, true},
      {"a timecode already", 0, QBFileTypeVideo, MediaTime::make(3600, 1), true, {}, true},
      {"a clip of several files", 0, QBFileTypeFCPXMulticamClip, MediaTime::invalid(), true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_->setCreated(c.created);
    file_->setFileType(c.fileType);
    file_->setTimecodeStart(c.timecodeStart);
    file_->setHasLoadedTimecode(true);
    n_.metadataTimecode = c.inMetadata;
    n_.log.clear();
    playback_.setUpPlaybackOfAsset(MediaAsset::assetWithPath(mediafixtures::sineWav()), {});
    EXPECT_EQ(logged("metadataTimecode|timecodeReader"), c.calls);
    EXPECT_EQ(file_->hasLoadedTimecode(), c.loaded);
  }
}

// Follows the link, the output and the remembered frame through three set-ups: the first, a repeat
// with the same asset, and one that fails after the open file has changed. The app state must
// point to the same link and output as the controller each time.
TEST_F(PlayerSetUp, EverySetUpReplacesTheOutputAndTheLinkAndAFailedKeyAfterASwitchStopsThem) {
  EXPECT_EQ(playback_.displayLink(), nullptr);
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::sineWav());
  playback_.setUpPlaybackOfAsset(asset, {});
  QBDisplayLink* first = playback_.displayLink();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isRunning());
  EXPECT_EQ(ad_.displayLink(), first);
  EXPECT_EQ(ad_.videoOutput(), playback_.videoOutput());
  EXPECT_FALSE(playback_.player()->currentItem()->allowsAudioSpatialization());

  ad_.setLastDisplayedVideoFrame(12);
  const PlayerItemVideoOutput* firstOutput = playback_.videoOutput();
  playback_.setUpPlaybackOfAsset(asset, {});
  ASSERT_NE(playback_.displayLink(), nullptr);
  EXPECT_TRUE(playback_.displayLink()->isRunning());
  EXPECT_EQ(ad_.displayLink(), playback_.displayLink());
  EXPECT_NE(playback_.videoOutput(), firstOutput);
  // The remembered frame goes back to -1, which is no real frame. Had 12 stayed, the tick would
  // take frame 12 of the new item for one already shown.
  EXPECT_EQ(ad_.lastDisplayedVideoFrame(), -1);

  ad_.setCurrentFile(std::make_shared<QBFile>());
  // The open file is swapped first, then the unknown key makes loading fail. The old item must not
  // play on under the new file, so item and output go, while the link object stays but is stopped.
  playback_.setUpPlaybackOfAsset(asset, {QStringLiteral("nonsense")});
  EXPECT_FALSE(playback_.hasCurrentItem());
  EXPECT_FALSE(playback_.displayLink()->isRunning());
  EXPECT_EQ(ad_.videoOutput(), nullptr);
}

// The display link drives the tick over the real player and its output.
class PlayerTick : public PlayerSetUp {
 protected:
  void SetUp() override {
    PlayerSetUp::SetUp();
    ad_.setCurrentMode(QBViewingModeTranscript);
    file_->setHasVideo(true);
    file_->setHasTranscript(true);
    playback_.setUpPlaybackOfAsset(MediaAsset::assetWithPath(mediafixtures::pattern25()), {});
    // The duration is known only some time after set-up, and the scrub bar check divides by it, so
    // no test starts before it is above zero.
    ASSERT_TRUE(waitUntil([&] { return playback_.durationSeconds() > 0; }));
  }
  // The frame of each highlight so far (the grid is 1/25 s).
  std::vector<int64_t> highlightedFrames() const {
    std::vector<int64_t> out;
    // The tiny addition keeps a product that floating point leaves just under a whole number in
    // its own frame. A time of 1.0 s gives 25.
    for (const MediaTime& t : n_.highlightTimes) out.push_back(static_cast<int64_t>(std::floor(t.seconds() * 25 + 1e-9)));
    return out;
  }
  // Lets at least `count` more ticks run.
  void letTicksRun(int count) {
    // Every tick logs a meter entry even when it returns early, so these entries count ticks. The
    // log must not be cleared while the wait runs.
    const auto ticks = [&] { return logged("meter ").size(); };
    const auto from = ticks();
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_TRUE(waitUntil([&] { return ticks() >= from + count; }));
  }
};

TEST_F(PlayerTick, APausedPlayerHandlesEachNewFrameOnce) {
  ASSERT_TRUE(waitUntil([&] { return ad_.lastDisplayedVideoFrame() == 0; }));
  letTicksRun(5);
  // Five more ticks on the same frame must add no second highlight.
  EXPECT_EQ(highlightedFrames(), std::vector<int64_t>({0}));

  playbacktest::seekAndWait(*playback_.player(), ms(1000));
  ASSERT_TRUE(waitUntil([&] { return ad_.lastDisplayedVideoFrame() == 25; }));
  letTicksRun(5);
  EXPECT_EQ(highlightedFrames(), std::vector<int64_t>({0, 25}));
  // The bar gets a fraction of the whole: 1 s divided by the duration.
  EXPECT_NEAR(logged("scrubBar ").last().section(' ', 1).toDouble(), 1.0 / playback_.durationSeconds(), 1e-4);
}

TEST_F(PlayerTick, PlayingMovesTheHighlightOncePerFrameNeverBackAndTheMeterOnwards) {
  // The paused frame is handled; starting playback hands its frame over once more.
  ASSERT_TRUE(waitUntil([&] { return ad_.lastDisplayedVideoFrame() == 0; }));
  // Clearing both logs drops what the paused ticks recorded, so the order checks below see
  // playback alone.
  n_.log.clear();
  n_.highlightTimes.clear();
  playback_.playAtChosenRateScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return playback_.currentTimeSeconds() >= 2.0; }));
  // What the ticks did while playing (a pause may show an earlier frame again, which is right).
  const std::vector<int64_t> frames = highlightedFrames();
  QStringList meterLog = logged("meter ");
  playback_.stopPlayback();
  // Two seconds hold about 50 frames; asking for 10 leaves room for a slow machine yet keeps the
  // loop below from passing on an empty list.
  ASSERT_GE(frames.size(), 10u);
  // Strictly greater, so a frame highlighted twice fails as well as a step back. Skipped frames
  // are allowed.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]) << i;
  std::vector<double> meter;
  for (const QString& entry : meterLog) meter.push_back(entry.section(' ', 1, 1).toDouble());
  ASSERT_GE(meter.size(), 10u);
  // Equal neighbours are fine here, because two ticks can read the same item time.
  for (size_t i = 1; i < meter.size(); ++i) EXPECT_GE(meter[i], meter[i - 1]) << i;
  // The last tick may have run shortly before the clock reached 2.0 s, hence the slightly lower
  // bound.
  EXPECT_GT(meter.back(), 1.9);
}

}  // namespace
