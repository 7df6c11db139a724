/*
 * Draws a level bar and a gain knob in one widget and turns mouse positions into whole-dB gain.
 * Gain and displayed level ask for a repaint just when they change, while the knob's opacity runs
 * on its own chain of one-shot timers toward a target set by press, release, hover and leave.
 * Painting and the tool tip take the knob's place from the same geometry function, so they agree.
 * Changes made by the user go through `changeGainFromUserToDb`, which emits; `setGainDb` alone
 * stays silent.
 */
#include "intake/ui/QBAudioGainMeterView.h"

#include "intake/AudioPanelRules.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

QColor white(double w, double alpha = 1.0) { return QColor::fromRgbF(float(w), float(w), float(w), float(alpha)); }

}  // namespace

QBAudioGainMeterView::QBAudioGainMeterView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("gainMeterView"));
  setMouseTracking(true);
  clock_ = [] { return static_cast<double>(MainQueue::now()) / 1000.0; };
}

QBAudioGainMeterView::~QBAudioGainMeterView() {
  // Both callbacks hold `this`, so a pending one must not outlive the view.
  knobFadeTimer_.cancel();
  knobShowTimer_.cancel();
}

void QBAudioGainMeterView::redraw() {
  ++repaintRequests_;
  update();
}

QRectF QBAudioGainMeterView::knobRect() const { return gainmeter::geometry(width(), height(), gainDb_).knob; }

void QBAudioGainMeterView::setGainDb(qint64 gainDb) {
  // Compared after clamping: with the gain at 12, a request for 20 clamps to 12 and causes no
  // repaint.
  const int clamped = gainmeter::clampGain(gainDb);
  if (clamped == gainDb_) return;
  gainDb_ = clamped;
  redraw();
}

void QBAudioGainMeterView::updateWithOutputPeak(float peak) {
  const double now = clock_();
  // Zero stands for no update yet, so the first peak gets dt 0. The time is stored before the
  // early return below, or a still level would make the next step cover too long a stretch.
  const double dt = lastUpdateTime_ > 0 ? now - lastUpdateTime_ : 0;
  lastUpdateTime_ = now;
  const double level = gainmeter::nextDisplayedLevel(displayedLevelDb_, peak, dt);
  if (level == displayedLevelDb_) return;
  displayedLevelDb_ = level;
  redraw();
}

void QBAudioGainMeterView::changeGainFromUserToDb(int gainDb) {
  // A drag inside the same whole dB stops here, so it emits nothing.
  if (gainDb == gainDb_) return;
  setGainDb(gainDb);
  emit gainChanged(false);
}

void QBAudioGainMeterView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  cancelPendingKnobShow();
  fadeKnobToShown(true);
  // Qt reports a second click as a double click; a third comes as a plain press again, so a
  // triple click sets the gain of its position like a single one.
  changeGainFromUserToDb(gainmeter::gainDbForPointX(event->position().x(), width()));
}

// Qt sends press, release, double click, release. The first press has already set the gain of its
// position; this handler puts it back to 0 dB, and `pressed_` makes the closing release emit its
// final signal.
void QBAudioGainMeterView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  cancelPendingKnobShow();
  fadeKnobToShown(true);
  changeGainFromUserToDb(0);
}

void QBAudioGainMeterView::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ && (event->buttons() & Qt::LeftButton))
    changeGainFromUserToDb(gainmeter::gainDbForPointX(event->position().x(), width()));
}

void QBAudioGainMeterView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (!rect().contains(event->position().toPoint())) fadeKnobToShown(false);
  emit gainChanged(true);
}

void QBAudioGainMeterView::enterEvent(QEnterEvent*) {
  cancelPendingKnobShow();
  knobShowTimer_ = MainQueue::afterSeconds(gainmeter::kHoverDelaySeconds, [this] {
    knobShowTimer_ = {};
    fadeKnobToShown(true);
  });
}

void QBAudioGainMeterView::leaveEvent(QEvent*) {
  cancelPendingKnobShow();
  fadeKnobToShown(false);
}

void QBAudioGainMeterView::cancelPendingKnobShow() {
  knobShowTimer_.cancel();
  knobShowTimer_ = {};
}

// Just moves the target when a step is already pending, so one timer chain runs at a time and a
// fade reversed at alpha 0.5 turns back from 0.5 without a jump.
void QBAudioGainMeterView::fadeKnobToShown(bool shown) {
  knobAlphaTarget_ = shown ? 1.0 : 0.0;
  if (knobFadeTimer_.isPending()) return;
  knobFadeTimer_ = MainQueue::afterSeconds(gainmeter::kKnobFadeInterval, [this] { stepKnobFade(); });
}

void QBAudioGainMeterView::stepKnobFade() {
  knobAlpha_ = gainmeter::stepKnobAlpha(knobAlpha_, knobAlphaTarget_, gainmeter::kKnobFadeInterval);
  redraw();
  // Compared exactly, so `stepKnobAlpha` has to land on the target itself; a value merely close to
  // it would keep the timer going.
  if (knobAlpha_ == knobAlphaTarget_) {
    knobFadeTimer_ = {};
    return;
  }
  knobFadeTimer_ = MainQueue::afterSeconds(gainmeter::kKnobFadeInterval, [this] { stepKnobFade(); });
}

bool QBAudioGainMeterView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (!knobToolTip_.isEmpty() && knobRect().contains(help->pos()))
      QToolTip::showText(help->globalPos(), knobToolTip_, this, knobRect().toRect());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void QBAudioGainMeterView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const gainmeter::Geometry g = gainmeter::geometry(width(), height(), gainDb_);

  QPainterPath pill;
  pill.addRoundedRect(g.pill, 12, 12);
  p.fillPath(pill, white(0.22));
  QPainterPath groove;
  groove.addRoundedRect(g.groove, 4, 4);
  p.fillPath(groove, Qt::black);

  // The gradient stays put over the whole groove; the clip reveals more of it as the level rises.
  const double level = gainmeter::proportionForLevelDb(displayedLevelDb_);
  if (level > 0) {
    p.save();
    p.setClipPath(groove);
    // Intersected with the groove path to keep the rounded ends: at level 0.5 a groove 200 wide
    // shows its left 100.
    p.setClipRect(QRectF(g.groove.left(), g.groove.top(), g.groove.width() * level, g.groove.height()), Qt::IntersectClip);
    QLinearGradient gradient(g.groove.topLeft(), g.groove.topRight());
    gradient.setColorAt(0, white(0.35));
    gradient.setColorAt(gainmeter::proportionForLevelDb(-2), white(0.7));
    gradient.setColorAt(1, white(0.95));
    p.fillRect(g.groove, gradient);
    p.restore();
  }

  if (knobAlpha_ > 0) {
    p.setPen(QPen(white(0.6, knobAlpha_), 1));
    p.setBrush(white(0.8, knobAlpha_));
    p.drawEllipse(g.knob);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(white(0.15, knobAlpha_));
    const QString text = gainmeter::knobText(gainDb_);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const QRectF box(g.knobCenterX - size.width() / 2, g.pill.center().y() - size.height() / 2, size.width(), size.height());
    p.drawText(box, Qt::AlignCenter, text);
  }
}

#include "moc_QBAudioGainMeterView.cpp"
