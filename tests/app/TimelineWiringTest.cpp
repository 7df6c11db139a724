// The timeline in the launched application: a file with caption pages opens in captions mode with
// the timeline under the video, showing the words, the pages and the waveform, the play time under
// the fixed playhead while it plays and on a whole frame once paused.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/QBTimelineWaveformTileLayer.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineItemViews.h"

#include "CaptionFixture.h"
#include "PlaybackApp.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::waitUntil;

// Closed captions at 25 fps over the 3-second clip: two pages of words.
const QByteArray kFixture = R"({"file": {"caption_type": "closed", "frame_rate": 25},
    "word_ms": 250, "gap_ms": 50, "words": [{"name": "Harbour", "start": 100, "end": 350}, "lights", "glow",
      "over", "the", "bay.", "Boats", "come", "home", "late."],
    "pages": [{"lines": [[0, 2], [3, 5]], "start_frame": 2, "end_frame": 45, "uuid": "p1"},
              {"lines": [[6, 9]], "start_frame": 46, "end_frame": 75, "uuid": "p2"}],
    "duration_ms": 3000})";

class TimelineWiring : public PlaybackAppTest {};

TEST_F(TimelineWiring, CaptionsModeShowsTheTimelineFollowingThePlayTime) {
  AppState& state = app_->state();
  const QBFilePtr file = installCaptionFixture(kFixture);
  ASSERT_TRUE(file);
  file->setLastMediaTime(1000);
  // As opening the file does once its record and words are in: the tile limits of its duration
  // and the words' caption text.
  state.timelineManager()->resetTimelineStateForCurrentFile();
  state.captionsManager()->updateNameCaptionForWords(*state.words());
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::wideClip());
  file->setAsset(asset);
  PlaybackController* playback = app_->playback();
  playback->setUpPlaybackOfAsset(asset, {QStringLiteral("tracks")});

  auto* timeline = app_->mainWindow()->findChild<QBTimeline*>(QStringLiteral("timeline"));
  ASSERT_NE(timeline, nullptr);
  QBTimelineManager* timelineManager = state.timelineManager();
  ASSERT_TRUE(waitUntil([&] {
    return state.currentMode() == QBViewingModeCaptions && timeline->isVisible() &&
           !timelineManager->timelineTilesVisible().empty();
  }));
  EXPECT_EQ(timeline->height(), 160);
  // 3 s at 12 points a frame.
  EXPECT_DOUBLE_EQ(timeline->width(), 75 * 12);

  // Both pages and every word have their views on the timeline.
  for (const QBCaptionPagePtr& page : *state.captionPages())
    EXPECT_TRUE(timelineManager->isViewInHierarchy(page->timelineCaptionView())) << page->uuid().toStdString();
  for (const QBWordPtr& word : *state.words()) EXPECT_NE(word->timelineWordView(), nullptr);

  // Paused at the file's last media time: that frame is under the playhead, on the first page.
  MediaPlayer* player = playback->player();
  ASSERT_TRUE(waitUntil([&] {
    return player->rate() == 0 && timeline->origin() == timeline->playheadX() - 25 * 12;
  }));
  const QBCaptionPagePtr first = state.captionPages()->front();
  auto* firstView = qobject_cast<QBTimelineItemView*>(first->timelineCaptionView().data());
  const double viewLeft = timeline->origin() + firstView->tile()->frame().x() + firstView->frame().x();
  EXPECT_LT(viewLeft, timeline->playheadX());
  EXPECT_GT(viewLeft + firstView->frame().width(), timeline->playheadX());

  // The combined waveform of the file's channels, as the waveform manager leaves it, ends with a
  // redraw of the tiles there are.
  std::vector<float> values(3 * 100);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 20.0f + 15.0f * float(std::sin(double(i) / 3.0));
  state.setWaveformCombinedData(QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float))));
  state.setWaveformCombinedSampleCount(qint64(values.size()));
  state.setWaveformCombinedMax(35.0f);
  timelineManager->redrawVisibleWaveformTiles();
  // Every tile's new picture, not an earlier one drawn before these values, shows bars: some
  // pixels above the ruler are drawn in every tile.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& [index, layer] : timelineManager->timelineWaveformTileLayersVisible())
      if (layer->pendingRenders() > 0) return false;
    return true;
  }));
  ASSERT_EQ(timelineManager->timelineWaveformTileLayersVisible().size(), 3u);
  for (const auto& [index, layer] : timelineManager->timelineWaveformTileLayersVisible()) {
    const QImage& image = layer->image();
    int drawn = 0;
    for (int y = 0; y < image.height() / 2; ++y)
      for (int x = 0; x < image.width(); x += 4) drawn += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 0) << "tile " << index;
  }
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), "timeline-captions-mode").isEmpty());

  // Playing: each tick puts the play time's x under the playhead, between whole frames too.
  const double majorBeforePlay = timelineManager->lastMajorOrigin();
  player->setRate(1.0f);
  std::vector<double> origins;
  ASSERT_TRUE(waitUntil([&] {
    const double origin = timeline->origin();
    if (origins.empty() || origins.back() != origin) origins.push_back(origin);
    return origins.size() >= 6;
  }));
  for (size_t i = 1; i < origins.size(); ++i) EXPECT_LT(origins[i], origins[i - 1]);
  // The last origin of the ticks matches a play time the player has reached.
  const double playedX = timeline->playheadX() - origins.back();
  EXPECT_GT(playedX, 25 * 12);
  EXPECT_LE(playedX, qbtime::convertCMTimeToPoints(player->currentTime(), file->videoFrameDuration()) + 12 * 3);

  // Past 300 points the tiles are brought in line again.
  EXPECT_TRUE(waitUntil([&] { return timelineManager->lastMajorOrigin() != majorBeforePlay; }));

  // Paused again: a whole frame.
  player->pause();
  timelineManager->updateTimelinePosition(player->currentTime());
  const double pausedX = timeline->playheadX() - timeline->origin();
  EXPECT_DOUBLE_EQ(std::fmod(pausedX, 12.0), 0.0) << pausedX;
}

}  // namespace
