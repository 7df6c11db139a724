/*
 * Turns a set of gauge values into pixels. The public setters store into values_ and ask for a
 * repaint, without drawing anything themselves. On each paint the event handler has gaugeGeometry
 * work out the parts from values_ and the current size, so no geometry is kept that could go
 * stale. Painting runs back to front: mean marker, track, limit marker, then the bubble with its
 * shadow.
 */
#include "captions/QBReadingSpeedGaugeView.h"

#include <QPainter>
#include <QPainterPath>

#include "captions/CaptionDisplayStyle.h"

QBReadingSpeedGaugeView::QBReadingSpeedGaugeView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("readingSpeedGaugeView"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
}

void QBReadingSpeedGaugeView::updateWithValue(double value, double minValue, double meanValue, double maxValue,
                                              int64_t settingsMax, const QString& metric) {
  setValues({true, value, minValue, meanValue, maxValue, settingsMax, metric});
}

void QBReadingSpeedGaugeView::showPlaceholder(double minValue, double meanValue, double maxValue, int64_t settingsMax,
                                              const QString& metric) {
  // Braced initialisation fills GaugeValues by position, so the order here must follow the
  // struct's field order.
  setValues({false, values_.value, minValue, meanValue, maxValue, settingsMax, metric});
}

void QBReadingSpeedGaugeView::clearDisplay() {
  // The range and metric stay, so the track and both markers are still painted; the bubble goes.
  values_.hasValue = false;
  update();
}

void QBReadingSpeedGaugeView::setValues(const readingspeed::GaugeValues& values) {
  values_ = values;
  update();
}

void QBReadingSpeedGaugeView::paintEvent(QPaintEvent*) {
  const readingspeed::GaugeGeometry g = readingspeed::gaugeGeometry(values_, size());
  if (!g.drawn) return;
  using namespace readingspeed;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor issue = captionstyle::issueTintColor();
  const QColor issueDark = captionstyle::issueDarkTintColor();

  // Painted before the track, which covers its middle: of the 28 units, 11 show above the bar and
  // 11 below.
  p.fillRect(g.meanMarker, meanGrey());

  QPainterPath track;
  track.addRoundedRect(g.bar, 3, 3);
  p.save();
  // The clip rounds the outer ends while the two colours meet in a straight edge at the limit. It
  // must be undone before the markers and bubble, which are taller than the track.
  p.setClipPath(track);
  // At most one part is at full colour, the one the value falls in; without a value both are
  // dimmed.
  p.fillRect(g.belowLimit, values_.hasValue && !g.over ? green() : dimmed(green()));
  p.fillRect(g.aboveLimit, g.over ? issue : dimmed(issue));
  p.restore();

  p.fillRect(g.limitMarker, markerGrey());

  if (!g.hasBubble) return;
  // A soft shadow one point below the bubble.
  for (int spread = 3; spread >= 1; --spread) {
    // Three overlapping layers of alpha 23 make the shadow densest near the bubble and faintest at
    // the outer ring.
    QPainterPath shadow;
    shadow.addRoundedRect(g.bubble.translated(0, 1).adjusted(-spread, -spread, spread, spread), 4 + spread, 4 + spread);
    p.fillPath(shadow, QColor(0, 0, 0, int(0.28 * 255 / 3)));
  }
  QPainterPath bubble;
  bubble.addRoundedRect(g.bubble, 4, 4);
  p.fillPath(bubble, g.over ? issueDark : darkGreen());
  p.setPen(QPen(g.over ? issue : green(), 1));
  // The half-unit inset keeps the one-unit outline, which is centred on its path, inside the
  // bubble.
  p.drawRoundedRect(g.bubble.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(Qt::white);
  p.setFont(captionstyle::monospacedDigitBoldFont(15));
  p.drawText(g.bubble, Qt::AlignCenter, g.bubbleText);
}

#include "moc_QBReadingSpeedGaugeView.cpp"
