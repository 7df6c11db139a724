#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>

class AppState;
class QThreadPool;

// One second of the timeline's combined waveform, ruler and separator: a core object of the
// timeline's scene, painted by the timeline view. It draws from a snapshot of the combined
// waveform taken on the main thread, so a later build never changes what a tile is reading.
class QBTimelineWaveformTileLayer : public QObject {
  Q_OBJECT

 public:
  explicit QBTimelineWaveformTileLayer(QObject* parent = nullptr);

  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }
  // The tile's place on the timeline in points (x = the second x the points of one second).
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame) { frame_ = frame; }

  // Renders the tile now (main thread). Leaves the picture as it was without a combined waveform
  // or with no width.
  void drawWaveform();
  // Where background renders run: the timeline's pool, which its manager waits for before it
  // goes. Without one a background render is drawn at once.
  void setRenderQueue(QThreadPool* queue) { renderQueue_ = queue; }
  // Takes the snapshot here and renders on the render queue; the picture is set back on the main
  // thread, unless the tile is gone by then.
  void drawWaveformInBackground();
  // Shows a picture rendered elsewhere, from a snapshot taken on the main thread.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  // Background renders not yet set back (tests wait on it reaching 0).
  int pendingRenders() const { return pendingRenders_; }

 signals:
  void imageChanged();

 private:
  AppState* ad_ = nullptr;
  QThreadPool* renderQueue_ = nullptr;
  QRectF frame_;
  QImage image_;
  int pendingRenders_ = 0;
};
