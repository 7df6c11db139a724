/*
 * Puts a caption layer's picture on screen. The layer's signals move, show or hide this widget or
 * ask for a repaint, and the paint event first makes any drawing that is due, then copies the
 * contents.
 */
#include "captions/QBCaptionLayerView.h"

#include <QPainter>

#include "captions/QBCaptionLayer.h"

QBCaptionLayerView::QBCaptionLayerView(QBCaptionLayer* layer, QWidget* parent) : QWidget(parent), layer_(layer) {
  setObjectName(QStringLiteral("captionLayer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  // The signals report only later changes, so the present visibility and frame are read here once.
  setHidden(layer->isHidden());
  if (!layer->frame().isEmpty()) setGeometry(layer->frame().toAlignedRect());
  connect(layer, &QBCaptionLayer::hiddenChanged, this, &QWidget::setHidden);
  connect(layer, &QBCaptionLayer::frameChanged, this, [this](const QRectF& frame) { setGeometry(frame.toAlignedRect()); });
  connect(layer, &QBCaptionLayer::displayNeeded, this, [this] { update(); });
  connect(layer, &QBCaptionLayer::contentsChanged, this, [this] { update(); });
}

void QBCaptionLayerView::paintEvent(QPaintEvent*) {
  if (!layer_) return;
  // A drawing asked for since the last paint is made now, at the widget's scale; the layer's
  // signals would only ask for this paint again.
  const QSignalBlocker quiet(layer_.data());
  // The contents were drawn for another pixel ratio, as when the window moves to a different
  // screen; the new scale must be set before displayIfNeeded() draws.
  if (layer_->contentsScale() != devicePixelRatioF()) {
    layer_->setContentsScale(devicePixelRatioF());
    layer_->setNeedsDisplay();
  }
  layer_->displayIfNeeded();
  QPainter painter(this);
  if (!layer_->contents().isNull()) painter.drawImage(QPointF(0, 0), layer_->contents());
}

#include "moc_QBCaptionLayerView.cpp"
