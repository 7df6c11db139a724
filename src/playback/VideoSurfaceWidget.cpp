/*
 * Pulls pictures from the player's current item at the display's pace and paints the latest one.
 * Each change of player or item goes through itemChanged, which drops the old item's state and
 * attaches a new output. From then on refresh fetches frames and readGeometry supplies rotation
 * and size, independently of each other.
 */
#include "playback/VideoSurfaceWidget.h"

#include "platform/media/DisplayRefreshSource.h"
#include "platform/media/MediaPlayer.h"
#include "playback/VideoGeometry.h"

#include <QPainter>

VideoSurfaceWidget::VideoSurfaceWidget(QWidget* parent) : QWidget(parent) {
  // paintEvent fills the whole widget black first, so Qt need not erase it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  refresh_ = new DisplayRefreshSource([this](double now, double next) { refresh(now, next); }, this);
}

VideoSurfaceWidget::~VideoSurfaceWidget() = default;

MediaPlayer* VideoSurfaceWidget::player() const { return player_; }

void VideoSurfaceWidget::setPlayer(MediaPlayer* player) {
  if (player_) disconnect(player_, nullptr, this, nullptr);
  player_ = player;
  if (player_) connect(player_, &MediaPlayer::currentItemChanged, this, &VideoSurfaceWidget::itemChanged);
  itemChanged();
}

void VideoSurfaceWidget::itemChanged() {
  disconnect(itemStatus_);
  output_.reset();
  frame_ = QImage();
  rotation_ = 0;
  displaySize_ = QSizeF();
  // Lowered before the new item is attached, so listeners see the change even when one item
  // directly follows another.
  setReady(false);
  auto item = player_ ? player_->currentItem() : nullptr;
  if (item) {
    output_ = std::make_shared<PlayerItemVideoOutput>();
    item->addOutput(output_);
    itemStatus_ = connect(item.get(), &MediaPlayerItem::statusChanged, this, &VideoSurfaceWidget::readGeometry);
    // The item may be ready already, in which case no status change would bring the geometry.
    readGeometry();
    refresh_->start();
  } else {
    refresh_->stop();
  }
  update();
}

void VideoSurfaceWidget::readGeometry() {
  auto item = player_ ? player_->currentItem() : nullptr;
  if (!item || item->status() != MediaPlayerItem::Status::ReadyToPlay) return;
  const auto videos = item->asset()->tracksWithMediaType(MediaType::Video);
  if (videos.empty()) return;
  rotation_ = videos.front()->preferredTransform.rotationDegreesClockwise();
  displaySize_ = videogeometry::displaySize(videos.front()->naturalSize, videos.front()->preferredTransform);
  update();
}

void VideoSurfaceWidget::refresh(double, double next) {
  if (!output_) return;
  // Asks for the picture due at the coming refresh, not the current one, since that is when it can
  // be seen.
  const MediaTime t = output_->itemTimeForHostTime(next);
  if (!t.isValid() || !output_->hasNewPixelBufferForItemTime(t)) return;
  if (auto f = output_->copyPixelBufferForItemTime(t)) {
    frame_ = f->image;
    update();
    // Raised only once a frame is stored; later frames emit nothing, as setReady ignores an
    // unchanged value.
    setReady(true);
  }
}

void VideoSurfaceWidget::setReady(bool ready) {
  if (ready == readyForDisplay_) return;
  readyForDisplay_ = ready;
  emit readyForDisplayChanged(ready);
}

QRectF VideoSurfaceWidget::videoRect() const { return videogeometry::aspectFitRect(displaySize_, QRectF(rect())); }

void VideoSurfaceWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (frame_.isNull()) return;
  const QRectF target = videoRect();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.translate(target.center());
  p.rotate(rotation_);
  const bool quarter = rotation_ == 90 || rotation_ == 270;
  // The target is upright but the image is drawn in turned coordinates, so a quarter turn swaps
  // the sides: a 90 x 160 target takes a 160 x 90 image.
  const QSizeF drawn = quarter ? target.size().transposed() : target.size();
  p.drawImage(QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()), frame_);
}

#include "moc_VideoSurfaceWidget.cpp"
