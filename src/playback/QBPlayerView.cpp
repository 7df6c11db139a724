/*
 * Stacks up to three child widgets over the same area: the main video surface, made at
 * construction, a selection surface made on demand, and a picture label built and deleted as
 * asked. There is no layout, so the later two take the viewer's rect when made, and resizeEvent
 * keeps all three filling it. Creation order and raise() decide what lies on top.
 */
#include "playback/QBPlayerView.h"

#include "cloud/CloudResources.h"
#include "playback/VideoSurfaceWidget.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

QBPlayerView::QBPlayerView(QWidget* parent) : PanelView(QStringLiteral("viewerView"), Qt::black, parent) {
  surface_ = new VideoSurfaceWidget(this);
  surface_->setObjectName(QStringLiteral("playerLayer"));
}

void QBPlayerView::setPlayer(MediaPlayer* player) { surface_->setPlayer(player); }

VideoSurfaceWidget* QBPlayerView::attachSelectionSurface(MediaPlayer* player) {
  if (!selectionSurface_) {
    selectionSurface_ = new VideoSurfaceWidget(this);
    selectionSurface_->setObjectName(QStringLiteral("selectionPlayerLayer"));
    selectionSurface_->setGeometry(rect());
    selectionSurface_->hide();
    // A new child lies on top; the "unsupported codec" picture stays above it.
    if (unsupportedCodec_) unsupportedCodec_->raise();
  }
  // A repeat call comes straight here and swaps the player, leaving the surface shown or hidden as
  // it was.
  selectionSurface_->setPlayer(player);
  return selectionSurface_;
}

void QBPlayerView::setSelectionSurfaceHidden(bool hidden) {
  if (selectionSurface_) selectionSurface_->setHidden(hidden);
}

void QBPlayerView::setUnsupportedCodecShown(bool shown) {
  // A new picture each time, and never two: the previous one goes first.
  delete unsupportedCodec_;
  // The QPointer went null with the delete, so returning here leaves no stale pointer for
  // resizeEvent.
  if (!shown) return;
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("unsupportedCodecLayer"));
  picture->setAlignment(Qt::AlignCenter);
  picture->setScaledContents(true);
  picture->setStyleSheet(QStringLiteral("background: black;"));
  if (const ImagePtr image = cloudResources::imageNamed(QStringLiteral("unsupported codec")))
    picture->setPixmap(QPixmap::fromImage(*image));
  picture->setGeometry(rect());
  // A child added to a parent already on screen stays hidden until it is shown.
  picture->show();
  picture->raise();
  unsupportedCodec_ = picture;
}

void QBPlayerView::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  surface_->setGeometry(rect());
  if (selectionSurface_) selectionSurface_->setGeometry(rect());
  if (unsupportedCodec_) unsupportedCodec_->setGeometry(rect());
}

#include "moc_QBPlayerView.cpp"
