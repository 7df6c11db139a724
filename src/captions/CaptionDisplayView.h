#pragma once

#include <functional>

#include <QRectF>

#include "captions/ReadingSpeedGauge.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

// What the caption display asks of the window: the statistics panel under the video, the caption
// position button, the open-caption views it places, and the two dual-preview gauge panels over
// the video. The application implements it over its window; tests give their own.
class CaptionDisplayView {
 public:
  enum class Panel { Top, Bottom };

  virtual ~CaptionDisplayView() = default;

  // The statistics panel shows the page, or its placeholder for none.
  virtual void updateCaptionStatsForPage(const QBCaptionPagePtr& page) = 0;
  // The statistics panel shows a page being typed in the caption page editor (none: its bubble at
  // 0). A window without the panel ignores it.
  virtual void updateCaptionStatsForLivePage(const QBCaptionPagePtr& /*page*/) {}
  // The position button shows the page's position, or no position for none.
  virtual void updateCaptionPositionButtonForPage(const QBCaptionPagePtr& page) = 0;
  // The open-caption area overlay covers the video's rectangle and is redrawn; the preview label
  // (when there is one) is centred on the video, 10 points below its top edge.
  virtual void placeOpenCaptionViews(const QRectF& videoRect) = 0;

  // The dual preview's gauge panels: rounded dark panels in the captions view, each holding a
  // reading-speed gauge, made hidden on first use and kept.
  virtual bool hasDualPreviewPanels() const = 0;
  virtual void makeDualPreviewPanels() = 0;
  virtual void updateDualPreviewGauge(Panel panel, const readingspeed::GaugeValues& values) = 0;
  // The panel's rectangle in the captions view (y-down).
  virtual void setDualPreviewPanelFrame(Panel panel, const QRectF& frame) = 0;
  virtual void setDualPreviewPanelsHidden(bool hidden) = 0;
  virtual bool isDualPreviewTopPanelVisible() const = 0;
};

// The main player as the caption display sees it: its rate (0 when paused) and its current time
// (zero without a player). The application answers through its playback controller.
class CaptionDisplayPlayer {
 public:
  virtual ~CaptionDisplayPlayer() = default;
  virtual double rate() const = 0;
  virtual MediaTime currentTime() const = 0;

  // What the loop previews do with the player; a player without them plays no preview.
  virtual void setRate(double /*rate*/) {}
  virtual bool isMuted() const { return false; }
  virtual void setMuted(bool /*muted*/) {}
  // Seeks with zero tolerance each way; the completion (finished or superseded) runs later on the
  // main thread, never before this returns.
  virtual void seekExactlyToTime(const MediaTime& /*time*/, std::function<void(bool finished)> /*completion*/) {}
  // Where playback starts from when the user presses play.
  virtual void setPlaybackStartTime(const MediaTime& /*time*/) {}
};
