/*
 * Paints one audio channel's waveform, baseline, moving stripes and name from a few animated
 * numbers. Animations write those numbers through the Qt properties, the setters store them and
 * ask for a repaint, and paintEvent reads them back. A view starts with a transparent waveform and
 * running stripes, until showWaveformWithAnimationType or showNoWaveform swaps the two. The
 * layer's drawing stands by itself, so that paintEvent and waveformLayerImage share it.
 */
#include "playback/QBWaveformView.h"

#include "model/QBAudioChannel.h"
#include "playback/WaveformLevels.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRandomGenerator>

#include <cmath>

namespace {
constexpr double kBaselineHeight = 2;
constexpr double kNameHeight = 23;
constexpr int kNameFontPointSize = 12;
constexpr double kHatchStripe = 10;
constexpr double kHatchPeriod = 20;

QColor white(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }
}  // namespace

QBWaveformView::QBWaveformView(const QRect& frame, QWidget* parent, std::optional<int> stripePhase) : QWidget(parent) {
  setGeometry(frame);
  barWidth_ = frame.width();
  // At least 1, so that a frame of zero width still gives clamp and bounded a valid range; the
  // phase is then 0.
  const int phases = std::max(1, static_cast<int>(barWidth_));
  stripePhase_ = stripePhase ? std::clamp(*stripePhase, 0, phases - 1)
                             : static_cast<int>(QRandomGenerator::global()->bounded(phases));
  // The bar is four widths long; its centre runs from w + o back to o every second, so the light
  // stripes (one a width apart) seem to move on without end.
  const double o = stripePhase_ - barWidth_ / 2.0;
  // For a width of 100 and phase 30, o is -20 and the centre runs from 80 to -20. That is exactly
  // one stripe distance, so the jump back at each loop lands on the same pattern.
  progressBarPositionX_ = barWidth_ + o;
  stripes_ = new QPropertyAnimation(this, "progressBarPositionX", this);
  stripes_->setStartValue(barWidth_ + o);
  stripes_->setEndValue(o);
  stripes_->setDuration(1000);
  stripes_->setLoopCount(-1);
  stripes_->start();
}

QBWaveformView::~QBWaveformView() = default;

void QBWaveformView::setAudioChannel(const QBAudioChannelPtr& channel) {
  audioChannel_ = channel;
  update();
}

void QBWaveformView::setChannelName(const QString& name) {
  channelName_ = name;
  update();
}

void QBWaveformView::setWaveformOpacity(qreal v) {
  waveformOpacity_ = v;
  update();
}
void QBWaveformView::setWaveformScaleY(qreal v) {
  waveformScaleY_ = v;
  update();
}
// Reaching 0 ends the movement for good, as only the constructor starts the stripes.
void QBWaveformView::setProgressBarOpacity(qreal v) {
  progressBarOpacity_ = v;
  // The stripes stop moving once nobody can see them.
  if (v <= 0 && stripes_) stripes_->stop();
  update();
}
void QBWaveformView::setProgressBarPositionX(qreal v) {
  progressBarPositionX_ = v;
  update();
}

// The property must be one declared with Q_PROPERTY, since it is written by name through its
// setter. Each call makes its own animation, which deletes itself when it ends.
void QBWaveformView::animate(const QByteArray& property, qreal from, qreal to, int ms) {
  auto* a = new QPropertyAnimation(this, property, this);
  a->setStartValue(from);
  a->setEndValue(to);
  a->setDuration(ms);
  a->setEasingCurve(QEasingCurve::OutCubic);
  // Held from the start: the first frame already shows the start value; the end value stays.
  setProperty(property.constData(), from);
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBWaveformView::showWaveformWithAnimationType(int type) {
  switch (type) {
    case 0:
      setWaveformOpacity(1);
      setProgressBarOpacity(0);
      break;
    case 1:
      // The three run side by side: the waveform is opaque after 0.1 s and goes on growing until
      // 0.25 s.
      animate("waveformOpacity", 0, 1, 100);
      animate("waveformScaleY", 0, 1, 250);
      animate("progressBarOpacity", 1, 0, 300);
      break;
    case 2:
      animate("waveformOpacity", 0, 1, 250);
      animate("progressBarOpacity", 1, 0, 300);
      break;
    default: break;
  }
  // Set at once and for every type, so isShowingWaveform() is already true while the animations
  // still run.
  isShowingWaveform_ = true;
  update();
}

// The flag makes the layer draw the hatch whatever channel is set, and it is not lowered again.
void QBWaveformView::showNoWaveform() {
  isShowingNoWaveform_ = true;
  setProgressBarOpacity(0);
  setWaveformOpacity(1);
  update();
}

void QBWaveformView::drawWaveformLayer(QPainter& painter, double W, double H) const {
  if (W <= 0 || H <= 0) return;
  // y points down here: the layer's bottom edge is y = H.
  if (isShowingNoWaveform_) {
    QPainterPath hatch;
    // Each stripe leans right by H on its way up, so the first starts at -H to cover the top left
    // corner: with H 40 it runs from -40 at the bottom to 0 at the top.
    for (double x = -H; x < W; x += kHatchPeriod) {
      QPolygonF stripe;
      stripe << QPointF(x, H) << QPointF(x + kHatchStripe, H) << QPointF(x + kHatchStripe + H, 0) << QPointF(x + H, 0);
      hatch.addPolygon(stripe);
      hatch.closeSubpath();
    }
    painter.fillPath(hatch, white(0.4));
    return;
  }
  if (!audioChannel_) return;
  const int64_t n = audioChannel_->waveformSampleCount();
  if (n == 0 || !(audioChannel_->waveformMax() > waveform::kFloorDb)) return;
  const auto levels = waveform::columnLevels(waveform::valuesOf(audioChannel_->waveformData(), n), W);
  // A level of 50 fills the layer: with H 100, s is 2 and a level of 25 gives a column 50 high.
  const float s = static_cast<float>(H / 50.0);
  // One-point columns, each as high as the loudest value it covers, shaded dark to light upward.
  QPainterPath columns;
  for (size_t c = 0; c < levels.size(); ++c) {
    const double h = levels[c] * s;
    if (h > 0) columns.addRect(QRectF(static_cast<double>(c), H - h, 1, h));
  }
  if (columns.isEmpty()) return;
  // The gradient spans the whole layer and not each column, so low columns stay dark and only tall
  // ones reach the light end.
  QLinearGradient shade(QPointF(0, H), QPointF(0, 0));
  shade.setColorAt(0, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
  shade.setColorAt(1, QColor::fromRgbF(0.7f, 0.7f, 0.7f));
  shade.setSpread(QGradient::PadSpread);
  // Keeps the column clip from reaching what the caller draws next.
  painter.save();
  painter.setClipPath(columns, Qt::IntersectClip);
  painter.fillRect(QRectF(0, 0, W, H), shade);
  painter.restore();
}

// Leaves out the animated opacity and scale. The image is at least 1 x 1 so that the painter has
// something to paint on; without any layer height it stays transparent.
QImage QBWaveformView::waveformLayerImage() const {
  const int h = std::max(0, height() - static_cast<int>(kBaselineHeight));
  QImage image(std::max(1, width()), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawWaveformLayer(painter, width(), h);
  return image;
}

void QBWaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double w = width();
  const double h = height();
  const double layerH = h - kBaselineHeight;
  if (waveformOpacity_ > 0 && waveformScaleY_ > 0) {
    painter.save();
    painter.setOpacity(waveformOpacity_);
    // Grows from the layer's bottom edge.
    painter.translate(0, layerH);
    // The moves around the scaling pin the bottom edge: at scale 0.5 and a layerH of 40, y 40
    // stays and y 0 becomes 20.
    painter.scale(1, waveformScaleY_);
    painter.translate(0, -layerH);
    drawWaveformLayer(painter, w, layerH);
    painter.restore();
  }
  painter.fillRect(QRectF(0, layerH, w, kBaselineHeight), white(0.1));
  if (progressBarOpacity_ > 0) {
    const double left = progressBarPositionX_ - 2 * barWidth_;
    QLinearGradient stripes(QPointF(left, 0), QPointF(left + 4 * barWidth_, 0));
    static constexpr double kLevels[13] = {0.1, 0.5, 0.1, 0.1, 0.5, 0.1, 0.1, 0.5, 0.1, 0.1, 0.5, 0.1, 0.1};
    // The 13 stops cut the bar into twelfths, each a third of a width; the light ones (1, 4, 7,
    // 10) are therefore one width apart.
    for (int i = 0; i < 13; ++i) stripes.setColorAt(i / 12.0, white(kLevels[i]));
    painter.save();
    painter.setOpacity(progressBarOpacity_);
    painter.fillRect(QRectF(left, layerH, 4 * barWidth_, kBaselineHeight), stripes);
    painter.restore();
  }
  QFont font = painter.font();
  font.setPointSize(kNameFontPointSize);
  painter.setFont(font);
  painter.setPen(white(1.0));
  // Rounded up so that a fraction of a point does not cut into the name.
  const double nameWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(channelName_));
  painter.drawText(QRectF(w - nameWidth, h - kNameHeight, nameWidth, kNameHeight), Qt::AlignRight | Qt::AlignTop,
                   channelName_);
}

#include "moc_QBWaveformView.cpp"
