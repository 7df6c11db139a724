/*
 * Draws the items on the timeline and manages their images and lifetimes. An item view paints
 * through its draw() into an image it keeps, and image() repaints only when the content, pixel
 * size or scale has changed. A tile holds its views both in an ordered list and as QObject
 * children, so a view finds its tile through its parent. Tiles and views that are taken away are
 * freed on a later turn of the event loop, because the call that removes them may come from one of
 * their own handlers. The text helpers shorten styled text in the middle, and the playhead is
 * painted directly.
 */
#include "timeline/TimelineItemViews.h"

#include "captions/CaptionDisplayStyle.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"
#include "timeline/QBTimelineCaptionView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

// Frees an object on the next turn of the event loop (a posted block, which every event loop and
// processEvents run, unlike a deferred delete outside a loop).
void freeOnNextTurn(QObject* object) {
  // The QPointer turns null if the object is destroyed before the block runs, for example along
  // with its parent, and deleting null does nothing.
  MainQueue::post([guard = QPointer<QObject>(object)] { delete guard.data(); });
}

}  // namespace

QColor toQColor(const QBColor& color) {
  return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

std::optional<QBColor> timelinePaletteColor(const AppState* ad, const QString& name) {
  // A missing app state and an unknown name give the same empty result, so the caller supplies the
  // fallback colour.
  if (!ad) return std::nullopt;
  const auto& palette = ad->speakerColorPalette();
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

// ---------------------------------------------------------------------------------------------
// Text

namespace timelinetext {

QFont font(bool bold, bool italic) {
  QFont f = captionstyle::systemFont(pointSize);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

double widthOfRuns(const QList<Run>& runs) {
  double width = 0;
  // Each run is measured alone in its own font, so spacing between letters counts only within a
  // run.
  for (const Run& run : runs) width += QFontMetricsF(run.font).horizontalAdvance(run.text);
  return width;
}

namespace {

// The runs of a text in their fonts, neighbours of one font joined.
QList<Run> runsOf(const QBAttributedText& text, const QFont& base) {
  QList<Run> runs;
  for (const QBAttributedRun& run : text.runs) {
    const QVariant f = run.attributes.value(QBFontAttributeName);
    // A run without a usable font attribute takes the base font.
    const QFont runFont = f.canConvert<QFont>() ? f.value<QFont>() : base;
    const QString piece = text.text.mid(run.start, run.length);
    if (!runs.isEmpty() && runs.back().font == runFont) runs.back().text += piece;
    else runs.append({piece, runFont});
  }
  // A text that carries no runs becomes a single run in the base font; an empty text gives an
  // empty list.
  if (runs.isEmpty() && !text.text.isEmpty()) runs.append({text.text, base});
  return runs;
}

// The first `count` characters (from the end when `fromEnd`), never splitting a surrogate pair.
QList<Run> take(const QList<Run>& runs, qsizetype count, bool fromEnd) {
  QList<Run> out;
  if (count <= 0) return out;
  if (!fromEnd) {
    for (const Run& run : runs) {
      if (count <= 0) break;
      qsizetype n = std::min(count, run.text.size());
      // Counts are in UTF-16 units, so a cut may fall inside a pair. Taking 2 units of a letter
      // followed by an emoji would end on the emoji's first half, so only the letter is kept.
      if (n < run.text.size() && n > 0 && run.text[n - 1].isHighSurrogate()) --n;
      if (n > 0) out.append({run.text.left(n), run.font});
      // The whole run is subtracted, not n. After a run that was cut short, count is then zero or
      // less and the walk stops, even when a split pair gave up a unit.
      count -= run.text.size();
    }
    return out;
  }
  for (auto it = runs.rbegin(); it != runs.rend() && count > 0; ++it) {
    qsizetype n = std::min(count, it->text.size());
    const qsizetype from = it->text.size() - n;
    // From the end, the split shows as a low surrogate in first place, its other half having been
    // left behind.
    if (from > 0 && it->text[from].isLowSurrogate()) --n;
    // Runs are visited last to first, so prepending restores the text's order.
    if (n > 0) out.prepend({it->text.right(n), it->font});
    count -= it->text.size();
  }
  return out;
}

}  // namespace

QList<Run> runsTruncatedInMiddle(const QBAttributedText& text, const QFont& base, double width) {
  const QList<Run> runs = runsOf(text, base);
  if (widthOfRuns(runs) <= width) return runs;
  const qsizetype length = text.text.size();
  const auto cut = [&](qsizetype kept) {
    // An odd count gives its extra character to the head: 5 kept means 3 in front and 2 behind.
    QList<Run> head = take(runs, (kept + 1) / 2, false);
    const QList<Run> tail = take(runs, kept / 2, true);
    // The ellipsis takes the face of the text it follows.
    const QFont ellipsisFont = head.isEmpty() ? (tail.isEmpty() ? base : tail.front().font) : head.back().font;
    if (!head.isEmpty() && head.back().font == ellipsisFont) head.back().text += QChar(0x2026);
    else head.append({QString(QChar(0x2026)), ellipsisFont});
    for (const Run& run : tail) {
      // The head holds at least the ellipsis by now, so back() is valid. Joining runs of equal
      // font lets them be measured and drawn as one piece.
      if (head.back().font == run.font) head.back().text += run.text;
      else head.append(run);
    }
    return head;
  };
  // The most characters that fit with the ellipsis; the width grows with the count kept.
  qsizetype low = 0;
  // The full length has already failed to fit, so at least one character must go.
  qsizetype high = length - 1;
  // When not even the ellipsis fits, nothing is shown. Passing this test also means cut(low) fits
  // from the start, which the search below preserves.
  if (widthOfRuns(cut(0)) > width) return {};
  while (low < high) {
    // Rounding up guarantees progress: with low 3 and high 4, rounding down would try 3 again and
    // again.
    const qsizetype middle = (low + high + 1) / 2;
    if (widthOfRuns(cut(middle)) <= width) low = middle;
    else high = middle - 1;
  }
  return cut(low);
}

}  // namespace timelinetext

// ---------------------------------------------------------------------------------------------
// Views

void QBTimelineItemView::setFrame(const QRectF& frame) {
  // A move alone keeps the drawn image, since the view draws in its own coordinates; only a new
  // size makes it stale.
  if (frame.size() != frame_.size()) update();
  frame_ = frame;
}

// Null when the view has no parent or its parent is not a tile.
QBTimelineTileView* QBTimelineItemView::tile() const { return qobject_cast<QBTimelineTileView*>(parent()); }

bool QBTimelineItemView::isInLiveTile() const {
  const QBTimelineTileView* t = tile();
  return t && t->isLive();
}

const QImage& QBTimelineItemView::image(double scale) {
  // Partial pixels are rounded up so the image covers the whole frame: 10.2 points at scale 2 take
  // 21 pixels.
  const int width = static_cast<int>(std::ceil(frame_.width() * scale));
  const int height = static_cast<int>(std::ceil(frame_.height() * scale));
  if (width <= 0 || height <= 0) {
    image_ = QImage();
    return image_;
  }
  // The scale is compared as well as the size, because rounding up can give the same pixel size
  // for two scales. The returned reference is to the cache itself, which a later call may repaint
  // or replace.
  if (!needsDisplay_ && image_.width() == width && image_.height() == height && image_.devicePixelRatio() == scale)
    return image_;
  if (image_.width() != width || image_.height() != height)
    image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  // Must be set before the painter is created, so that draw() can work in points whatever the
  // scale.
  image_.setDevicePixelRatio(scale);
  // A reused buffer still holds the last drawing and a new QImage is uninitialised, so both are
  // cleared.
  image_.fill(Qt::transparent);
  QPainter painter(&image_);
  draw(painter);
  painter.end();
  needsDisplay_ = false;
  // Counts actual repaints; calls answered from the cache are not included.
  ++drawCount_;
  return image_;
}

// ---------------------------------------------------------------------------------------------
// Word box

QString QBTimelineWordView::displayText() const {
  if (const QBWordPtr w = word()) {
    QString text = w->nameCaption();
    const QBCaptionsManager* captions = ad_ ? ad_->captionsManager() : nullptr;
    if (captions && captions->isCaptionTypeOpen()) {
      // In open caption mode the layout engine's text replaces the word's own. If the chosen text
      // is empty, or there is no word, the box shows name_.
      if (OpenCaptionEngine* open = captions->openLayoutEngine()) text = open->displayTextForWord(*w);
    }
    if (!text.isEmpty()) return text;
  }
  return name_;
}

QFont QBTimelineWordView::textFont() const {
  const QBWordPtr w = word();
  // A box without a word gets the plain face.
  return timelinetext::font(w && w->bold(), w && w->italic());
}

void QBTimelineWordView::setBorderColor(const std::optional<QBColor>& color, double width, bool manualLineStartMarked) {
  borderColor_ = color;
  borderWidth_ = width;
  manualLineStartMarked_ = manualLineStartMarked;
  update();
}

void QBTimelineWordView::draw(QPainter& painter) const {
  const QRectF box(0, 0, frame().width(), frame().height());
  if (box.isEmpty()) return;
  painter.save();
  painter.setOpacity(opacity_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(toQColor(fill_));
  painter.drawRoundedRect(box, cornerRadius_, cornerRadius_);
  // The border lies inside the box along its rounded edge: a stroke of the box inset by half its
  // width, its radius shrunk as much.
  if (borderColor_ && borderWidth_ > 0) {
    // With a border 2 wide and a corner radius of 5, the stroke runs 1 point in with radius 4, so
    // its outer side meets the box's edge.
    const double inset = borderWidth_ / 2;
    const QRectF edge = box.adjusted(inset, inset, -inset, -inset);
    const double radius = std::max(cornerRadius_ - inset, 0.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(*borderColor_), borderWidth_));
    painter.drawRoundedRect(edge, radius, radius);
    // The white dashes go over the solid border on the same path, so the border's colour shows
    // between them. The divisions below rely on the width being above 0, as tested by the
    // enclosing condition.
    if (manualLineStartMarked_) {
      QPen dashes(Qt::white, borderWidth_);
      // Dashes of 4 points on and 4 off (a pen's pattern counts in line widths).
      dashes.setDashPattern({4 / borderWidth_, 4 / borderWidth_});
      painter.setPen(dashes);
      painter.drawRoundedRect(edge, radius, radius);
    }
  }
  const QString text = displayText();
  if (!text.isEmpty()) {
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(toQColor(QBTimelineCaptionView::stripTextColor));
    // Cuts a long word at the box's edge instead of letting it run over its neighbours; the final
    // restore lifts the clip.
    painter.setClipRect(box);
    // The line's bottom edge sits 4 points above the box's bottom.
    const double baseline = box.height() - textOffsetY - metrics.descent();
    // drawText at a point takes the baseline, hence the descent in the sum: a box 24 high with a
    // descent of 3 puts it at 17.
    painter.drawText(QPointF(textOffsetX, baseline), text);
  }
  painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Tile

void QBTimelineTileView::retire() {
  if (!live_) return;
  // From here isInLiveTile is false for the tile's views, although tile and views exist until the
  // posted block runs. The views are its children and are destroyed with it.
  live_ = false;
  // Items' handlers may have reloaded the timeline from inside a call on this tile's views.
  freeOnNextTurn(this);
}

void QBTimelineTileView::addView(QBTimelineItemView* view) {
  // Removing first keeps a view in the list only once, so adding it again moves it to the end.
  // Becoming the parent makes the tile its owner.
  views_.removeOne(view);
  views_.append(view);
  view->setParent(this);
}

void QBTimelineTileView::addViewAtBack(QBTimelineItemView* view) {
  views_.removeOne(view);
  views_.prepend(view);
  view->setParent(this);
}

void QBTimelineTileView::removeView(QBTimelineItemView* view) {
  // A view that is not in this tile is left untouched.
  if (!views_.removeOne(view)) return;
  // Detaching makes tile() null at once. The view itself is deleted on a later turn, so callers
  // must not keep or re-add it.
  view->setParent(nullptr);
  freeOnNextTurn(view);
}

// ---------------------------------------------------------------------------------------------
// Playhead

void timelineplayhead::draw(QPainter& painter, double centreX, double height, const QBColor& brandColor) {
  painter.save();
  // Screen blending only lightens, so what lies under the playhead stays visible through it. The
  // save and restore keep the mode from affecting later drawing.
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.fillRect(QRectF(centreX - width / 2, 0, width, height), toQColor(brandColor));
  painter.restore();
}

#include "moc_TimelineItemViews.cpp"
