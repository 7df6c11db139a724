#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "opencaptions/QBOpenCaptionMetalLayer.h"

// The live open captions on screen: a transparent view over the video that lets the mouse through
// and shows the live layer's last picture, scaled from the layer's drawable to the view. It is
// the layer's presenter while both exist.
class QBOpenCaptionLiveView : public QWidget, public QBOpenCaptionPresenter {
 public:
  QBOpenCaptionLiveView(QBOpenCaptionMetalLayer& layer, QWidget* parent);
  ~QBOpenCaptionLiveView() override;

  // QBOpenCaptionPresenter
  bool presentTexture(const QBOpenCaptionTexture& texture) override;
  void setPresentedHidden(bool hidden) override { setVisible(!hidden); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<QBOpenCaptionMetalLayer> layer_;
  QSize drawableSize_;
  QRect inkRect_;    // in drawable pixels, rows from the top
  QImage inkImage_;  // the picture's pixels within inkRect_
};
