/*
 * Draws one caption page on the timeline: a page strip, a strip for each line, stems joining them
 * to the words, marks for possible moves, and the text. A new page first rebuilds the text fields
 * and then lays them out. Geometry is derived on demand from the page strip edges, the line strip
 * origin and the frame scale, and hit tests, highlight and drawing share it. Shapes use
 * coordinates with y pointing up; only the text pass of the drawing code turns back to y down.
 * Positions taken from other views go through a common timeline x, because those views may lie in
 * other tiles.
 */
#include "timeline/QBTimelineCaptionView.h"

#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionEditingController.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "timeline/QBTimelineManager.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QBColor fromQColor(const QColor& c) { return QBColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

QBColor withAlpha(QBColor color, double alpha) {
  // Scales the alpha already there instead of replacing it, so a colour at 0.8 drawn at half
  // strength ends at 0.4.
  color.alpha *= alpha;
  return color;
}

// A quarter of a circle from the current point to `end` around the corner `corner` (a cubic with
// the usual circle constant).
void cornerTo(QPainterPath& path, const QPointF& corner, const QPointF& end) {
  constexpr double k = 0.5522847498;
  const QPointF start = path.currentPosition();
  // Both control points sit k of the way towards the corner. With a radius of 4 they are about
  // 2.21 points from their end of the curve, which comes very close to a true circular arc.
  path.cubicTo(start + (corner - start) * k, end + (corner - end) * k, end);
}

}  // namespace

QBColor QBTimelineCaptionView::issueTintColor() { return fromQColor(captionstyle::issueTintColor()); }
QBColor QBTimelineCaptionView::issueDarkTintColor() { return fromQColor(captionstyle::issueDarkTintColor()); }
QBColor QBTimelineCaptionView::warningTintColor() { return fromQColor(captionstyle::warningTintColor()); }

QBTimelineManager* QBTimelineCaptionView::manager() const { return ad_ ? ad_->timelineManager() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The page and its text

void QBTimelineCaptionView::setCaptionPage(const QBCaptionPagePtr& page) {
  captionPage_ = page;
  refreshView();
}

// The fields must be rebuilt before the layout, since the layout only sets frames on fields that
// exist. A missing page or one without lines drops every field, which leaves nothing to lay out,
// so a repaint is enough.
void QBTimelineCaptionView::refreshView() {
  const QBCaptionPagePtr page = captionPage();
  if (page && !page->captionLines().isEmpty()) {
    updateLineTextFieldsForLines(page->captionLines());
    updateLayoutForCurrentGeometry();
  } else {
    updateLineTextFieldsForLines({});
    update();
  }
}

void QBTimelineCaptionView::updateLineTextFieldsForLines(const QList<QBCaptionLinePtr>& lines) {
  QVariantMap attributes{{QBFontAttributeName, QVariant::fromValue(lineTextFont())}};
  // The first line alone decides whether the page is custom. A custom page gets a single field
  // whatever its number of lines; any other page gets one field per line, with matching indices.
  const bool custom = !lines.isEmpty() && lines.front() && lines.front()->isCustom();
  const qsizetype count = custom ? 1 : lines.size();
  lineTextFields_.resize(count);
  if (custom) {
    // All the lines in one field, each after a return mark.
    QBAttributedText text;
    for (const QBCaptionLinePtr& line : lines) {
      if (!line) continue;
      // The mark goes in only once there is text before it, so null or empty leading lines leave
      // no stray mark at the start.
      if (!text.isEmpty()) text.append(QStringLiteral(" \u21B5 "), attributes);
      const QBAttributedText piece = attributedAssembledWordsWithAttributes(*line, attributes);
      // Copied run by run so that each stretch keeps its own attributes; run.start and run.length
      // index into the piece, not into the joined text.
      for (const QBAttributedRun& run : piece.runs) text.append(piece.text.mid(run.start, run.length), run.attributes);
    }
    lineTextFields_[0].text = text;
    // -1 marks the truncated text as stale. Drawing only compares it with positive widths, so it
    // can never match and the runs are rebuilt at the next paint.
    lineTextFields_[0].shownWidth = -1;
    update();
    return;
  }
  const QBCaptionsManager* captions = ad_ ? ad_->captionsManager() : nullptr;
  if (captions && captions->isCaptionTypeOpen()) {
    if (OpenCaptionEngine* open = captions->openLayoutEngine()) {
      // With open captions the strip shows each word as the caption engine would display it. The
      // function holds a bare pointer to the engine, so it is good only as long as the engine
      // lives. Custom pages have returned by now and keep their words untransformed.
      const QBCaptionWordTextTransform transform = [open](const QBWordPtr& word) {
        return word ? open->displayTextForWord(*word) : QString();
      };
      attributes.insert(QBCaptionLineWordTextTransform, QVariant::fromValue(transform));
    }
  }
  for (qsizetype i = 0; i < count; ++i) {
    // A null line keeps its field, with empty text, so that field i still stands for line i.
    lineTextFields_[i].text = lines[i] ? attributedAssembledWordsWithAttributes(*lines[i], attributes) : QBAttributedText();
    lineTextFields_[i].shownWidth = -1;
  }
  update();
}

// Places the fields inside the page strip, centred vertically on a whole-point offset. Besides the
// strip edges it depends on the lines, the frame scale and the number of fields, so it has to run
// again when one of these changes.
void QBTimelineCaptionView::updateLayoutForCurrentGeometry() {
  const QRectF S = pageStripRect();
  const double y = std::floor((S.height() - lineTextFieldHeight) / 2) + S.y();
  const auto field = [&](double start, double end) {
    return QRectF(start, y, std::max(0.0, end - start), lineTextFieldHeight);
  };
  if (!lineTextFields_.isEmpty()) {
    if (isCustomCaptionPage() || lineTextFields_.size() < 2) {
      // A lone field is inset by 4 points on both sides: a strip from 100 to 300 gives a field
      // from 104 to 296. A strip narrower than 8 points gives zero width, and drawing then skips
      // the field.
      lineTextFields_[0].frame = field(S.x() + 4, S.x() + 4 + std::max(0.0, S.width() - 8));
      for (qsizetype i = 1; i < lineTextFields_.size(); ++i) lineTextFields_[i].frame = QRectF();
    } else {
      const QList<QRectF> R = lineStripRects();
      for (qsizetype i = 0; i < lineTextFields_.size(); ++i) {
        // A field without a matching line strip gets an empty frame, which hides it.
        if (i >= R.size()) {
          lineTextFields_[i].frame = QRectF();
          continue;
        }
        // Later fields start 5 points after their line begins, clear of the 1 point divider drawn
        // there. The maximum with the strip's left edge keeps text inside the page strip when a
        // line begins before it.
        const double start = i == 0 ? S.x() + 4 : std::max(R[i].x(), S.x()) + 5;
        // Each field ends where the next line begins, not where its own last word ends, so the
        // text may use the pause between the lines. The last one runs to 4 points before the end
        // of the page strip.
        const double end = i + 1 < R.size() ? std::max(R[i + 1].x(), S.x()) : S.x() + S.width() - 4;
        lineTextFields_[i].frame = field(start, end);
      }
    }
  }
  update();
}

// Stores the edges and repaints, but leaves the text frames alone: they follow the new edges only
// after updateLayoutForCurrentGeometry() has run.
void QBTimelineCaptionView::setStrips(double pageStart, double pageEnd, double lineStart, double lineEnd) {
  pageStripStartX_ = pageStart;
  pageStripEndX_ = pageEnd;
  lineStripStartX_ = lineStart;
  lineStripEndX_ = lineEnd;
  update();
}

// ---------------------------------------------------------------------------------------------
// Geometry

bool QBTimelineCaptionView::isCustomCaptionPage() const {
  const QBCaptionPagePtr page = captionPage();
  return page && !page->captionLines().isEmpty() && page->captionLines().first() &&
         page->captionLines().first()->isCustom();
}

bool QBTimelineCaptionView::isWordsOverridePage() const {
  const QBCaptionPagePtr page = captionPage();
  return page && page->wordsOverride() != nullptr;
}

QRectF QBTimelineCaptionView::pageStripRect() const {
  // Edges given in the wrong order yield zero width, not a negative one, so callers can test the
  // width or isEmpty().
  return QRectF(pageStripStartX_, pageStripY, std::max(0.0, pageStripEndX_ - pageStripStartX_), pageStripHeight);
}

// Strip positions come from time, in one of two ways: from the words when the page has a first
// word, otherwise from the page's own frames when it has a words override. A page with neither has
// no line strips.
QList<QRectF> QBTimelineCaptionView::lineStripRects() const {
  QList<QRectF> rects;
  const QBCaptionPagePtr page = captionPage();
  if (!page || !ad_) return rects;
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const auto P = static_cast<double>(ad_->pointsPerFrame());
  // Word times are in milliseconds. They become frame numbers before being scaled to points, so
  // strip edges fall on whole frames.
  const auto frameOf = [&](int64_t ms) { return ad_->convertCMTimeToFrames(MediaTime::make(ms, 1000)); };
  const auto strip = [&](int64_t base, int64_t s, int64_t e) {
    // Distances count from the base frame, which lies at lineStripStartX_. With 2 points per
    // frame, a base of 100 and a start x of 10, a line over frames 130 to 150 runs from x 70 to x
    // 110.
    const double x = static_cast<double>(s - base) * P + lineStripStartX_;
    const double right = static_cast<double>(e - base) * P + lineStripStartX_;
    return QRectF(x, lineStripY, std::max(0.0, right - x), lineStripHeight);
  };
  if (const QBWordPtr first = page->firstWord()) {
    const int64_t base = frameOf(first->start());
    for (const QBCaptionLinePtr& line : lines) {
      if (!line) continue;
      const QList<QBWordPtr>& words = line->words();
      if (!words.isEmpty() && words.front() && words.back())
        rects.append(strip(base, frameOf(words.front()->start()), frameOf(words.back()->end())));
    }
    return rects;
  }
  if (!page->wordsOverride()) return rects;
  const QBCaptionsManager* captions = ad_->captionsManager();
  const CaptionEditingController* editing = captions ? captions->captionEditing() : nullptr;
  const auto lineStart = [&](int64_t i) {
    // Without an editing controller every line is taken to start with the page, which leaves all
    // but the last with zero width and lets the last span the page.
    return editing ? editing->customCaptionLineStartFrameForPage(page, i) : page->startFrame();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Each line lasts until the next one starts and the last until the page ends, so these strips
    // follow one another without gaps, unlike strips made from words.
    const int64_t end = i + 1 < lines.size() ? lineStart(i + 1) : page->endFrame();
    rects.append(strip(page->startFrame(), lineStart(i), end));
  }
  return rects;
}

// An index out of range gives an empty rectangle, which callers test with isEmpty() instead of
// checking the index first.
QRectF QBTimelineCaptionView::lineStripRectForLineAtIndex(qsizetype index) const {
  const QList<QRectF> rects = lineStripRects();
  return index >= 0 && index < rects.size() ? rects[index] : QRectF();
}

bool QBTimelineCaptionView::isLocalPointInLineStripBand(const QPointF& point) const {
  const QList<QRectF> rects = lineStripRects();
  if (rects.isEmpty() || rects.front().isEmpty()) return false;
  const QRectF& r0 = rects.front();
  // Only the height is tested, with both edges included; the x of the point plays no part. The
  // first strip can stand for the band because all line strips share the same y and height.
  return r0.y() <= point.y() && point.y() <= r0.y() + r0.height();
}

bool QBTimelineCaptionView::drawsProvenanceMarks() const { return !isCustomCaptionPage(); }

QRectF QBTimelineCaptionView::provenanceMarkRectForPageEdgeIsStart(bool isStart) const {
  const QBCaptionPagePtr page = captionPage();
  const QRectF S = pageStripRect();
  const uint64_t bit = isStart ? QBManualTimingAdjustmentStart : QBManualTimingAdjustmentEnd;
  // A mark appears only where the page's timing was adjusted by hand at that edge, and never on a
  // custom page or an empty strip.
  if (!page || !drawsProvenanceMarks() || !(page->manualTimingAdjustments() & bit) || !(S.width() > 0)) return QRectF();
  // On a strip narrower than the mark, the mark shrinks to the strip, so it cannot reach past the
  // other edge.
  const double w = std::min(provenanceMarkWidth, S.width());
  return QRectF(isStart ? S.x() : S.x() + S.width() - w, S.y(), w, S.height());
}

QPainterPath QBTimelineCaptionView::roundedPathForRect(const QRectF& rect, double inset) {
  const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
  // The radius shrinks with the inset, so an inset outline stays concentric with the filled shape.
  // Half the shorter side is the upper limit, since larger corners would overlap.
  const double radius = std::max(0.0, std::min(cornerRadius - inset, std::min(r.width(), r.height()) / 2));
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

double QBTimelineCaptionView::borderRadiusForRect(const QRectF& rect) {
  // Half the shorter side, at most 4: a rectangle of 20 by 6 gets 3, one of 20 by 10 gets 4.
  return std::clamp(std::min(rect.width(), rect.height()) / 2, 0.0, 4.0);
}

// Builds a cap with rounded outer corners and a straight inner side, hoverCapWidth wide. Only the
// left shape is constructed, so both ends of a strip stay exact mirror images.
QPainterPath QBTimelineCaptionView::hoverCapPath(const QRectF& rect, bool onLeftEdge) {
  const QRectF b = borderRectForRect(rect);
  const double r = std::max(0.0, std::min(4.0, std::min(b.width(), b.height()) / 2));
  // The larger y, which is the upper edge because y points up here.
  const double top = b.y() + b.height();
  QPainterPath path;
  path.moveTo(b.x() + hoverCapWidth, top);
  path.lineTo(b.x() + r, top);
  cornerTo(path, QPointF(b.x(), top), QPointF(b.x(), top - r));
  path.lineTo(b.x(), b.y() + r);
  cornerTo(path, QPointF(b.x(), b.y()), QPointF(b.x() + r, b.y()));
  path.lineTo(b.x() + hoverCapWidth, b.y());
  path.closeSubpath();
  if (onLeftEdge) return path;
  // The right cap mirrors the left about the rectangle's centre line.
  const double centre = b.x() + b.width() / 2;
  // Maps x to 2 * centre - x: for a rectangle from 10 to 50 the centre is 30, so x 10 lands on 50.
  // The y values stay as they are.
  return QTransform(-1, 0, 0, 1, 2 * centre, 0).map(path);
}

QList<QRectF> QBTimelineCaptionView::dividerRects() const {
  QList<QRectF> dividers;
  const QBCaptionPagePtr page = captionPage();
  if (!page || isCustomCaptionPage() || page->captionLines().size() < 2) return dividers;
  const QList<QRectF> R = lineStripRects();
  if (R.size() < 2) return dividers;
  const QRectF S = pageStripRect();
  // Starts at the second line, as a divider marks where a line begins after another. The clamp
  // keeps the whole 1 point width inside the strip: in a strip from 100 to 300, a line at 90 is
  // marked at 100 and one at 320 at 299.
  for (qsizetype i = 1; i < R.size(); ++i)
    dividers.append(QRectF(std::min(std::max(R[i].x(), S.x()), S.x() + S.width() - 1), S.y(), 1, S.height()));
  return dividers;
}

// ---------------------------------------------------------------------------------------------
// Hover

void QBTimelineCaptionView::setHoveredInteractionRegion(InteractionRegion region) {
  // The hover sets this at every move of the pointer: only a change is drawn again.
  if (region == hoveredRegion_) return;
  hoveredRegion_ = region;
  update();
}
void QBTimelineCaptionView::setHoveredLineStripLineIndex(qsizetype index) {
  hoveredLine_ = index;
  update();
}
void QBTimelineCaptionView::setHoveredLineStripLeftEdgeLineIndex(qsizetype index) {
  hoveredLeftEdge_ = index;
  update();
}
void QBTimelineCaptionView::setHoveredLineStripRightEdgeLineIndex(qsizetype index) {
  hoveredRightEdge_ = index;
  update();
}

// ---------------------------------------------------------------------------------------------
// Highlight

QBTimelineCaptionView::Highlight QBTimelineCaptionView::highlight() const {
  // Tries three sources in order and stops at the first that applies: a pending drag, a selection
  // of several words, then the page the caption toolbar works on. Custom pages are never lit.
  Highlight h;
  const QBCaptionPagePtr page = captionPage();
  if (!page || isCustomCaptionPage() || !ad_) return h;
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const auto firstLineHolding = [&](const QBWordPtr& word) -> qsizetype {
    if (!word) return -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i] && lines[i]->words().contains(word)) return i;
    return -1;
  };
  if (const QBTimelineManager* timeline = manager()) {
    if (const QBWordPtr anchor = timeline->pendingDragSelectionAnchorWord()) {
      // A pending drag settles the matter for every page: one that does not hold the anchor word
      // returns unlit, even if an older selection covers it.
      if (anchor->captionPage() == page) {
        h.page = true;
        if (const qsizetype i = firstLineHolding(anchor); i >= 0) h.lines.insert(i);
      }
      return h;
    }
  }
  const QBWordPtr& selectionStart = ad_->selectionWordStart();
  const QBWordPtr& selectionEnd = ad_->selectionWordEnd();
  // A selection of a single word does not count as a range and falls through to the toolbar's page
  // below.
  if (selectionStart && selectionEnd && selectionStart != selectionEnd) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (!lines[i]) continue;
      for (const QBWordPtr& word : lines[i]->words()) {
        // A word must lie wholly within the selected time. With a selection from 1000 to 3000, a
        // word from 900 to 1200 does not light its line. One word inside is enough, hence the
        // break.
        if (word && word->start() >= selectionStart->start() && word->end() <= selectionEnd->end()) {
          h.lines.insert(i);
          break;
        }
      }
    }
    // The page is lit exactly when at least one of its lines is.
    h.page = !h.lines.isEmpty();
    return h;
  }
  const QBCaptionsManager* captions = ad_->captionsManager();
  const CaptionEditingController* editing = captions ? captions->captionEditing() : nullptr;
  if (editing && editing->captionToolbarContextPage() == page) {
    h.page = true;
    // The current word may belong to another page; the page strip is then lit without any line.
    if (const qsizetype i = firstLineHolding(ad_->currentWord()); i >= 0) h.lines.insert(i);
  }
  return h;
}

// ---------------------------------------------------------------------------------------------
// Connectors and move marks

double QBTimelineCaptionView::timelineX() const {
  const QBTimelineTileView* t = tile();
  // The view's frame is relative to its tile, so the tile's x is added to get a position that can
  // be compared between tiles.
  return (t ? t->frame().x() : 0) + frame().x();
}

// The centre of a word's view in this view's coordinates. A word tile at 1000 with the word at 50
// and 40 wide has its centre at 1070; if this view lies at 900 on the timeline, the result is 170.
std::optional<double> QBTimelineCaptionView::connectorXForWord(const QBWordPtr& word) const {
  if (!word) return std::nullopt;
  const auto* view = qobject_cast<QBTimelineItemView*>(word->timelineWordView().data());
  // A view outside a live tile has no usable position, so the word gets no stem and no move marks.
  if (!view || !view->isInLiveTile()) return std::nullopt;
  const QRectF f = view->frame();
  return view->tile()->frame().x() + f.x() + f.width() / 2 - timelineX();
}

double QBTimelineCaptionView::connectorXForLineStrip(const QRectF& R) const {
  // The middle of the part of the line that lies within the page strip, so the stem meets both. A
  // line from 90 to 150 under a page strip from 100 to 300 is joined at 125.
  return (std::max(R.x(), pageStripStartX_) + std::min(pageStripEndX_, R.x() + R.width())) / 2;
}

qsizetype QBTimelineCaptionView::indexOfPageInCaptionPages(const QBCaptionPagePtr& page) const {
  if (!page || !ad_ || !ad_->captionPages()) return -1;
  const std::vector<QBCaptionPagePtr>& pages = *ad_->captionPages();
  // The pages are ordered by start: search there, then walk the pages of the same start.
  auto it = std::lower_bound(pages.begin(), pages.end(), page->start(),
                             [](const QBCaptionPagePtr& p, int64_t start) { return p->start() < start; });
  for (; it != pages.end() && (*it)->start() == page->start(); ++it)
    if (*it == page) return it - pages.begin();
  // Pages out of order (while an edit runs) are still found.
  const auto found = std::find(pages.begin(), pages.end(), page);
  return found == pages.end() ? -1 : found - pages.begin();
}

// Returns null both for a page that is not in the list and for a step past either end, so callers
// need only one test.
QBCaptionPagePtr QBTimelineCaptionView::pageAtOffset(const QBCaptionPagePtr& page, qsizetype offset) const {
  const qsizetype index = indexOfPageInCaptionPages(page);
  if (index < 0) return nullptr;
  const qsizetype other = index + offset;
  const std::vector<QBCaptionPagePtr>& pages = *ad_->captionPages();
  return other >= 0 && other < static_cast<qsizetype>(pages.size()) ? pages[static_cast<size_t>(other)] : nullptr;
}

// Half the distance to the neighbouring word's stem, which is the room a mark has before it meets
// the mark coming from the other side. At the end of the page's words the neighbour is the nearest
// word of the adjacent page.
double QBTimelineCaptionView::triangleHalfGapForWordAtIndex(qsizetype index, const QList<QBWordPtr>& words,
                                                            double connectorX, bool towardsPrevious) const {
  QBWordPtr neighbour;
  const qsizetype other = towardsPrevious ? index - 1 : index + 1;
  if (other >= 0 && other < words.size()) {
    neighbour = words[other];
  } else if (const QBCaptionPagePtr adjacent = pageAtOffset(captionPage(), towardsPrevious ? -1 : 1)) {
    neighbour = towardsPrevious ? adjacent->lastWord() : adjacent->firstWord();
  }
  const std::optional<double> x = connectorXForWord(neighbour);
  // A neighbour that is absent or not on screen cannot be in the way, so the mark gets the full
  // default room.
  return x ? std::fabs(*x - connectorX) / 2 : noNeighbourRoom;
}

double QBTimelineCaptionView::linePageHalfGapForAdjacentPage(const QBCaptionPagePtr& page, bool isFirst,
                                                             double connectorX) const {
  if (!page) return noNeighbourRoom;
  const auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  if (!view || !view->isInLiveTile()) return noNeighbourRoom;
  const qsizetype lineCount = page->captionLines().size();
  if (lineCount == 0) return noNeighbourRoom;
  // The facing line is the one nearest this page: the last line of the previous page, or the first
  // line of the next.
  const QRectF R = view->lineStripRectForLineAtIndex(isFirst ? lineCount - 1 : 0);
  if (R.isEmpty()) return noNeighbourRoom;
  // The other view gives the x in its own coordinates. Adding its timeline x and taking away this
  // view's brings it into the same system as connectorX.
  const double x = view->connectorXForLineStrip(R) + view->timelineX() - timelineX();
  return std::fabs(x - connectorX) / 2;
}

// Turns the available room into a shape: a triangle pointing in the direction of the move when
// there is room, otherwise a slim bar beside the stem.
QBTimelineCaptionView::MoveShape QBTimelineCaptionView::moveShape(const MoveMark& mark) {
  MoveShape shape;
  const double x = mark.connectorX;
  const double m = mark.midY;
  const double sign = mark.towardsPrevious ? -1 : 1;
  if (mark.halfGap >= triangleRoom) {
    shape.isTriangle = true;
    // The tip lies 16 points from the stem and the base 6, leaving the 4 point stem clear.
    shape.triangle << QPointF(x + sign * 16, m) << QPointF(x + sign * 6, m - 6) << QPointF(x + sign * 6, m + 6);
    return shape;
  }
  // The bar is centred d points from the stem, between 3 and 6. A half gap of 5 gives d = 4, so a
  // forward bar covers x + 3 to x + 5; a half gap of 2 would give 1 and is raised to 3.
  const double d = std::min(6.0, std::max(3.0, mark.halfGap - 1));
  shape.bar = QRectF(x + sign * d - 1, m - 6, 2, 12);
  return shape;
}

// Marks for moving the first line to the previous page and the last line to the next. On a page
// with one line, both marks start from the same stem.
QList<QBTimelineCaptionView::MoveMark> QBTimelineCaptionView::lineMoveMarks() const {
  QList<MoveMark> marks;
  const QBCaptionPagePtr page = captionPage();
  if (!page || !ad_ || isCustomCaptionPage()) return marks;
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  if (lines.isEmpty() || indexOfPageInCaptionPages(page) < 0) return marks;
  const QBFilePtr& file = ad_->currentFile();
  // Without a file or its settings the limit is 0, so every mark below takes the warning colour.
  const int64_t maxLines = file && file->captionSettings() ? file->captionSettings()->maxLinesPerPage() : 0;
  const QBTimelineManager* timeline = manager();
  for (const bool backward : {true, false}) {
    const qsizetype lineIndex = backward ? 0 : lines.size() - 1;
    const QBCaptionLinePtr& line = lines[lineIndex];
    const QBCaptionPagePtr adjacent = pageAtOffset(page, backward ? -1 : 1);
    if (!line || !adjacent || adjacent->captionLines().isEmpty() || (adjacent->captionLines().first() &&
                                                                     adjacent->captionLines().first()->isCustom()))
      continue;
    const QList<QBWordPtr> words = line->words();
    const QBCaptionLinePtr facing = backward ? adjacent->captionLines().back() : adjacent->captionLines().front();
    const QList<QBWordPtr> facingWords = facing ? facing->words() : QList<QBWordPtr>();
    const QBWordPtr word = words.isEmpty() ? nullptr : (backward ? words.front() : words.back());
    const QBWordPtr facingWord = facingWords.isEmpty() ? nullptr : (backward ? facingWords.back() : facingWords.front());
    // Lines may cross pages only when the two words that would meet share a speaker; a side
    // without words on either line gets no mark.
    if (!word || !facingWord || !timeline || !timeline->wordsShareSpeaker(word, facingWord)) continue;
    const QRectF R = lineStripRectForLineAtIndex(lineIndex);
    if (R.isEmpty()) continue;
    MoveMark mark;
    mark.connectorX = connectorXForLineStrip(R);
    // Halfway between the top of the line strip and the bottom of the page strip: edges at 40 and
    // 60 put the mark at 50.
    mark.midY = R.y() + R.height() + (pageStripY - (R.y() + R.height())) / 2;
    mark.halfGap = linePageHalfGapForAdjacentPage(adjacent, backward, mark.connectorX);
    mark.towardsPrevious = backward;
    // The move fits while the receiving page has fewer lines than the limit. With a limit of 2, a
    // page of one line gives the normal colour and a page of two the warning.
    mark.color = adjacent->captionLines().size() < maxLines ? moveFitsColor : warningTintColor();
    marks.append(mark);
  }
  return marks;
}

QList<QBTimelineCaptionView::MoveMark> QBTimelineCaptionView::wordMoveMarks() const {
  QList<MoveMark> marks;
  const QBCaptionPagePtr page = captionPage();
  if (!page || isWordsOverridePage()) return marks;
  const QList<QBWordPtr> pageWords = page->words();
  // Half the line strip's y, so the marks sit midway along the word stems, which run from the
  // strip down to 0.
  const double m = lineStripRectForLineAtIndex(0).y() / 2;
  qsizetype n = 0;
  for (const QBCaptionLinePtr& line : page->captionLines()) {
    if (!line) continue;
    for (const QBWordPtr& word : line->words()) {
      // Counts null words too, so the index keeps step with pageWords, where the neighbours are
      // looked up. This relies on page->words() listing the words in line order.
      const qsizetype index = n++;
      if (!word) continue;
      const std::optional<double> x = connectorXForWord(word);
      if (!x) continue;
      for (const bool previous : {true, false}) {
        if (previous ? !word->canMoveToPreviousLine() : !word->canMoveToNextLine()) continue;
        const bool overflows =
            previous ? word->moveToPreviousLineOverflowsDestination() : word->moveToNextLineOverflowsDestination();
        // A move that is allowed but would overflow the receiving line is still offered, only in
        // the warning colour.
        marks.append({*x, m, triangleHalfGapForWordAtIndex(index, pageWords, *x, previous), previous,
                      overflows ? warningTintColor() : moveFitsColor});
      }
    }
  }
  return marks;
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

void drawMoveMark(QPainter& painter, const QBTimelineCaptionView::MoveMark& mark) {
  const QBTimelineCaptionView::MoveShape shape = QBTimelineCaptionView::moveShape(mark);
  painter.setPen(Qt::NoPen);
  painter.setBrush(toQColor(mark.color));
  if (shape.isTriangle) painter.drawPolygon(shape.triangle);
  else painter.drawRect(shape.bar);
}

void strokeVertical(QPainter& painter, const QList<std::pair<double, double>>& xsAndTops, const QBColor& color) {
  if (xsAndTops.isEmpty()) return;
  QPainterPath path;
  // Each stem is a separate subpath from its top down to y 0, the bottom edge of the view.
  for (const auto& [x, top] : xsAndTops) {
    path.moveTo(x, top);
    path.lineTo(x, 0);
  }
  painter.strokePath(path, QPen(toQColor(color), 4, Qt::SolidLine, Qt::FlatCap));
}

}  // namespace

// Joins each line strip to the page strip above it. The marks come after the stems, so they lie on
// top of them.
void QBTimelineCaptionView::drawPageStripConnectors(QPainter& painter) const {
  const bool overridePage = isWordsOverridePage();
  const QList<QRectF> R = lineStripRects();
  const QBColor stem = withAlpha(neutralBorderColor, overridePage ? 0.5 : 1);
  for (const QRectF& r : R) {
    if (r.isEmpty()) continue;
    const double c = connectorXForLineStrip(r);
    painter.setPen(QPen(toQColor(stem), 4, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(c, r.y() + r.height()), QPointF(c, pageStripY));
  }
  for (const MoveMark& mark : lineMoveMarks()) drawMoveMark(painter, mark);
}

void QBTimelineCaptionView::drawLineStripConnectors(QPainter& painter) const {
  const QBCaptionPagePtr page = captionPage();
  if (!page) return;
  if (const QBCaptionWordsOverridePtr override = page->wordsOverride()) {
    // The stems of the overridden words, in their speaker's colour.
    QBColor color = stripTextColor;
    const QList<QBWordPtr> overridden = override->overriddenWords();
    if (!overridden.isEmpty() && overridden.front()) {
      const QBTimelineManager* timeline = manager();
      const QBSpeakerPtr speaker = timeline ? timeline->speakerAtTime(overridden.front()->start()) : nullptr;
      if (speaker) {
        if (const std::optional<QBColor> c = timelinePaletteColor(ad_, speaker->color())) color = *c;
      }
    }
    const double top = lineStripRectForLineAtIndex(0).y();
    QList<std::pair<double, double>> stems;
    for (const QBWordPtr& word : overridden)
      if (const std::optional<double> x = connectorXForWord(word)) stems.append({*x, top});
    strokeVertical(painter, stems, withAlpha(color, 0.5));
    // A page with an override ends here: its stems belong to the overridden words, and neither
    // line stems nor word marks are drawn.
    return;
  }
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (!lines[i]) continue;
    const double top = lineStripRectForLineAtIndex(i).y();
    QList<std::pair<double, double>> stems;
    for (const QBWordPtr& word : lines[i]->words())
      if (const std::optional<double> x = connectorXForWord(word)) stems.append({*x, top});
    strokeVertical(painter, stems, neutralBorderColor);
  }
  for (const MoveMark& mark : wordMoveMarks()) drawMoveMark(painter, mark);
}

// Paints back to front: page strip, line strips, connectors, then text. Two separate save and
// restore pairs keep the flipped coordinates of the shapes away from the text, which would
// otherwise come out upside down.
void QBTimelineCaptionView::draw(QPainter& painter) const {
  const QBCaptionPagePtr page = captionPage();
  const double height = frame().height();
  if (!page || frame().width() <= 0 || height <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Shapes in the view's own coordinates, y up.
  painter.translate(0, height);
  // Together with the translation this puts y 0 at the bottom edge: in a view 60 high, y 10 is
  // painted 50 points from the top.
  painter.scale(1, -1);

  const bool custom = isCustomCaptionPage();
  const bool overridePage = isWordsOverridePage();
  const Highlight lit = highlight();
  const QRectF S = pageStripRect();
  const QPainterPath strip = roundedPathForRect(S, 0);
  const QPainterPath stripBorder = roundedPathForRect(S, 1);

  painter.fillPath(strip, toQColor(lit.page ? highlightFillColor : regularFillColor));
  if (custom) {
    // Slanted bands over the strip of a custom caption.
    painter.save();
    painter.setClipPath(strip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(customHatchColor));
    const double h = S.height();
    // Bands are 8 wide, repeat every 16 and lean right by the strip's height. Starting one height
    // to the left fills the upper left corner: with x 0 and a height of 20, the first band has its
    // foot at -20 and its top at 0. The clip trims whatever sticks out.
    for (double x0 = S.x() - h; x0 < S.x() + S.width(); x0 += 16) {
      const QPointF band[] = {{x0, S.y()}, {x0 + 8, S.y()}, {x0 + 8 + h, S.y() + h}, {x0 + h, S.y() + h}};
      painter.drawPolygon(band, 4);
    }
    painter.restore();
  }
  // The 2 point pen runs along a path inset by 1, so the border stays wholly inside the strip.
  painter.strokePath(stripBorder, QPen(toQColor(page->issueCategories() != 0 ? issueTintColor() : neutralBorderColor), 2));
  for (const QRectF& divider : dividerRects()) painter.fillRect(divider, toQColor(neutralBorderColor));
  for (const bool start : {true, false}) {
    const QRectF mark = provenanceMarkRectForPageEdgeIsStart(start);
    if (mark.isEmpty()) continue;
    painter.save();
    // The whole border is stroked again with dashes, and the clip lets only the part at this edge
    // through. The restore below lifts the clip before the next mark.
    painter.setClipRect(mark);
    QPen dashes(Qt::white, 2);
    dashes.setDashPattern({2, 2});  // 4 points on, 4 off at a width of 2
    dashes.setDashOffset(0);
    painter.strokePath(stripBorder, dashes);
    painter.restore();
  }
  if (hoveredRegion_ == RegionStartEdge || hoveredRegion_ == RegionEndEdge)
    painter.fillPath(hoverCapPath(S, hoveredRegion_ == RegionStartEdge), Qt::white);

  const QList<QRectF> R = lineStripRects();
  for (qsizetype i = 0; i < R.size(); ++i) {
    if (R[i].isEmpty()) continue;
    const QBColor fill = lit.lines.contains(i) ? highlightFillColor : regularFillColor;
    // With a words override the line strips, like their stems, are drawn at half strength.
    painter.fillPath(roundedPathForRect(R[i], 0), toQColor(withAlpha(fill, overridePage ? 0.5 : 1)));
    painter.strokePath(roundedPathForRect(R[i], 1), QPen(toQColor(withAlpha(neutralBorderColor, overridePage ? 0.5 : 1)), 2));
    if (i == hoveredRightEdge_) painter.fillPath(hoverCapPath(R[i], false), Qt::white);
    if (i == hoveredLeftEdge_) painter.fillPath(hoverCapPath(R[i], true), Qt::white);
  }
  drawPageStripConnectors(painter);
  drawLineStripConnectors(painter);
  painter.restore();

  // The text fields over the page strip, y down again.
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(toQColor(stripTextColor));
  const QFont base = lineTextFont();
  const QFontMetricsF metrics(base);
  for (const LineTextField& field : lineTextFields_) {
    if (field.frame.isEmpty()) continue;
    // A text field keeps 2 points of padding on each side of its text.
    const QRectF box(field.frame.x() + 2, height - field.frame.y() - field.frame.height(),
                     field.frame.width() - 4, field.frame.height());
    if (box.width() <= 0) continue;
    // Truncation and measuring run only when the width or the text has changed, as every text
    // change resets shownWidth. This const method writes the cache, so these members must be
    // mutable.
    if (field.shownWidth != box.width()) {
      field.shownWidth = box.width();
      field.shownRuns = timelinetext::runsTruncatedInMiddle(field.text, base, box.width());
      field.shownRunX.clear();
      double x = 0;
      for (const timelinetext::Run& run : field.shownRuns) {
        // Each run starts where the advances of the earlier ones end: widths of 30 and 15 place
        // three runs at 0, 30 and 45. Every run is measured in its own font.
        field.shownRunX.append(x);
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
      }
    }
    // Taken from the base font, so that runs in other fonts sit on the same baseline. A box at 32
    // and 16 high, with a font height of 14 and an ascent of 11, gives 44.
    const double baseline = box.y() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    // Replaces the clip of the previous field, so no save and restore is needed for each one.
    painter.setClipRect(box);
    for (qsizetype i = 0; i < field.shownRuns.size(); ++i) {
      painter.setFont(field.shownRuns[i].font);
      painter.drawText(QPointF(box.x() + field.shownRunX[i], baseline), field.shownRuns[i].text);
    }
  }
  painter.restore();
  // Runs after the loop, when the shown runs of the drawn fields match their current widths.
  refreshToolTipRects();
}

#include "moc_QBTimelineCaptionView.cpp"
