/*
 * Checks single pictures taken from a clip by time: which frame comes back, which time is reported
 * for it, how it is turned and scaled, and which error a failure gives. The tests open a fixture,
 * set the tolerances where they matter and ask for a picture, then recognise the frame or its
 * sides by colour. Zero tolerance on both sides asks for the exact frame; left at the default, the
 * key frame before the time is expected.
 */
#include "platform/media/MediaImageGenerator.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace mediafixtures;

namespace {

// One channel is enough, as grey has equal red, green and blue, and the pattern fills the whole
// picture.
int greyAtCentre(const QImage& image) { return qRed(image.pixel(image.width() / 2, image.height() / 2)); }

TEST(MediaImageGenerator, ExactTimesLandOnTheFrameThatHoldsThem) {
  auto asset = MediaAsset::assetWithPath(pattern25());
  MediaImageGenerator gen(asset);
  gen.setRequestedTimeToleranceBefore(MediaTime::zero());
  gen.setRequestedTimeToleranceAfter(MediaTime::zero());
  // (time in ms, frame whose 40 ms interval holds it)
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {39, 0}, {40, 1}, {1001, 25}, {1999, 49}, {2520, 63}, {3990, 99}};
  // The cases probe both sides of a frame border (39 and 40 ms), times inside a frame (1999 / 40 =
  // 49.975, so frame 49) and the last frame, 99.
  for (auto [timeMs, frame] : cases) {
    SCOPED_TRACE(timeMs);
    MediaTime actual;
    MediaError error;
    QImage image = gen.copyImageAtTime(MediaTime::make(timeMs, 1000), &actual, &error);
    ASSERT_FALSE(image.isNull()) << error.description.toStdString();
    // Neighbouring frames differ by at least 8 levels, so a tolerance of 4 still tells them apart.
    EXPECT_NEAR(greyAtCentre(image), patternLevel(frame), 4);
    // Levels repeat after 32 frames (31 and 63 both have 248), so the reported time is needed to
    // settle which frame it was.
    EXPECT_EQ(actual, MediaTime::make(frame, 25));
  }
}

TEST(MediaImageGenerator, DefaultToleranceGivesTheKeyFrameAtOrBefore) {
  auto asset = MediaAsset::assetWithPath(pattern25());
  MediaImageGenerator gen(asset);
  MediaTime actual;
  // 1.8 s lies in frame 45, between the key frames 25 and 50; the earlier one is expected, at 1 s
  // with level 200.
  QImage image = gen.copyImageAtTime(MediaTime::make(1800, 1000), &actual, nullptr);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(actual, MediaTime::make(25, 25));  // key frames every 25 frames
  EXPECT_NEAR(greyAtCentre(image), patternLevel(25), 4);
}

TEST(MediaImageGenerator, RotatedClipComesOutUprightWithinTheMaximumSize) {
  auto asset = MediaAsset::assetWithPath(rotatedClip());
  MediaImageGenerator gen(asset);
  gen.setAppliesPreferredTrackTransform(true);
  // The turned picture is 180x320, so the height is the tighter limit: 184 high leaves a width of
  // about 103.
  gen.setMaximumSize(QSize(320, 184));
  gen.setRequestedTimeToleranceBefore(MediaTime::zero());
  gen.setRequestedTimeToleranceAfter(MediaTime::zero());
  QImage image = gen.copyImageAtTime(MediaTime::make(1, 2), nullptr, nullptr);
  ASSERT_FALSE(image.isNull());
  EXPECT_LE(image.width(), 320);
  EXPECT_EQ(image.height(), 184);
  EXPECT_GT(image.height(), image.width());  // portrait, as ffmpeg shows this file
  // A quarter and three quarters across lie well inside the two colours, and the loose limits
  // below allow for coding loss.
  const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
  const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
  EXPECT_GT(left.red(), 200);
  EXPECT_LT(left.blue(), 60);
  EXPECT_GT(right.blue(), 200);
  EXPECT_LT(right.red(), 60);

  // A second generator with no options set shows that turning has to be asked for: the picture
  // keeps its stored size.
  MediaImageGenerator plain(asset);
  QImage unturned = plain.copyImageAtTime(MediaTime::zero(), nullptr, nullptr);
  EXPECT_EQ(unturned.size(), QSize(320, 180));
}

TEST(MediaImageGenerator, DecodeFailureIsToldApartFromOtherErrors) {
  struct Case {
    QString path;
    bool decodeFailure;
  };
  const QString notMedia = folder() + "/text.mov";
  QFile f(notMedia);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is not a movie\n");
  f.close();
  // Only the first file opens as video and then fails to decode. The others hold no media, do not
  // exist, or have sound but no picture.
  for (const auto& c : std::vector<Case>{{corruptVideo(), true}, {notMedia, false}, {folder() + "/absent.mp4", false},
                                         {sineWav(), false}}) {
    SCOPED_TRACE(c.path.toStdString());
    // An empty path means the fixture could not be made, and the resulting error would say nothing
    // about decoding.
    ASSERT_FALSE(c.path.isEmpty());
    MediaImageGenerator gen(MediaAsset::assetWithPath(c.path));
    gen.setRequestedTimeToleranceBefore(MediaTime::zero());
    gen.setRequestedTimeToleranceAfter(MediaTime::zero());
    MediaError error;
    EXPECT_TRUE(gen.copyImageAtTime(MediaTime::make(1, 2), nullptr, &error).isNull());
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(error.code == MediaError::DecodeFailed, c.decodeFailure) << error.code;
  }
}

}  // namespace
