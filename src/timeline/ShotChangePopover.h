#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>

class TimelineFrameImages;

// The popover of a pressed or dragged shot-change line: the frame before the cut and the frame at
// it, side by side, above the line. It shows only once both thumbnails are stored; until then the
// request waits (logged once), follows the drag to the latest frame and is shown when the last of
// them arrives. This is its content and place; a window of the user interface follows it.
// Coordinates: the popover's own, origin at the top-left, y down; screen x for the placement.
namespace shotchangepopover {

// The frame shown before a cut at `frame`: the one before it, or 0 for a cut at 0 or 1.
int64_t beforeFrame(int64_t frame);
// (2w + 12) x (h + 26) for thumbnails w x h: 5 points round the pictures, 2 between them, and the
// 16-point arrow below.
QSizeF contentSize(const QSizeF& thumbnail);
QRectF leftImageFrame(const QSizeF& thumbnail);
QRectF rightImageFrame(const QSizeF& thumbnail);

// Centred over the line at screen x `lineX`, kept inside the screen's visible span [left, right];
// the arrow points at the line from wherever the popover ends up.
struct Placement {
  double x = 0;
  double arrowX = 0;
};
Placement place(double lineX, double width, double screenLeft, double screenRight);

}  // namespace shotchangepopover

class ShotChangePopover : public QObject {
  Q_OBJECT

 public:
  explicit ShotChangePopover(TimelineFrameImages* images, QObject* parent = nullptr);

  // Shows the popover for a cut at `frame` from a line view, or defers it until both thumbnails
  // are stored (then the latest frame asked for is shown).
  void showFromView(QObject* lineView, int64_t frame);
  // The drag moved the cut: the pictures follow (none where a thumbnail is missing) and a waiting
  // popover takes the new frame.
  void updateForFrame(int64_t frame);
  // Hides it and forgets a waiting one.
  void dismiss();

  bool isShown() const { return shown_; }
  bool isPending() const { return !pendingView_.isNull(); }
  int64_t pendingFrame() const { return pendingFrame_; }
  QObject* sourceView() const { return sourceView_; }
  int64_t beforeFrame() const { return beforeFrame_; }
  int64_t shotFrame() const { return shotFrame_; }
  const QImage& leftImage() const { return leftImage_; }
  const QImage& rightImage() const { return rightImage_; }
  QSizeF contentSize() const { return contentSize_; }
  QSizeF thumbnailSize() const { return thumbnailSize_; }
  // Where the arrow points, in timeline points (x from media time 0, y up): the cut's x on the
  // top of the line view. The owner says how a view and a frame map there; without it, the origin.
  using AnchorResolver = std::function<QPointF(QObject* lineView, int64_t frame)>;
  void setAnchorResolver(AnchorResolver resolver) { anchorResolver_ = std::move(resolver); }
  QPointF anchor() const { return anchor_; }

 signals:
  // Shown, changed (frames, pictures) or hidden: the window follows.
  void changed();

 private:
  void thumbnailStored(qint64 frame);

  TimelineFrameImages* images_;
  bool shown_ = false;
  QPointer<QObject> sourceView_;
  QPointer<QObject> pendingView_;
  int64_t pendingFrame_ = 0;
  int64_t beforeFrame_ = 0;
  int64_t shotFrame_ = 0;
  QImage leftImage_;
  QImage rightImage_;
  QSizeF thumbnailSize_;
  QSizeF contentSize_;
  AnchorResolver anchorResolver_;
  QPointF anchor_;
};
