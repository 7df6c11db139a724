/*
 * Keeps a copy of the inked pixels of the last texture the layer presented and scales it to the
 * widget's current size at paint time, so a resize stretches that picture until a new one arrives.
 */
#include "opencaptions/QBOpenCaptionLiveView.h"

#include <QPainter>

QBOpenCaptionLiveView::QBOpenCaptionLiveView(QBOpenCaptionMetalLayer& layer, QWidget* parent)
    : QWidget(parent), layer_(&layer) {
  setObjectName(QStringLiteral("openCaptionLiveView"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  layer.setContentsScale(devicePixelRatioF());
  layer.setPresenter(this);
}

QBOpenCaptionLiveView::~QBOpenCaptionLiveView() {
  if (layer_) layer_->setPresenter(nullptr);
}

bool QBOpenCaptionLiveView::presentTexture(const QBOpenCaptionTexture& texture) {
  if (texture.pixels.isNull()) return false;
  // Only the inked part is kept: the layer writes the texture again for a later frame.
  drawableSize_ = texture.pixels.size();
  inkRect_ = texture.inkRect;
  // The empty case is kept apart because QImage::copy with a null rectangle would copy the whole
  // texture.
  inkImage_ = inkRect_.isEmpty() ? QImage() : texture.pixels.copy(inkRect_);
  update();
  return true;
}

void QBOpenCaptionLiveView::paintEvent(QPaintEvent*) {
  if (inkImage_.isNull() || drawableSize_.isEmpty()) return;
  const double sx = width() / double(drawableSize_.width());
  const double sy = height() / double(drawableSize_.height());
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // With a drawable 1920 wide and a view 960 wide, sx is 0.5 and ink at x 200 is drawn at 100.
  painter.drawImage(QRectF(inkRect_.x() * sx, inkRect_.y() * sy, inkRect_.width() * sx, inkRect_.height() * sy),
                    inkImage_);
}

void QBOpenCaptionLiveView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (layer_) layer_->setContentsScale(devicePixelRatioF());
}
