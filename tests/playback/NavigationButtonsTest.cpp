// The steppers and navigation buttons carried out on the main player over generated media, with
// every neighbour a recording fake.

#include "PlaybackFixture.h"
#include "PlayerTestSupport.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/MainQueue.h"

#include <gtest/gtest.h>

using navigation::NavButton;
using playbacktest::ms;
using testsupport::waitUntil;

namespace {

class NavigationButtons : public playbacktest::SineFixture {
 protected:
  void SetUp() override {
    SineFixture::SetUp();
    auto first = std::make_shared<QBSpeakerRange>();
    first->setStart(0);
    auto second = std::make_shared<QBSpeakerRange>();
    second->setStart(1400);
    // The fake and ad_ are given the same shared pointers, so both describe one pair of ranges,
    // split at 1400 ms.
    n_.ranges = {first, second};
    ad_.setSpeakerRanges(n_.ranges);
  }

  // Puts the player, the current word and its index at one agreed position before a press. The log
  // is cleared last, so that whatever the seek and the setters recorded is not taken for an effect
  // of the button.
  void standOn(size_t index, int64_t atMs) {
    playbacktest::seekAndWait(*playback_.player(), ms(atMs));
    ad_.setCurrentWord(words_[index]);
    ad_.setCurrentWordIndex(static_cast<qint64>(index));
    n_.log.clear();
  }
  bool playing() const { return playback_.playerRate() != 0.0; }
  int64_t nowMs() const { return playback_.currentTime().convertScale(1000).value; }
  // A seek finishes later than the press, so tests poll this. It wants the exact millisecond as
  // well as the log entry, because a position that is merely close would hide an inexact seek.
  bool settledAt(int64_t v) const { return nowMs() == v && n_.log.contains("resetWordFastHighlightTiming"); }
};

TEST_F(NavigationButtons, StepsSeekExactlyAndFlashTheirButton) {
  struct Case {
    const char* name;
    size_t word;
    int64_t atMs;
    std::function<void(PlaybackController&)> press;
    // Only this prefix is compared in order; entries that arrive later, while the seek completes,
    // are left free.
    QStringList leading;  // the log up to the seek
    int64_t landsMs;
  };
  // Next frame goes from 1010 to 1040 ms, the next multiple of 40. Next speaker range lands on
  // 1400, the start given to the second range in SetUp.
  const Case cases[] = {
      {"next frame", 1, 1010, [](PlaybackController& p) { p.buttonPressedNextVideoFrame(); },
       {"finishEditing", "image next_frame_on"}, 1040},
      {"previous sentence", 2, 1500, [](PlaybackController& p) { p.buttonPressedNavigation2(); },
       {"finishEditing", "clearSelection", "image previous_sentence_on"}, 1000},
      {"next speaker range", 1, 1100, [](PlaybackController& p) { p.buttonPressedNavigation9(); },
       {"finishEditing", "clearSelection", "image next_range_on"}, 1400},
      {"previous word", 2, 1500, [](PlaybackController& p) { p.buttonPressedPreviousWord(); },
       {"finishEditing", "clearSelection", "image previous_word_on", "resetWordFastHighlightTiming"}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standOn(c.word, c.atMs);
    c.press(playback_);
    EXPECT_EQ(n_.log.mid(0, c.leading.size()), c.leading);
    // The assertion ends the whole test at the first case that does not settle, and prints the log
    // to show how far it got.
    ASSERT_TRUE(waitUntil([&] { return settledAt(c.landsMs); })) << n_.log.join(',').toStdString();
  }
}

TEST_F(NavigationButtons, WordStepWhilePlayingPausesFirst) {
  standOn(1, 1100);
  playback_.playAtChosenRateScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return playing(); }));
  // The word, index and flag are set again once playback runs, so the step starts from word 1
  // whatever playback did to them in the meantime.
  ad_.setCurrentWord(words_[1]);
  ad_.setCurrentWordIndex(1);
  ad_.setIsAfterCurrentWord(false);
  playback_.moveToWordWithOffset(1);
  // The pause must already hold when the call returns, whereas the seek to 1400 ms is waited for.
  // The second check makes sure that arriving there does not start playback again.
  EXPECT_FALSE(playing());
  ASSERT_TRUE(waitUntil([&] { return nowMs() == 1400; }));
  EXPECT_FALSE(playing());
}

TEST_F(NavigationButtons, CaptionsModeButtonsStepCaptionsAndSeekNothing) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  standOn(1, 1100);
  playback_.buttonPressedNavigation1();
  playback_.buttonPressedNavigation2();
  playback_.buttonPressedNavigation8();
  playback_.buttonPressedNavigation9();
  // Buttons 1 and 9 move by a page and 2 and 8 by a line. Each press first ends editing, and none
  // clears the selection or flashes an image here.
  EXPECT_EQ(n_.log, QStringList({"finishEditing", "captionPage -1", "finishEditing", "captionLine -1", "finishEditing",
                                 "captionLine 1", "finishEditing", "captionPage 1"}));
  EXPECT_EQ(nowMs(), 1100);
}

TEST_F(NavigationButtons, FlashShowsTheModesImageThenRestoresItAfterAMoment) {
  VirtualClock clock;
  ad_.setCurrentMode(QBViewingModeCaptions);
  playback_.flashButton(NavButton::Navigation2);
  EXPECT_EQ(n_.log, QStringList({"image previous_caption-line_on"}));
  // One millisecond short of the flash time the log still holds the "on" image alone; the single
  // millisecond added below brings the "off" image.
  clock.advance(navigation::kFlashMilliseconds - 1);
  EXPECT_EQ(n_.log.size(), 1);
  // A mode change meanwhile does not change which image comes back.
  ad_.setCurrentMode(QBViewingModeTranscript);
  clock.advance(1);
  EXPECT_EQ(n_.log, QStringList({"image previous_caption-line_on", "image previous_caption-line_off"}));
}

TEST_F(NavigationButtons, RefreshPushesTheEnablingOfTheCurrentPosition) {
  standOn(3, 2100);
  ad_.setCurrentSpeakerRangeIndex(1);
  playback_.refreshNavigationControls();
  EXPECT_TRUE(n_.log.contains("navigationEnabled"));
  // The values are previous word, next word, then buttons 1, 2, 8 and 9. Index 1 is the last of
  // the two ranges, so button 9 is off, and from word 3 there is no further word or sentence
  // either.
  const navigation::NavigationEnabled expected{true, false, true, true, false, false};
  EXPECT_EQ(n_.navigationEnabled, expected);

  ad_.setCaptionEditorPopoverOpen(true);
  playback_.refreshNavigationControls();
  // The second refresh has to overwrite the values pushed by the first, leaving every control off.
  EXPECT_EQ(n_.navigationEnabled, navigation::NavigationEnabled{});
}

}  // namespace
