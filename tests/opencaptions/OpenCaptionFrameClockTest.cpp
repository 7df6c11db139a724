/*
 * Checks two static helpers of the video exporter against tables of worked cases. One turns a
 * frame rate into the duration of a generated frame, the other turns a track's natural size and
 * transform into the frame size. The last test reaches the size through a whole asset built in
 * memory, so no media file is read.
 */
#include "opencaptions/QBOpenCaptionVideoExporter.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/media/MediaComposition.h"

namespace {

struct ClockCase {
  double rate;
  int64_t value;
  int32_t timescale;
};

}  // namespace

TEST(OpenCaptionFrameClock, DurationOfAGeneratedFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A rate within about 0.01 of an NTSC rate takes the 1001 fraction: 29.979 does, 29.981 does not
  // and becomes 1000 / 29.981, rounded to 33 ms. 2000.3 would round to 0 ms and is held at 1.
  // Rates that are not finite and positive give 1/25.
  const ClockCase cases[] = {
      {23.976, 1001, 24000}, {23.98, 1001, 24000},   {29.97, 1001, 30000},  {29.979, 1001, 30000},
      {29.961, 1001, 30000}, {29.981, 33, 1000},     {29.959, 33, 1000},    {47.952, 1001, 48000},
      {59.94, 1001, 60000},  {119.88, 1001, 120000}, {24, 1, 24},           {25.005, 1, 25},
      {30, 1, 30},           {24.5, 41, 1000},       {12.5, 80, 1000},      {0.4, 2500, 1000},
      {2000, 1, 2000},       {2000.3, 1, 1000},      {nan, 1, 25},          {inf, 1, 25},
      {0, 1, 25},            {-30, 1, 25},
  };
  for (const ClockCase& c : cases) {
    const MediaTime d = QBOpenCaptionVideoExporter::generatedFrameDurationForRate(c.rate);
    EXPECT_EQ(d.value, c.value) << c.rate;
    // Value and timescale are compared apart, so 40/1000 would not pass for 1/25.
    EXPECT_EQ(d.timescale, c.timescale) << c.rate;
    EXPECT_TRUE(d.isNumeric()) << c.rate;
  }
}

TEST(OpenCaptionFrameClock, FrameSizeIsTheUprightSizeInEvenPixels) {
  struct SizeCase {
    QSizeF natural;
    MediaTransform transform;
    QSizeF expected;
  };
  const QSizeF hd(1920, 1080);
  // Odd sides go down to the even number below, so 1279 gives 1278 and 1 gives 0.
  const SizeCase cases[] = {
      {hd, MediaTransform::identity(), hd},
      {hd, MediaTransform::rotationClockwise(90, hd), {1080, 1920}},
      {hd, MediaTransform::rotationClockwise(180, hd), hd},
      {hd, MediaTransform::rotationClockwise(270, hd), {1080, 1920}},
      {{1279, 719}, MediaTransform::identity(), {1278, 718}},
      {{1, 1}, MediaTransform::identity(), {0, 0}},
      // A mirrored picture keeps its size; a scaled one is scaled before it is made even.
      {hd, {-1, 0, 0, 1, 1920, 0}, hd},
      {{640, 360}, {1.5, 0, 0, 1.5, 0, 0}, {960, 540}},
      {{0, 0}, MediaTransform::identity(), {0, 0}},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(QBOpenCaptionVideoExporter::frameSizeForTrack(c.natural, c.transform), c.expected)
        << c.natural.width() << "x" << c.natural.height();
  }
}

TEST(OpenCaptionFrameClock, FrameSizeOfAnAssetComesFromItsFirstVideoTrack) {
  EXPECT_EQ(QBOpenCaptionVideoExporter::frameSizeForAsset(nullptr), QSizeF(0, 0));
  const auto composition = MediaComposition::composition();
  // An audio track alone gives no size, and it stays in front of the video track added next.
  composition->addMutableTrack(MediaType::Audio);
  EXPECT_EQ(QBOpenCaptionVideoExporter::frameSizeForAsset(composition.get()), QSizeF(0, 0));
  const AssetTrackPtr video = composition->addMutableTrack(MediaType::Video);
  video->naturalSize = QSizeF(1920, 1080);
  composition->setPreferredTransform(video, MediaTransform::rotationClockwise(90, video->naturalSize));
  EXPECT_EQ(QBOpenCaptionVideoExporter::frameSizeForAsset(composition.get()), QSizeF(1080, 1920));
}
