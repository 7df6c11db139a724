#pragma once

#include "captions/ReadingSpeedGauge.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "timeline/BoundaryPopoverLayout.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>

class TimelineFrameImages;

// What the boundary popover needs of the open file and the caption engine.
class BoundaryPopoverHost {
 public:
  virtual ~BoundaryPopoverHost() = default;
  // The thumbnail with the page's caption drawn over it, as it would show at that frame.
  virtual QImage compositeThumbnail(const QImage& image, const QBCaptionPagePtr& page) const = 0;
  virtual QBCaptionSettingsPtr captionSettings() const = 0;
  virtual QBCaptionStatsPtr captionStats() const = 0;
  // The open file's frame duration (the offset's frame rate); invalid without a file.
  virtual MediaTime frameDuration() const = 0;
  virtual bool isCaptionTypeOpen() const = 0;
};

// The popover a caption boundary drag shows above the caption view: the frame before and the frame
// after the dragged boundary side by side, each with the caption that would show there, the drag's
// offset, a reading-speed gauge per side and the UNDER/OVER warnings of pages that would be too
// short or too long. This is its content and anchor; a window of the user interface follows it.
// Coordinates are the popover's own (origin at the top-left, y down; the arrow stands in its bottom
// 16 points) except the anchor, which is in timeline points (x from media time 0, y up).
class BoundaryPopover : public QObject {
  Q_OBJECT

 public:
  BoundaryPopover(TimelineFrameImages* images, const BoundaryPopoverHost* host, QObject* parent = nullptr);

  // One duration warning over a thumbnail.
  struct DurationLabel {
    bool visible = false;
    QString text;  // the delta and "UNDER" or "OVER" on the next line
    QRectF frame;
  };

  // Shows the popover for a boundary at `anchor` (the edge's timeline x, the top of the caption
  // view): the two frames with their pages, laid out `separation` points apart, at offset 0, the
  // arrow's tip (at the arrow x set before) on the anchor. A popover still shown is dismissed
  // first.
  void show(const QPointF& anchor, int64_t leftFrame, int64_t rightFrame, double separation,
            const QBCaptionPagePtr& leftPage, const QBCaptionPagePtr& rightPage);
  // Lays the content out again for another separation (the labels follow their thumbnails).
  void layoutForSeparation(double separation);
  // The frames either side of the boundary: the thumbnails as stored (none until they arrive),
  // fetched with their neighbours; the gauges and warnings follow the pages.
  void updateFrames(int64_t leftFrame, int64_t rightFrame);
  void updateOffsetFrames(int64_t frames);
  void updateGauges();
  void updateDurationIndicators();
  // The arrow tip's x inside the popover, set by the drag before it shows or lays the popover out
  // again: the popover stays where it was shown and its arrow follows the dragged edge.
  void setArrowX(double x);
  // Moves the popover along x only (its bottom-left corner), as a dragged boundary carries it.
  void setOriginX(double x);
  // The pages either side, when a drag changes which pages meet at the boundary.
  void setCaptionPages(const QBCaptionPagePtr& leftPage, const QBCaptionPagePtr& rightPage);
  void dismiss();

  bool isShown() const { return shown_; }
  QPointF anchor() const { return anchor_; }
  // The popover's bottom-left corner in timeline points, fixed when it is shown: the anchor less
  // the arrow x of that moment.
  QPointF origin() const { return origin_; }
  double arrowX() const { return arrowX_; }
  double separation() const { return separation_; }
  const boundarypopover::Layout& layout() const { return layout_; }
  QSizeF thumbnailSize() const { return thumbnailSize_; }
  int64_t leftFrame() const { return leftFrame_; }
  int64_t rightFrame() const { return rightFrame_; }
  const QBCaptionPagePtr& leftPage() const { return leftPage_; }
  const QBCaptionPagePtr& rightPage() const { return rightPage_; }
  const QImage& leftImage() const { return leftImage_; }
  const QImage& rightImage() const { return rightImage_; }
  const QString& offsetText() const { return offsetText_; }
  bool gaugesVisible() const { return gaugesVisible_; }
  const readingspeed::GaugeValues& leftGauge() const { return leftGauge_; }
  const readingspeed::GaugeValues& rightGauge() const { return rightGauge_; }
  const DurationLabel& leftDurationLabel() const { return leftLabel_; }
  const DurationLabel& rightDurationLabel() const { return rightLabel_; }

 signals:
  // Shown, changed (frames, pictures, texts, layout) or hidden: the window follows.
  void changed();

 private:
  void thumbnailStored(qint64 frame);
  void placeDurationLabels();
  QImage thumbnailFor(int64_t frame, const QBCaptionPagePtr& page) const;

  TimelineFrameImages* images_;
  const BoundaryPopoverHost* host_;
  bool shown_ = false;
  QPointF anchor_;
  QPointF origin_;
  double arrowX_ = 0;
  double separation_ = 0;
  QSizeF thumbnailSize_;
  boundarypopover::Layout layout_;
  int64_t leftFrame_ = 0;
  int64_t rightFrame_ = 0;
  QBCaptionPagePtr leftPage_;
  QBCaptionPagePtr rightPage_;
  QImage leftImage_;
  QImage rightImage_;
  QString offsetText_;
  bool gaugesVisible_ = false;
  readingspeed::GaugeValues leftGauge_;
  readingspeed::GaugeValues rightGauge_;
  DurationLabel leftLabel_;
  DurationLabel rightLabel_;
};
