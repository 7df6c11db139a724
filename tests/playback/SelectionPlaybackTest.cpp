// Playing the selected words through the second player, over generated media, with every neighbour
// a recording fake: the main player, the highlight and the level meter stay out of it.

#include "PlaybackFixture.h"
#include "PlayerTestSupport.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackRules.h"

#include <gtest/gtest.h>

using playbacktest::ms;
using playbacktest::word;
using testsupport::waitUntil;

namespace {

// With both ends set the pair plays in time order, even if it was selected backwards. With one end
// or none the current word plays alone, and a lone end counts just when there is no current word.
// With none of the three there is nothing to play.
TEST(SelectionPlaybackWords, ChoosesBothEndsOrTheWordThatStandsForThem) {
  const QBWordPtr a = word("a", 100, 200), b = word("b", 300, 400), c = word("c", 500, 600);
  struct Case {
    const char* name;
    QBWordPtr current, start, end;
    QBWordPtr first, last;  // null: nothing plays
  };
  const Case cases[] = {
      {"nothing at all", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"the current word alone", b, nullptr, nullptr, b, b},
      {"a selection", a, b, c, b, c},
      {"a selection made backwards", a, c, b, b, c},
      {"only the start, with a current word", a, c, nullptr, a, a},
      {"only the end, with a current word", a, nullptr, c, a, a},
      {"only the start, no current word", nullptr, c, nullptr, c, c},
      {"only the end, no current word", nullptr, nullptr, b, b, b},
  };
  for (const Case& k : cases) {
    const auto span = playbackrules::selectionPlaybackWords(k.current, k.start, k.end);
    if (!k.first) {
      EXPECT_FALSE(span.has_value()) << k.name;
      // An empty span must not be dereferenced by the checks below.
      continue;
    }
    ASSERT_TRUE(span.has_value()) << k.name;
    EXPECT_EQ(span->first, k.first) << k.name;
    EXPECT_EQ(span->second, k.last) << k.name;
  }
}

// The second player is fetched from the application state on each call, because the first
// playSelection makes it and a pointer taken earlier would be null.
class SelectionPlayback : public playbacktest::SineFixture {
 protected:
  MediaPlayer* selection() const { return ad_.selectionPlayer(); }
  // Dereferences the player and its item unchecked, so wait for selectionReady first.
  int64_t selectionDurationMs() const {
    return selection()->currentItem()->duration().convertScale(1000).value;
  }
  // Tests the player and its item for null before the status, so it can be polled while either is
  // still absent.
  bool selectionReady() const {
    return selection() && selection()->currentItem() &&
           selection()->currentItem()->status() == MediaPlayerItem::Status::ReadyToPlay;
  }
  int64_t mainMs() const { return playback_.currentTime().convertScale(1000).value; }
  // Matches a whole entry, arguments included, not a part of one.
  bool logged(const QString& entry) const { return n_.log.contains(entry); }
};

TEST_F(SelectionPlayback, ThreeWordsPlayFromTheFirstStartToTheLastEndAndStopWhileTheMainPlayerStays) {
  // The main player is parked away from the selection, so that the later check for 500 would
  // notice any move.
  playbacktest::seekAndWait(*playback_.player(), ms(500));
  // A current word outside the selection shows that the two ends take precedence over it, and that
  // playing them does not change it.
  ad_.setCurrentWord(words_[0]);
  ad_.setSelectionWordStart(words_[1]);
  ad_.setSelectionWordEnd(words_[3]);
  n_.log.clear();
  playback_.playSelection(true);
  ASSERT_NE(selection(), nullptr);
  EXPECT_NE(selection(), playback_.player());
  ASSERT_TRUE(waitUntil([&] { return selectionReady(); }));
  EXPECT_EQ(selectionDurationMs(), 1400);  // 1000 … 2400
  EXPECT_TRUE(selection()->currentItem()->audioMix() == playback_.player()->currentItem()->audioMix());
  EXPECT_FALSE(selection()->currentItem()->allowsAudioSpatialization());
  // The rate is 0 before playback starts as well as after it ends. Without first waiting for a
  // running player, the next wait would pass at once and prove nothing.
  ASSERT_TRUE(waitUntil([&] { return selection()->rate() != 0.0f; }));
  // It plays to the end of the composition and stops there by itself.
  ASSERT_TRUE(waitUntil([&] { return selection()->rate() == 0.0f; }));
  // The composition has its own time from 0, so the end of the last word at 2400 is 1400 here.
  EXPECT_EQ(selection()->currentTime().convertScale(1000).value, 1400);

  EXPECT_EQ(mainMs(), 500);
  EXPECT_EQ(playback_.playerRate(), 0.0);
  EXPECT_TRUE(n_.highlightTimes.empty());
  EXPECT_EQ(ad_.currentWord(), words_[0]);
  // An audio file makes no picture.
  EXPECT_FALSE(logged("attachSelectionLayer"));
  // Filters by part of the entry, so it catches both the showing and the hiding of the layer.
  EXPECT_TRUE(n_.log.filter("selectionLayerHidden").isEmpty());
}

TEST_F(SelectionPlayback, WithOneSelectionEndTheCurrentWordPlaysAloneAndTheSecondPlayerIsReused) {
  ad_.setCurrentWord(words_[2]);
  // The start alone does not make a selection, so the current word plays and not this one.
  ad_.setSelectionWordStart(words_[1]);
  playback_.playSelection(true);
  ASSERT_TRUE(waitUntil([&] { return selectionReady(); }));
  EXPECT_EQ(selectionDurationMs(), 200);  // "is": 1400 … 1600
  MediaPlayer* first = selection();

  // With the current word gone, the single end word is what remains to play. The player stays the
  // same but its item is replaced, as the new duration shows.
  ad_.setCurrentWord(nullptr);
  ad_.setSelectionWordStart(nullptr);
  ad_.setSelectionWordEnd(words_[3]);
  playback_.playSelection(true);
  EXPECT_EQ(selection(), first);
  ASSERT_TRUE(waitUntil([&] { return selectionReady(); }));
  EXPECT_EQ(selectionDurationMs(), 400);  // "fine": 2000 … 2400

  // Nothing to play: no player is touched.
  ad_.setSelectionWordEnd(nullptr);
  const MediaPlayerItemPtr item = selection()->currentItem();
  playback_.playSelection(true);
  // Compared by pointer: a composition built again, even of the same word, would be another item.
  EXPECT_EQ(selection()->currentItem(), item);
}

TEST_F(SelectionPlayback, ThePlayingMainPlayerPausesFirst) {
  playback_.playPauseToggleScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return playback_.playerRate() != 0.0; }));
  ad_.setCurrentWord(words_[3]);
  playback_.playSelection(true);
  // Checked without waiting: the main player must already be paused when the call returns, while
  // the second player may start later.
  EXPECT_EQ(playback_.playerRate(), 0.0);
  ASSERT_TRUE(waitUntil([&] { return selection()->rate() != 0.0f; }));
}

TEST_F(SelectionPlayback, ToggleTwicePausesKeepingThePictureThenHidesItAndPlaysFromTheFirstSelectedWord) {
  ad_.setSelectionWordStart(words_[1]);
  ad_.setSelectionWordEnd(words_[3]);
  playback_.playSelection(true);
  ASSERT_TRUE(waitUntil([&] { return selection() && selection()->rate() != 0.0f; }));

  n_.log.clear();
  // While the selection is playing, the toggle belongs to the second player: it pauses that one
  // and sends nothing to the neighbours.
  playback_.playPauseToggleScrollToGrid(false);
  EXPECT_EQ(selection()->rate(), 0.0f);
  EXPECT_EQ(n_.log, QStringList());  // the picture stays, the main player stays paused

  playback_.playPauseToggleScrollToGrid(false);
  // On an empty log value(0) gives an empty string, so a missing call fails the comparison instead
  // of stopping the program.
  EXPECT_EQ(n_.log.value(0), "selectionLayerHidden 1");
  EXPECT_EQ(ad_.currentWord(), words_[1]);
  ASSERT_TRUE(waitUntil([&] { return playback_.playerRate() != 0.0; }));
  // The main player begins at the first selected word, at 1000 ms, not where the second player
  // paused.
  EXPECT_EQ(ad_.playbackStartTime().convertScale(1000).value, 1000);
}

TEST_F(SelectionPlayback, StoppingWithPlayNormalStartsTheMainPlayerAtItsLastRate) {
  ad_.setCurrentWord(words_[1]);
  playback_.playSelection(true);
  ASSERT_TRUE(waitUntil([&] { return selection()->rate() != 0.0f; }));
  n_.log.clear();
  playback_.stopSelectionPlaybackAndHidePlayerLayer(true, true);
  EXPECT_EQ(selection()->rate(), 0.0f);
  // The single entry shows that this way of starting skips the toggle's interface steps, such as
  // the play button and the highlight.
  EXPECT_EQ(n_.log, QStringList({"selectionLayerHidden 1"}));
  // Read without waiting, as the rate is set during the call and not after a seek.
  EXPECT_FLOAT_EQ(playback_.player()->rate(), playback_.lastPlayRate());
}

// The same fixture with a picture: the file is marked as video and the player holds an item made
// from a generated video, so the second player needs a layer.
class SelectionPlaybackOfVideo : public playbacktest::PlaybackFixture {
 protected:
  void SetUp() override {
    PlaybackFixture::SetUp();
    file_->setHasVideo(true);
    ad_.setWords(words_);
    playback_.player()->replaceCurrentItemWithPlayerItem(
        playbacktest::readyItem(MediaAsset::assetWithPath(mediafixtures::pattern25())));
  }
  WordList words_{word("one", 400, 800), word("two", 1000, 1600)};
};

TEST_F(SelectionPlaybackOfVideo, ThePictureIsMadeHiddenAndShowsATenthOfASecondLater) {
  // Made before playSelection, so that the delayed showing runs on this clock and the test can
  // look at 99 ms and again at 100.
  VirtualClock clock;
  ad_.setCurrentWord(words_[1]);
  playback_.playSelection(true);
  EXPECT_EQ(n_.log, QStringList({"attachSelectionLayer"}));
  clock.advance(99);
  EXPECT_FALSE(n_.log.contains("selectionLayerHidden 0"));
  clock.advance(1);
  EXPECT_EQ(n_.log.value(1), "selectionLayerHidden 0");
  ASSERT_TRUE(waitUntil([&] { return ad_.selectionPlayer()->rate() != 0.0f; }));
  // The second word runs from 1000 to 1600, which leaves 600 ms.
  EXPECT_EQ(ad_.selectionPlayer()->currentItem()->duration().convertScale(1000).value, 600);
  EXPECT_TRUE(ad_.selectionPlayer()->currentItem()->hasVideo());
}

}  // namespace
