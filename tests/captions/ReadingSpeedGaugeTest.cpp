// The reading-speed gauge's arithmetic and what the statistics panel shows for a page: the
// metric, the over-limit share, positions, the bubble, the duration labels' texts.
#include <gtest/gtest.h>

#include "captions/ReadingSpeedGauge.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"

using namespace readingspeed;

namespace {

constexpr QSizeF kGauge(300, 30);

GaugeValues cps(bool hasValue, double value, double limit = 17) {
  return {hasValue, value, 8.2, 14.1, 19.6, int64_t(limit), QStringLiteral("CPS")};
}

std::unique_ptr<QBCaptionSettings> settingsWith(int64_t maxCps, int64_t maxWpm = 180) {
  auto s = std::make_unique<QBCaptionSettings>();
  s->setMaxCharactersPerSecond(maxCps);
  s->setMaxWordsPerMinute(maxWpm);
  s->setMinCaptionDurationSeconds(1.5);
  s->setMaxCaptionDurationSeconds(6);
  return s;
}

}  // namespace

TEST(ReadingSpeedGauge, TheLimitSitsWhereTheOverLimitShareLeavesIt) {
  // Statistics 8.2 to 19.6 give O = 9 and X = 20.
  struct Case {
    int64_t limit;
    double share;
  } cases[] = {
      {17, 3.0 / 11},  // the limit marker at 73 %
      {25, 0.2},       // above the highest speed: -5/11 held at 0.2, the marker at 80 %
      {12, 0.4},       // far below: 8/11 held at 0.4
      {16, 4.0 / 11},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(overLimitShare(9, 20, c.limit), c.share) << c.limit;
    const GaugeGeometry g = gaugeGeometry(cps(false, 0, double(c.limit)), kGauge);
    EXPECT_DOUBLE_EQ(g.limitX, (1 - c.share) * 300) << c.limit;
    EXPECT_DOUBLE_EQ(g.limitMarker.center().x(), g.limitX);
    EXPECT_DOUBLE_EQ(g.belowLimit.width() + g.aboveLimit.width(), 300);
  }
  EXPECT_EQ(std::lround(100 * (1 - overLimitShare(9, 20, 17))), 73);
  // A range under 2 counts as 1.
  EXPECT_DOUBLE_EQ(overLimitShare(10, 11, 10), 0.4);
}

TEST(ReadingSpeedGauge, PositionsFillEachSideOfTheLimit) {
  const double t = overLimitShare(9, 20, 17);
  struct Case {
    int64_t speed;
    double position;
  } cases[] = {
      {9, 0}, {5, 0}, {17, 1 - t}, {13, (1 - t) * 0.5}, {18, 1 - t}, {20, 1}, {30, 1}, {19, (1 - t) + t * 0.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(positionOfSpeed(c.speed, 9, 20, 17, t), c.position) << c.speed;
}

TEST(ReadingSpeedGauge, TheBubbleStaysOnItsSideOfTheLimit) {
  // 18.1 rounds up to 19, over the limit 17: right of the marker, in the issue colours.
  const GaugeGeometry over = gaugeGeometry(cps(true, 18.1), kGauge);
  EXPECT_TRUE(over.over);
  EXPECT_TRUE(over.hasBubble);
  EXPECT_EQ(over.bubbleText, QStringLiteral("19"));
  EXPECT_GE(over.bubble.left(), over.limitX);
  EXPECT_LE(over.bubble.right(), 300);
  EXPECT_EQ(over.bubble.size(), QSizeF(30, 22));

  // Exactly at the limit is not over: left of the marker.
  const GaugeGeometry at = gaugeGeometry(cps(true, 17), kGauge);
  EXPECT_FALSE(at.over);
  EXPECT_LE(at.bubble.right(), at.limitX);
  // The slowest page's bubble does not leave the bar.
  EXPECT_EQ(gaugeGeometry(cps(true, 2), kGauge).bubble.left(), 0);
  // Words per minute take a wider bubble.
  GaugeValues wpm = cps(true, 150, 180);
  wpm.metric = QStringLiteral("WPM");
  EXPECT_EQ(gaugeGeometry(wpm, kGauge).bubble.width(), 38);

  // The placeholder: markers and bar, no bubble, not over even with a high kept value.
  const GaugeGeometry placeholder = gaugeGeometry(cps(false, 40), kGauge);
  EXPECT_TRUE(placeholder.drawn);
  EXPECT_FALSE(placeholder.hasBubble);
  EXPECT_FALSE(placeholder.over);
  EXPECT_EQ(placeholder.meanMarker, QRectF(positionOfSpeed(14, 9, 20, 17, placeholder.share) * 300 - 1, 1, 2, 28));
  // No metric: nothing at all.
  EXPECT_FALSE(gaugeGeometry(GaugeValues{}, kGauge).drawn);
}

TEST(ReadingSpeedGauge, MetricIsWordsPerMinuteWithoutACharacterLimit) {
  QBCaptionPage page;
  page.setCps(15.5);
  page.setWpm(170);
  struct Case {
    int64_t maxCps;
    const char* metric;
    int64_t limit;
    double value;
  } cases[] = {{17, "CPS", 17, 15.5}, {0, "WPM", 180, 170}, {-1, "WPM", 180, 170}, {1, "CPS", 1, 15.5}};
  for (const Case& c : cases) {
    const auto owned = settingsWith(c.maxCps);
    const QBCaptionSettings& s = *owned;
    EXPECT_EQ(metricName(s), QLatin1String(c.metric)) << c.maxCps;
    EXPECT_EQ(metricLimit(s), c.limit);
    EXPECT_EQ(metricValue(s, page), c.value);
  }
}

TEST(ReadingSpeedGauge, DurationDeltaIsCountedInFramesOfTheFile) {
  struct Case {
    double delta;
    MediaTime frameDuration;
    std::optional<QString> text;
  } cases[] = {
      {0.3, MediaTime::make(1, 25), QStringLiteral("0:08")},  // 7.5 frames, rounded up
      {0.01, MediaTime::make(1, 25), QStringLiteral("0:01")},
      {6.04 - 6, MediaTime::make(1, 25), QStringLiteral("0:01")},  // exactly one frame, in binary a hair more
      {0.041, MediaTime::make(1, 25), QStringLiteral("0:02")},
      {0.0, MediaTime::make(1, 25), QStringLiteral("0:01")},  // at least one frame
      {1.0, MediaTime::make(1, 25), QStringLiteral("1:00")},
      {2.5, MediaTime::make(1001, 30000), QStringLiteral("2:15")},  // 29.97 counts as 30
      {0.5, MediaTime::make(1001, 60000), QStringLiteral("0:30")},
      {0.3, MediaTime::invalid(), std::nullopt},  // no frame duration: no count, no division by 0
      {0.3, MediaTime::make(0, 25), std::nullopt},
      {0.3, MediaTime::make(3, 1), std::nullopt},  // under 1 frame per second
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationDeltaText(c.delta, c.frameDuration), c.text) << c.delta << " " << c.frameDuration.value;
  }
}

TEST(ReadingSpeedDurations, ShowsUnderOrOverOnlyOutsideTheAllowedDurations) {
  const MediaTime fps25 = MediaTime::make(1, 25);
  struct Case {
    double seconds;
    bool under, over;
    QString text;
  } cases[] = {{1.2, true, false, "0:08"}, {6.01, false, true, "0:01"}, {3, false, false, ""},
               {1.5, false, false, ""},    {6, false, false, ""}};
  for (const Case& c : cases) {
    const DurationIndicators d = durationIndicators(c.seconds, 1.5, 6, fps25);
    EXPECT_EQ(d.underVisible, c.under) << c.seconds;
    EXPECT_EQ(d.overVisible, c.over) << c.seconds;
    EXPECT_EQ(d.deltaText, c.text) << c.seconds;
  }
  const DurationIndicators noRate = durationIndicators(1.2, 1.5, 6, MediaTime::invalid());
  EXPECT_FALSE(noRate.underVisible || noRate.overVisible);
}

namespace {

// A file limited to 17 characters per second whose pages read at 8.2 to 19.6.
class ReadingSpeedPanel : public ::testing::Test {
 protected:
  const std::unique_ptr<QBCaptionSettings> owned = settingsWith(17);
  const QBCaptionSettings& s = *owned;
  const QBCaptionStats stats{8.2, 19.6, 14.1, 90, 210, 160};
};

}  // namespace

TEST_F(ReadingSpeedPanel, PageUpdatesShowThePageThePlaceholderOrNothing) {
  QBCaptionPage page;
  page.setCps(18.1);
  using Gauge = PanelUpdate::Gauge;
  using Labels = PanelUpdate::Labels;

  const PanelUpdate shown = updateForCaptionPage(&page, &s, &stats, false);
  EXPECT_EQ(shown.gauge, Gauge::Shown);
  EXPECT_EQ(shown.values, (GaugeValues{true, 18.1, 8.2, 14.1, 19.6, 17, "CPS"}));
  EXPECT_EQ(shown.labels, Labels::ForDuration);

  const PanelUpdate placeholder = updateForCaptionPage(nullptr, &s, &stats, false);
  EXPECT_EQ(placeholder.gauge, Gauge::Shown);
  EXPECT_FALSE(placeholder.values.hasValue);
  EXPECT_EQ(placeholder.labels, Labels::Hidden);

  EXPECT_EQ(updateForCaptionPage(nullptr, &s, nullptr, false).gauge, Gauge::Cleared);
  EXPECT_EQ(updateForCaptionPage(&page, &s, nullptr, false).gauge, Gauge::Unchanged);
  EXPECT_EQ(updateForCaptionPage(&page, &s, nullptr, false).labels, Labels::Unchanged);
  const PanelUpdate open = updateForCaptionPage(&page, &s, &stats, true);
  EXPECT_EQ(open.gauge, Gauge::Hidden);
  EXPECT_EQ(open.labels, Labels::Hidden);
}

TEST_F(ReadingSpeedPanel, LivePagesWidenTheRangeAndShowAZeroWithoutAPage) {
  QBCaptionPage fast;
  fast.setCps(24.3);
  const PanelUpdate live = updateForLiveCaptionPage(&fast, &s, &stats, true);  // open captions too
  EXPECT_EQ(live.values, (GaugeValues{true, 24.3, 8.2, 14.1, 24.3, 17, "CPS"}));
  EXPECT_EQ(live.labels, PanelUpdate::Labels::ForDuration);

  const PanelUpdate nothingTyped = updateForLiveCaptionPage(nullptr, &s, &stats, false);
  EXPECT_EQ(nothingTyped.values, (GaugeValues{true, 0, 0, 14.1, 19.6, 17, "CPS"}));
  EXPECT_TRUE(gaugeGeometry(nothingTyped.values, kGauge).hasBubble);
  EXPECT_EQ(gaugeGeometry(nothingTyped.values, kGauge).bubbleText, QStringLiteral("0"));
  EXPECT_EQ(nothingTyped.labels, PanelUpdate::Labels::Hidden);

  const PanelUpdate noStats = updateForLiveCaptionPage(&fast, &s, nullptr, false);
  EXPECT_EQ(noStats.values, (GaugeValues{true, 24.3, 24.3, 24.3, 24.3, 17, "CPS"}));
  EXPECT_EQ(updateForLiveCaptionPage(&fast, nullptr, &stats, false).gauge, PanelUpdate::Gauge::Cleared);
}
