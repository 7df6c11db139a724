#pragma once

// The timeline's main edit: a caption boundary dragged with the mouse. The press on a caption view
// decides once what moves (a line split inside the page, words across the seam to the neighbouring
// page, a join of two pages, or one edge of the page); the moves change the pages live, with the
// video, the popover, the gauges and the guides following; the release commits, saving the changed
// pages in one update and registering one undo step that puts back the records taken at the press.
// Positions are timeline points (x from media time 0, y up). Main thread only.

#include "model/QBModelFwd.h"
#include "timeline/BoundarySnapping.h"
#include "timeline/TimelineMouse.h"

#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QBTimelineManager;
class QBTimelineCaptionView;
class CaptionEditingController;
class QBCaptionsManager;

class QBCaptionBoundaryDrag : public timelinemouse::Drag {
 public:
  enum class Mode { LineSplit, WordSeam, Join, SingleEdge };

  // Within this distance of an edge (points) a press on a page touching its neighbour joins them.
  static constexpr double joinRadius = 8;
  // The popover's separation for a single edge, and what a join adds to its own.
  static constexpr double singleEdgeSeparation = 4;
  static constexpr double joinSeparationExtra = 4;

  // The drag a press at `point` on the view starts, or none: no page, a file only viewed, a line
  // split of a page under two words, a press in the line-strip band off a same-speaker seam, a seam
  // without splits, or a press outside an edge zone.
  static std::unique_ptr<QBCaptionBoundaryDrag> begin(QBTimelineManager& manager, QBTimelineCaptionView* view,
                                                      const QPointF& point);
  ~QBCaptionBoundaryDrag() override;

  void move(const QPointF& point) override;
  // Ends the drag: commits what changed (or puts the pages back when nothing is to be saved) and
  // runs the common ending. A second release does nothing.
  void release(const QPointF& point) override;

  Mode mode() const { return mode_; }
  bool started() const { return started_; }
  // A single edge drag that turned into a join with its neighbour.
  bool joined() const { return joined_; }
  bool finished() const { return finished_; }
  // The pages the drag may change: the page, and the neighbour of a join, seam or possible join.
  const QBCaptionPagePtr& page() const { return page_; }
  const QBCaptionPagePtr& leftPage() const { return left_; }
  const QBCaptionPagePtr& rightPage() const { return right_; }
  // The last applied frame (joins and edges) or seam delta; none before the first.
  std::optional<qint64> lastApplied() const { return lastApplied_; }
  // The undo step's name for the mode.
  static QString actionName(Mode mode);

 private:
  QBCaptionBoundaryDrag(QBTimelineManager& manager, QBTimelineCaptionView* view, Mode mode);
  bool beginLineSplit(qsizetype leftLine, qsizetype rightLine);
  bool beginWordSeam(QBTimelineCaptionView* left, QBTimelineCaptionView* right);
  void beginJoin(bool startEdge, const QBCaptionPagePtr& neighbour);
  void beginSingleEdge(bool startEdge);
  void moveLineSplit(const QPointF& point);
  void moveWordSeam(const QPointF& point);
  void moveJoin(const QPointF& point);
  void moveSingleEdge(const QPointF& point);
  void turnIntoJoin();
  void releaseLineSplit();
  void releaseWordSeam();
  void releaseEdge();
  void commonEnding();
  // The press frame passed by one frame's width: from then on every move counts.
  bool passedStartThreshold(double x);
  // Moves the popover window along x by the frame's distance from the pressed edge.
  void movePopoverToFrame(qint64 frame);
  void refreshPage(const QBCaptionPagePtr& page) const;
  // Saves the pages in one update, recomputes the statistics and registers the undo step.
  void commit(const std::vector<QBCaptionPagePtr>& pages);
  // Puts every page the drag touched back from its press record, in memory only.
  void putPagesBack();
  double pointsPerFrame() const;

  QBTimelineManager& manager_;
  QPointer<QBTimelineCaptionView> view_;
  QPointer<QBTimelineCaptionView> neighbourView_;
  Mode mode_;
  QBCaptionsManager* captions_ = nullptr;
  CaptionEditingController* editing_ = nullptr;
  QBCaptionPagePtr page_;
  QBCaptionPagePtr left_;
  QBCaptionPagePtr right_;
  QBCaptionPagePtr neighbour_;
  struct Snapshots;
  std::unique_ptr<Snapshots> snapshots_;
  boundarysnap::SnapContext context_;
  qint64 minGap_ = 0;
  double separation_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool startEdge_ = false;
  bool mayJoin_ = false;
  bool joined_ = false;
  qint64 pressFrame_ = 0;
  qint64 limit_ = 0;
  double edgeX_ = 0;
  double popoverOriginX_ = 0;
  std::optional<qint64> lastApplied_;
  // The line split.
  qsizetype leftLine_ = -1;
  qsizetype rightLine_ = -1;
  QBWordPtr pressSplitWord_;
  QBWordPtr appliedSplitWord_;
  // The word seam.
  QBWordPtr pressRightFirstWord_;
  std::vector<boundarysnap::SeamSnapState> seamStates_;
};
