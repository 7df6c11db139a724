#pragma once

#include "widgets/PanelViews.h"

#include <QLabel>
#include <QPointer>

class MediaPlayer;
class VideoSurfaceWidget;

// The video viewer: the main player's picture, and over it, when the media's picture cannot be
// shown, the "unsupported codec" picture. The selection player's picture lies between the two. The caption views lie above the viewer in the window.
class QBPlayerView : public PanelView {
  Q_OBJECT

 public:
  explicit QBPlayerView(QWidget* parent = nullptr);

  // Where the player's picture is drawn (the player layer).
  VideoSurfaceWidget* surface() const { return surface_; }
  void setPlayer(MediaPlayer* player);
  // The selection player's picture: above the main one, below the "unsupported codec" picture.
  // Made hidden by the first call, which gives it `player`; later calls point it at `player`.
  VideoSurfaceWidget* attachSelectionSurface(MediaPlayer* player);
  VideoSurfaceWidget* selectionSurface() const { return selectionSurface_; }
  void setSelectionSurfaceHidden(bool hidden);
  // Shows the picture over the video, replacing one already shown, or removes it.
  void setUnsupportedCodecShown(bool shown);
  QLabel* unsupportedCodecPicture() const { return unsupportedCodec_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  VideoSurfaceWidget* surface_ = nullptr;
  VideoSurfaceWidget* selectionSurface_ = nullptr;
  QPointer<QLabel> unsupportedCodec_;
};
