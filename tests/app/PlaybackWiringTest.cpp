// Playback in the running application: the player's changes reach the mode transitions, the viewer
// shows each kind of media, and the speed pop-up chooses and shows the stored speed.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "state/DefaultsKeys.h"
#include "captions/CaptionEditingController.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "playback/QBPlayerView.h"
#include "playback/VideoSurfaceWidget.h"

#include "LaunchedApp.h"
#include "PlaybackApp.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using testsupport::waitUntil;

class PlaybackWiring : public PlaybackAppTest {
 protected:
  // Hides the base class's openFile, which also sets up the player and waits for the transcript
  // screen. Here the tests do those steps themselves, so that a file marked as having video can be
  // given media without a picture.
  QBFilePtr openFile(bool hasVideo) { return openLoadedFile(app_->state(), hasVideo); }
  QBPlayerView* viewer() const { return part<QBPlayerView>(*app_->mainWindow(), "viewerView"); }
  // Searches the viewer's whole widget tree by object name, so a second picture left over from an
  // earlier file would be counted, which the single pointer in the state could not tell.
  int unsupportedPictures() const {
    return static_cast<int>(viewer()->findChildren<QWidget*>(QStringLiteral("unsupportedCodecLayer")).size());
  }
};

TEST_F(PlaybackWiring, TheReadyItemOpensTheTranscriptAndThePlayerAnswersItsPosition) {
  PlaybackController* playback = app_->playback();
  MediaPlayer* player = playback->player();
  // A second call must answer the same player, since the pointer is kept and used below, after the
  // media is set up.
  EXPECT_EQ(playback->player(), player);
  EXPECT_EQ(app_->state().player(), player);
  EXPECT_EQ(app_->state().videoThumbnailManager()->player(), playback);
  QToolButton* play = part<QToolButton>(*app_->mainWindow(), "playPauseButton");
  EXPECT_FALSE(play->isEnabled());

  openFile(true);
  playback->setUpPlaybackOfAsset(MediaAsset::assetWithPath(mediafixtures::wideClip()), {QStringLiteral("tracks")});
  // The item's ready status goes through the mode transitions: the transcript opens, play is on.
  ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeTranscript; }));
  ASSERT_TRUE(waitUntil([&] { return play->isEnabled(); }));
  EXPECT_EQ(app_->state().playerLayer(), viewer()->surface());

  // The file library saves the player's position when playback stops.
  bool sought = false;
  // The position is 1000 units at 1000 to the second, so one second, which is saved below as 1000
  // ms. The wait for the completion keeps stopPlayback from running while the seek is still under
  // way.
  player->seekToTime(MediaTime::make(1000, 1000), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
  ASSERT_TRUE(waitUntil([&] { return sought; }));
  playback->stopPlayback();
  EXPECT_EQ(app_->state().lastMediaTimeSaved(), 1000);

  // The play button plays and shows it; the player's rate goes to the mode transitions too.
  play->click();
  // Starting may take some turns of the event loop, so the rate is waited for; the second click
  // must stop the player at once and is checked without a wait.
  ASSERT_TRUE(waitUntil([&] { return playback->playerRate() != 0.0; }));
  EXPECT_TRUE(play->property("on").toBool());
  play->click();
  EXPECT_EQ(playback->playerRate(), 0.0);
  EXPECT_FALSE(play->property("on").toBool());

  // In captions mode every change of the rate refreshes the caption buttons.
  QSignalSpy refreshes(app_->captionEditing(), &CaptionEditingController::captionButtonsRefreshRequested);
  // The spy already listens in transcript mode, where a new rate must ask for nothing. After the
  // switch, going from 1.0 to 1.5 and then pausing make two changes; a count of exactly 2 also
  // shows that the switch itself asked for no refresh.
  player->setRate(1.0f);
  EXPECT_EQ(refreshes.count(), 0);
  app_->state().setCurrentMode(QBViewingModeCaptions);
  player->setRate(1.5f);
  player->pause();
  EXPECT_EQ(refreshes.count(), 2);
}

TEST_F(PlaybackWiring, TheViewerTakesTheShapeOfEachMediaAndShowsOneUnsupportedPictureAtMost) {
  struct Case {
    const char* name;
    QString path;
    bool hasVideo;
    // Height divided by width: 9 / 16 = 0.5625 for the wide clip, and 320 / 180, about 1.78, for
    // the one turned a quarter.
    double aspect;
    int pictures;
    const char* screenshot;
  };
  // The order matters, because all cases run in one window. Two files without a picture in a row
  // show that the second adds no second notice, and the playable clip after them shows that the
  // notice goes away again.
  const Case cases[] = {
      {"16:9 clip", mediafixtures::wideClip(), true, 0.5625, 0, "playback-mode2-16x9"},
      {"clip turned a quarter", mediafixtures::rotatedClip(), true, 320.0 / 180.0, 0, "playback-mode2-rotated"},
      {"no picture", mediafixtures::sineWav(), true, 0.5625, 1, nullptr},
      {"no picture again", mediafixtures::sineWav(), true, 0.5625, 1, "playback-mode2-unsupported-codec"},
      {"playable again", mediafixtures::wideClip(), true, 0.5625, 0, nullptr},
      {"audio file", mediafixtures::sineWav(), false, 1e-11, 0, "playback-mode2-audio-file"},
  };
  PlaybackController* playback = app_->playback();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openFile(c.hasVideo);
    playback->setUpPlaybackOfAsset(MediaAsset::assetWithPath(c.path), {QStringLiteral("tracks")});
    ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeTranscript; }));
    EXPECT_NEAR(app_->mainWindow()->viewerAspectRatio(), c.aspect, 1e-9);
    EXPECT_EQ(unsupportedPictures(), c.pictures);
    EXPECT_EQ(app_->state().unsupportedCodecLayer() != nullptr, c.pictures == 1);
    // Only a file with a playable picture is waited for; the others have no frame to show. It
    // comes before the screenshot so that the picture is in it.
    if (c.hasVideo && c.pictures == 0) ASSERT_TRUE(waitUntil([&] { return viewer()->surface()->isReadyForDisplay(); }));
    if (c.screenshot) EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), c.screenshot).isEmpty());
  }
}

TEST_F(PlaybackWiring, TheSelectionsPictureLiesOverTheMainOneButNeverShowsOverTheUnsupportedPicture) {
  struct Case {
    const char* name;
    QString path;
    bool shows;
  };
  const Case cases[] = {{"playable video", mediafixtures::wideClip(), true},
                        {"unsupported picture", mediafixtures::sineWav(), false}};
  PlaybackController* playback = app_->playback();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openFile(true);
    playback->setUpPlaybackOfAsset(MediaAsset::assetWithPath(c.path), {QStringLiteral("tracks")});
    ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeTranscript; }));
    auto w = std::make_shared<QBWord>();
    w->setStart(400);
    w->setEnd(900);
    app_->state().setCurrentWord(w);
    // Made after the wait for the transcript and gone at the end of each round, so the next
    // round's wait is outside it. In between the test moves the time itself: the surface must
    // still be hidden right after playSelection, and is looked at again 100 ms later.
    VirtualClock clock;
    playback->playSelection(true);
    VideoSurfaceWidget* selection = viewer()->selectionSurface();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(app_->state().selectionPlayerLayer(), selection);
    EXPECT_TRUE(selection->isHidden());
    // From back to front: the main picture, the selection's, the unsupported picture.
    const QObjectList order = viewer()->children();
    // Qt stacks sibling widgets in the order of their parent's child list, later ones on top, so a
    // smaller index means further back.
    EXPECT_LT(order.indexOf(viewer()->surface()), order.indexOf(selection));
    if (QWidget* unsupported = viewer()->unsupportedCodecPicture()) {
      EXPECT_LT(order.indexOf(selection), order.indexOf(unsupported));
    }
    clock.advance(100);
    EXPECT_EQ(!selection->isHidden(), c.shows);
    playback->stopSelectionPlaybackAndHidePlayerLayer(true, false);
    EXPECT_TRUE(selection->isHidden());
  }
}

TEST_F(PlaybackWiring, TheSpeedPopUpChoosesByItsTagsAndShowsTheStoredSpeed) {
  auto* popUp = part<QComboBox>(*app_->mainWindow(), "playbackRatePopUp");
  ASSERT_EQ(popUp->count(), 3);
  QList<qint64> tags;
  for (int i = 0; i < popUp->count(); ++i) tags << popUp->itemData(i).toLongLong();
  EXPECT_EQ(tags, QList<qint64>({100, 150, 200}));
  EXPECT_EQ(popUp->currentIndex(), 0);  // the registered 100

  // Qt sends this signal when the user picks an item. Emitting it stands for picking the third
  // one, tagged 200, and does not move the current index by itself; the speed must reach the
  // stored settings.
  emit popUp->activated(2);
  EXPECT_EQ(defaults_->integerForKey(DefaultsKeys::QBPlaybackRate), 200);
  // A changed speed shows, whoever changed it; one that is no item shows none.
  app_->playback()->playbackRateSlower();
  // One step slower than 200 is 150, the tag of the item at index 1.
  EXPECT_EQ(popUp->currentIndex(), 1);
  defaults_->setInteger(DefaultsKeys::QBPlaybackRate, 125);
  EXPECT_EQ(popUp->currentIndex(), -1);
  defaults_->setInteger(DefaultsKeys::QBPlaybackRate, 100);
  EXPECT_EQ(popUp->currentIndex(), 0);
}

}  // namespace
