// The widgets of the caption display: the layer's widget over a video frame in its three modes,
// the statistics panel and the gauge, with screenshots under build/screenshots.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "CaptionDisplayFixture.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionLayerView.h"
#include "captions/QBCaptionStatsViewController.h"
#include "captions/QBReadingSpeedGaugeView.h"
#include "support/TestSupport.h"

using captiondisplaytest::DisplayFixture;

namespace {

// A stand-in video frame: a dusky gradient with a horizon, so the caption boxes show against it.
QImage videoFrame(QSize size, QColor sky) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, sky);
  g.setColorAt(0.6, QColor(230, 170, 110));
  g.setColorAt(1, QColor(60, 70, 50));
  p.fillRect(image.rect(), g);
  return image;
}

class CaptionDisplayWidgetTest : public ::testing::Test, public DisplayFixture {
 protected:
  void SetUp() override {
    auto stats = std::make_shared<QBCaptionStats>();
    *stats = QBCaptionStats{8.2, 19.6, 14.1, 90, 210, 160};
    state.setCaptionStats(stats);
  }

  // The viewer: the frame with the layer's widget over it, as the captions view holds it.
  struct Viewer {
    std::unique_ptr<QLabel> video;
    QBCaptionLayerView* layerView = nullptr;
  };
  Viewer viewer(QBCaptionLayer& layer) {
    Viewer v;
    v.video = std::make_unique<QLabel>();
    v.video->setPixmap(QPixmap::fromImage(videoFrame({960, 540}, QColor(40, 60, 110))));
    v.video->resize(960, 540);
    v.layerView = new QBCaptionLayerView(&layer, v.video.get());
    manager->viewerResizedToVideoRect(QRectF(0, 0, 960, 540));
    v.video->show();
    return v;
  }
  // The colour the viewer shows at a point.
  static QColor grabbed(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }
};

}  // namespace

TEST_F(CaptionDisplayWidgetTest, LayerWidgetShowsTheLayerInEachMode) {
  QBCaptionLayer& layer = *manager->captionLayer();
  Viewer v = viewer(layer);
  EXPECT_TRUE(v.layerView->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(v.layerView->isHidden());
  EXPECT_EQ(v.layerView->geometry(), QRect(0, 0, 960, 540));

  state.setCaptionPages(std::vector<QBCaptionPagePtr>{
      page(0, 100, {QStringLiteral("Where the river bends, the old mill"), QStringLiteral("still turns every morning.")}),
      page(100, 200, {QStringLiteral("This line runs well past the limit of characters"), QStringLiteral("and this one fits.")}, 21)});

  // Mode 0 while playing.
  player.playRate = 1;
  manager->displayCaptionPageAtTime(atFrame(50), true);
  EXPECT_FALSE(v.layerView->isHidden());
  const QRectF box = layer.layoutCaptionPage(*manager->currentCaptionPage(), QSizeF(960, 540), QRectF(0, 0, 960, 540)).boxes[1];
  const QColor behindBox = grabbed(v.video.get(), QPoint(int(box.x()) + 2, int(540 - box.y()) - 3));
  const QColor outside = grabbed(v.video.get(), QPoint(int(box.x()) - 6, int(540 - box.y()) - 3));
  EXPECT_LT(behindBox.lightness(), outside.lightness() - 30);
  testsupport::saveScreenshot(v.video.get(), QStringLiteral("caption_layer_mode0"));

  // Mode 1 while paused, an over-long line at the top.
  settings->setMaxCharactersPerLine(42);
  player.playRate = 0;
  manager->displayCaptionPageAtTime(atFrame(150), false);
  EXPECT_EQ(layer.displayMode(), QBCaptionLayerDisplayModePageWithCounts);
  testsupport::saveScreenshot(v.video.get(), QStringLiteral("caption_layer_mode1_overlong"));

  // Mode 2: the two pages either side of a seam over their frames.
  layer.setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
  layer.setTopPreviewCaptionPage(page(0, 100, {QStringLiteral("Before the seam,"), QStringLiteral("on the first page")}));
  layer.setBottomPreviewCaptionPage(page(100, 200, {QStringLiteral("and after it.")}, 21));
  layer.setTopPreviewImage(videoFrame({960, 540}, QColor(30, 90, 140)));
  layer.setBottomPreviewImage(QImage());
  layer.setNeedsDisplay();
  EXPECT_EQ(grabbed(v.video.get(), QPoint(5, 400)), QColor(Qt::black));  // no frame image: black
  EXPECT_EQ(grabbed(v.video.get(), QPoint(480, 270)), QColor(Qt::black));  // the bar
  testsupport::saveScreenshot(v.video.get(), QStringLiteral("caption_layer_mode2"));

  // Hidden in a gap.
  layer.setDisplayMode(QBCaptionLayerDisplayModePage);
  manager->displayCaptionPageAtTime(atFrame(500), true);
  EXPECT_TRUE(v.layerView->isHidden());
}

TEST_F(CaptionDisplayWidgetTest, StatisticsPanelShowsSpeedAndDuration) {
  QBCaptionStatsViewController panel;
  panel.setSources(&state, manager.get());
  panel.resize(360, 76);
  panel.show();
  QBReadingSpeedGaugeView* gauge = panel.readingSpeedGaugeView();

  const QBCaptionPagePtr over = page(0, 150, {QStringLiteral("Six seconds and a bit")});  // 6.0 s
  over->setEndFrame(151);                                                                // 6.04 s
  over->setCps(18.1);
  panel.updateForCaptionPage(over);
  EXPECT_TRUE(gauge->values().hasValue);
  EXPECT_FALSE(panel.durUnderLabel()->isVisibleTo(&panel));
  ASSERT_TRUE(panel.durOverLabel()->isVisibleTo(&panel));
  EXPECT_EQ(panel.durOverLabel()->text(), QStringLiteral("0:01\nOVER"));
  testsupport::saveScreenshot(&panel, QStringLiteral("caption_stats_over"));

  const QBCaptionPagePtr under = page(0, 30, {QStringLiteral("Quick")});  // 1.2 s
  under->setCps(12);
  panel.updateForCaptionPage(under);
  ASSERT_TRUE(panel.durUnderLabel()->isVisibleTo(&panel));
  EXPECT_FALSE(panel.durOverLabel()->isVisibleTo(&panel));
  EXPECT_EQ(panel.durUnderLabel()->text(), QStringLiteral("0:08\nUNDER"));
  EXPECT_EQ(panel.durUnderLabel()->font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_TRUE(panel.durUnderLabel()->font().bold());
  testsupport::saveScreenshot(&panel, QStringLiteral("caption_stats_under"));

  panel.updateForCaptionPage(nullptr);
  EXPECT_FALSE(gauge->values().hasValue);
  EXPECT_TRUE(gauge->isVisibleTo(&panel));
  EXPECT_FALSE(panel.durUnderLabel()->isVisibleTo(&panel));
  testsupport::saveScreenshot(&panel, QStringLiteral("caption_stats_placeholder"));

  // Without a frame rate the labels cannot count frames: neither shows.
  file->setVideoFrameDuration(MediaTime::invalid());
  panel.updateForCaptionPage(under);
  EXPECT_FALSE(panel.durUnderLabel()->isVisibleTo(&panel));
  file->setVideoFrameDuration(MediaTime::make(1, 25));

  // A live page faster than every page widens the range; nothing typed shows a 0 bubble.
  const QBCaptionPagePtr typed = page(0, 50, {QStringLiteral("Typed")});
  typed->setCps(26);
  panel.updateForLiveCaptionPage(typed);
  EXPECT_EQ(gauge->values().maxValue, 26);
  panel.updateForLiveCaptionPage(nullptr);
  EXPECT_TRUE(gauge->values().hasValue);
  EXPECT_EQ(gauge->values().value, 0);

  // Open captions hide the gauge and the labels; a live page still shows it.
  file->setCaptionType(QStringLiteral("open"));
  panel.updateForCaptionPage(under);
  EXPECT_FALSE(gauge->isVisibleTo(&panel));
  EXPECT_FALSE(panel.durUnderLabel()->isVisibleTo(&panel));
  panel.updateForLiveCaptionPage(typed);
  EXPECT_TRUE(gauge->isVisibleTo(&panel));
}

TEST_F(CaptionDisplayWidgetTest, GaugeDrawsTheBubbleOnItsSideOfTheLimit) {
  QWidget sheet;
  sheet.setStyleSheet(QStringLiteral("background: #2b2b2e;"));
  sheet.resize(320, 130);
  const struct {
    bool hasValue;
    double value;
  } rows[] = {{true, 18.1}, {true, 12}, {true, 17}, {false, 0}};
  std::vector<QBReadingSpeedGaugeView*> gauges;
  for (int i = 0; i < 4; ++i) {
    auto* gauge = new QBReadingSpeedGaugeView(&sheet);
    gauge->move(10, i * 30);
    readingspeed::GaugeValues values{rows[i].hasValue, rows[i].value, 8.2, 14.1, 19.6, 17, QStringLiteral("CPS")};
    gauge->setValues(values);
    gauges.push_back(gauge);
  }
  sheet.show();
  const QImage image = sheet.grab().toImage();
  // Over: the dark issue bubble right of the limit (at 73 %); within: dark green left of it.
  const readingspeed::GaugeGeometry overG = readingspeed::gaugeGeometry(gauges[0]->values(), QSizeF(300, 30));
  const QColor overBubble = image.pixelColor(int(10 + overG.bubble.x() + 3), int(overG.bubble.center().y()));
  EXPECT_GT(overBubble.red(), overBubble.green() + 60);
  const readingspeed::GaugeGeometry underG = readingspeed::gaugeGeometry(gauges[1]->values(), QSizeF(300, 30));
  const QColor underBubble = image.pixelColor(int(10 + underG.bubble.x() + 3), 30 + int(underG.bubble.center().y()));
  EXPECT_GT(underBubble.green(), underBubble.red() + 40);
  testsupport::saveScreenshot(&sheet, QStringLiteral("caption_gauge"));
}
