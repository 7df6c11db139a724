/*
 * Paints a horizontal track and, over its left part, the played portion, whose width follows the
 * proportion held by ScrubView.
 */
#include "playback/QBScrubBar.h"

#include <QPainter>

QBScrubBar::QBScrubBar(QWidget* parent) : ScrubView(scrub::View::Bar, QStringLiteral("scrubBar"), parent) {}

void QBScrubBar::setIsForFullScreenViewer(bool value) {
  isForFullScreenViewer_ = value;
  update();
}

void QBScrubBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double w = width();
  const auto grey = [](double white) { return QColor::fromRgbF(white, white, white); };
  // The track is a 10-point band, 10 points from the top.
  p.fillRect(QRectF(0, 10, w, 10), grey(scrub::trackGrey(isForPendingFiles(), isForFullScreenViewer_)));
  // Painted after the track so that it covers it: at proportion 0.25 in a bar 400 wide it spans x
  // from 0 to 100.
  p.fillRect(QRectF(0, 10, w * proportionValue(), 10), grey(scrub::kPlayedGrey));
}

#include "moc_QBScrubBar.cpp"
