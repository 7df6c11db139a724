#include "timeline/BoundaryPopover.h"

#include "FrameImagesFixture.h"
#include "captions/QBCaptionRecords.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

namespace {

// Frames of 40 ms (25 fps), as the pages convert them.
class Frames25 : public QBCaptionContext {
 public:
  int64_t convertFramesToMilliseconds(int64_t frame) const override { return frame * 40; }
  bool cpsIncludesSpacesAndPunctuation() const override { return true; }
};

// The file as the popover sees it: captions from 1 to 6 seconds at 17 characters a second, a
// range of speeds, and a composite that remembers the page it was asked to draw.
class FakePopoverHost : public BoundaryPopoverHost {
 public:
  FakePopoverHost() {
    settings->setMinCaptionDurationSeconds(1);
    settings->setMaxCaptionDurationSeconds(6);
    settings->setMaxCharactersPerSecond(17);
    settings->setMaxWordsPerMinute(0);
    stats->minCPS = 4;
    stats->meanCPS = 12;
    stats->maxCPS = 22;
    stats->minWPM = 60;
    stats->meanWPM = 150;
    stats->maxWPM = 240;
  }
  QImage compositeThumbnail(const QImage& image, const QBCaptionPagePtr& page) const override {
    if (!image.isNull()) composedWith.push_back(page);
    return image;
  }
  QBCaptionSettingsPtr captionSettings() const override { return settings; }
  QBCaptionStatsPtr captionStats() const override { return stats; }
  MediaTime frameDuration() const override { return rate > 0 ? MediaTime::make(1, rate) : MediaTime::invalid(); }
  bool isCaptionTypeOpen() const override { return open; }

  QBCaptionSettingsPtr settings = std::make_shared<QBCaptionSettings>();
  QBCaptionStatsPtr stats = std::make_shared<QBCaptionStats>();
  int32_t rate = 25;
  bool open = false;
  mutable std::vector<QBCaptionPagePtr> composedWith;
};

class BoundaryPopoverTest : public ::testing::Test {
 protected:
  QBCaptionPagePtr page(int64_t startFrame, int64_t endFrame, int32_t position = QBCaptionPositionBottomCenter,
                        double cps = 10, double wpm = 120) {
    auto p = std::make_shared<QBCaptionPage>(context);
    p->setStartFrame(startFrame);
    p->setEndFrame(endFrame);
    p->setPosition(position);
    p->setCps(cps);
    p->setWpm(wpm);
    return p;
  }
  bool settle() {
    return testsupport::waitUntil([&] { return images.thumbnailFramesPending().empty(); });
  }
  void TearDown() override {
    settle();
    QCoreApplication::sendPostedEvents();
  }

  std::shared_ptr<Frames25> context = std::make_shared<Frames25>();
  FakeFrameImagesHost imagesHost;
  TimelineFrameImages images{&imagesHost};
  FakePopoverHost host;
  BoundaryPopover popover{&images, &host};
};

TEST_F(BoundaryPopoverTest, LaysOutTheThumbnailsGaugesAndWarningsForTheSeparation) {
  struct Case {
    double separation;
    QSizeF content;
    double rightThumbnailX;
    double leftGaugeWidth;
    double rightGaugeLeft;
    double rightGaugeRight;
  };
  const Case cases[] = {
      {4, {726, 256}, 365, 318, 403, 721},
      // Far apart, each gauge is as wide as its thumbnail and starts under it.
      {100, {822, 256}, 461, 356, 461, 817},
  };
  popover.show({500, 134}, 45, 46, 4, page(2, 45), page(46, 75, QBCaptionPositionTopCenter));
  for (const Case& c : cases) {
    popover.layoutForSeparation(c.separation);
    const boundarypopover::Layout& l = popover.layout();
    EXPECT_EQ(l.content, c.content) << c.separation;
    EXPECT_EQ(l.leftThumbnail, QRectF(5, 5, 356, 200)) << c.separation;
    EXPECT_EQ(l.rightThumbnail.x(), c.rightThumbnailX) << c.separation;
    EXPECT_EQ(l.leftGauge.width(), c.leftGaugeWidth) << c.separation;
    EXPECT_EQ(l.rightGauge.left(), c.rightGaugeLeft) << c.separation;
    EXPECT_EQ(l.rightGauge.right(), c.rightGaugeRight) << c.separation;
    // The warnings stay away from the captions: over the top of the left thumbnail (its caption is
    // at the bottom), over the bottom of the right one (its caption is in the top row).
    EXPECT_EQ(popover.leftDurationLabel().frame, QRectF(147, 11, 73, 30)) << c.separation;
    EXPECT_EQ(popover.rightDurationLabel().frame,
              QRectF(std::round(c.rightThumbnailX + (356 - 73) / 2.0), 169, 73, 30))
        << c.separation;
  }
  EXPECT_EQ(popover.anchor(), QPointF(500, 134));
}

TEST_F(BoundaryPopoverTest, TheOffsetReadsAsSecondsAndFramesAtTheFilesRate) {
  struct Case {
    int32_t rate;
    int64_t frames;
    const char* text;
  };
  const Case cases[] = {
      {30, 0, "0:00"}, {30, 45, "+1:15"}, {25, -37, "-1:12"}, {25, 12, "+0:12"}, {0, 30, "+1:05"},  // no file: 25
  };
  popover.show({0, 134}, 0, 1, 4, nullptr, nullptr);
  EXPECT_EQ(popover.offsetText(), QStringLiteral("0:00"));
  for (const Case& c : cases) {
    host.rate = c.rate;
    popover.updateOffsetFrames(c.frames);
    EXPECT_EQ(popover.offsetText(), QString::fromLatin1(c.text)) << c.rate << " " << c.frames;
  }
}

TEST_F(BoundaryPopoverTest, GaugesAndDurationWarningsFollowThePagesAndTheSettings) {
  struct Case {
    const char* name;
    bool wordsPerMinute;
    bool open;
    bool leftPage;
    bool gaugesVisible;
    QString metric;
    double leftValue;
    double rightValue;
    QString leftLabel;   // empty: hidden
    QString rightLabel;
  };
  const Case cases[] = {
      // 0.6 s is 0.4 s (10 frames) under the minimum; 7 s is 1 s (25 frames) over the maximum.
      {"characters per second", false, false, true, true, "CPS", 9, 21, "0:10\nUNDER", "1:00\nOVER"},
      {"words per minute", true, false, true, true, "WPM", 100, 210, "0:10\nUNDER", "1:00\nOVER"},
      {"open captions hide both", false, true, true, false, "", 0, 0, "", ""},
      {"no left page", false, false, false, true, "", 0, 21, "", "1:00\nOVER"},
  };
  for (const Case& c : cases) {
    host.settings->setMaxCharactersPerSecond(c.wordsPerMinute ? 0 : 17);
    host.settings->setMaxWordsPerMinute(c.wordsPerMinute ? 180 : 0);
    host.open = c.open;
    const QBCaptionPagePtr left = c.leftPage ? page(30, 45, QBCaptionPositionBottomCenter, 9, 100) : nullptr;
    popover.show({0, 134}, 44, 45, 4, left, page(45, 220, QBCaptionPositionBottomCenter, 21, 210));
    EXPECT_EQ(popover.gaugesVisible(), c.gaugesVisible) << c.name;
    if (c.gaugesVisible) {
      // A side without a page keeps what it had: nothing, in a new popover.
      EXPECT_EQ(popover.leftGauge().metric, c.metric) << c.name;
      EXPECT_EQ(popover.leftGauge().value, c.leftValue) << c.name;
      EXPECT_EQ(popover.rightGauge().metric, c.wordsPerMinute ? "WPM" : "CPS") << c.name;
      EXPECT_EQ(popover.rightGauge().value, c.rightValue) << c.name;
      EXPECT_EQ(popover.rightGauge().settingsMax, c.wordsPerMinute ? 180 : 17) << c.name;
      EXPECT_EQ(popover.rightGauge().maxValue, c.wordsPerMinute ? 240 : 22) << c.name;
    }
    EXPECT_EQ(popover.leftDurationLabel().visible, !c.leftLabel.isEmpty()) << c.name;
    EXPECT_EQ(popover.leftDurationLabel().text, c.leftLabel) << c.name;
    EXPECT_EQ(popover.rightDurationLabel().visible, !c.rightLabel.isEmpty()) << c.name;
    EXPECT_EQ(popover.rightDurationLabel().text, c.rightLabel) << c.name;
  }

  // Without statistics the gauges stay as they were; without settings the warnings do too.
  host.open = false;
  popover.show({0, 134}, 44, 45, 4, page(30, 45), page(45, 220));
  host.stats.reset();
  host.settings.reset();
  popover.updateFrames(40, 41);
  EXPECT_TRUE(popover.gaugesVisible());
  EXPECT_TRUE(popover.rightDurationLabel().visible);
}

// The thumbnails are the exact frames, each with its side's caption; a picture that arrives after
// the drag has moved on is stored but not shown.
TEST_F(BoundaryPopoverTest, ShowsTheFramesEitherSideOnceTheyArriveAndOnlyThose) {
  int changes = 0;
  QObject::connect(&popover, &BoundaryPopover::changed, [&] { ++changes; });
  const QBCaptionPagePtr left = page(2, 45);
  const QBCaptionPagePtr right = page(46, 75);
  popover.show({552, 134}, 45, 46, 4, left, right);
  EXPECT_TRUE(popover.isShown());
  EXPECT_TRUE(popover.leftImage().isNull());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.leftImage().isNull() && !popover.rightImage().isNull(); }));
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.leftImage()), 45);
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.rightImage()), 46);
  EXPECT_NE(std::find(host.composedWith.begin(), host.composedWith.end(), left), host.composedWith.end());
  EXPECT_NE(std::find(host.composedWith.begin(), host.composedWith.end(), right), host.composedWith.end());
  // The neighbours of both sides were fetched ahead.
  ASSERT_TRUE(settle());
  for (int64_t f : boundarypopover::prefetchFrames(46)) EXPECT_TRUE(images.thumbnailCache().contains(f)) << f;

  // The drag reaches 70 | 71 and comes back before they arrive: they are stored for later, the
  // popover keeps showing 45 | 46, which were stored and show at once.
  popover.updateFrames(70, 71);
  EXPECT_TRUE(popover.leftImage().isNull());
  popover.updateFrames(45, 46);
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.leftImage()), 45);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(images.thumbnailCache().contains(70));
  EXPECT_TRUE(images.thumbnailCache().contains(71));
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.leftImage()), 45);
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.rightImage()), 46);

  // Shown at the arrow x set before; a later arrow x moves the arrow, not the popover.
  popover.setArrowX(363);
  popover.show({552, 134}, 45, 46, 4, left, right);
  EXPECT_EQ(popover.origin(), QPointF(189, 134));
  popover.setArrowX(400);
  popover.layoutForSeparation(40);
  EXPECT_EQ(popover.arrowX(), 400);
  EXPECT_EQ(popover.origin(), QPointF(189, 134));
  const int before = changes;
  popover.dismiss();
  EXPECT_FALSE(popover.isShown());
  EXPECT_TRUE(popover.leftImage().isNull());
  EXPECT_EQ(popover.leftPage(), nullptr);
  EXPECT_EQ(changes, before + 1);
  popover.dismiss();
  EXPECT_EQ(changes, before + 1);
}

}  // namespace
