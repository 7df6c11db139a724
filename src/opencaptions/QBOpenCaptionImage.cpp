#include "opencaptions/QBOpenCaptionImage.h"

#include "opencaptions/OpenCaptionPixels.h"

#include <QPainter>

QImage QBOpenCaptionImage::toFrame(QSize size) const {
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  if (frame.isNull()) return frame;
  frame.fill(Qt::transparent);
  drawOnto(frame);
  return frame;
}

void QBOpenCaptionImage::drawOnto(QImage& frame) const {
  if (isNull() || frame.isNull()) return;
  if (frame.format() == QImage::Format_ARGB32_Premultiplied) {
    // Plain loops: the paint engine would hand a large blend to its thread pool in pieces.
    openCaptionPixels::Stack::blendOnto(frame, *this);
    return;
  }
  // The picture's top row lies at frame height - (origin y + height) from the frame's top.
  const QPoint topLeft(origin.x(), frame.height() - origin.y() - image.height());
  const QRect target = QRect(topLeft, image.size()).intersected(frame.rect());
  if (target.isEmpty()) return;
  QPainter painter(&frame);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(target.topLeft(), image, target.translated(-topLeft));
}
