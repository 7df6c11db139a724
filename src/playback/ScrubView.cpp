/*
 * Feeds left-button mouse events to a scrub::Drag as proportions of the view's width. The owner is
 * looked up at the press alone; the drag then keeps it until it ends.
 */
#include "playback/ScrubView.h"

#include "widgets/Icons.h"

#include <QMouseEvent>

ScrubView::ScrubView(scrub::View view, const QString& objectName, QWidget* parent) : QWidget(parent), drag_(view) {
  setObjectName(objectName);
  setCursor(Icons::cursorNamed(QStringLiteral("cursor-scrub")));
}

void ScrubView::setIsForPendingFiles(bool value) {
  isForPendingFiles_ = value;
  update();
}

void ScrubView::setProportionValue(float value) {
  proportionValue_ = value;
  update();
}

double ScrubView::proportionOf(const QMouseEvent* event) const {
  return scrub::proportionAt(event->position().x(), width());
}

void ScrubView::mousePressEvent(QMouseEvent* event) {
  scrub::Owner* owner = owners_.ownerFor(isForPendingFiles_);
  // A second press during a drag is ignored, as it would overwrite the remembered playing state
  // with that of the paused player.
  if (event->button() != Qt::LeftButton || !owner || drag_.isDragging()) return;
  drag_.press(*owner, proportionOf(event));
}

void ScrubView::mouseMoveEvent(QMouseEvent* event) {
  // After the main player lost its item the drag is over: later moves change nothing.
  if (drag_.isDragging() && (event->buttons() & Qt::LeftButton)) drag_.move(proportionOf(event));
}

void ScrubView::mouseReleaseEvent(QMouseEvent* event) {
  // Does nothing without a running drag.
  if (event->button() == Qt::LeftButton) drag_.release();
}

#include "moc_ScrubView.cpp"
