/*
 * Paints a row of transcript text with its highlights, bands, outlines and strikes, and passes
 * mouse input on as signals. paintRowText() finds the exposed lines, fills the backgrounds, draws
 * the text line by line and puts the strikes on top. The widget keeps the shared text and one
 * QBRowPaint with colours and marked runs; its setters change these and ask for a repaint, and
 * paintEvent() hands a copy to paintRowText(). Runs count characters from the start of the row's
 * text, while layout ranges count from the start of their paragraph.
 */
#include "QBTextView.h"

#include "state/AppState.h"

#include <QMouseEvent>
#include <QTextEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The runs of a sorted, disjoint list that meet [from, to).
template <typename F>
void forRunsMeeting(const std::vector<QBTextRun>& runs, qint64 from, qint64 to, F&& f) {
  // Sorted and disjoint runs have sorted ends too, so the search can go by end(). A run ending
  // exactly at from is skipped: [3, 7) does not meet a range starting at 7.
  auto it = std::lower_bound(runs.begin(), runs.end(), from, [](const QBTextRun& r, qint64 at) { return r.end() <= at; });
  for (; it != runs.end() && it->location < to; ++it) f(*it);
}

// The attributes one character carries in the overlays of a paint.
enum CharFlag : quint8 { kDimmed = 1, kGroup = 2, kHighlighted = 4, kIndicator = 8 };

void markRun(std::vector<quint8>& flags, qint64 base, QBTextRun run, quint8 flag) {
  // Cuts the run to the flags: base 100 with 20 flags and a run of [95, 105) marks 0 to 4. A run
  // outside gives from >= to and marks nothing.
  const qint64 from = std::max<qint64>(run.location - base, 0);
  const qint64 to = std::min<qint64>(run.end() - base, static_cast<qint64>(flags.size()));
  for (qint64 i = from; i < to; ++i) flags[static_cast<size_t>(i)] |= flag;
}

// Selections for the characters [from, to) of paragraph `p`, one per stretch of equal attributes,
// so that no two overlap and every character is drawn once.
QList<QTextLayout::FormatRange> selectionsOf(const QBRowText& text, const QBRowText::Paragraph& p, qint64 from,
                                             qint64 to, const QBRowPaint& paint) {
  QList<QTextLayout::FormatRange> ranges;
  if (from >= to) return ranges;
  std::vector<quint8> flags(static_cast<size_t>(to - from), 0);
  forRunsMeeting(text.runs(QBRowStyle::NotHeard), from, to, [&](QBTextRun r) { markRun(flags, from, r, kDimmed); });
  forRunsMeeting(text.runs(QBRowStyle::Group), from, to, [&](QBTextRun r) { markRun(flags, from, r, kGroup); });
  if (paint.highlightedRange.length > 0) markRun(flags, from, paint.highlightedRange, kHighlighted);
  // These runs stay in the order the caller gave them, so each goes through markRun(), which clips
  // it; forRunsMeeting() would need a sorted list.
  for (const QBTextRun& r : paint.groupIndicatorRuns) markRun(flags, from, r, kIndicator);

  size_t i = 0;
  while (i < flags.size()) {
    size_t j = i + 1;
    while (j < flags.size() && flags[j] == flags[i]) ++j;
    // Flags 0 0 1 1 5 5 0 give two ranges, 2 to 3 and 4 to 5. Characters without flags get no
    // range, and drawLine() fills those gaps in the plain text colour.
    const quint8 f = flags[i];
    if (f != 0) {
      QTextCharFormat format;
      const QColor colour = (f & kHighlighted) ? paint.highlightColor : (f & kDimmed) ? paint.dimmed : paint.text;
      // Left unset for a merely underlined stretch; drawLine() takes the missing property to mean
      // paint.text.
      if (f & (kHighlighted | kDimmed)) format.setForeground(colour);
      if (f & (kGroup | kIndicator)) {
        format.setFontUnderline(true);
        format.setUnderlineColor((f & kIndicator) ? paint.groupIndicatorColor : colour);
      }
      ranges.append({static_cast<int>(from - p.start + static_cast<qint64>(i)), static_cast<int>(j - i), format});
    }
    i = j;
  }
  return ranges;
}

// Draws one line of `layout`: each stretch of the line in its own pen, clipped to the stretch, and
// the underlines by hand. The ranges are sorted, disjoint and relative to the paragraph.
void drawLine(QPainter& painter, const QTextLayout& layout, const QTextLine& line,
              const QList<QTextLayout::FormatRange>& ranges, const QBRowPaint& paint) {
  const QPointF origin = layout.position();
  const int lineStart = line.textStart();
  const int lineEnd = lineStart + line.textLength();
  auto first = std::lower_bound(ranges.begin(), ranges.end(), lineStart,
                                [](const QTextLayout::FormatRange& r, int at) { return r.start + r.length <= at; });
  if (first == ranges.end() || first->start >= lineEnd) {
    painter.setPen(paint.text);
    line.draw(&painter, origin);
    return;
  }
  const double top = origin.y() + line.y();
  // A generous band above and below the line: only the horizontal edges of a stretch clip.
  const double bandTop = top - line.height();
  const double bandHeight = line.height() * 3;
  const auto xAt = [&](int cursor) { return origin.x() + line.cursorToX(cursor); };
  const auto drawStretch = [&](int from, int to, const QColor& pen, bool openLeft, bool openRight) {
    // The outer ends of the line stay open, so glyphs that overhang them are not cut off; inner
    // edges meet exactly at the cursor position.
    double x0 = openLeft ? -1e6 : xAt(from);
    double x1 = openRight ? 1e6 : xAt(to);
    // In right-to-left text the later cursor position lies further left.
    if (x1 < x0) std::swap(x0, x1);
    painter.save();
    painter.setClipRect(QRectF(x0, bandTop, x1 - x0, bandHeight), Qt::IntersectClip);
    painter.setPen(pen);
    // The whole line is drawn for each stretch and the clip lets just that part through, so the
    // glyph positions are the same in every colour.
    line.draw(&painter, origin);
    painter.restore();
  };
  const QFontMetricsF metrics(layout.font());
  const double underlineY = top + line.ascent() + metrics.underlinePos();
  const double underlineWidth = std::max(1.0, metrics.lineWidth());
  int at = lineStart;
  for (auto it = first; it != ranges.end() && it->start < lineEnd; ++it) {
    // A range may run over several lines; 10 to 30 on a line of 20 to 40 is drawn here as 20 to
    // 30.
    const int from = std::max(it->start, lineStart);
    const int to = std::min(it->start + it->length, lineEnd);
    if (from > at) drawStretch(at, from, paint.text, at == lineStart, false);
    const QTextCharFormat& format = it->format;
    const QColor pen = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : paint.text;
    drawStretch(from, to, pen, from == lineStart, to == lineEnd);
    if (format.fontUnderline()) {
      const double x0 = xAt(from);
      const double x1 = xAt(to);
      painter.fillRect(QRectF(std::min(x0, x1), underlineY, std::abs(x1 - x0), underlineWidth), format.underlineColor());
    }
    at = to;
  }
  if (at < lineEnd) drawStretch(at, lineEnd, paint.text, false, true);
}

}  // namespace

void paintRowText(QPainter& painter, const QBRowText& text, const QBRowPaint& paint, const QRectF& exposed) {
  // The characters of the exposed lines.
  qint64 first = -1, last = -1;
  struct Shown {
    const QBRowText::Paragraph* paragraph;
    qint64 from, to;
  };
  std::vector<Shown> shown;
  for (const QBRowText::Paragraph& p : text.paragraphs()) {
    if (!p.layout) continue;
    if (p.top > exposed.bottom()) break;
    qint64 from = -1, to = -1;
    for (int k = 0; k < p.layout->lineCount(); ++k) {
      const QTextLine line = p.layout->lineAt(k);
      // A line's bands and underline reach a little above and below its grid line.
      const double top = p.top + line.y();
      if (top - 1 > exposed.bottom()) break;
      // The 4 points cover what hangs below a line, matching the margin in repaintRectOf(): with a
      // line height of 20, a line at 100 is kept until the exposed top passes 124.
      if (top + text.lineHeight() + 4 < exposed.top()) continue;
      if (from < 0) from = p.start + line.textStart();
      to = p.start + line.textStart() + line.textLength();
    }
    if (from < 0) continue;
    shown.push_back({&p, from, to});
    if (first < 0) first = from;
    last = to;
  }
  if (shown.empty()) return;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Backgrounds: the favourite band reaches 2 points beyond its words; the overridden tint is
  // painted over it.
  const auto fill = [&](QBRowStyle style, double pad, const QColor& colour) {
    forRunsMeeting(text.runs(style), first, last, [&](QBTextRun run) {
      for (const QRectF& r : text.backgroundRects(run, pad, paint.viewHeight))
        if (r.intersects(exposed)) painter.fillRect(r, colour);
    });
  };
  fill(QBRowStyle::Favorite, 2, paint.favorite);
  fill(QBRowStyle::Overridden, 0, paint.overriddenTint);
  if (!paint.printing) {
    painter.setPen(QPen(paint.outline, 1));
    painter.setBrush(Qt::NoBrush);
    forRunsMeeting(text.emphasis(), first, last, [&](QBTextRun run) {
      for (const QRectF& r : text.emphasisRects(run, paint.viewHeight))
        if (r.intersects(exposed)) painter.drawRoundedRect(r, 3, 3);
    });
  }

  painter.setRenderHint(QPainter::Antialiasing, false);
  // Line by line: QTextLayout::draw walks every line of the paragraph on each paint, which in a
  // single-range transcript (one paragraph of 800 lines) cost about a millisecond per paint.
  for (const Shown& s : shown) {
    const QTextLayout& layout = *s.paragraph->layout;
    const QList<QTextLayout::FormatRange> ranges = selectionsOf(text, *s.paragraph, s.from, s.to, paint);
    for (int k = 0; k < layout.lineCount(); ++k) {
      const QTextLine line = layout.lineAt(k);
      const double top = s.paragraph->top + line.y();
      // These limits have to match the ones in the first pass. A line drawn here but not counted
      // there would lie outside from and to, and appear without its colours and underlines.
      if (top - 1 > exposed.bottom()) break;
      if (top + text.lineHeight() + 4 < exposed.top()) continue;
      drawLine(painter, layout, line, ranges, paint);
    }
  }

  // Verbatim-only words: a thick line through the middle of the lower-case letters.
  if (!text.runs(QBRowStyle::VerbatimOnly).empty()) {
    const QFontMetricsF metrics(text.paragraphs().front().layout->font());
    const double thickness = std::max(2.0, metrics.lineWidth() * 2);
    forRunsMeeting(text.runs(QBRowStyle::VerbatimOnly), first, last, [&](QBTextRun run) {
      for (const QRectF& r : text.lineRectsOfRun(run)) {
        if (!r.intersects(exposed)) continue;
        // Measured from the baseline up: a line top of 100, an ascent of 15 and a strike-out
        // position of 5 put the middle at 110, and a thickness of 2 fills 109 to 111.
        const double y = r.top() + metrics.ascent() - metrics.strikeOutPos();
        painter.fillRect(QRectF(r.left(), y - thickness / 2, r.width(), thickness), paint.strikethrough);
      }
    });
  }
  painter.restore();
}

QBTextView::QBTextView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("textView"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  resize(static_cast<int>(kWidth), 0);
  setMouseTracking(true);
}

QBTextView::~QBTextView() = default;

void QBTextView::setRowText(std::shared_ptr<QBRowText> text) {
  // An open edit belongs to the text it was opened over.
  if (editor_ && text != text_) closeEditor(false);
  text_ = std::move(text);
  // The marked runs hold positions in the old text and could point past the end of the new one, so
  // the caller has to set them again.
  paint_.highlightedRange = {};
  paint_.groupIndicatorRuns.clear();
  update();
}

void QBTextView::setColors(const QBRowPaint& colors) {
  QBRowPaint next = colors;
  // The incoming value supplies colours alone; the marked runs, their colours and the printing
  // flag are this view's state and would otherwise be lost on a colour change.
  next.highlightedRange = paint_.highlightedRange;
  next.highlightColor = paint_.highlightColor;
  next.groupIndicatorRuns = paint_.groupIndicatorRuns;
  next.groupIndicatorColor = paint_.groupIndicatorColor;
  next.printing = paint_.printing;
  paint_ = std::move(next);
  update();
}

namespace {

// The area a run's repaint needs: its lines, with the band and underline below them.
QRect repaintRectOf(const QBRowText* text, QBTextRun run) {
  // Starts empty and grows by each line's rect; the margins take in what is drawn just outside the
  // line. A line rect from 40 to 60 gives 39 to 64, and toAlignedRect() rounds outward.
  QRectF area;
  if (text && run.length > 0)
    for (const QRectF& r : text->lineRectsOfRun(run)) area |= r.adjusted(-3, -1, 3, 4);
  return area.toAlignedRect();
}

}  // namespace

bool QBTextView::setHighlightedRange(QBTextRun run, const QColor& color) {
  if (!text_ || !text_->checkRun(run, "setHighlightedRange")) return false;
  // Taken before the run is replaced; without the old area the previous highlight would remain on
  // screen. A run the text rejects does not get here, and the earlier highlight stays.
  const QRect old = repaintRectOf(text_.get(), paint_.highlightedRange);
  paint_.highlightedRange = run;
  paint_.highlightColor = color;
  update(old | repaintRectOf(text_.get(), run));
  return true;
}

void QBTextView::setGroupIndicatorRanges(const std::vector<QBTextRun>& runs, const QColor& color) {
  QRect area;
  for (const QBTextRun& r : paint_.groupIndicatorRuns) area |= repaintRectOf(text_.get(), r);
  paint_.groupIndicatorRuns.clear();
  paint_.groupIndicatorColor = color;
  for (const QBTextRun& r : runs) {
    if (!text_ || !text_->checkRun(r, "setGroupIndicatorRanges")) continue;
    paint_.groupIndicatorRuns.push_back(r);
    area |= repaintRectOf(text_.get(), r);
  }
  update(area);
}

QBTextRun QBTextView::groupIndicatorRange() const {
  if (paint_.groupIndicatorRuns.empty()) return {};
  qint64 lo = paint_.groupIndicatorRuns.front().location, hi = paint_.groupIndicatorRuns.front().end();
  for (const QBTextRun& r : paint_.groupIndicatorRuns) {
    // Gives the smallest span around all runs, gaps included: 10 to 14 and 20 to 25 yield location
    // 10, length 15. Minimum and maximum are needed because the runs may be unsorted.
    lo = std::min(lo, r.location);
    hi = std::max(hi, r.end());
  }
  return {lo, hi - lo};
}

void QBTextView::removeHighlight() {
  if (paint_.highlightedRange.length > 0) setHighlightedRange({}, paint_.highlightColor);
  if (!paint_.groupIndicatorRuns.empty()) setGroupIndicatorRanges({}, paint_.groupIndicatorColor);
}

qint64 QBTextView::characterIndexAtPoint(QPointF p) const {
  return text_ && !text_->string().isEmpty() ? text_->characterIndexAt(p) : -1;
}

void QBTextView::setCharacterLocks(qint64 lower, qint64 upper) {
  lowerCharacterLock_ = lower;
  upperCharacterLock_ = upper;
  updateEditor();
}

void QBTextView::setPrinting(bool printing) {
  paint_.printing = printing;
  update();
}

QSize QBTextView::sizeHint() const {
  return QSize(static_cast<int>(kWidth), text_ ? static_cast<int>(std::ceil(text_->height())) : 0);
}

void QBTextView::paintEvent(QPaintEvent* event) {
  if (!text_) return;
  QPainter painter(this);
  QBRowPaint paint = paint_;
  paint.viewHeight = height();
  const QRectF exposed(event->rect());
  if (!editor_) {
    paintRowText(painter, *text_, paint, exposed);
    return;
  }
  // The editor shows the edited lines; the lines above stay, those below move by the lines the
  // edited text gained or lost.
  const QRectF above(exposed.left(), exposed.top(), exposed.width(), std::min(exposed.bottom(), holeTop_) - exposed.top());
  if (above.height() > 0) {
    painter.save();
    painter.setClipRect(above);
    paintRowText(painter, *text_, paint, above);
    painter.restore();
  }
  // An editor opened 40 high and now 60 gives a delta of 20. With holeTop_ at 100 the lower part
  // starts at 160 in the view, which is 140 in the text, right after the 40 that were replaced.
  const double delta = editorHeight_ - editorInitialHeight_;
  const double belowTop = holeTop_ + editorHeight_;
  const double belowFrom = std::max(exposed.top(), belowTop);
  const QRectF below(exposed.left(), belowFrom, exposed.width(), exposed.bottom() - belowFrom);
  if (below.height() > 0) {
    painter.save();
    painter.setClipRect(below);
    painter.translate(0, delta);
    // The translation shifts the painter, so the view height and the exposed area are converted
    // back to the text's own coordinates.
    paint.viewHeight = height() - delta;
    paintRowText(painter, *text_, paint, below.translated(0, -delta));
    painter.restore();
  }
}

void QBTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit mousePressed(event->position());
}

void QBTextView::mouseMoveEvent(QMouseEvent* event) {
  updateCursorAt(event->position());
  if (event->buttons() & Qt::LeftButton) emit mouseDragged(event->position());
}

void QBTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press too; its release reports the double click.
  if (event->button() == Qt::LeftButton) {
    doubleClicked_ = true;
    emit mousePressed(event->position());
  }
}

void QBTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends the second press as a double-click event, so the first release reports 1 and the
  // second 2. The flag is cleared here, and the next plain click counts as 1 again.
  const int clicks = doubleClicked_ ? 2 : 1;
  doubleClicked_ = false;
  emit mouseReleased(event->position(), clicks);
}

void QBTextView::enterEvent(QEnterEvent* event) {
  if (!editor_) setCursor(Qt::ArrowCursor);
  QWidget::enterEvent(event);
}

void QBTextView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void QBTextView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->size().height() == event->oldSize().height()) return;
  // While words are edited the row follows the view's height.
  if (ad_ && ad_->isEditing() && height() > 0) {
    // For a view that shows a row, the table passes the height to the controller and updates the
    // row offsets before this call returns, so the marks are removed after the row has its new
    // height.
    emit frameHeightChanged(height());
    removeHighlight();
  }
}

#include "moc_QBTextView.cpp"
