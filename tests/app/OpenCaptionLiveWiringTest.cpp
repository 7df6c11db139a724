// The live open captions in the launched application: a file with open captions plays, the
// playback tick shows its page through the live layer, and the view over the video presents it.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionLiveView.h"
#include "opencaptions/QBOpenCaptionMetalLayer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"

#include "CaptionFixture.h"
#include "PlaybackApp.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QToolButton>

namespace {

using testsupport::waitUntil;

// Two lines of words from 1.6 s, on one page from frame 40 to frame 72 (25 frames a second): its
// show runs before it, from 0.4 s.
const QByteArray kFixture = R"({"file": {"caption_type": "open", "frame_rate": 25},
    "word_ms": 150, "gap_ms": 0, "words": [{"name": "Harbour", "start": 1600, "end": 1750}, "lights", "glow",
      "over", "the", "quiet", "bay", "tonight."],
    "pages": [{"lines": [[0, 3], [4, 7]], "start_frame": 40, "end_frame": 72, "uuid": "harbour"}]})";

class OpenCaptionLiveWiring : public PlaybackAppTest {};

TEST_F(OpenCaptionLiveWiring, APlayingFileShowsItsOpenCaptionOverTheVideoMidShow) {
  AppState& state = app_->state();
  QBCaptionsManager& manager = *state.captionsManager();
  auto* layer = dynamic_cast<QBOpenCaptionMetalLayer*>(manager.openCaptionLayer());
  ASSERT_NE(layer, nullptr);
  auto* view = app_->mainWindow()->findChild<QBOpenCaptionLiveView*>(QStringLiteral("openCaptionLiveView"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(view->parentWidget(), part<QWidget>(*app_->mainWindow(), "captionsView"));

  const QBFilePtr file = installCaptionFixture(kFixture);
  ASSERT_TRUE(file);
  // A slow show, so that the middle of it lasts several frames.
  const QBOpenCaptionTemplatePtr style = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  ASSERT_TRUE(style);
  style->setShowDurationMs(1200);
  file->setOpenCaptionSettings(style);

  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::wideClip());
  file->setAsset(asset);
  PlaybackController* playback = app_->playback();
  playback->setUpPlaybackOfAsset(asset, {QStringLiteral("tracks")});
  QToolButton* play = part<QToolButton>(*app_->mainWindow(), "playPauseButton");
  // A file with caption pages opens in captions mode: the captions view over the video, the
  // engine on the file.
  ASSERT_TRUE(waitUntil([&] {
    return state.currentMode() == QBViewingModeCaptions && play->isEnabled() &&
           part<QWidget>(*app_->mainWindow(), "captionsView")->isVisible();
  }));
  EXPECT_EQ(manager.file(), file);
  manager.prepareCaptionSourceWordsForLayout();
  manager.recalculateCaptionStats();
  ASSERT_TRUE(state.captionPages());
  ASSERT_TRUE(state.captionPages()->front()->openTiming());

  // Played at half speed: wait for a tick that shows a word half way into its show.
  const auto midShow = [&] {
    const auto& shown = layer->lastFrameState();
    if (!shown || layer->isHidden()) return false;
    for (double progress : shown->inkShowProgress) {
      if (progress > 0.3 && progress < 0.7) return true;
    }
    return false;
  };
  // A loaded machine may skip the whole middle of the show: then the file plays again from the start.
  MediaPlayer* player = playback->player();
  bool sawMidShow = false;
  for (int attempt = 0; attempt < 3 && !sawMidShow; ++attempt) {
    bool sought = false;
    player->pause();
    player->seekToTime(MediaTime::zero(), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
    ASSERT_TRUE(waitUntil([&] { return sought; }));
    player->setRate(0.5f);
    const auto pastShow = [&] { return MediaTime::compare(player->currentTime(), MediaTime::make(1600, 1000)) > 0; };
    sawMidShow = waitUntil([&] { return midShow() || pastShow(); }) && midShow();
  }
  ASSERT_TRUE(sawMidShow);
  // Nothing ran since the condition held: the view shows that very frame, the caption's pixels
  // over the video's.
  ASSERT_TRUE(view->isVisible());
  const QImage shown = view->grab().toImage();
  int inked = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) inked += qAlpha(shown.pixel(x, y)) > 0 && shown.pixelColor(x, y).lightness() < 200;
  EXPECT_GT(inked, 50);
  // Never more pixels than the 640 x 360 frames of the clip.
  EXPECT_LE(layer->drawableSize().width(), 640);
  EXPECT_LE(layer->drawableSize().height(), 360);
  EXPECT_FALSE(testsupport::saveScreenshot(part<QWidget>(*app_->mainWindow(), "containerViewer"),
                                           QStringLiteral("open-captions-live-mid-show"))
                   .isEmpty());
  playback->stopPlayback();
}

}  // namespace
