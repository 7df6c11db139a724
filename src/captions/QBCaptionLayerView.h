#pragma once

#include <QPointer>
#include <QWidget>

#include "captions/QBCaptionLayer.h"

// Shows the caption layer over the video: a transparent widget that lets the mouse through to the
// viewer and paints the layer's last drawing. It follows the layer's frame and visibility, and
// draws the layer at its next paint when the layer asks for it.
class QBCaptionLayerView : public QWidget {
  Q_OBJECT

 public:
  explicit QBCaptionLayerView(QBCaptionLayer* layer, QWidget* parent = nullptr);
  QBCaptionLayer* layer() const { return layer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QBCaptionLayer> layer_;
};
