#include "timeline/TimelineItemViews.h"

#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBTimeConversions.h"
#include "state/AppState.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Frees an object on the next turn of the event loop (a posted block, which every event loop and
// processEvents run, unlike a deferred delete outside a loop).
void freeOnNextTurn(QObject* object) {
  MainQueue::post([guard = QPointer<QObject>(object)] { delete guard.data(); });
}

QColor toQColor(const QBColor& color) { return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)); }

// The text of the timeline: the UI font at 14 points.
QFont timelineFont() {
  QFont font;
  font.setPointSizeF(14);
  return font;
}

// The text elided in the middle to the width, drawn centred in white.
void drawCentredText(QPainter& painter, const QRectF& rect, const QString& text) {
  const QFont font = timelineFont();
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width());
  if (shown.isEmpty()) return;
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(rect, Qt::AlignCenter, shown);
}

}  // namespace

void QBTimelineWordView::draw(QPainter& painter) const {
  const QRectF box(0, 0, frame().width(), frame().height());
  if (box.width() <= 0) return;
  painter.save();
  painter.setOpacity(opacity_);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = borderColor_ ? borderWidth_ / 2 : 0;
  const QRectF edge = box.adjusted(inset, inset, -inset, -inset);
  painter.setBrush(toQColor(fill_));
  if (borderColor_ && borderWidth_ > 0) {
    QPen pen(toQColor(*borderColor_), borderWidth_);
    if (manualLineStartMarked_) pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.drawRoundedRect(edge, cornerRadius_, cornerRadius_);
  if (const QBWordPtr w = word()) drawCentredText(painter, box.adjusted(5, 0, -5, 0), w->name());
  painter.restore();
}

QRectF QBTimelineCaptionView::pageStripRect() const {
  return QRectF(pageStripStartX_, pageStripY, std::max(0.0, pageStripEndX_ - pageStripStartX_), pageStripHeight);
}

QList<QRectF> QBTimelineCaptionView::lineStripRects() const {
  QList<QRectF> rects;
  const QBCaptionPagePtr page = captionPage();
  if (!page || !ad_) return rects;
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const auto P = static_cast<double>(ad_->pointsPerFrame());
  const auto frameOf = [&](int64_t ms) { return ad_->convertCMTimeToFrames(MediaTime::make(ms, 1000)); };
  const auto strip = [&](int64_t base, int64_t s, int64_t e) {
    const double x = static_cast<double>(s - base) * P + lineStripStartX_;
    const double right = static_cast<double>(e - base) * P + lineStripStartX_;
    return QRectF(x, lineStripY, std::max(0.0, right - x), lineStripHeight);
  };
  if (const QBWordPtr first = page->firstWord()) {
    const int64_t base = frameOf(first->start());
    for (const QBCaptionLinePtr& line : lines) {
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
    return editing ? editing->customCaptionLineStartFrameForPage(page, i) : page->startFrame();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int64_t end = i + 1 < lines.size() ? lineStart(i + 1) : page->endFrame();
    rects.append(strip(page->startFrame(), lineStart(i), end));
  }
  return rects;
}

bool QBTimelineCaptionView::isLocalPointInLineStripBand(const QPointF& point) const {
  const QList<QRectF> rects = lineStripRects();
  if (rects.isEmpty() || rects.front().isEmpty()) return false;
  const QRectF& r0 = rects.front();
  return r0.y() <= point.y() && point.y() <= r0.y() + r0.height();
}

void QBTimelineCaptionView::draw(QPainter& painter) const {
  const QBCaptionPagePtr page = captionPage();
  const QRectF bounds(0, 0, frame().width(), frame().height());
  if (!page || bounds.width() <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The page strip at the top, the line strips under it, one per line.
  const QRectF pageStrip(bounds.left(), bounds.top(), bounds.width(), pageStripHeight);
  painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
  painter.setBrush(QColor(60, 60, 60));
  painter.drawRoundedRect(pageStrip.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const double linesTop = pageStrip.bottom() + 2;
  const double linesHeight = bounds.bottom() - linesTop;
  if (!lines.isEmpty() && linesHeight > 0) {
    const double lineHeight = linesHeight / static_cast<double>(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QRectF strip(bounds.left(), linesTop + lineHeight * static_cast<double>(i), bounds.width(), lineHeight - 1);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(40, 40, 40));
      painter.drawRoundedRect(strip, 3, 3);
      drawCentredText(painter, strip.adjusted(5, 0, -5, 0), lines[i]->assembledWords());
    }
  }
  painter.restore();
}

QBTimelineTileView* QBTimelineItemView::tile() const { return qobject_cast<QBTimelineTileView*>(parent()); }

void QBTimelineWordView::setBorderColor(const std::optional<QBColor>& color, double width, bool manualLineStartMarked) {
  borderColor_ = color;
  borderWidth_ = width;
  manualLineStartMarked_ = manualLineStartMarked;
  update();
}

void QBTimelineTileView::retire() {
  if (!live_) return;
  live_ = false;
  // Items' handlers may have reloaded the timeline from inside a call on this tile's views.
  freeOnNextTurn(this);
}

void QBTimelineTileView::addView(QBTimelineItemView* view) {
  views_.removeOne(view);
  views_.append(view);
  view->setParent(this);
}

void QBTimelineTileView::removeView(QBTimelineItemView* view) {
  if (!views_.removeOne(view)) return;
  view->setParent(nullptr);
  freeOnNextTurn(view);
}

#include "moc_TimelineItemViews.cpp"
