#include "PlayerTestSupport.h"
#include "model/QBAudioChannel.h"
#include "platform/media/MediaFixtures.h"
#include "playback/QBAudioTapMixer.h"
#include "playback/VideoGeometry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace playbacktest;

TEST(VideoGeometry, DisplaySizeAndFit) {
  const QSizeF n(320, 180);
  EXPECT_EQ(videogeometry::displaySize(n, MediaTransform::identity()), QSizeF(320, 180));
  for (int deg : {90, 270}) EXPECT_EQ(videogeometry::displaySize(n, MediaTransform::rotationClockwise(deg, n)), QSizeF(180, 320));
  EXPECT_EQ(videogeometry::displaySize(n, MediaTransform::rotationClockwise(180, n)), QSizeF(320, 180));
  EXPECT_EQ(videogeometry::aspectFitRect(QSizeF(160, 90), QRectF(0, 0, 400, 400)), QRectF(0, 87.5, 400, 225));
  EXPECT_EQ(videogeometry::aspectFitRect(QSizeF(180, 320), QRectF(0, 0, 400, 320)), QRectF(110, 0, 180, 320));
  EXPECT_TRUE(videogeometry::aspectFitRect(QSizeF(0, 0), QRectF(0, 0, 400, 320)).isEmpty());
}

TEST(PlaybackMeter, MainPlayerFeedsTheMeterOtherPlayersDoNot) {
  auto asset = MediaAsset::assetWithPath(mediafixtures::twoTrackFile());
  auto mix = std::make_shared<AudioMix>();
  std::vector<QBAudioTapMixerPtr> mixers;
  for (const auto& track : asset->tracksWithMediaType(MediaType::Audio)) {
    QList<QBAudioChannelPtr> channels{std::make_shared<QBAudioChannel>(), std::make_shared<QBAudioChannel>()};
    mixers.push_back(QBAudioTapMixer::initWithAudioAssetTrack(track, channels));
    mix->inputParameters.push_back(mixers.back()->mixInputParameters());
  }
  auto meter = [&](double t) {
    float peak = 0;
    for (auto& m : mixers) peak = std::max(peak, m->outputPeakUpToItemTime(t));
    return peak;
  };
  MediaPlayer mainPlayer(nullptr, true);
  mainPlayer.setFeedsLevelMeter(true);
  mainPlayer.replaceCurrentItemWithPlayerItem(readyItem(asset, mix));
  seekAndWait(mainPlayer, MediaTime::zero());
  EXPECT_EQ(meter(10), 0.0f);
  mainPlayer.play();
  float seen = 0;
  EXPECT_TRUE(testsupport::waitUntil([&] {
    seen = std::max(seen, meter(mainPlayer.currentTime().seconds()));
    return mainPlayer.currentTime().seconds() > 1.6;
  }));
  EXPECT_GT(mainPlayer.currentTime().seconds(), 1.6);
  // Both tones at an eighth of full scale, each folded to mono at half volume per side.
  EXPECT_GT(seen, 0.05f);
  EXPECT_LT(seen, 0.2f);
  mainPlayer.pause();
  meter(100);

  MediaPlayer selectionPlayer(nullptr, true);
  selectionPlayer.replaceCurrentItemWithPlayerItem(readyItem(asset, mix));
  seekAndWait(selectionPlayer, MediaTime::zero());
  selectionPlayer.play();
  // The main player's audio thread may hand over its last buffers after the pause, all from where
  // it paused (past 1.6 s); the selection player plays the first 0.3 s. The peaks up to 0.3 s pass
  // over the main player's buffers however many come late, and count any of the selection player's.
  ASSERT_TRUE(testsupport::waitUntil([&] { return selectionPlayer.currentTime().seconds() > 0.3; }));
  EXPECT_EQ(meter(0.3), 0.0f);
  // The main player's ring picks up again when it plays.
  mainPlayer.play();
  EXPECT_TRUE(testsupport::waitUntil([&] { return meter(100) > 0.0f; }));
}

}  // namespace
