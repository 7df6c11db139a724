#include "PlayerTestSupport.h"
#include "platform/media/MediaFixtures.h"
#include "playback/VideoSurfaceWidget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using namespace playbacktest;

TEST(VideoSurfaceWidget, ShowsTheRotatedClipUpright) {
  MediaPlayer player(nullptr, true);
  VideoSurfaceWidget surface;
  surface.resize(400, 320);
  surface.setPlayer(&player);
  surface.show();
  QSignalSpy readySpy(&surface, &VideoSurfaceWidget::readyForDisplayChanged);
  player.replaceCurrentItemWithPlayerItem(readyItem(MediaAsset::assetWithPath(mediafixtures::rotatedClip())));
  seekAndWait(player, ms(200));
  ASSERT_TRUE(testsupport::waitUntil([&] { return surface.isReadyForDisplay(); }));
  EXPECT_EQ(readySpy.count(), 1);
  EXPECT_EQ(surface.videoRect(), QRectF(110, 0, 180, 320));
  // The picture shows once the surface has drawn the frame it was handed.
  QImage shot;
  EXPECT_TRUE(testsupport::waitUntil([&] {
    shot = surface.grab().toImage();
    return QColor(shot.pixel(150, 160)).red() > 200;
  }));
  testsupport::saveScreenshot(&surface, QStringLiteral("video-surface-rotated"));
  EXPECT_GT(QColor(shot.pixel(150, 160)).red(), 200);   // left half of the picture
  EXPECT_GT(QColor(shot.pixel(250, 160)).blue(), 200);  // right half
  EXPECT_EQ(QColor(shot.pixel(50, 160)), QColor(Qt::black));
  // A new item starts over.
  player.replaceCurrentItemWithPlayerItem(readyItem(MediaAsset::assetWithPath(mediafixtures::sineWav())));
  EXPECT_FALSE(surface.isReadyForDisplay());
  EXPECT_TRUE(surface.videoRect().isEmpty());
  // An item handed over before it is ready gets its geometry when it becomes ready.
  auto pending = MediaPlayerItem::playerItemWithAsset(MediaAsset::assetWithPath(mediafixtures::rotatedClip()));
  player.replaceCurrentItemWithPlayerItem(pending);
  ASSERT_TRUE(testsupport::waitUntil([&] { return pending->status() == MediaPlayerItem::Status::ReadyToPlay; }));
  EXPECT_EQ(surface.videoRect(), QRectF(110, 0, 180, 320));
}

}  // namespace
