#pragma once

#include "captions/QBAttributedText.h"
#include "timeline/TimelineItemViews.h"
#include "timeline/TimelineMouse.h"

#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QSet>

#include <limits>
#include <optional>

class QBTimelineManager;

// One caption page in the caption band of the timeline. From the top: the page strip (a rounded
// bar over the page's frames with its text), the line strips (one bar per line over that line's
// words) and the connectors that tie each word below to its line strip and each line strip to the
// page strip, with the triangles that offer moving a word to another line or a line to another
// caption. It also marks hand-set page edges, tints the strip of a page with caption issues,
// highlights the selected page and lines and shows the hover caps the timeline manager sets.
//
// Its own coordinates run from the bottom-left corner, y up, like the timeline's: the word
// connectors 0-20, the line strips 20-32, the page connectors 32-52, the page strip 52-76. Nothing
// is kept between drawings but the text of the lines: every drawing works out the strips,
// highlights and connectors afresh from the page, the word views and the application state.
class QBTimelineCaptionView : public QBTimelineItemView {
  Q_OBJECT

 public:
  using QBTimelineItemView::QBTimelineItemView;

  // The timeline's sizes and palette, shared by its other views and the caption controls.
  static constexpr double captionViewHeight = 76;
  static constexpr double pageStripHeight = 24;
  static constexpr double cornerRadius = 5;
  static constexpr QBColor highlightFillColor{0.35, 0.35, 0.35, 1};
  static constexpr QBColor regularFillColor{0, 0, 0, 1};
  static constexpr QBColor neutralBorderColor{0.6, 0.6, 0.6, 1};
  static constexpr QBColor stripTextColor{1, 1, 1, 1};
  // A move triangle whose move fits its destination, and the hatching of custom caption pages.
  static constexpr QBColor moveFitsColor{0.94, 0.94, 0.94, 1};
  static constexpr QBColor customHatchColor{1, 1, 1, 0.15};
  static QBColor issueTintColor();
  static QBColor issueDarkTintColor();
  // A move triangle whose move would overflow its destination.
  static QBColor warningTintColor();

  static constexpr double lineStripY = 20;
  static constexpr double lineStripHeight = 12;
  static constexpr double pageStripY = 52;
  static constexpr double lineTextFieldHeight = 18;
  // The room a move triangle needs; below it a narrow bar stands in.
  static constexpr double triangleRoom = 16;
  static constexpr double provenanceMarkWidth = 24;
  static constexpr double hoverCapWidth = 8;
  static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();
  static constexpr double noNeighbourRoom = std::numeric_limits<double>::max();

  // The hover state of the page strip.
  enum InteractionRegion { RegionNone = 0, RegionInsideStrip = 1, RegionStartEdge = 2, RegionEndEdge = 3 };

  // A line's text over the page strip: an 18-point-high field, its text truncated in the middle.
  struct LineTextField {
    QRectF frame;  // in the view's coordinates, y up
    QBAttributedText text;
    // The text as last cut to the field's width, with the x of each run: kept until the text or
    // the width changes, as a text field keeps its layout.
    mutable double shownWidth = -1;
    mutable QList<timelinetext::Run> shownRuns;
    mutable QList<double> shownRunX;
  };

  QBCaptionPagePtr captionPage() const { return captionPage_.lock(); }
  // Stores the page and brings the text fields in line with it.
  void setCaptionPage(const QBCaptionPagePtr& page);
  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }

  // The text fields from the page's lines, then their places; none without a page or lines.
  void refreshView();
  // One field per line (one for all the lines of a custom caption page), with its text.
  void updateLineTextFieldsForLines(const QList<QBCaptionLinePtr>& lines);
  // Places the text fields over the page strip and marks the view.
  void updateLayoutForCurrentGeometry();
  const QList<LineTextField>& lineTextFields() const { return lineTextFields_; }
  static QFont lineTextFont() { return timelinetext::font(); }

  // The page's own span and the span of its words, in the view's coordinates.
  double pageStripStartX() const { return pageStripStartX_; }
  double pageStripEndX() const { return pageStripEndX_; }
  double lineStripStartX() const { return lineStripStartX_; }
  double lineStripEndX() const { return lineStripEndX_; }
  void setStrips(double pageStart, double pageEnd, double lineStart, double lineEnd);

  QRectF pageStripRect() const;
  // One rectangle per line whose first and last words exist: from the frame of its first word's
  // start to that of its last word's end; for a custom page of a words override from each line's
  // start frame to the next (the last to the page's end); none for a plain custom page.
  QList<QRectF> lineStripRects() const;
  // The zero rectangle outside the lines.
  QRectF lineStripRectForLineAtIndex(qsizetype index) const;
  bool isLocalPointInLineStripBand(const QPointF& point) const;

  bool isCustomCaptionPage() const;
  bool isWordsOverridePage() const;

  // Hand-set page edges: a dashed white stretch of the page strip's border, at most 24 points.
  bool drawsProvenanceMarks() const;
  QRectF provenanceMarkRectForPageEdgeIsStart(bool isStart) const;
  // The rounded rectangle inset by `inset`, its radius shrunk with it.
  static QPainterPath roundedPathForRect(const QRectF& rect, double inset);
  static QRectF borderRectForRect(const QRectF& rect) { return rect.adjusted(1, 1, -1, -1); }
  static double borderRadiusForRect(const QRectF& rect);
  // The white cap over the 8 points of a strip's edge under the pointer.
  static QPainterPath hoverCapPath(const QRectF& rect, bool onLeftEdge);
  // The 1-point dividers at the starts of the second and later line strips, kept inside the strip.
  QList<QRectF> dividerRects() const;

  // Hover state, set by the timeline manager; each marks the view.
  InteractionRegion hoveredInteractionRegion() const { return hoveredRegion_; }
  void setHoveredInteractionRegion(InteractionRegion region);
  qsizetype hoveredLineStripLineIndex() const { return hoveredLine_; }
  void setHoveredLineStripLineIndex(qsizetype index);
  qsizetype hoveredLineStripLeftEdgeLineIndex() const { return hoveredLeftEdge_; }
  void setHoveredLineStripLeftEdgeLineIndex(qsizetype index);
  qsizetype hoveredLineStripRightEdgeLineIndex() const { return hoveredRightEdge_; }
  void setHoveredLineStripRightEdgeLineIndex(qsizetype index);

  // The page fill and the highlighted lines, from the drag selection, the selected words or the
  // caption toolbar's page.
  struct Highlight {
    bool page = false;
    QSet<qsizetype> lines;
  };
  Highlight highlight() const;

  // Where a word's connector meets the word: the centre of its word view, in this view's
  // coordinates; none without a view on the timeline.
  std::optional<double> connectorXForWord(const QBWordPtr& word) const;
  // The middle of the part of a line strip that lies under the page strip.
  double connectorXForLineStrip(const QRectF& strip) const;
  // Half the distance to the neighbouring word's connector (across pages at the page's ends);
  // `noNeighbourRoom` without a neighbour or its connector.
  double triangleHalfGapForWordAtIndex(qsizetype index, const QList<QBWordPtr>& words, double connectorX,
                                       bool towardsPrevious) const;
  // Half the distance to the connector of the facing line of an adjacent page; `noNeighbourRoom`
  // without its view or that line's strip.
  double linePageHalfGapForAdjacentPage(const QBCaptionPagePtr& page, bool isFirst, double connectorX) const;

  // A move offered on a connector: a triangle, or a narrow bar where there is less room.
  struct MoveMark {
    double connectorX = 0;
    double midY = 0;
    double halfGap = 0;
    bool towardsPrevious = false;
    QBColor color;
  };
  // The shape of a mark: a triangle pointing away from the connector when the room is at least 16,
  // else a 2-by-12 bar 3 to 6 points from the connector.
  struct MoveShape {
    bool isTriangle = false;
    QPolygonF triangle;
    QRectF bar;
  };
  static MoveShape moveShape(const MoveMark& mark);
  // The marks that move the page's first line to the previous caption and its last line to the
  // next, where the speakers agree and the neighbour takes lines.
  QList<MoveMark> lineMoveMarks() const;
  // The marks that move a word to the previous or next line, from the caption engine's flags.
  QList<MoveMark> wordMoveMarks() const;

  void draw(QPainter& painter) const override;

  // --- Under the mouse (QBTimelineCaptionView+Interaction.cpp) ---
  // The page-strip region under a point (the start edge wins where the strip is narrower than
  // 32 points); a point in the line-strip band also tracks the line strip under it, marking the
  // view when that line changes.
  InteractionRegion interactionRegionForLocalPoint(const QPointF& point);
  // A boundary between two lines of this page of one speaker, within 16 points on either side.
  bool sharedLineStripBoundaryAtLocalPoint(const QPointF& point, qsizetype* leftLineIndex,
                                           qsizetype* rightLineIndex) const;
  // The hover caps of a line boundary: the left edge of one line, the right edge of another.
  void setHoveredLineStripBoundaryEdges(qsizetype leftEdgeLineIndex, qsizetype rightEdgeLineIndex);
  void clearHoveredLineStripBoundaryEdges();

  // The zones of the view that show a tool tip, which for the moves are also what a click acts on.
  enum ToolTipKind { ToolTipPage = 0, ToolTipWordPrevious = 1, ToolTipWordNext = 2, ToolTipLinePrevious = 3,
                     ToolTipLineNext = 4 };
  struct ToolTipZone {
    QRectF rect;  // in the view's coordinates, y up; half open (the far edges are outside)
    ToolTipKind kind = ToolTipPage;
    std::weak_ptr<QBWord> word;  // the word of a word move
  };
  // The move zones where a full triangle is drawn: a word's towards the previous and the next
  // line (16 points plus up to 5 of room), the first line's towards the previous caption and the
  // last line's towards the next. None while the file is only viewed.
  QList<ToolTipZone> moveZones() const;
  // The page strip's zone (the whole view for a custom page), then the move zones.
  QList<ToolTipZone> toolTipZones() const;
  // The zones as of the last drawing, which the timeline looks up for its tool tips.
  const QList<ToolTipZone>& registeredToolTipZones() const { return registeredToolTipZones_; }
  void refreshToolTipRects() const;
  // The text of a zone at a point: the move's, or over the page strip the page's issues (one a
  // line), else for a custom page its hint; empty for none.
  QString toolTipForKind(ToolTipKind kind, const QPointF& point) const;
  QString toolTipAtLocalPoint(const QPointF& point) const;

  // The context menu at a point: the reset of hand-set seam or edge times; empty when the view
  // offers nothing (its tile's menu then shows).
  timelinemouse::Menu menuForLocalPoint(const QPointF& point);
  // A press: true when the view handled it (a custom page reopened, a boundary drag run), so that
  // the release does nothing; false lets it go on to the timeline.
  bool mouseDown(const QPointF& point, int clickCount);
  // The move zone a click at a point acts on: a word's in the word connectors below the line
  // strips, a line's in the page connectors above them.
  std::optional<ToolTipZone> clickedMoveZone(const QPointF& point) const;
  // A release: a move zone moves its word or line, anything else seeks.
  void mouseUp(const QPointF& point);
  bool shouldIgnoreNextMouseUp() const { return shouldIgnoreNextMouseUp_; }
  void setShouldIgnoreNextMouseUp(bool ignore) { shouldIgnoreNextMouseUp_ = ignore; }

 private:
  QBTimelineManager* manager() const;
  qsizetype indexOfPageInCaptionPages(const QBCaptionPagePtr& page) const;
  QBCaptionPagePtr pageAtOffset(const QBCaptionPagePtr& page, qsizetype offset) const;
  // This view's left edge on the timeline.
  double timelineX() const;
  void drawPageStripConnectors(QPainter& painter) const;
  void drawLineStripConnectors(QPainter& painter) const;

  std::weak_ptr<QBCaptionPage> captionPage_;
  AppState* ad_ = nullptr;
  QList<LineTextField> lineTextFields_;
  double pageStripStartX_ = 0;
  double pageStripEndX_ = 0;
  double lineStripStartX_ = 0;
  double lineStripEndX_ = 0;
  InteractionRegion hoveredRegion_ = RegionNone;
  qsizetype hoveredLine_ = notFound;
  qsizetype hoveredLeftEdge_ = notFound;
  qsizetype hoveredRightEdge_ = notFound;
  bool shouldIgnoreNextMouseUp_ = false;
  mutable QList<ToolTipZone> registeredToolTipZones_;
};
