#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>

#include "captions/QBCaptionRecords.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

// The reading-speed gauge and the page statistics panel, without widgets: which measure they
// show, where the gauge's parts go, and what the panel shows for a page. The widgets in nivora_ui
// only apply these answers.
namespace readingspeed {

// What the gauge shows: the page's speed (when it has one) against the file's range, mean and the
// settings' limit, in one metric ("CPS" or "WPM"; empty draws nothing).
struct GaugeValues {
  bool hasValue = false;
  double value = 0;
  double minValue = 0;
  double meanValue = 0;
  double maxValue = 0;
  int64_t settingsMax = 0;
  QString metric;

  friend bool operator==(const GaugeValues&, const GaugeValues&) = default;
};

// The share of the bar right of the limit, for speeds above it: (X - g) / (X - O), the range taken
// as 1 when it is under 2, held between 0.2 and 0.4.
double overLimitShare(int64_t lowest, int64_t highest, int64_t limit);
// Where an integer speed sits as a fraction of the bar: up to the limit within the part left of
// it, above the limit within the part right of it.
double positionOfSpeed(int64_t speed, int64_t lowest, int64_t highest, int64_t limit, double share);

// The gauge's parts in its own y-down coordinates (the gauge's natural size is 300 x 30).
struct GaugeGeometry {
  bool drawn = false;  // false without a metric: nothing at all is drawn
  double share = 0;    // t
  double limitX = 0;   // x of the limit, (1 - t) x W
  bool over = false;   // the value is above the limit
  QRectF meanMarker;
  QRectF bar;          // the rounded track (radius 3)
  QRectF belowLimit;   // the part of the track up to the limit
  QRectF aboveLimit;   // the part beyond it
  QRectF limitMarker;
  bool hasBubble = false;
  QRectF bubble;       // rounded rectangle of radius 4
  QString bubbleText;  // the value as a whole number
};
GaugeGeometry gaugeGeometry(const GaugeValues& values, QSizeF size);

// The gauge's colours: green, dark green, marker grey, mean grey; a dimmed colour keeps 60 % of
// its red, green and blue.
QColor green();
QColor darkGreen();
QColor markerGrey();
QColor meanGrey();
QColor dimmed(const QColor& color);

// The metric of the file's settings: words per minute when the characters-per-second limit is 0 or
// less, else characters per second.
bool usesWordsPerMinute(const QBCaptionSettings& settings);
QString metricName(const QBCaptionSettings& settings);
int64_t metricLimit(const QBCaptionSettings& settings);
double metricValue(const QBCaptionSettings& settings, const QBCaptionPage& page);
// The statistics' lowest, mean and highest speed under the metric.
void metricRange(const QBCaptionSettings& settings, const QBCaptionStats& stats, double& lowest, double& mean,
                 double& highest);

// The first line of a duration label: the delta as seconds and frames ("%ld:%02ld") at the
// file's frame rate, at least one frame. Nothing below 1 frame per second (no usable frame
// duration), where frames cannot be counted.
std::optional<QString> durationDeltaText(double deltaSeconds, const MediaTime& frameDuration);

// What the panel does for one update.
struct PanelUpdate {
  enum class Gauge { Unchanged, Hidden, Cleared, Shown };
  Gauge gauge = Gauge::Unchanged;
  GaugeValues values;  // when shown (hasValue false: the placeholder)
  enum class Labels { Unchanged, Hidden, ForDuration };
  Labels labels = Labels::Unchanged;
  double durationSeconds = 0;  // for ForDuration
};
// A page of the file, or none (the placeholder). Open captions hide the gauge and the labels.
PanelUpdate updateForCaptionPage(const QBCaptionPage* page, const QBCaptionSettings* settings,
                                 const QBCaptionStats* stats, bool isCaptionTypeOpen);
// A page being typed, or none yet: its value widens the file's range, and with no page the value
// is 0 (a bubble with 0, unlike the placeholder).
// Without settings it is the placeholder's update (open captions: hidden).
PanelUpdate updateForLiveCaptionPage(const QBCaptionPage* page, const QBCaptionSettings* settings,
                                     const QBCaptionStats* stats, bool isCaptionTypeOpen);

// The duration labels for a page of `durationSeconds`: under shown exactly below the minimum, over
// exactly above the maximum, with the delta's text (nothing without a usable frame rate, and then
// neither label shows).
struct DurationIndicators {
  bool underVisible = false;
  bool overVisible = false;
  QString deltaText;  // for the visible label
};
DurationIndicators durationIndicators(double durationSeconds, double minimumSeconds, double maximumSeconds,
                                      const MediaTime& frameDuration);

}  // namespace readingspeed
