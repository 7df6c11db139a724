#pragma once

#include <QObject>

// The timeline as the caption engine sees its page and word views. The timeline sets one on the
// captions manager when it builds its views; until then there are no views to take away.
class CaptionTimelineViews {
 public:
  virtual ~CaptionTimelineViews() = default;

  // Takes a page or word view off the timeline.
  virtual void removeViewFromTimeline(QObject* view) = 0;
  // Whether the view is on the timeline now (someone may be looking at it).
  virtual bool isViewInHierarchy(QObject* /*view*/) const { return false; }
  // Asks for the view to be drawn again.
  virtual void setViewNeedsDisplay(QObject* /*view*/) {}
};
