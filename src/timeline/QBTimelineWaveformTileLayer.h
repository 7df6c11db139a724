#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class AppState;

// One second of the timeline's combined waveform, ruler and separator. The timeline makes one per
// visible second; drawWaveform paints it from a snapshot of the combined waveform taken on the
// main thread, so a later build never changes what a tile is reading.
class QBTimelineWaveformTileLayer : public QWidget {
  Q_OBJECT

 public:
  explicit QBTimelineWaveformTileLayer(QWidget* parent = nullptr);

  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }
  // The tile's place on the timeline in points (x = the second x the points of one second).
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame);

  // Renders the tile now (main thread). Leaves the picture as it was without a combined waveform
  // or with no width.
  void drawWaveform();
  // Shows a picture rendered elsewhere, from a snapshot taken on the main thread.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppState* ad_ = nullptr;
  QRectF frame_;
  QImage image_;
};
