/*
 * Computes what the reading-speed gauge and the duration labels show, as plain values. Both page
 * functions choose the gauge and label states and fill GaugeValues through the metric helpers, so
 * value, limit and range share one unit. gaugeGeometry then turns those values into rectangles,
 * with overLimitShare splitting the bar at the limit and positionOfSpeed placing speeds on either
 * side. The labels take a separate path: durationIndicators compares a duration with its bounds
 * and has durationDeltaText word the difference. No state is kept between calls.
 */
#include "captions/ReadingSpeedGauge.h"

#include <algorithm>
#include <cmath>

#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"

namespace readingspeed {

// With a range of 10 to 30 and a limit of 25 the share is 5 / 20 = 0.25. A limit at or above the
// highest speed gives zero or less, which the clamp raises to 0.2, so the part beyond the limit
// never vanishes.
double overLimitShare(int64_t O, int64_t X, int64_t g) {
  const double D = X - O >= 2 ? double(X - O) : 1.0;
  return std::clamp(double(X - g) / D, 0.2, 0.4);
}

// Each side of the limit has its own linear scale. With range 10 to 30, limit 25 and share 0.25,
// speed 20 sits at 0.75 x 10 / 15 = 0.5 and speed 28 at 0.75 + 0.25 x 2 / 4 = 0.875. The first
// whole speed above the limit, 26, starts exactly at the limit's own position, 0.75. Speeds
// outside the range stop at the ends of the bar.
double positionOfSpeed(int64_t a, int64_t O, int64_t X, int64_t g, double t) {
  if (a <= g) {
    const double D2 = g - O >= 2 ? double(g - O) : 1.0;
    return (1 - t) * std::clamp(double(a - O) / D2, 0.0, 1.0);
  }
  const double D1 = X - g - 1 >= 2 ? double(X - g - 1) : 1.0;
  return std::min(1.0, (1 - t) + t * std::clamp(double(a - g - 1) / D1, 0.0, 1.0));
}

GaugeGeometry gaugeGeometry(const GaugeValues& values, QSizeF size) {
  GaugeGeometry g;
  if (values.metric.isEmpty()) return g;
  g.drawn = true;
  const double W = size.width();
  const double m = size.height() / 2;
  // Speeds round up while the mean rounds to nearest. A value of 17.1 against a limit of 17
  // therefore becomes 18, counts as over and is shown as 18.
  const auto O = static_cast<int64_t>(std::ceil(values.minValue));
  const auto X = static_cast<int64_t>(std::ceil(values.maxValue));
  const int64_t limit = values.settingsMax;
  const auto v = static_cast<int64_t>(std::ceil(values.value));
  const auto e = static_cast<int64_t>(std::round(values.meanValue));
  const double t = overLimitShare(O, X, limit);
  const auto position = [&](int64_t a) { return positionOfSpeed(a, O, X, limit, t); };
  g.share = t;
  g.limitX = (1 - t) * W;
  g.over = values.hasValue && v > limit;
  g.meanMarker = QRectF(position(e) * W - 1, m - 14, 2, 28);
  g.bar = QRectF(0, m - 3, W, 6);
  g.belowLimit = QRectF(0, m - 3, g.limitX, 6);
  g.aboveLimit = QRectF(g.limitX, m - 3, t * W, 6);
  g.limitMarker = QRectF(g.limitX - 1, m - 5.5, 2, 11);
  if (values.hasValue) {
    g.hasBubble = true;
    const double b = values.metric == QLatin1String("WPM") ? 38 : 30;
    // An over-limit bubble stays right of the limit marker, any other left of it; neither leaves
    // the bar.
    double cx = position(v) * W;
    // cx is the bubble's centre, hence the half widths. At width 300 with the limit at x = 225, an
    // over-limit WPM bubble keeps its centre between 244 and 281. The left bound is applied last,
    // so it wins if the space is narrower than the bubble.
    cx = std::min(cx, (g.over ? W : g.limitX) - b / 2);
    cx = std::max(cx, (g.over ? g.limitX : 0) + b / 2);
    g.bubble = QRectF(cx - b / 2, m - 11, b, 22);
    g.bubbleText = QString::number(v);
  }
  return g;
}

QColor green() { return QColor::fromRgb(52, 179, 108); }
QColor darkGreen() { return QColor::fromRgb(36, 125, 75); }
QColor markerGrey() { return QColor::fromRgb(37, 37, 39); }
QColor meanGrey() { return QColor::fromRgb(189, 189, 198); }
QColor dimmed(const QColor& c) {
  return QColor::fromRgbF(c.redF() * 0.6f, c.greenF() * 0.6f, c.blueF() * 0.6f, c.alphaF());
}

// The other metric helpers all decide through this test; a different test in one of them could
// compare a speed in one unit with a limit in the other.
bool usesWordsPerMinute(const QBCaptionSettings& settings) { return settings.maxCharactersPerSecond() <= 0; }
QString metricName(const QBCaptionSettings& settings) {
  return usesWordsPerMinute(settings) ? QStringLiteral("WPM") : QStringLiteral("CPS");
}
int64_t metricLimit(const QBCaptionSettings& settings) {
  return usesWordsPerMinute(settings) ? settings.maxWordsPerMinute() : settings.maxCharactersPerSecond();
}
double metricValue(const QBCaptionSettings& settings, const QBCaptionPage& page) {
  return usesWordsPerMinute(settings) ? page.wpm() : page.cps();
}
void metricRange(const QBCaptionSettings& settings, const QBCaptionStats& stats, double& lowest, double& mean,
                 double& highest) {
  const bool wpm = usesWordsPerMinute(settings);
  lowest = wpm ? stats.minWPM : stats.minCPS;
  mean = wpm ? stats.meanWPM : stats.meanCPS;
  highest = wpm ? stats.maxWPM : stats.maxCPS;
}

std::optional<QString> durationDeltaText(double deltaSeconds, const MediaTime& frameDuration) {
  if (!frameDuration.isNumeric() || frameDuration.value <= 0 || frameDuration.timescale <= 0) return std::nullopt;
  // The file's frame rate as a whole number, worked out in single precision.
  const float rate = static_cast<float>(frameDuration.timescale) / static_cast<float>(frameDuration.value);
  // Fractional rates become whole ones: a timescale of 30000 with a value of 1001 gives 29.97,
  // counted as 30.
  const auto fps = static_cast<long>(std::round(rate));
  if (fps < 1) return std::nullopt;
  // Durations come from whole milliseconds: a delta of exactly one frame (0.04 s at 25 fps) must
  // not round up to two through the binary error of its product.
  auto frames = static_cast<long>(std::ceil(deltaSeconds * double(fps) - 1e-9));
  // Small, zero or negative deltas still read as one frame.
  if (frames < 2) frames = 1;
  // At 25 fps a delta of 2.5 s is 62.5 frames, rounded up to 63 and written "2:13".
  return QString::asprintf("%ld:%02ld", frames / fps, frames % fps);
}

namespace {

// Leaves hasValue false, which is already the placeholder; callers with a page add its value
// afterwards.
GaugeValues fileValues(const QBCaptionSettings& settings, const QBCaptionStats& stats) {
  GaugeValues values;
  metricRange(settings, stats, values.minValue, values.meanValue, values.maxValue);
  values.settingsMax = metricLimit(settings);
  values.metric = metricName(settings);
  return values;
}

double pageSeconds(const QBCaptionPage& page) { return double(page.end() - page.start()) / 1000.0; }

}  // namespace

PanelUpdate updateForCaptionPage(const QBCaptionPage* page, const QBCaptionSettings* settings,
                                 const QBCaptionStats* stats, bool isCaptionTypeOpen) {
  PanelUpdate update;
  // Tested before the pointers, so open captions hide everything whether or not there is a page.
  if (isCaptionTypeOpen) {
    update.gauge = PanelUpdate::Gauge::Hidden;
    update.labels = PanelUpdate::Labels::Hidden;
    return update;
  }
  if (!page) {
    update.labels = PanelUpdate::Labels::Hidden;
    if (settings && stats) {
      update.gauge = PanelUpdate::Gauge::Shown;
      update.values = fileValues(*settings, *stats);
    } else {
      update.gauge = PanelUpdate::Gauge::Cleared;
    }
    return update;
  }
  // Without settings or statistics the gauge and labels keep what they showed.
  if (!settings || !stats) return update;
  update.gauge = PanelUpdate::Gauge::Shown;
  update.values = fileValues(*settings, *stats);
  update.values.hasValue = true;
  update.values.value = metricValue(*settings, *page);
  update.labels = PanelUpdate::Labels::ForDuration;
  update.durationSeconds = pageSeconds(*page);
  return update;
}

PanelUpdate updateForLiveCaptionPage(const QBCaptionPage* page, const QBCaptionSettings* settings,
                                     const QBCaptionStats* stats, bool isCaptionTypeOpen) {
  // A page being typed shows for open captions too; only the placeholder case asks.
  if (!settings) return updateForCaptionPage(nullptr, nullptr, stats, isCaptionTypeOpen);
  PanelUpdate update;
  update.gauge = PanelUpdate::Gauge::Shown;
  GaugeValues& values = update.values;
  values.hasValue = true;
  values.value = page ? metricValue(*settings, *page) : 0;
  values.settingsMax = metricLimit(*settings);
  values.metric = metricName(*settings);
  if (stats) {
    double lowest = 0, mean = 0, highest = 0;
    metricRange(*settings, *stats, lowest, mean, highest);
    // The statistics may not include the text being typed, so the range is stretched to keep the
    // value inside it. Without a page the value 0 pulls a positive minimum down to 0.
    values.minValue = std::min(lowest, values.value);
    values.meanValue = mean;
    values.maxValue = std::max(values.value, highest);
  } else {
    // The range shrinks to a single point; the geometry copes because its divisors never go below
    // 1.
    values.minValue = values.meanValue = values.maxValue = values.value;
  }
  if (page) {
    update.labels = PanelUpdate::Labels::ForDuration;
    update.durationSeconds = pageSeconds(*page);
  } else {
    update.labels = PanelUpdate::Labels::Hidden;
  }
  return update;
}

DurationIndicators durationIndicators(double x, double lo, double hi, const MediaTime& frameDuration) {
  DurationIndicators indicators;
  // Durations equal to a bound are within it, so neither label shows.
  if (!(x < lo) && !(x > hi)) return indicators;
  const double delta = x < lo ? lo - x : x - hi;
  const std::optional<QString> text = durationDeltaText(delta, frameDuration);
  // Without a frame rate the delta cannot be told in frames: neither label shows.
  if (!text) return indicators;
  indicators.underVisible = x < lo;
  indicators.overVisible = x > hi;
  indicators.deltaText = *text;
  return indicators;
}

}  // namespace readingspeed
