#include "timeline/TimelinePopoverWindows.h"

#include "captions/CaptionDisplayStyle.h"
#include "captions/QBCaptionStatsViewController.h"
#include "captions/QBReadingSpeedGaugeView.h"
#include "timeline/BoundaryPopover.h"
#include "timeline/QBTimeline.h"
#include "timeline/ShotChangePopover.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cmath>

TimelinePopoverWindow::TimelinePopoverWindow(QBTimeline* timeline)
    // The tool-tip type is the one kind of window that no platform activates when it shows (an
    // activated popover would take the main window's activation and so end the drag that showed
    // it), and that is placed next to its parent even where windows cannot place themselves.
    : QWidget(timeline ? timeline->window() : nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      timeline_(timeline) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void TimelinePopoverWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  background_.setSize(size());
  background_.draw(painter);
  paintContent(painter);
}

QPointF TimelinePopoverWindow::globalPointForTimelinePoint(const QPointF& point) const {
  if (!timeline_) return point;
  const QPointF local = timeline_->widgetPointForTimelinePoint(point);
  // mapToGlobal of a QPointF keeps the fraction of an item lying between whole points.
  return timeline_->mapToGlobal(local);
}

QRectF TimelinePopoverWindow::screenVisibleFrame() const {
  const QScreen* screen = timeline_ ? timeline_->screen() : nullptr;
  return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

void TimelinePopoverWindow::drawImageFitted(QPainter& painter, const QImage& image, const QRectF& frame) {
  if (image.isNull() || frame.isEmpty()) return;
  QSizeF fitted = image.size();
  fitted.scale(frame.size(), Qt::KeepAspectRatio);
  QRectF target(QPointF(0, 0), fitted);
  target.moveCenter(frame.center());
  painter.drawImage(target, image);
}

// --- The shot-change popover ---

ShotChangePopoverWindow::ShotChangePopoverWindow(ShotChangePopover* popover, QBTimeline* timeline)
    : TimelinePopoverWindow(timeline), popover_(popover) {
  setObjectName(QStringLiteral("shotChangePopoverWindow"));
  connect(popover, &ShotChangePopover::changed, this, &ShotChangePopoverWindow::follow);
}

void ShotChangePopoverWindow::follow() {
  if (!popover_ || !popover_->isShown()) {
    hide();
    return;
  }
  const QSizeF content = popover_->contentSize();
  resize(content.toSize());
  // Centred over the line, kept inside the screen; the arrow points at the line from there.
  const QPointF anchor = globalPointForTimelinePoint(popover_->anchor());
  const QRectF screen = screenVisibleFrame();
  const shotchangepopover::Placement placed =
      shotchangepopover::place(anchor.x(), content.width(), screen.left(), screen.left() + screen.width());
  background_.setArrowX(placed.arrowX);
  move(int(std::lround(placed.x)), int(std::lround(anchor.y() - content.height())));
  show();
  raise();
  update();
}

void ShotChangePopoverWindow::paintContent(QPainter& painter) {
  if (!popover_) return;
  const QSizeF thumbnail = popover_->thumbnailSize();
  drawImageFitted(painter, popover_->leftImage(), shotchangepopover::leftImageFrame(thumbnail));
  drawImageFitted(painter, popover_->rightImage(), shotchangepopover::rightImageFrame(thumbnail));
}

// --- The boundary popover ---

BoundaryPopoverWindow::BoundaryPopoverWindow(BoundaryPopover* popover, QBTimeline* timeline)
    : TimelinePopoverWindow(timeline), popover_(popover) {
  setObjectName(QStringLiteral("boundaryPopoverWindow"));
  offset_ = new QLabel(this);
  offset_->setObjectName(QStringLiteral("boundaryPopoverOffsetLabel"));
  offset_->setAlignment(Qt::AlignCenter);
  offset_->setFont(captionstyle::boldSystemFont(15));
  offset_->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
  leftGauge_ = new QBReadingSpeedGaugeView(this);
  rightGauge_ = new QBReadingSpeedGaugeView(this);
  // The gauges take the widths the layout gives them.
  for (QWidget* gauge : {static_cast<QWidget*>(leftGauge_), static_cast<QWidget*>(rightGauge_)}) {
    gauge->setMinimumSize(0, 0);
    gauge->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  leftDuration_ = QBCaptionStatsViewController::makeDurationLabel(QStringLiteral("boundaryPopoverLeftDurationLabel"), this);
  rightDuration_ =
      QBCaptionStatsViewController::makeDurationLabel(QStringLiteral("boundaryPopoverRightDurationLabel"), this);
  for (QLabel* label : {leftDuration_, rightDuration_}) label->setWordWrap(true);
  connect(popover, &BoundaryPopover::changed, this, &BoundaryPopoverWindow::follow);
}

void BoundaryPopoverWindow::follow() {
  if (!popover_ || !popover_->isShown()) {
    hide();
    return;
  }
  const boundarypopover::Layout& layout = popover_->layout();
  resize(layout.content.toSize());
  const auto place = [](QWidget* widget, const QRectF& frame) { widget->setGeometry(frame.toAlignedRect()); };
  place(offset_, layout.offsetLabel);
  offset_->setText(popover_->offsetText());
  place(leftGauge_, layout.leftGauge);
  place(rightGauge_, layout.rightGauge);
  leftGauge_->setValues(popover_->leftGauge());
  rightGauge_->setValues(popover_->rightGauge());
  leftGauge_->setVisible(popover_->gaugesVisible());
  rightGauge_->setVisible(popover_->gaugesVisible());
  const auto label = [&](QLabel* widget, const BoundaryPopover::DurationLabel& model) {
    place(widget, model.frame);
    widget->setText(model.text);
    widget->setVisible(model.visible);
  };
  label(leftDuration_, popover_->leftDurationLabel());
  label(rightDuration_, popover_->rightDurationLabel());
  background_.setArrowX(popover_->arrowX());
  // Shown with the arrow's tip on the top of the caption view at the edge; it stays there while the
  // drag moves the arrow and widens the content.
  const QPointF origin = globalPointForTimelinePoint(popover_->origin());
  move(int(std::lround(origin.x())), int(std::lround(origin.y() - layout.content.height())));
  show();
  raise();
  update();
}

void BoundaryPopoverWindow::paintContent(QPainter& painter) {
  if (!popover_) return;
  drawImageFitted(painter, popover_->leftImage(), popover_->layout().leftThumbnail);
  drawImageFitted(painter, popover_->rightImage(), popover_->layout().rightThumbnail);
}

#include "moc_TimelinePopoverWindows.cpp"
