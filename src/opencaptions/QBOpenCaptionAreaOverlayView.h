#pragma once

#include "model/QBModelFwd.h"
#include "opencaptions/OpenCaptionAreaOverlay.h"
#include "widgets/PanelViews.h"

#include <QPointer>

class QBCaptionsManager;
class QBOpenCaptionAreaEdgeBands;

// The overlay over the video that shows where open captions may go: the picture outside the safe
// area dimmed, the caption area outlined in white and black dashes, and, over the custom area of a
// file that may be edited, edges that are dragged to shape it. The decisions are those of
// OpenCaptionAreaOverlay.h; this view turns its y-up coordinates over and draws.
//
// The overlay itself lets every click through to the views below. The mouse is taken only by a
// sibling stacked above it, masked to the 12-point bands over the editable edges, which hands the
// presses, drags and releases back to the overlay.
class QBOpenCaptionAreaOverlayView : public PanelView {
  Q_OBJECT

 public:
  explicit QBOpenCaptionAreaOverlayView(QWidget* parent = nullptr);
  ~QBOpenCaptionAreaOverlayView() override;

  void setManager(QBCaptionsManager* manager);
  bool isEditable() const;
  // The area drawn: the working copy during a drag, else the file's.
  QBOpenCaptionAreaPtr displayedArea() const;
  areaoverlay::Edge draggingEdge() const { return draggingEdge_; }
  bool isDragging() const { return draggingArea_ != nullptr; }
  // The bands that take the mouse (in this view's y-down coordinates); empty while not editable.
  QRegion edgeBandRegion() const;

  // The mouse in this view's y-down coordinates, from the bands; `snapOff` while the snap key is held.
  bool pressAt(QPointF point);
  void dragTo(QPointF point, bool snapOff);
  void releaseAt();

 public slots:
  // Draws again and brings the bands in line with the area and the editing state.
  void update();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointF yUp(QPointF point) const { return QPointF(point.x(), height() - point.y()); }
  QRectF yDown(const QRectF& rect) const;
  void syncEdgeBands();

  QPointer<QBCaptionsManager> manager_;
  QBOpenCaptionAreaPtr draggingArea_;
  areaoverlay::Edge draggingEdge_ = areaoverlay::Edge::None;
  QPointF draggingPoint_;  // y-up
  QPointer<QBOpenCaptionAreaEdgeBands> bands_;
};
