#include "WaveformTestSupport.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBWaveformManager.h"
#include "playback/QBWaveformView.h"
#include "support/TestSupport.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/QBTimelineWaveformTileLayer.h"

#include "platform/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>

using namespace wavetest;

namespace {

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// Syllables of different loudness with short pauses between words.
std::vector<float> speechLike(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    const double syllable = std::abs(std::sin(static_cast<double>(i) * 0.35));
    const double phrase = 0.55 + 0.45 * std::sin(static_cast<double>(i) * 0.021);
    const bool pause = (i / 40) % 5 == 4;
    v[i] = pause ? -50.0f : static_cast<float>(-50.0 + 48.0 * syllable * phrase);
  }
  return v;
}

// A dark row of the panel with the view in it, for pictures.
struct PanelRow {
  QWidget row;
  QBWaveformView* view;
  explicit PanelRow(int phase) {
    row.resize(320, 40);
    row.setAutoFillBackground(true);
    QPalette p = row.palette();
    p.setColor(QPalette::Window, QColor(38, 38, 38));
    row.setPalette(p);
    view = new QBWaveformView(QRect(10, 5, 300, 30), &row, phase);
    view->setChannelName(QStringLiteral("Channel 1"));
    row.show();
  }
};

}  // namespace

// 500 values in 300 points: 301 columns, each as high as its loudest value; 0 dBFS fills the 28
// points above the baseline, -25 dBFS half of them; shaded dark to light upward.
TEST(QBWaveformView, ColumnsReachTheirLevels) {
  std::vector<float> values(500, -50.0f);
  values[250] = 0.0f;
  values[100] = -25.0f;
  QBWaveformView view(QRect(0, 0, 300, 30), nullptr, 0);
  view.setAudioChannel(channelWith(values));
  view.showWaveformWithAnimationType(0);
  const QImage layer = view.waveformLayerImage();
  ASSERT_EQ(layer.size(), QSize(300, 28));
  EXPECT_EQ(alphaAt(layer, 150, 0), 255);   // value 250, 0 dBFS: to the top
  EXPECT_EQ(alphaAt(layer, 150, 27), 255);
  EXPECT_EQ(alphaAt(layer, 60, 14), 255);   // value 100, -25 dBFS: 14 points
  EXPECT_EQ(alphaAt(layer, 60, 13), 0);
  EXPECT_EQ(alphaAt(layer, 61, 27), 0);     // values 101 ... 103 are silent
  EXPECT_EQ(alphaAt(layer, 200, 27), 0);
  EXPECT_LT(qGray(layer.pixel(150, 27)), 85);   // dark at the bottom
  EXPECT_GT(qGray(layer.pixel(150, 0)), 170);   // light at the top
}

TEST(QBWaveformView, ASilentChannelDrawsNothingAboveTheBaseline) {
  PanelRow panel(0);
  panel.view->setAudioChannel(channelWith(std::vector<float>(500, -50.0f)));
  panel.view->showWaveformWithAnimationType(0);
  const QImage layer = panel.view->waveformLayerImage();
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) ASSERT_EQ(alphaAt(layer, x, y), 0);
  EXPECT_EQ(panel.view->progressBarOpacity(), 0.0);
}

// The hatch: 10-point stripes every 20 points at 45 degrees, over the whole area, corners included.
TEST(QBWaveformView, TheHatchCoversTheWholeArea) {
  for (const QSize size : {QSize(300, 30), QSize(97, 15), QSize(45, 62), QSize(20, 3)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    QBWaveformView view(QRect(QPoint(0, 0), size), nullptr, 0);
    view.showNoWaveform();
    EXPECT_TRUE(view.isShowingNoWaveform());
    EXPECT_EQ(view.waveformOpacity(), 1.0);
    EXPECT_EQ(view.progressBarOpacity(), 0.0);
    const QImage layer = view.waveformLayerImage();
    const int w = layer.width(), h = layer.height();
    // Where a stripe runs, the drawing agrees with it, up to the edges: pixel centres well inside
    // or well outside a stripe.
    int checked = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double up = h - (y + 0.5);  // from the bottom edge
        double phase = std::fmod((x + 0.5) - up + h, 20.0);
        if (phase < 0) phase += 20;
        if (std::abs(phase) < 1 || std::abs(phase - 10) < 1 || phase > 19) continue;
        ++checked;
        ASSERT_EQ(alphaAt(layer, x, y) > 128, phase < 10) << x << "," << y;
      }
    EXPECT_GT(checked, w * h / 2);
    // Each corner's pixel is painted or clear as the stripes say, never left out by a margin.
    int paintedCorners = 0;
    for (const QPoint c : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
      paintedCorners += alphaAt(layer, c.x(), c.y()) > 0;
    EXPECT_GT(paintedCorners, 0);
  }
}

// The end state of each show type, and the first frame of the animated ones.
TEST(QBWaveformView, ShowTypes) {
  const struct {
    int type;
    double opacityAtStart, scaleAtStart, barAtStart;
    double opacityAtEnd, scaleAtEnd, barAtEnd;
  } cases[] = {
      {0, 1, 1, 0, 1, 1, 0},
      {1, 0, 0, 1, 1, 1, 0},
      {2, 0, 1, 1, 1, 1, 0},
      {7, 0, 1, 1, 0, 1, 1},  // only redraws
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    VirtualClock clock;
    clock.driveAnimations();
    QBWaveformView view(QRect(0, 0, 300, 30), nullptr, 0);
    view.setAudioChannel(channelWith(speechLike(500)));
    EXPECT_FALSE(view.isShowingWaveform());
    view.showWaveformWithAnimationType(c.type);
    clock.advance(0);
    EXPECT_TRUE(view.isShowingWaveform());
    EXPECT_DOUBLE_EQ(view.waveformOpacity(), c.opacityAtStart);
    EXPECT_DOUBLE_EQ(view.waveformScaleY(), c.scaleAtStart);
    EXPECT_DOUBLE_EQ(view.progressBarOpacity(), c.barAtStart);
    clock.advance(300);
    EXPECT_DOUBLE_EQ(view.waveformOpacity(), c.opacityAtEnd);
    EXPECT_DOUBLE_EQ(view.waveformScaleY(), c.scaleAtEnd);
    EXPECT_DOUBLE_EQ(view.progressBarOpacity(), c.barAtEnd);
  }
}

// The stripes run from w + o back to o every second, o = phase - w / 2; the phase is random.
TEST(QBWaveformView, StripesMoveWithTheirPhase) {
  VirtualClock clock;
  clock.driveAnimations();
  QBWaveformView view(QRect(0, 0, 300, 30), nullptr, 10);
  // Qt's animation timer counts the time before its first tick on the real clock, so on a busy
  // machine the stripes may start a few milliseconds (0.3 px each) on; from then on they follow
  // the virtual clock exactly. Positions are taken from where they started, within the round.
  // A view of phase 0 made at the same moment starts with the same lag, 10 px (its phase) apart.
  QBWaveformView phaseZero(QRect(0, 0, 300, 30), nullptr, 0);
  clock.advance(0);
  const double start = view.progressBarPositionX();
  EXPECT_LE(start, 160.0 + 1e-9);
  EXPECT_GE(start, 130.0);
  EXPECT_NEAR(start - phaseZero.progressBarPositionX(), 10.0, 1e-6);
  const double lag = 160.0 - start;
  // One round is 300 px (w) a second, from 160 (w + o) down to -140 (o), then again from 160.
  const auto expectedAt = [lag](double position) {
    double p = position - lag;
    if (p < -140.0) p += 300.0;
    return p;
  };
  clock.advance(500);
  EXPECT_NEAR(view.progressBarPositionX(), expectedAt(10.0), 1.0);
  clock.advance(250);
  EXPECT_NEAR(view.progressBarPositionX(), expectedAt(-65.0), 1.0);
  clock.advance(500);  // round again
  EXPECT_NEAR(view.progressBarPositionX(), expectedAt(85.0), 1.0);
  for (int i = 0; i < 20; ++i) {
    QBWaveformView random(QRect(0, 0, 30, 30));
    EXPECT_GE(random.stripePhase(), 0);
    EXPECT_LT(random.stripePhase(), 30);
  }
}

TEST(QBWaveformView, Screenshots) {
  PanelRow progress(120);
  EXPECT_FALSE(testsupport::saveScreenshot(&progress.row, "waveform-view-progress").isEmpty());
  PanelRow speech(0);
  speech.view->setAudioChannel(channelWith(speechLike(500)));
  speech.view->showWaveformWithAnimationType(0);
  EXPECT_FALSE(testsupport::saveScreenshot(&speech.row, "waveform-view-speech").isEmpty());
  PanelRow hatch(0);
  hatch.view->showNoWaveform();
  EXPECT_FALSE(testsupport::saveScreenshot(&hatch.row, "waveform-view-hatch").isEmpty());
}

// A finished run for a pending file shows its views 0.3 s later, without animation while the
// pending panel is hidden.
TEST(QBWaveformView, ARunShowsItsViewsThroughTheMainQueue) {
  QTemporaryDir data;
  const QByteArray previous = qgetenv("NIVORA_DATA_DIR");
  qputenv("NIVORA_DATA_DIR", data.path().toUtf8());
  {
    VirtualClock clock;
    UserDefaults defaults(data.path() + "/settings.ini");
    AppState ad;
    QThreadPool pool;
    QBWaveformManager manager(ad, &pool, &defaults);
    bool panelShowing = false;
    manager.setPendingPanelShowing([&] { return panelShowing; });
    auto m = mediaFileFor(mediafixtures::sineWav());
    const auto& ch = m->audioTracks()[0]->audioChannels()[0];
    QBWaveformView view(QRect(0, 0, 300, 30), nullptr, 0);
    view.setAudioChannel(ch);
    ch->setWaveformView(&view);
    ad.setWaveformsStillToLoad(1);
    manager.startGeneratingWaveform(m, 0, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.liveRunCount() == 0; }));
    EXPECT_EQ(ch->waveformSampleCount(), 150);
    clock.advance(299);
    EXPECT_FALSE(view.isShowingWaveform());
    clock.advance(1);
    EXPECT_TRUE(view.isShowingWaveform());
    EXPECT_EQ(view.waveformOpacity(), 1.0);  // type 0: at once
    manager.waitForCacheWrites();
  }
  qputenv("NIVORA_DATA_DIR", previous);
}

// ---------------------------------------------------------------------------------------------
// Timeline tiles

TEST(QBTimelineWaveformTileLayer, DrawsFromTheCombinedWaveformOfItsMoment) {
  AppState ad;
  auto file = std::make_shared<QBFile>();
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  file->setDuration(10000);
  file->setTimecodeStart(MediaTime::make(90000, 25));
  file->setTimecodeFrameDuration(MediaTime::make(1, 25));
  file->setTimecodeFrameQuanta(25);
  ad.setCurrentFile(file);
  auto* tile = new QBTimelineWaveformTileLayer();
  std::unique_ptr<QBTimelineWaveformTileLayer> owned(tile);
  tile->setAd(&ad);
  tile->setFrame(QRectF(300, 0, 300, QBTimelineManager::timelineHeightPts));
  tile->drawWaveform();
  EXPECT_TRUE(tile->image().isNull());  // no combined waveform yet

  auto values = speechLike(500);
  for (auto& v : values) v += 50.0f;
  ad.setWaveformCombinedData(waveform::toBytes(values));
  ad.setWaveformCombinedSampleCount(500);
  ad.setWaveformCombinedMax(*std::max_element(values.begin(), values.end()));
  tile->drawWaveform();
  const QImage first = tile->image();
  ASSERT_EQ(first.size(), QSize(600, 268));

  // A later build replaces the data; the picture already made is untouched, a redraw follows it.
  ad.setWaveformCombinedData(waveform::toBytes(std::vector<float>(500, 0.0f)));
  ad.setWaveformCombinedMax(0);
  EXPECT_EQ(tile->image(), first);
  tile->drawWaveform();
  EXPECT_NE(tile->image(), first);

  tile->setImage(first);
  QLabel timeline;
  timeline.setPixmap(QPixmap::fromImage(tile->image()));
  timeline.show();
  EXPECT_FALSE(testsupport::saveScreenshot(&timeline, "waveform-timeline-tile").isEmpty());
}
