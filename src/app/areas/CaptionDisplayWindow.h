#pragma once

#include <QPointer>

#include "captions/CaptionDisplayView.h"
#include "captions/QBCaptionLayerView.h"
#include "captions/QBReadingSpeedGaugeView.h"

class AppState;
class MainWindow;
class PlaybackController;
class QBCaptionsManager;
class QBOpenCaptionLiveView;
class QBOpenCaptionMetalLayer;
class QWidget;

// The window's side of the caption display: the layer's widget inside the captions view, the
// statistics panel, the position button, the open-caption views and the dual-preview gauge
// panels; and the main player through the playback controller. Made at launch and handed to the
// caption engine.
class CaptionDisplayWindow : public CaptionDisplayView, public CaptionDisplayPlayer {
 public:
  CaptionDisplayWindow(MainWindow& window, AppState& state, QBCaptionsManager& captionsManager,
                       PlaybackController& playback);
  ~CaptionDisplayWindow() override;

  QBCaptionLayerView* layerView() const { return layerView_; }
  // Shows the live open-caption layer over the video, above the closed-caption layer and under
  // the open-caption area overlay.
  void showOpenCaptionLayer(QBOpenCaptionMetalLayer& layer);
  QBOpenCaptionLiveView* openCaptionLiveView() const;
  QWidget* dualPreviewPanel(Panel panel) const;
  QBReadingSpeedGaugeView* dualPreviewGauge(Panel panel) const;

  // CaptionDisplayView
  void updateCaptionStatsForPage(const QBCaptionPagePtr& page) override;
  void updateCaptionStatsForLivePage(const QBCaptionPagePtr& page) override;
  void updateCaptionPositionButtonForPage(const QBCaptionPagePtr& page) override;
  void placeOpenCaptionViews(const QRectF& videoRect) override;
  bool hasDualPreviewPanels() const override;
  void makeDualPreviewPanels() override;
  void updateDualPreviewGauge(Panel panel, const readingspeed::GaugeValues& values) override;
  void setDualPreviewPanelFrame(Panel panel, const QRectF& frame) override;
  void setDualPreviewPanelsHidden(bool hidden) override;
  bool isDualPreviewTopPanelVisible() const override;

  // CaptionDisplayPlayer
  double rate() const override;
  MediaTime currentTime() const override;
  void setRate(double rate) override;
  bool isMuted() const override;
  void setMuted(bool muted) override;
  void seekExactlyToTime(const MediaTime& time, std::function<void(bool finished)> completion) override;
  void setPlaybackStartTime(const MediaTime& time) override;

 private:
  MainWindow& window_;
  AppState& state_;
  QBCaptionsManager& captionsManager_;
  PlaybackController& playback_;
  QPointer<QBCaptionLayerView> layerView_;
  QPointer<QBOpenCaptionLiveView> openCaptionLiveView_;
  QPointer<QWidget> topPanel_;
  QPointer<QWidget> bottomPanel_;
  QPointer<QBReadingSpeedGaugeView> topGauge_;
  QPointer<QBReadingSpeedGaugeView> bottomGauge_;
};
