#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/media/MediaPlayer.h"

class DisplayRefreshSource;

// Shows the picture of a player's current item, upright, fitted to the widget on a black
// background. `readyForDisplay` turns true once the first picture of the item is there to draw.
class VideoSurfaceWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool readyForDisplay READ isReadyForDisplay NOTIFY readyForDisplayChanged)

 public:
  explicit VideoSurfaceWidget(QWidget* parent = nullptr);
  ~VideoSurfaceWidget() override;

  void setPlayer(MediaPlayer* player);
  MediaPlayer* player() const;
  bool isReadyForDisplay() const { return readyForDisplay_; }
  // Where the picture is drawn, in the widget's coordinates; empty without a picture size.
  QRectF videoRect() const;

 signals:
  void readyForDisplayChanged(bool ready);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void itemChanged();
  // Reads the picture's rotation and display size once the item is ready (its tracks are known
  // then, so reading them never waits for the file's probe).
  void readGeometry();
  void refresh(double now, double next);
  void setReady(bool ready);

  QPointer<MediaPlayer> player_;
  QMetaObject::Connection itemStatus_;
  std::shared_ptr<PlayerItemVideoOutput> output_;
  DisplayRefreshSource* refresh_ = nullptr;
  QImage frame_;
  int rotation_ = 0;
  QSizeF displaySize_;
  bool readyForDisplay_ = false;
};
