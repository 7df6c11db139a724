/*
 * Paints a single full-height playhead line, placed from ScrubView's proportion and dimmed
 * according to the active flag.
 */
#include "playback/QBScrubWaveforms.h"

#include <QPainter>

QBScrubWaveforms::QBScrubWaveforms(QWidget* parent)
    : ScrubView(scrub::View::Waveforms, QStringLiteral("scrubWaveforms"), parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void QBScrubWaveforms::setIsActive(bool value) {
  isActive_ = value;
  update();
}

QRectF QBScrubWaveforms::lineRect() const {
  return {scrub::overlayLineX(proportionValue(), width()), 0, scrub::kOverlayLineWidth, static_cast<double>(height())};
}

void QBScrubWaveforms::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor colour = brandColor_;
  // Multiplying keeps the colour's own transparency: an alpha of 0.8 at a line strength of 0.5
  // gives 0.4.
  colour.setAlphaF(static_cast<float>(colour.alphaF() * scrub::overlayLineAlpha(isActive_)));
  p.fillRect(lineRect(), colour);
}

#include "moc_QBScrubWaveforms.cpp"
