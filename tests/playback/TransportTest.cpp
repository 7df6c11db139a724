// Starting, pausing and positioning the main player over generated media, with every neighbour a
// recording fake.

#include "PlaybackFixture.h"
#include "PlayerTestSupport.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using playbacktest::ms;
using playbacktest::word;
using testsupport::waitUntil;

namespace {

// The helpers read the player through the controller: playing means a rate other than 0, and
// positions are rounded to milliseconds, so a test of an exact time must compare MediaTime itself.
class Transport : public playbacktest::SineFixture {
 protected:
  void seek(int64_t v) { playbacktest::seekAndWait(*playback_.player(), ms(v)); }
  bool playing() const { return playback_.playerRate() != 0.0; }
  int64_t nowMs() const { return playback_.currentTime().convertScale(1000).value; }
  bool logged(const QString& entry) const { return n_.log.contains(entry); }
  // Pauses the player behind the controller's back, so none of the controller's stop steps run and
  // nothing is logged. It serves to get back to a paused player between steps.
  void pauseQuietly() { playback_.player()->pause(); }
};

TEST_F(Transport, ToggleShowsPlayingAtOnceAndSetsTheChosenRateOnceTheSeekLands) {
  // The stored rate is a whole percentage: 150 becomes a player rate of 1.5.
  defaults_.setInteger(DefaultsKeys::QBPlaybackRate, 150);
  seek(1010);  // off the 40 ms frame grid
  // Any frame number but -1 will do; starting playback must set it back to -1, checked below.
  ad_.setLastDisplayedVideoFrame(7);
  n_.log.clear();
  playback_.playPauseToggleScrollToGrid(true);
  // The rate waits for the seek; the interface does not.
  EXPECT_FALSE(playing());
  // The highlight still names 1010, as the move to the frame grid has not landed yet; the snapped
  // 1000 appears later as the playback start time.
  EXPECT_EQ(n_.log, QStringList({"highlight 1010 100", "clearSelection", "highlight 1010 100", "scrollToGrid",
                                 "hideCaptionAuthoringHints", "playButton 1", "waveformsActive 1", "scroller 0",
                                 "rangeControls 0", "overrideControls 0"}));
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  EXPECT_FLOAT_EQ(playback_.player()->rate(), 1.5f);
  EXPECT_EQ(playback_.lastPlayRate(), 1.5f);
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 1000);  // snapped to the frame grid
  EXPECT_EQ(ad_.lastDisplayedVideoFrame(), -1);

  n_.log.clear();
  playback_.playPauseToggleScrollToGrid(true);
  EXPECT_FALSE(playing());
  // Stopping takes effect within the call, so its steps are compared without waiting. They mirror
  // the start: the scroller and the controls faded to 0 come back to 1, and the position is saved
  // last.
  EXPECT_EQ(n_.log, QStringList({"playButton 0", "waveformsActive 0", "scroller 1", "rangeControls 1",
                                 "refreshOverrideControls", "saveLastMediaTime"}));
}

TEST_F(Transport, CaptionsModeDrawsTheCaptionAtTheStartAndAtTheStop) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  seek(1000);
  n_.log.clear();
  playback_.playAtChosenRateScrollToGrid(false);
  EXPECT_TRUE(logged("caption 1000 1"));
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  playback_.stopPlayback();
  // One entry is from the start and one from the stop. The space in the filter keeps out the
  // entries for moving by caption line or page.
  EXPECT_TRUE(n_.log.filter(QStringLiteral("caption ")).size() == 2) << n_.log.join(',').toStdString();
}

TEST_F(Transport, PlayedToTheEndStopsThereAndTheNextToggleStartsAtZero) {
  // The media lasts 3000 ms, so it runs out a tenth of a second after the start.
  seek(2900);
  playback_.playPauseToggleScrollToGrid(false);
  // This is the last of the stop steps, so once it is logged the stop has been carried through.
  ASSERT_TRUE(waitUntil([&] { return logged("saveLastMediaTime"); }));
  EXPECT_FALSE(playing());
  EXPECT_GE(playback_.currentTimeSeconds(), playback_.durationSeconds());

  // Mouse selection words are set to show that starting over from the end drops them.
  ad_.setSelectionWordMouseDown(words_[1]);
  ad_.setSelectionWordMouseUp(words_[2]);
  n_.log.clear();
  playback_.playPauseToggleScrollToGrid(false);
  EXPECT_EQ(ad_.selectionWordMouseDown(), nullptr);
  EXPECT_EQ(ad_.selectionWordMouseUp(), nullptr);
  EXPECT_EQ(n_.log.value(0), "clearSelection");
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 0);
  // A loose bound, since the player is already running: it shows that playback left the end,
  // without depending on how fast the test runs.
  EXPECT_LT(nowMs(), 2000);
}

TEST_F(Transport, ASelectionPlaysFromItsFirstWordWhichBecomesCurrent) {
  // Parked beyond the selection, so that playing on from the current position would be noticed.
  seek(2500);
  ad_.setSelectionWordStart(words_[1]);
  ad_.setSelectionWordEnd(words_[2]);
  playback_.playPauseToggleScrollToGrid(false);
  EXPECT_EQ(ad_.currentWord(), words_[1]);
  EXPECT_EQ(ad_.currentWordIndex(), 1);
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  // The highlight is given the start of the word, 1000, and not the 2500 where the player stood.
  EXPECT_EQ(n_.log.value(1), "highlight 1000 100");
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 1000);
}

TEST_F(Transport, OpenCaptionPrerollStartsBeforeThePageShowsButNeverMovesForward) {
  // The page of "is" shows at 3000 ms; the word before it starts at 1000 ms.
  auto line = std::make_shared<QBCaptionLine>();
  // The page, its line and the first word are linked both ways, as the pre-roll is reached from
  // the current word through its page and depends on the word being the first there.
  line->setWords({words_[2], words_[3]});
  auto page = std::make_shared<QBCaptionPage>();
  page->setCaptionLines({line});
  words_[2]->setCaptionPage(page);
  ad_.setCaptionPages(std::vector<QBCaptionPagePtr>{page});
  ad_.setCurrentMode(QBViewingModeCaptions);
  ad_.setCurrentWord(words_[2]);
  n_.captionTypeOpen = true;
  // Set much later than the word's own start at 1400, so that 2800 counts as before the page
  // shows.
  n_.pageShowStartMs = 3000;

  struct Case {
    int64_t at;
    int64_t startsAt;
  };
  // The start is the earlier of the current position and the word before the page. From 2800
  // playback goes back to 1000; at 1000 it stays; from 600 it does not jump ahead to 1000.
  for (const Case c : {Case{2800, 1000}, Case{1000, 1000}, Case{600, 600}}) {
    SCOPED_TRACE(c.at);
    seek(c.at);
    playback_.playPauseToggleScrollToGrid(false);
    ASSERT_TRUE(waitUntil([&] { return playing(); }));
    EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, c.startsAt);
    // The next case has to start from a paused player, or its toggle would stop playback instead
    // of starting it.
    pauseQuietly();
  }
  // Not the first word of its page, or outside open captions: no pre-roll.
  seek(2800);
  ad_.setCurrentWord(words_[3]);
  EXPECT_FALSE(playback_.openCaptionPrerollTimeForPlaybackStart().isValid());
  ad_.setCurrentWord(words_[2]);
  EXPECT_EQ(playback_.openCaptionPrerollTimeForPlaybackStart(), ms(1000));
  n_.captionTypeOpen = false;
  EXPECT_FALSE(playback_.openCaptionPrerollTimeForPlaybackStart().isValid());
}

TEST_F(Transport, TheAnimationPreviewClosesFirst) {
  n_.previewUp = true;
  playback_.playPauseToggleScrollToGrid(false);
  // The toggle first asks for the preview to be hidden with its position restored. The fake runs
  // the completion immediately, so the second pass of the toggle happens inside the same call.
  EXPECT_EQ(n_.log.value(0), "hidePreview 1");
  ASSERT_TRUE(waitUntil([&] { return playing(); }));  // the toggle ran again from the completion
  pauseQuietly();

  n_.previewUp = true;
  n_.log.clear();
  playback_.locateMediaFileToMilliseconds(500, false, false, false);
  // Locating asks for no restoring, as it goes to a position of its own.
  EXPECT_EQ(n_.log.value(0), "hidePreview 0");
}

TEST_F(Transport, LocatingRunsItsStepsAtOnceAtTheCurrentTimeElseAfterTheSeek) {
  seek(1000);
  int blocks = 0;
  // The player is already at 1000, so there is no seek to wait for and the block has run by the
  // time the call returns.
  playback_.locateMediaFileToMilliseconds(1000, true, false, false, [&] { ++blocks; });
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(n_.log, QStringList({"highlight 1000 101", "refreshSpeakerRangeChangesAllowed"}));

  n_.log.clear();
  playback_.locateMediaFileToMilliseconds(2000, false, true, true, [&] { ++blocks; });
  // The count is unchanged and the log empty, because every step, the block included, waits for
  // the seek to land.
  EXPECT_EQ(blocks, 1);
  EXPECT_TRUE(n_.log.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(n_.log.value(0), "refreshSpeakerRangeChangesAllowed");
  EXPECT_TRUE(logged("scrollToGrid"));
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 2000);
}

TEST_F(Transport, LocatingToAWordSeeksItsStartExactlyAFiftiethOfASecondLater) {
  seek(0);
  VirtualClock clock;
  // 1234 is not a multiple of the 40 ms frame, so a seek snapped to the grid would miss it.
  const QBWordPtr w = word("exact", 1234, 1500);
  playback_.locateMediaFileToWord(w);
  // The delay is 50 ms on the virtual clock; one millisecond before that the player must not have
  // moved.
  clock.advance(49);
  EXPECT_EQ(nowMs(), 0);
  clock.advance(1);
  // Compares the exact time, as nowMs would also accept one that merely rounds to 1234.
  ASSERT_TRUE(waitUntil([&] { return playback_.currentTime() == ms(1234); }));
}

TEST_F(Transport, ScrubbingLandsJustInsideAWordOrExactlyInAGap) {
  // A single word leaves the rest of the 3000 ms as a gap, so each proportion is plainly inside
  // the word or outside it.
  ad_.setWords(WordList{word("inside", 1234, 1700)});
  ad_.setSelectionWordMouseDown(words_[0]);
  struct Case {
    double proportion;
    int64_t lands;
  };
  // 0.5 is 1500 ms, inside the word, and lands on 1240, the first 40 ms frame that is not before
  // the word's start at 1234. 0.8 is 2400 ms, in the gap, and is taken as it is.
  for (const Case c : {Case{0.5, 1240}, Case{0.8, 2400}}) {
    SCOPED_TRACE(c.proportion);
    playback_.positionMediaFileAsProportion(c.proportion);
    ASSERT_TRUE(waitUntil([&] { return nowMs() == c.lands; }));
  }
  EXPECT_EQ(ad_.selectionWordMouseDown(), nullptr);
  EXPECT_TRUE(logged("clearSelection"));
  // A drag's positions arrive faster than seeks land: the last one wins.
  for (double p : {0.1, 0.2, 0.3, 0.9}) playback_.positionMediaFileAsProportion(p);
  // 0.9 of 3000 ms. The three positions before it may be skipped, but the player must not come to
  // rest on one of them.
  ASSERT_TRUE(waitUntil([&] { return nowMs() == 2700; }));
}

TEST_F(Transport, RewindGoesBackToAWordStartOrTheMediaStartAndPlays) {
  file_->setVideoFrameDuration(MediaTime::invalid());
  seek(2500);
  playback_.rewindByTime(1);  // to 1500, inside "is"
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  // 1500 falls within the word from 1400 to 1600, so playback goes back to that word's start and
  // not to the plain difference.
  EXPECT_EQ(n_.log.value(0), "highlight 1400 101");
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 1400);

  n_.log.clear();
  playback_.rewindByTime(5);  // from about 1.4 s to before the start
  EXPECT_EQ(n_.log.value(0), "playButton 0");  // stopped first
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  // The highlight receives the raw target, about 1.4 s less 5 s and so negative, while the player
  // itself cannot go below 0.
  EXPECT_TRUE(n_.log.filter(QStringLiteral("highlight -")).size() == 1) << n_.log.join(',').toStdString();
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 0);  // the player stayed at the start
}

TEST_F(Transport, MovingToTheStartKeepsPlayingOnlyWhenItPlayed) {
  seek(1500);
  playback_.moveToMediaStart();
  // This entry is written once the seek has landed, so after it the position and the paused state
  // can be read.
  ASSERT_TRUE(waitUntil([&] { return logged("refreshSpeakerRangeChangesAllowed"); }));
  EXPECT_EQ(nowMs(), 0);
  EXPECT_FALSE(playing());

  seek(1500);
  playback_.playAtChosenRateScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  n_.log.clear();
  playback_.moveToMediaStart();
  // A running player is stopped first, then moved, then started again, which is why the test waits
  // for it to play anew.
  EXPECT_EQ(n_.log.value(0), "playButton 0");
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 0);
}

TEST_F(Transport, ContinueAfterAnEditPlaysFromTheSentenceStart) {
  seek(2500);
  // Without selected words it is the toggle.
  playback_.playContinue();
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  pauseQuietly();
  seek(2500);

  // No edit was open: nothing after the commit.
  n_.selectedWords = {words_[2]};
  n_.log.clear();
  playback_.playContinue();
  EXPECT_EQ(n_.log, QStringList({"finishEditing"}));

  n_.editOpen = true;
  n_.log.clear();
  playback_.playContinue();
  // Just the first two entries are compared: they are written during the call, while later ones
  // depend on the seek.
  EXPECT_EQ(n_.log.mid(0, 2), QStringList({"finishEditing", "highlight 2500 101"}));
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  // The selected word is "is", but the sentence begins one word earlier, so playback starts at
  // 1000 and not at 1400.
  EXPECT_TRUE(logged("highlight 1000 101"));  // "this", after "Hello."
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 1000);
}

TEST_F(Transport, ThePlayButtonCommitsAnOpenEditFirst) {
  seek(1200);
  n_.editOpen = true;
  playback_.buttonPressedPlayPauseToggle();
  // The first highlight, ending in 101, comes with the commit; the second, ending in 100, is the
  // one the toggle makes when it starts.
  EXPECT_EQ(n_.log.mid(0, 3), QStringList({"finishEditing", "highlight 1200 101", "highlight 1200 100"}));
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
}

TEST_F(Transport, SpeedChangesReachAPlayingPlayerAtOnce) {
  QSignalSpy shown(&playback_, &PlaybackController::playbackRateChanged);
  // Paused: the pop-up's choice is stored and shown, the player stays paused.
  playback_.changePlaybackRate(200);
  EXPECT_EQ(defaults_.integerForKey(DefaultsKeys::QBPlaybackRate), 200);
  EXPECT_FALSE(playing());
  ASSERT_EQ(shown.count(), 1);

  seek(500);
  playback_.playAtChosenRateScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  EXPECT_FLOAT_EQ(playback_.player()->rate(), 2.0f);
  playback_.playbackRateSlower();
  // One step slower from 200 is 150. The rate is read without waiting, as a running player needs
  // no seek to change speed.
  EXPECT_FLOAT_EQ(playback_.player()->rate(), 1.5f);
  playback_.changePlaybackRate(100);
  EXPECT_FLOAT_EQ(playback_.player()->rate(), 1.0f);
  EXPECT_EQ(defaults_.integerForKey(DefaultsKeys::QBPlaybackRate), 100);
  EXPECT_EQ(playback_.lastPlayRate(), 1.0f);
  // One signal for each change: to 200 while paused, then to 150 and to 100 while playing.
  EXPECT_EQ(shown.count(), 3);
}

}  // namespace

// No neighbours are set, so starting and stopping must both get through every neighbour call with
// nobody there to receive it.
TEST(TransportWithoutNeighbours, TheControllerRunsAlone) {
  // Declared before the defaults so that it is destroyed after them: the directory holding their
  // file must outlast them.
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  AppState ad;
  // A registered default stands in for a stored choice, giving normal speed without writing a
  // value.
  defaults.registerDefaults({{DefaultsKeys::QBPlaybackRate, qint64(100)}});
  PlaybackController playback(ad, defaults);
  playback.player()->replaceCurrentItemWithPlayerItem(
      playbacktest::readyItem(MediaAsset::assetWithPath(mediafixtures::sineWav())));
  playback.playPauseToggleScrollToGrid(true);
  ASSERT_TRUE(waitUntil([&] { return playback.playerRate() != 0.0; }));
  playback.playPauseToggleScrollToGrid(true);
  EXPECT_EQ(playback.playerRate(), 0.0);
}

TEST(PlaybackSetUp, AudioOnlyFilesReuseTheirMixAndAFailedKeyDropsOnlyAnotherFilesItem) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  AppState ad;
  PlaybackController playback(ad, defaults);
  playbacktest::RecordingNeighbours n;
  playback.setNeighbours(n.all());
  auto file = std::make_shared<QBFile>();
  ad.setCurrentFile(file);
  // Set to a frame that setting up must discard, as seen in the check for -1 below.
  ad.setLastDisplayedVideoFrame(9);
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::sineWav());

  playback.setUpPlaybackOfAsset(asset, {});
  ASSERT_TRUE(playback.hasCurrentItem());
  EXPECT_EQ(playback.currentItemAsset(), asset);
  EXPECT_EQ(n.log, QStringList({"attachPlayerLayer", "aspect 1e-11", "rightPanelLayout", "applyAudioMonitoringSettings",
                                "resetWordFastHighlightTiming"}));
  // An audio file has no frames of its own, so it gets a duration of 20 ms.
  EXPECT_EQ(file->videoFrameDuration(), MediaTime::make(1, 50));
  EXPECT_EQ(ad.lastDisplayedVideoFrame(), -1);
  const AudioMixPtr mix = file->audioMix();
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(playback.player()->currentItem()->audioMix(), mix);

  // Set up again (a relink): the same mix; once cleared, a new one.
  playback.setUpPlaybackOfAsset(asset, {});
  EXPECT_EQ(playback.player()->currentItem()->audioMix(), mix);
  // The mix is kept on the file, not on the item, so clearing it there is what makes the next
  // set-up build another.
  file->setAudioMix(nullptr);
  playback.setUpPlaybackOfAsset(asset, {});
  ASSERT_NE(file->audioMix(), nullptr);
  EXPECT_NE(file->audioMix(), mix);
  EXPECT_EQ(playback.player()->currentItem()->audioMix(), file->audioMix());

  // An unknown key fails. For the same file the item stays; after a switch it goes.
  const MediaPlayerItemPtr kept = playback.player()->currentItem();
  playback.setUpPlaybackOfAsset(asset, {QStringLiteral("nonsense")});
  EXPECT_EQ(playback.player()->currentItem(), kept);
  // The loaded item belongs to the file before this one. When setting up fails now, keeping it
  // would leave the old file's media playing under the new file, so it is dropped.
  ad.setCurrentFile(std::make_shared<QBFile>());
  playback.setUpPlaybackOfAsset(asset, {QStringLiteral("nonsense")});
  EXPECT_FALSE(playback.hasCurrentItem());
  EXPECT_EQ(playback.playerRate(), 0.0);
}

TEST_F(Transport, ScrubDragOnTheMainBarPausesFlagsAndResumesOnceAtTheRelease) {
  seek(500);
  n_.previewUp = true;
  playback_.playAtChosenRateScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  scrub::Drag drag(scrub::View::Bar);
  // The controller is itself the scrub owner here, so the drag acts on the real player and not on
  // a recording.
  drag.press(playback_, 0.5);
  EXPECT_TRUE(logged("hidePreview 0"));
  EXPECT_FALSE(playing());
  EXPECT_TRUE(ad_.isScrubbingMedia());
  drag.move(0.2);
  // 0.2 of 3000 ms. Waiting for the seek to land before the next check shows that a finished move
  // does not start playback by itself.
  ASSERT_TRUE(waitUntil([&] { return nowMs() == 600; }));
  EXPECT_FALSE(playing());
  drag.release();
  // The flag is down as soon as the release returns; the player follows later, so that has to be
  // waited for.
  EXPECT_FALSE(ad_.isScrubbingMedia());
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
}
