#pragma once

#include "model/QBColor.h"
#include "model/QBModelFwd.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

class AppState;
class QPainter;

#include <memory>
#include <optional>

// What the timeline shows the manager needs to know about: the surface it slides on and the core
// objects of its scene. The one widget (the timeline view) paints these; nothing here needs a
// display, so the tiling, the reloads and the hit tests are tested without one.

// The surface the timeline slides on: the x of media time 0 relative to the visible panel (the
// visible left edge lies at minus it), the width of the whole timeline and of the visible panel,
// and half the width of the window, where the playhead stands.
class TimelineSurface {
 public:
  virtual ~TimelineSurface() = default;
  virtual double origin() const = 0;
  virtual void setOrigin(double origin) = 0;
  virtual double width() const = 0;
  virtual void setWidth(double width) = 0;
  virtual double visibleWidth() const = 0;
  virtual double halfWindowWidth() const = 0;
};

class QBTimelineTileView;

// A view of the scene: a frame in its tile's coordinates (y up from the tile's bottom) and a mark
// that asks for it to be drawn again.
class QBTimelineItemView : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame) { frame_ = frame; }
  QBTimelineTileView* tile() const;

  // Draws the view into a painter whose origin is the view's top-left corner, y down, in points.
  virtual void draw(QPainter& painter) const = 0;

  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }
  // Marks the view for drawing (called by name from the model, hence invokable).
  Q_INVOKABLE void update() { needsDisplay_ = true; }

 private:
  QRectF frame_;
  bool needsDisplay_ = true;
};

// One word's box in the add-words band.
class QBTimelineWordView : public QBTimelineItemView {
  Q_OBJECT

 public:
  using QBTimelineItemView::QBTimelineItemView;

  QBWordPtr word() const { return word_.lock(); }
  void setWord(const QBWordPtr& word) { word_ = word; }

  QBColor fillColor() const { return fill_; }
  void setFillColor(const QBColor& fill) { fill_ = fill; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  std::optional<QBColor> borderColor() const { return borderColor_; }
  double borderWidth() const { return borderWidth_; }
  bool manualLineStartMarked() const { return manualLineStartMarked_; }
  void setBorderColor(const std::optional<QBColor>& color, double width, bool manualLineStartMarked);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity) { opacity_ = opacity; }
  // Forgets the rendered text so the next drawing lays it out again.
  void clearStaticTextCache() { update(); }

  // The box: fill, border and the dashed mark of a hand-set line start; the word's text inside.
  void draw(QPainter& painter) const override;

 private:
  std::weak_ptr<QBWord> word_;
  QBColor fill_{0, 0, 0, 1};
  double cornerRadius_ = 0;
  std::optional<QBColor> borderColor_;
  double borderWidth_ = 0;
  bool manualLineStartMarked_ = false;
  double opacity_ = 1;
};

// One caption page's view: its line strips and its page strip.
class QBTimelineCaptionView : public QBTimelineItemView {
  Q_OBJECT

 public:
  using QBTimelineItemView::QBTimelineItemView;

  // The timeline's palette and sizes.
  static constexpr double captionViewHeight = 76;
  static constexpr double pageStripHeight = 24;
  static constexpr double cornerRadius = 5;
  static constexpr QBColor highlightFillColor{0.35, 0.35, 0.35, 1};
  static constexpr QBColor regularFillColor{0, 0, 0, 1};
  static constexpr QBColor neutralBorderColor{0.6, 0.6, 0.6, 1};

  QBCaptionPagePtr captionPage() const { return captionPage_.lock(); }
  void setCaptionPage(const QBCaptionPagePtr& page) { captionPage_ = page; }
  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }

  // Local geometry, y up from the view's bottom: the word connectors 0-20, the line strips 20-32,
  // the page connectors 32-52, the page strip 52-76.
  static constexpr double lineStripY = 20;
  static constexpr double lineStripHeight = 12;
  static constexpr double pageStripY = 52;
  QRectF pageStripRect() const;
  // One rectangle per line: from the frame of its first word's start to that of its last word's
  // end; for a custom page of a words override from each line's start frame to the next (the last
  // to the page's end); none for a plain custom page.
  QList<QRectF> lineStripRects() const;
  bool isLocalPointInLineStripBand(const QPointF& point) const;

  // Brings the view in line with its page and marks it.
  void refreshView() { update(); }

  // The page's own span and the span of its words, in the view's coordinates.
  double pageStripStartX() const { return pageStripStartX_; }
  double pageStripEndX() const { return pageStripEndX_; }
  double lineStripStartX() const { return lineStripStartX_; }
  double lineStripEndX() const { return lineStripEndX_; }
  void setStrips(double pageStart, double pageEnd, double lineStart, double lineEnd) {
    pageStripStartX_ = pageStart;
    pageStripEndX_ = pageEnd;
    lineStripStartX_ = lineStart;
    lineStripEndX_ = lineEnd;
    update();
  }

  // The line strips with their text, under the page strip.
  void draw(QPainter& painter) const override;

 private:
  std::weak_ptr<QBCaptionPage> captionPage_;
  AppState* ad_ = nullptr;
  double pageStripStartX_ = 0;
  double pageStripEndX_ = 0;
  double lineStripStartX_ = 0;
  double lineStripEndX_ = 0;
};

// Ten seconds of words and caption pages. Its views are its children, in the order they were
// added; a view added again moves to the front (the end of the list).
class QBTimelineTileView : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  int64_t tileIndex() const { return tileIndex_; }
  void setTileIndex(int64_t index) { tileIndex_ = index; }
  int64_t latestChildEndMs() const { return latestChildEndMs_; }
  void raiseLatestChildEndMs(int64_t end) {
    if (end > latestChildEndMs_) latestChildEndMs_ = end;
  }
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame) { frame_ = frame; }

  // False once the tile is taken off the timeline: it no longer paints nor takes the mouse, and
  // it is freed on the next turn of the event loop.
  bool isLive() const { return live_; }
  void retire();

  void addView(QBTimelineItemView* view);
  void removeView(QBTimelineItemView* view);
  const QList<QBTimelineItemView*>& views() const { return views_; }

 private:
  int64_t tileIndex_ = 0;
  int64_t latestChildEndMs_ = 0;
  QRectF frame_;
  bool live_ = true;
  QList<QBTimelineItemView*> views_;
};
