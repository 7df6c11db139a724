/*
 * Checks how stored levels become a picture. Channel levels run from -50 to 0 and are lifted by
 * 50, so silence is 0, before they are summed in AppState or reduced to columns. The tile tests
 * skip that step: they fill a snapshot directly, let plan() work out bars and ticks, and pass the
 * plan to render() where pixels matter. In a plan, x0 is the tile's left edge in points from the
 * start of the media, and each point is two pixels wide.
 */
#include "WaveformTestSupport.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSMPTETime.h"
#include "playback/QBWaveformManager.h"
#include "playback/WaveformTile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

using namespace wavetest;

namespace {

std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }

float combinedAt(const AppState& ad, int64_t i) { return reinterpret_cast<const float*>(ad.waveformCombinedData().constData())[i]; }

// An open file with one media file whose single track holds `channels`.
QBFilePtr fileWith(const QList<QBAudioChannelPtr>& channels) {
  auto track = std::make_shared<QBAudioTrack>();
  track->setAudioChannels(channels);
  auto m = std::make_shared<QBMediaFile>();
  m->audioTracks().append(track);
  auto file = std::make_shared<QBFile>();
  file->mediaFiles().append(m);
  return file;
}

}  // namespace

// Each level counts as its distance above -50, and enabled channels add up value by value. In the
// first case -30 gives 20 and -40 gives 10, so the sum is 30, and the result stops at 498 where
// the shorter channel ends. A disabled channel neither adds nor shortens: its five values leave
// the count at 10.
TEST(CombinedWaveform, SumsTheEnabledChannelsOverTheShortest) {
  const struct {
    const char* name;
    QList<QBAudioChannelPtr> channels;
    int64_t count;
    float first;
    float max;
  } cases[] = {
      {"shortest wins", {channelWith(constant(500, -30)), channelWith(constant(498, -40))}, 498, 30.0f, 30.0f},
      {"-50 adds nothing", {channelWith(constant(10, -50)), channelWith(constant(10, -35))}, 10, 15.0f, 15.0f},
      {"two at -20", {channelWith(constant(10, -20)), channelWith(constant(10, -20))}, 10, 60.0f, 60.0f},
      {"disabled left out", {channelWith(constant(10, -20)), channelWith(constant(5, 0), false)}, 10, 30.0f, 30.0f},
      {"all silent", {channelWith(constant(10, -50))}, 10, 0.0f, 0.0f},
      {"none enabled", {channelWith(constant(10, -20), false)}, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState ad;
    QBWaveformManager manager(ad);
    ad.setCurrentFile(fileWith(c.channels));
    manager.createCombinedWaveformData();
    EXPECT_EQ(ad.waveformCombinedSampleCount(), c.count);
    EXPECT_EQ(ad.waveformCombinedData().size(), c.count * 4);
    EXPECT_EQ(ad.waveformCombinedMax(), c.max);
    // With no channel enabled the array is empty and has no first value to read.
    if (c.count > 0) EXPECT_EQ(combinedAt(ad, 0), c.first);
  }
}

TEST(ColumnLevels, EachColumnShowsTheLoudestValueItCovers) {
  std::vector<float> values(500);
  // The pattern climbs from -50 to -1 every 50 values. The last two are then set by hand with the
  // larger one first, so column 299 must give 50 - 3 = 47; taking the last value it covers instead
  // of the loudest would give 43.
  for (size_t i = 0; i < values.size(); ++i) values[i] = -50.0f + static_cast<float>(i % 50);
  values[498] = -3;
  values[499] = -7;
  const auto columns = waveform::columnLevels(values, 300);
  ASSERT_EQ(columns.size(), 301u);
  EXPECT_EQ(columns[299], 47.0f);  // values 498 ... 499
  EXPECT_EQ(columns[300], 43.0f);  // value 499 alone
  EXPECT_EQ(columns[0], 1.0f);     // values 0 ... 1

  // More columns than values: neighbours repeat a value.
  const auto wide = waveform::columnLevels(std::vector<float>{-40, -10}, 8);
  EXPECT_EQ(wide, (std::vector<float>{10, 10, 10, 40, 40, 40, 40, 40, 40}));  // column 3 covers both
}

// ---------------------------------------------------------------------------------------------
// Tiles

namespace {

WaveformTileSnapshot snapshot(const std::vector<float>& values, MediaTime frameDuration, int64_t durationMs) {
  WaveformTileSnapshot s;
  s.values = waveform::toBytes(values);
  s.count = static_cast<int64_t>(values.size());
  for (float v : values) s.max = std::max(s.max, v);
  s.videoFrameDuration = frameDuration;
  s.durationMs = durationMs;
  return s;
}

const MediaTime k25fps = MediaTime::make(1, 25);
const MediaTime k2997 = MediaTime::make(1001, 30000);

// The start is stored as a time, not a frame number: frame 90000 at 1/25 s becomes 90000/25, which
// is 3600 s or 01:00:00:00. Multiplying the duration's own value keeps 29.97 fps exact.
void setTimecode(WaveformTileSnapshot& s, MediaTime frameDuration, uint32_t quanta, bool drop, int64_t startFrame) {
  s.timecode.frameDuration = frameDuration;
  s.timecode.frameQuanta = quanta;
  s.timecode.isDropFrame = drop;
  s.timecode.start = MediaTime::make(startFrame * frameDuration.value, frameDuration.timescale);
}

// 37 shares no factor with 100, so 100 values in a row hold every number from 0 to 99 once,
// scattered but repeatable, as the comparison with a stored picture needs.
std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>((i * 37) % 100);
  return v;
}

QStringList labels(const WaveformTilePlan& p) {
  QStringList out;
  for (const auto& t : p.ticks) out << QStringLiteral("%1@%2").arg(t.label).arg(t.x);
  return out;
}

}  // namespace

TEST(WaveformTile, BarsEveryTwelvePixelsWithBarsBetween) {
  // Four seconds of one level at 50 values a second. The tile starts at point 300, one second in,
  // so its first bar is value 50. Its 300 points make 600 pixels, which leaves 12 for each of its
  // 50 values.
  const auto s = snapshot(std::vector<float>(200, 40.0f), k25fps, 4000);
  ASSERT_EQ(s.pointsPerSecond(), 300.0);
  const auto p = waveformtile::plan(s, 300, 300, 134, 19.5);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 600);
  EXPECT_EQ(p->height, 268);
  EXPECT_EQ(p->baseline, 40.0);
  EXPECT_EQ(p->barWidth, 6.0);
  // Values 50 ... 100: 51 bars and 50 between them, the tallest reaching the top edge.
  ASSERT_EQ(p->bars.size(), 101);
  EXPECT_EQ(p->bars[0], QLineF(3, 40, 3, 268));
  EXPECT_EQ(p->bars[1], QLineF(9, 40, 9, 268));
  EXPECT_EQ(p->bars[2].x1(), 15.0);
  EXPECT_EQ(p->bars.last().x1(), 603.0);

  const QImage image = waveformtile::render(*p);
  EXPECT_EQ(image.size(), QSize(600, 268));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(WaveformTile, TilesShowTheirOwnSecondAtFractionalPointsPerSecond) {
  // 59.94 fps: 359.64 points a second, a bitmap of 719 pixels. Each tile starts at value 50 x its
  // second, to the end of a two-hour file.
  const MediaTime k5994 = MediaTime::make(1001, 60000);
  // Only the value at the tile's own second is above silence, so if turning x0 back into a value
  // index were off by one, the bars would be missing or stand elsewhere.
  for (const int64_t second : {int64_t(1), int64_t(3600), int64_t(7199)}) {
    std::vector<float> values(7200 * 50, 0.0f);
    values[static_cast<size_t>(second * 50)] = 40.0f;
    const auto s = snapshot(values, k5994, 7200 * 1000);
    const double T = s.pointsPerSecond();
    ASSERT_NEAR(T, 359.64, 0.001);
    const auto p = waveformtile::plan(s, static_cast<double>(second) * T, T, 134, 19.5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 719);
    // The tile's first value and the bar between it and the next (both at the left edge).
    ASSERT_EQ(p->bars.size(), 2) << second;
    EXPECT_DOUBLE_EQ(p->bars[0].x1(), p->barWidth / 2) << second;
  }
}

TEST(WaveformTile, SilenceOrNothingDrawsNoBars) {
  auto s = snapshot(std::vector<float>(100, 0.0f), k25fps, 2000);
  auto p = waveformtile::plan(s, 0, 300, 134, 19.5);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->bars.isEmpty());
  // The band is still there.
  EXPECT_EQ(waveformtile::render(*p).pixelColor(300, 267 - 5), QColor(60, 60, 60));
  // Only the bytes go; the count still says 100, so the plan has to look at the data itself.
  s.values = QByteArray();
  EXPECT_FALSE(waveformtile::plan(s, 0, 300, 134, 19.5));
  s.videoFrameDuration = MediaTime::invalid();
  EXPECT_FALSE(waveformtile::plan(snapshot({}, MediaTime::invalid(), 0), 0, 300, 134, 19.5));
}

// The ruler: one tick a second of source timecode, drop-frame aware, culled outside the tile (a
// label up to 160 px left of it still shows) and at the end of the media.
TEST(WaveformTile, TimecodeRuler) {
  const auto values = ramp(60 * 50);
  struct Case {
    const char* name;
    MediaTime fd;
    uint32_t quanta;
    bool drop;
    int64_t startFrame;
    double x0;
    int64_t durationMs;
    QStringList ticks;
  };
  // Positions follow (second x 300 - x0) x 2. With x0 at 75 the tick of second 0 falls at -150 and
  // stays; with x0 at 85 it falls at -170 and is dropped. A tick at 600, exactly on the right
  // edge, stays, but one exactly at the end of the media doesn't: a duration of 1000 ms loses
  // second 1.
  const Case cases[] = {
      {"tile 0 at 01:00:00:00", k25fps, 25, false, 90000, 0, 60000, {"01:00:00@0", "01:00:01@600"}},
      {"tile 1", k25fps, 25, false, 90000, 300, 60000, {"01:00:01@0", "01:00:02@600"}},
      {"end of the media", k25fps, 25, false, 90000, 0, 1000, {"01:00:00@0"}},
      {"label 150 px left", k25fps, 25, false, 0, 75, 60000, {"00:00:00@-150", "00:00:01@450"}},
      {"label 170 px left", k25fps, 25, false, 0, 85, 60000, {"00:00:01@430"}},
      {"no timecode: from the frame rate", k25fps, 0, false, -1, 0, 60000, {"00:00:00@0", "00:00:01@600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = snapshot(values, c.fd, c.durationMs);
    if (c.startFrame >= 0) setTimecode(s, c.fd, c.quanta, c.drop, c.startFrame);
    const auto p = waveformtile::plan(s, c.x0, 300, 134, 19.5);
    ASSERT_TRUE(p);
    EXPECT_EQ(labels(*p), c.ticks);
  }

  // 29.97 drop-frame: 00:01:00 marks the frame numbered 00:01:00;02, 00:10:00 the frame 00:10:00;00.
  auto s = snapshot(ramp(11 * 60 * 50), k2997, 11 * 60 * 1000);
  // Drop-frame numbering skips ;00 and ;01 at each minute that is not a multiple of ten. So
  // 00:01:00;02 is frame 1800, and 00:10:00;00 is frame 18000 - 18 = 17982.
  setTimecode(s, k2997, 30, true, 0);
  const struct {
    int16_t minutes, frames;
    QString label;
  } marks[] = {{1, 2, "00:01:00"}, {10, 0, "00:10:00"}};
  for (const auto& mark : marks) {
    QBSMPTETime t;
    t.minutes = mark.minutes;
    t.frames = mark.frames;
    const int64_t frame = frameCountFromSMPTETime(30, true, t);
    // At 29.97 fps and 359.64 points a second a frame is 12 points wide, so frame x 12 puts the
    // tile's left edge on the marked frame and its tick has to land at 0.
    const auto p = waveformtile::plan(s, static_cast<double>(frame * 12), 359.64, 134, 19.5);
    ASSERT_TRUE(p);
    ASSERT_FALSE(p->ticks.isEmpty());
    const auto it = std::find_if(p->ticks.begin(), p->ticks.end(), [&](const auto& tk) { return tk.label == mark.label; });
    ASSERT_NE(it, p->ticks.end()) << labels(*p).join(' ').toStdString();
    EXPECT_EQ(it->frame, frame);
    EXPECT_EQ(it->x, 0.0);
  }
}

// Everything but the label text is compared with a stored picture of the same tile.
TEST(WaveformTile, MatchesTheGoldenPictureOutsideTheLabels) {
  auto s = snapshot(ramp(200), k25fps, 3500);
  setTimecode(s, k25fps, 25, false, 90000 + 12);
  const auto p = waveformtile::plan(s, 300, 300, 134, 19.5);
  ASSERT_TRUE(p);
  const QImage image = waveformtile::render(*p);
  QDir().mkpath(QStringLiteral(NIVORA_SCREENSHOT_DIR));
  image.save(QStringLiteral(NIVORA_SCREENSHOT_DIR "/waveform-tile-T300.png"));
  const QImage golden(QStringLiteral(NIVORA_TEST_SOURCE_DIR "/playback/fixtures/waveform-tile-T300.png"));
  ASSERT_FALSE(golden.isNull());
  ASSERT_EQ(golden.size(), image.size());
  const QImage a = image.convertToFormat(QImage::Format_ARGB32);
  const QImage b = golden.convertToFormat(QImage::Format_ARGB32);
  int compared = 0, differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      bool inLabel = false;
      for (const auto& t : p->ticks) inLabel = inLabel || waveformtile::labelBounds(*p, t).contains(QPointF(x + 0.5, y + 0.5));
      if (inLabel) continue;
      ++compared;
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    }
  // The tile has 600 x 268 = 160800 pixels, so this limit keeps the label boxes from hiding most
  // of the picture and letting the comparison pass on almost nothing.
  EXPECT_GT(compared, 150000);
  EXPECT_EQ(differing, 0);
}
