/*
 * Pins the playback decisions that depend only on their arguments: what a tick updates, where
 * scrubbing, rewinding and continuing land, which speeds can be chosen, and how the frame grid and
 * the viewer's shape are found. No player runs; times are plain values and words are short lists
 * in order of start, so each result can be worked out by hand. The tick tests begin with a playing
 * state and alter only the fields they are about. The frame time reaches the tick through a
 * callback, which lets a test see whether it was asked for at all.
 */
#include "model/QBWord.h"
#include "playback/PlaybackRules.h"
#include "TickInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace playbackrules;

namespace {

MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

// The default name has no full stop, so it ends no sentence; only the test that walks back to a
// sentence start passes names of its own.
QBWordPtr word(int64_t start, int64_t end, const QString& name = QStringLiteral("word")) {
  auto w = std::make_shared<QBWord>();
  w->setStart(start);
  w->setEnd(end);
  w->setName(name);
  return w;
}

// One row: change is applied to the playing state, and frameTime is what the callback answers if
// it is called. An empty expectFrame means that no new frame is to be handled, which is separate
// from whether the frame time was asked for.
struct TickCase {
  const char* name;
  std::function<void(TickInput&)> change;
  MediaTime frameTime;  // B
  bool expectProportion;
  bool expectTimeline;
  bool expectFrameAsked;
  std::optional<int64_t> expectFrame;
  bool expectCaption;
  bool expectHighlight;
  bool expectPreviewTick = false;
};

}  // namespace

TEST(PlaybackRules, TickPlanTable) {
  // Frames last 40 ms here, so 1040 ms is frame 26 and 400 ms is frame 10. While playing, only a
  // later frame counts: 26 after 30 is dropped. While paused, any different frame counts, so 10
  // after 30 is taken, but 10 after 10 is not; otherwise a paused player would handle the same
  // frame on every tick.
  const TickCase cases[] = {
      {"advance while playing", [](TickInput&) {}, ms(1040), true, true, true, 26, true, true},
      {"stale item time feeds only the meter", [](TickInput& in) { in.itemTime = ms(900); }, ms(1040), false, false,
       false, std::nullopt, false, false},
      {"stale frame time", [](TickInput&) {}, ms(950), true, true, true, std::nullopt, false, false},
      {"same frame while playing", [](TickInput&) {}, ms(999), true, true, true, std::nullopt, false, false},
      {"earlier frame while playing", [](TickInput& in) { in.lastDisplayedVideoFrame = 30; }, ms(1040), true, true,
       true, std::nullopt, false, false},
      {"paused after a seek: the new frame once", [](TickInput& in) { in.rate = 0; in.itemTime = ms(400); },
       ms(400), true, true, true, 10, true, true},
      {"paused on the frame already handled", [](TickInput& in) { in.rate = 0; in.lastDisplayedVideoFrame = 10; },
       ms(400), true, true, true, std::nullopt, false, false},
      {"paused: an earlier frame counts", [](TickInput& in) { in.rate = 0; in.lastDisplayedVideoFrame = 30; },
       ms(400), true, true, true, 10, true, true},
      {"edit open: bars only", [](TickInput& in) { in.isEditing = true; }, ms(1040), true, false, false,
       std::nullopt, false, false},
      {"another mode: bars only", [](TickInput& in) { in.modeTranscriptOrCaptions = false; in.modeCaptions = false; },
       ms(1040), true, false, false, std::nullopt, false, false},
      {"hidden timeline", [](TickInput& in) { in.timelineHidden = true; }, ms(1040), true, false, true, 26, true,
       true},
      {"transcript mode: no caption", [](TickInput& in) { in.modeCaptions = false; }, ms(1040), true, true, true, 26,
       false, true},
      {"hover preview", [](TickInput& in) { in.hoverPreviewPlaying = true; }, ms(1040), false, false, true, 26, true,
       false, true},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    TickInput in = tickinputs::playing();
    c.change(in);
    bool asked = false;
    // The callback notes that it was called, so the rows can also require that the frame time is
    // not fetched when the plan has no use for it.
    const TickPlan plan = planTick(in, [&] {
      asked = true;
      return c.frameTime;
    });
    // The meter reads 16 ms ahead of the item time, and does so in every row, even when all else
    // is held back.
    EXPECT_NEAR(plan.meterSeconds, in.itemTime.seconds() + 0.016, 1e-9);
    EXPECT_EQ(plan.proportion.has_value(), c.expectProportion);
    if (plan.proportion) {
      // The playing state has a 10 s item, so an item time of 400 ms puts the bar at 0.04.
      EXPECT_DOUBLE_EQ(*plan.proportion, in.itemTime.seconds() / 10.0);
    }
    EXPECT_EQ(plan.tickHoverPreview, c.expectPreviewTick);
    EXPECT_EQ(plan.updateTimeline, c.expectTimeline);
    EXPECT_EQ(asked, c.expectFrameAsked);
    EXPECT_EQ(plan.newFrame, c.expectFrame);
    EXPECT_EQ(plan.displayCaption, c.expectCaption);
    EXPECT_EQ(plan.highlightWord, c.expectHighlight);
  }
}

TEST(PlaybackRules, TickForcesWhileScrubbingAndCentresDuringTheLoadTransition) {
  TickInput in = tickinputs::playing();
  in.isScrubbing = true;
  in.loadTransitionInProgress = true;
  const TickPlan plan = planTick(in, [] { return ms(1040); });
  EXPECT_TRUE(plan.forced);
  EXPECT_TRUE(plan.scrollToCenter);
  EXPECT_EQ(plan.frameTime, ms(1040));
  // Before the item is ready the duration is 0: the bars stand at the start, not at NaN.
  in.durationSeconds = 0;
  EXPECT_EQ(planTick(in, [] { return ms(1040); }).proportion, 0.0);
}

TEST(PlaybackRules, OpenCaptionPreroll) {
  // The pre-roll goes back 2000 ms from the page's start, here to 1000, but not past the start of
  // the word before. In near that word starts at 1500, which is later and wins; in far it starts
  // at 500, so 1000 stands.
  const WordList near{word(1500, 1900), word(3000, 3400)};
  const WordList far{word(500, 900), word(3000, 3400)};
  // Page shown from 3000 ms; the player stands on the word.
  EXPECT_EQ(openCaptionPrerollTime(near, 1, true, 3000, ms(3000)), ms(1500));
  EXPECT_EQ(openCaptionPrerollTime(far, 1, true, 3000, ms(3000)), ms(1000));
  // Already at or before the pre-roll point: play from where it is.
  EXPECT_FALSE(openCaptionPrerollTime(far, 1, true, 3000, ms(1000)).isValid());
  // An invalid time means there is nothing to seek to; jumping to 1000 from 800 would skip
  // forward.
  EXPECT_FALSE(openCaptionPrerollTime(far, 1, true, 3000, ms(800)).isValid());
  // The file's first word, or a word that does not start its page.
  EXPECT_FALSE(openCaptionPrerollTime(far, 0, true, 3000, ms(3000)).isValid());
  EXPECT_FALSE(openCaptionPrerollTime(far, 1, false, 3000, ms(3000)).isValid());
  // Never before 0.
  EXPECT_EQ(openCaptionPrerollTime(WordList{word(-300, 100), word(1000, 1200)}, 1, true, 1000, ms(1000)), ms(0));
}

TEST(PlaybackRules, ScrubAndRewindTargets) {
  const WordList words{word(2000, 2500), word(3000, 3600), word(12345, 12800)};
  // 12.5 s falls in the word from 12345 to 12800, and the target is 15 ms after that word's start,
  // not the start itself as with rewinding.
  EXPECT_EQ(scrubTargetMilliseconds(12.5 / 20.0, 20.0, words), 12360);
  EXPECT_EQ(scrubTargetMilliseconds(0.6, 20.0, words), 12000);  // in a gap: exact
  EXPECT_EQ(scrubTargetMilliseconds(0.5, 0.0, words), 0);

  // The result is not held at 0: 3000 - 5000 gives -2000, so a caller has to expect negative
  // values.
  EXPECT_EQ(rewindTargetMilliseconds(ms(3000), 5, words), -2000);
  EXPECT_EQ(rewindTargetMilliseconds(ms(8200), 5, words), 3000);       // into a word: its start
  EXPECT_EQ(rewindTargetMilliseconds(ms(8700), 5, words), 3700);       // into a gap: exact
  // 15337 / 600 is 25561.67 ms. The fraction is dropped, not rounded, before 10000 is taken off.
  EXPECT_EQ(rewindTargetMilliseconds(MediaTime::make(15337, 600), 10, words), 15561);  // 25.561 s - 10
  // An invalid time counts as 0.
  EXPECT_EQ(rewindTargetMilliseconds(MediaTime::invalid(), 5, {}), -5000);
  EXPECT_EQ(wordContaining(words, 2500), nullptr);  // ends are exclusive
}

TEST(PlaybackRules, ContinueWalksBackToTheSentenceStart) {
  // The edited word 600 ms after a sentence-ending word: the word after it.
  const WordList shortSentence{word(0, 400, "Done."), word(500, 700, "and"), word(1000, 1200, "so")};
  // Compares pointers, so the very word from the list must come back, not an equal copy.
  EXPECT_EQ(continueFromWord(shortSentence, 2), shortSentence[1]);
  // The sentence starts 2500 ms earlier: the first word reaching 1000 ms back is where it stops.
  const WordList longSentence{word(0, 300, "End."), word(500, 800, "one"), word(1000, 1300, "two"),
                              word(1600, 1900, "three"), word(2200, 2450, "four"), word(3000, 3300, "five")};
  // The walk passes "four", which starts only 800 ms back, and stops at "three" without going on
  // to "one", where the sentence begins.
  EXPECT_EQ(continueFromWord(longSentence, 5), longSentence[3]);  // starts 1400 ms back; its end 1100 ms
  EXPECT_EQ(continueFromWord(longSentence, 0), longSentence[0]);
  // An index equal to the list's size gives null, so the result needs a check before use.
  EXPECT_EQ(continueFromWord(longSentence, 6), nullptr);
}

TEST(PlaybackRules, SpeedSteps) {
  EXPECT_EQ(steppedPlaybackRate(100, true), 150);
  EXPECT_EQ(steppedPlaybackRate(150, true), 200);
  EXPECT_EQ(steppedPlaybackRate(200, true), std::nullopt);
  EXPECT_EQ(steppedPlaybackRate(250, true), std::nullopt);
  EXPECT_EQ(steppedPlaybackRate(200, false), 150);
  // A step is 50 and the limit is checked before it is taken, so 125 goes to 75 although 100
  // itself has no slower step.
  EXPECT_EQ(steppedPlaybackRate(125, false), 75);
  EXPECT_EQ(steppedPlaybackRate(100, false), std::nullopt);
  EXPECT_EQ(playbackRatePopUpTags(), (std::vector<int64_t>{100, 150, 200}));
  // Every step from the registered default lands on an item of the pop-up.
  const std::vector<int64_t> tags = playbackRatePopUpTags();
  std::optional<int64_t> next = 100;
  // Runs 100, 150, 200 and ends at the empty optional, so next is read only while it holds a
  // value.
  while ((next = steppedPlaybackRate(*next, true))) {
    EXPECT_NE(std::find(tags.begin(), tags.end(), *next), tags.end()) << *next;
  }

  // Rates here are factors while the steps above are percentages: 2.0 matches 200, the fastest
  // item of the pop-up.
  for (double rate : {0.5, 1.0, 2.0}) EXPECT_TRUE(wordHasPlayedAtRate(rate)) << rate;
  for (double rate : {2.5, 0.0, -1.0}) EXPECT_FALSE(wordHasPlayedAtRate(rate)) << rate;
}

TEST(PlaybackRules, FrameGridOfASetUp) {
  const MediaTime generated = MediaTime::make(1001, 30000);
  const MediaTime caption = MediaTime::make(1, 24);
  // With the first flag set, the second one picks the caption's frame duration over the generated
  // one. An invalid caption duration falls back to 1/50 s, not to the generated value, and so does
  // a cleared first flag.
  EXPECT_EQ(chooseVideoFrameDuration(true, false, caption, generated), generated);
  EXPECT_EQ(chooseVideoFrameDuration(true, true, caption, generated), caption);
  EXPECT_EQ(chooseVideoFrameDuration(true, true, MediaTime::invalid(), generated), MediaTime::make(1, 50));
  EXPECT_EQ(chooseVideoFrameDuration(false, false, caption, generated), MediaTime::make(1, 50));

  // 1030 ms is 25.75 frames of 40 ms and snaps to frame 26, or 1040 ms. Without a valid grid the
  // time is returned as it is.
  EXPECT_EQ(snapToFrameGrid(ms(1030), MediaTime::make(1, 25)), MediaTime::make(26, 25));
  EXPECT_EQ(snapToFrameGrid(ms(1030), MediaTime::invalid()), ms(1030));
}

TEST(PlaybackRules, ViewerShapeAndUnsupportedPicture) {
  const QSizeF hd(1920, 1080);
  // The ratio is height over width, 1080 / 1920, so an upright picture gives more than 1.
  EXPECT_DOUBLE_EQ(viewerAspectRatio(hd, MediaTransform::identity()), 0.5625);
  // Rotated by 90 degrees: the signed rotated sides give the upright ratio.
  EXPECT_DOUBLE_EQ(viewerAspectRatio(hd, MediaTransform::rotationClockwise(90, hd)), 1920.0 / 1080.0);
  EXPECT_DOUBLE_EQ(viewerAspectRatio(QSizeF(640, 480), MediaTransform::identity()), 0.75);
  // No track: a 16:9 viewer, and the picture cannot be shown.
  EXPECT_DOUBLE_EQ(viewerAspectRatio(QSizeF(), MediaTransform::identity()), 0.5625);
  EXPECT_TRUE(showsUnsupportedCodec(true, false, QSizeF(), MediaTransform::identity()));
  EXPECT_TRUE(showsUnsupportedCodec(true, false, QSizeF(0, 0), MediaTransform::identity()));
  EXPECT_TRUE(showsUnsupportedCodec(false, false, hd, MediaTransform::identity()));
  EXPECT_TRUE(showsUnsupportedCodec(true, true, hd, MediaTransform::identity()));
  // The one supported combination: first flag set, second clear and a picture with a real size,
  // which a rotated one still has.
  EXPECT_FALSE(showsUnsupportedCodec(true, false, hd, MediaTransform::rotationClockwise(90, hd)));
}

TEST(PlaybackRules, TimecodeStepOfOldSingleMediaFiles) {
  // Three things must hold together: a stamp below 1489795200, the flag set and an invalid time.
  // The cut-off itself is already too late, and each of the false cases breaks just one of the
  // three.
  EXPECT_TRUE(needsTimecodeStep(0, true, MediaTime::invalid()));
  EXPECT_TRUE(needsTimecodeStep(1489795199, true, MediaTime::invalid()));
  EXPECT_FALSE(needsTimecodeStep(1489795200, true, MediaTime::invalid()));
  // Stamps are epoch milliseconds, so any real stamp is past the cut-off.
  EXPECT_FALSE(needsTimecodeStep(1700000000000, true, MediaTime::invalid()));
  EXPECT_FALSE(needsTimecodeStep(0, false, MediaTime::invalid()));
  EXPECT_FALSE(needsTimecodeStep(0, true, MediaTime::make(3600, 1)));
}
