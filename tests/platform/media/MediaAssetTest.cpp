/*
 * Checks what MediaAsset reads from the fixture files and how MediaComposition edits tracks taken
 * from them. The probe tests compare tracks, times, formats and rotation with known values, first
 * through direct calls and then through keys loaded in the background, whose status is read once
 * the callback has run. The composition test is one sequence in which each step builds on the
 * segments left by the step before, so its numbers hold only in this order.
 */
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaComposition.h"

#include "MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>

using namespace mediafixtures;

namespace {

MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

TEST(MediaAssetProbe, TracksDurationsAndRates) {
  struct Case {
    QString path;
    size_t videos, audios;
    double duration;
    float frameRate;
    MediaTime minFrameDuration;
  };
  // A rate of 29.97 is really 30000/1001, so the shortest frame duration is compared as the exact
  // fraction 1001/30000 and the rate only approximately. The rate columns of the rows without
  // video are never read.
  const std::vector<Case> cases = {
      {sineWav(), 0, 1, 3.0, 0, MediaTime::invalid()},
      {twoTrackFile(), 0, 2, 3.0, 0, MediaTime::invalid()},
      {pattern25(), 1, 1, 4.0, 25.0f, MediaTime::make(1, 25)},
      {clip2997(), 1, 0, 2.0, 29.97f, MediaTime::make(1001, 30000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    ASSERT_FALSE(c.path.isEmpty());
    auto asset = MediaAsset::assetWithPath(c.path);
    EXPECT_FALSE(asset->loadError().isError());
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), c.videos);
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), c.audios);
    // The tolerance is a little more than one frame at 25 per second, which lasts 0.04 seconds.
    EXPECT_NEAR(asset->duration().seconds(), c.duration, 0.05);
    EXPECT_TRUE(asset->isPlayable());
    EXPECT_FALSE(asset->hasProtectedContent());
    if (c.videos) {
      auto v = asset->tracksWithMediaType(MediaType::Video).front();
      EXPECT_NEAR(v->nominalFrameRate, c.frameRate, 0.01);
      EXPECT_EQ(v->minFrameDuration, c.minFrameDuration);
      EXPECT_TRUE(v->preferredTransform.isIdentity());
    }
  }
}

TEST(MediaAssetProbe, AudioFormatAndTrackIDs) {
  auto asset = MediaAsset::assetWithPath(twoTrackFile());
  auto audio = asset->tracksWithMediaType(MediaType::Audio);
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_NE(audio[0]->trackID, audio[1]->trackID);
  for (auto& t : audio) {
    EXPECT_EQ(t->channelCount, 2u);
    EXPECT_EQ(t->sampleRate, 48000);
    EXPECT_EQ(t->channelLayoutName, QStringLiteral("stereo"));
    // Looking a track up by its ID must give the same track as the list does.
    EXPECT_EQ(asset->trackWithTrackID(t->trackID), t);
    EXPECT_NEAR(t->timeRange.duration.seconds(), 3.0, 0.01);
  }
  auto mono = MediaAsset::assetWithPath(sineWav())->tracksWithMediaType(MediaType::Audio).front();
  EXPECT_EQ(mono->channelCount, 1u);
  EXPECT_EQ(mono->sampleRate, 48000);
}

TEST(MediaAssetProbe, RotationFromTheDisplayMatrix) {
  auto asset = MediaAsset::assetWithPath(rotatedClip());
  auto v = asset->tracksWithMediaType(MediaType::Video);
  ASSERT_EQ(v.size(), 1u);
  // The natural size stays that of the stored picture; the turn is found only in the transform.
  EXPECT_EQ(v[0]->naturalSize, QSizeF(320, 180));
  // The fixture's matrix turns the picture a quarter turn counter-clockwise.
  EXPECT_EQ(v[0]->preferredTransform.rotationDegreesClockwise(), 270);
  const MediaTransform t = v[0]->preferredTransform;
  // In a quarter turn a and d are 0, so the width comes from 180 * c and the height from 320 * b.
  // Either may be negative, depending on the direction, hence the absolute value of the ratio.
  const double w = 320 * t.a + 180 * t.c, h = 320 * t.b + 180 * t.d;
  EXPECT_NEAR(std::abs(h / w), 320.0 / 180.0, 1e-9);
}

TEST(MediaAssetProbe, UnreadableFilesFailTheirKeys) {
  const QString notMedia = folder() + "/not-media.mp4";
  QFile f(notMedia);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  f.close();
  // One path holds 4096 bytes that are no media and the other has no file at all; both must fail
  // in the same way.
  for (const QString& path : {notMedia, folder() + "/missing.mov"}) {
    auto asset = MediaAsset::assetWithPath(path);
    // The flag is atomic because the callback may run on another thread. It must be called after a
    // failure too, or the wait below would run out.
    std::atomic<bool> done{false};
    asset->loadValuesAsynchronously({"tracks", "playable"}, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    MediaError error;
    EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), MediaAsset::KeyStatus::Failed);
    EXPECT_TRUE(error.isError());
    EXPECT_TRUE(asset->tracks().empty());
    EXPECT_FALSE(asset->isPlayable());
  }
}

TEST(MediaAssetProbe, AsynchronousKeyLoading) {
  auto asset = MediaAsset::assetWithPath(pattern25());
  // Asking for a status must not start a load, so it is still unknown here.
  EXPECT_EQ(asset->statusOfValueForKey("tracks"), MediaAsset::KeyStatus::Unknown);
  std::atomic<bool> done{false};
  const QStringList keys = {"availableMetadataFormats", "playable", "hasProtectedContent", "tracks", "duration"};
  asset->loadValuesAsynchronously(keys, [&] { done = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
  for (const auto& k : keys) EXPECT_EQ(asset->statusOfValueForKey(k), MediaAsset::KeyStatus::Loaded) << k.toStdString();
  // A key the asset does not know counts as failed, even when all the others have loaded.
  EXPECT_EQ(asset->statusOfValueForKey("bogus"), MediaAsset::KeyStatus::Failed);
}

TEST(MediaComposition, InsertScaleRemoveAndCopy) {
  auto source = MediaAsset::assetWithPath(twoTrackFile());
  auto audio = source->tracksWithMediaType(MediaType::Audio);
  auto comp = MediaComposition::composition();
  auto t1 = comp->addMutableTrack(MediaType::Audio);
  auto t2 = comp->addMutableTrack(MediaType::Audio);
  EXPECT_EQ(t1->trackID, 1);
  EXPECT_EQ(t2->trackID, 2);
  // A range is a start and a duration: this takes the source from 500 to 1500 ms and puts it at 0.
  ASSERT_TRUE(comp->insertTimeRange(t1, {ms(500), ms(1000)}, audio[0], ms(0)));
  ASSERT_TRUE(comp->insertTimeRange(t2, {ms(0), ms(2000)}, audio[1], ms(1000)));
  EXPECT_EQ(t1->channelCount, 2u);
  // The composition lasts as long as its longest track: the first ends at 1000 ms, the second at
  // 1000 + 2000.
  EXPECT_EQ(comp->duration(), ms(3000));
  // Inserting in the middle moves what follows.
  ASSERT_TRUE(comp->insertTimeRange(t1, {ms(0), ms(250)}, audio[0], ms(500)));
  // The insertion at 500 ms splits the first segment in two. Its second half moves from 500 to 750
  // ms and still reads the source from 500 + 500 = 1000 ms, so the track now lasts 1000 + 250 ms.
  ASSERT_EQ(t1->segments.size(), 3u);
  EXPECT_EQ(t1->segments[1].targetRange.start, ms(500));
  EXPECT_EQ(t1->segments[2].targetRange.start, ms(750));
  EXPECT_EQ(t1->segments[2].sourceRange.start, ms(1000));
  EXPECT_EQ(t1->timeRange.duration, ms(1250));
  // A range outside the source fails and changes nothing.
  MediaError error;
  // The source is only about 3 seconds long, so a start at 5000 ms lies past its end.
  EXPECT_FALSE(comp->insertTimeRange(t1, {ms(5000), ms(100)}, audio[0], ms(0), &error));
  EXPECT_TRUE(error.isError());
  EXPECT_EQ(t1->segments.size(), 3u);

  // The copy is taken before the scaling and must keep its own tracks: it stays at 3000 ms while
  // the original grows.
  auto copy = comp->copy();
  comp->scaleTimeRange(t2, {ms(1000), ms(2000)}, ms(4000));
  // The gap of 1000 ms before the segment counts towards the track's duration, giving 1000 + 4000.
  EXPECT_EQ(t2->timeRange.duration, ms(5000));
  EXPECT_EQ(comp->duration(), ms(5000));
  EXPECT_EQ(copy->duration(), ms(3000));
  EXPECT_EQ(copy->trackWithTrackID(2)->timeRange.duration, ms(3000));

  comp->removeTrack(t2);
  EXPECT_EQ(comp->tracks().size(), 1u);
  // With the longer track gone, the first one sets the duration again.
  EXPECT_EQ(comp->duration(), ms(1250));
  // A new track gets a fresh ID; a free preferred ID is honoured.
  EXPECT_EQ(comp->addMutableTrack(MediaType::Audio)->trackID, 2);
  // The ID 2 given above belonged to the removed track, so an ID can be used again once its track
  // is gone. A preferred ID need not follow on from those in use.
  EXPECT_EQ(comp->addMutableTrack(MediaType::Video, 7)->trackID, 7);
}

}  // namespace
