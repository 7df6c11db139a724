// Baking a caption page: typeset at the frame's font size, scaled to fit, drawn word by word into
// grey masks, with pills and the resting places of randomised placement.
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "state/AppState.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBWord.h"
#include "opencaptions/CoverageMask.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionPlacement.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ocp = openCaptionPlacement;

namespace {

constexpr int64_t kUnitWord = 0;
constexpr int64_t kUnitCaption = 2;
constexpr int64_t kBackgroundWord = 1;
constexpr int64_t kBackgroundLine = 2;
constexpr int64_t kBackgroundCaption = 3;
constexpr int64_t kUppercase = 1;
constexpr double M = QBOpenCaptionLayoutEngine::kMeasuringPixelSize;
// A page whose masks would hold more pixels than this many frames cannot be baked.
constexpr double kMaxMaskFrames = 16;

// The glyphs of a character range as one outline, in layout units (y down).
QPainterPath outlineOfRange(const QTextLayout& layout, QBOpenTextRange range, QRectF* ink) {
  // Font outlines are drawn for the non-zero rule: overlapping contours must not cut holes.
  QPainterPath path;
  // The path and the optional ink rectangle are built side by side, both in layout units, so a
  // caller scales both by the same layoutScale.
  path.setFillRule(Qt::WindingFill);
  for (const QGlyphRun& run : layout.glyphRuns(int(range.start), int(range.length))) {
    const QRawFont raw = run.rawFont();
    if (!raw.isValid()) continue;
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    // Stopping at the shorter of the two lists keeps both lookups in range if a run gives unequal
    // numbers of glyphs and positions.
    for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
      path.addPath(raw.pathForGlyph(glyphs[g]).translated(positions[g]));
      if (ink) {
        const QRectF bounds = raw.boundingRect(glyphs[g]);
        // Glyphs with empty bounds, such as spaces, are left out, so trailing blanks do not widen
        // the ink. The rectangle stays null when no glyph has bounds, and callers test for that.
        if (!bounds.isEmpty()) *ink |= bounds.translated(positions[g]);
      }
    }
  }
  return path;
}

// The 8-bit grey masks of `maskRect` (frame pixels, y up) for the glyph outline `path` (layout
// units, placed by `toMask`): the glyphs filled white on black, and with a stroke width the
// stroke's ring outside the glyphs.
void masksOfPath(const QPainterPath& path, const QTransform& toMask, const QRectF& maskRect, double strokeWidth,
                 QImage& face, QImage& outline) {
  // The cast drops nothing, because inkForRange builds maskRect from floored and ceiled edges.
  const int width = int(maskRect.width());
  const int height = int(maskRect.height());
  CoverageMask glyphs(width, height);
  glyphs.addPath(path, toMask);
  face = glyphs.toImage();
  // Without a stroke the outline image is left null, which the compositor reads as "no ring".
  if (strokeWidth <= 0 || face.isNull()) return;
  QPainterPathStroker stroker;
  stroker.setWidth(strokeWidth);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setCapStyle(Qt::RoundCap);
  CoverageMask ring(width, height);
  // The path is mapped to mask pixels before it is stroked, so strokeWidth stays in frame pixels
  // whatever the layout scale; hence the identity transform here. Stroking in layout units would
  // scale the width too.
  ring.addPath(stroker.createStroke(toMask.map(path)), QTransform());
  // The stroke straddles the glyph edge. Taking the face out leaves the outer half, so face and
  // ring can later be added without counting a pixel twice.
  outline = ring.toImageWithout(face);
}

// One ink of the characters `range` of a line: its mask rectangle (the line's height, moved by
// the word's offset, around the glyph extent widened by the glyphs' ink) and its masks.
// Nothing when its masks would take more than the pixels left in `budget`.
std::optional<QBOpenCaptionBakedInk> inkForRange(const QBOpenRenderedLine& line, QBOpenTextRange range, double x0,
                                                 double x1, double offset, double strokeWidth, double margin,
                                                 double& budget) {
  QBOpenCaptionBakedInk ink;
  QRectF inkBounds;
  const QPainterPath path = outlineOfRange(*line.layout, range, &inkBounds);
  const double scale = line.layoutScale;
  // The extent passed in comes from the layout, while the ink may overhang it, as slanted letters
  // do. Widening to the ink keeps such overhangs from being cut off at the mask's edge.
  if (!inkBounds.isNull() && inkBounds.width() > 0) {
    x0 = std::min(x0, inkBounds.left() * scale);
    x1 = std::max(x1, inkBounds.right() * scale);
  }
  // Edges are rounded outwards to whole pixels. With baselineX 100.4, x0 3 and a margin of 5, the
  // left edge is floor(98.4) = 98.
  const double left = std::floor(line.baselineX + x0 - margin);
  const double bottom = std::floor(line.baselineY + offset - line.descent - margin);
  const double right = std::ceil(line.baselineX + x1 + margin);
  const double top = std::ceil(line.baselineY + offset + line.ascent + margin);
  // Frame pixels run y up, so QRectF's top() is the lower edge here and top() + height() the upper
  // one. Both sides are kept at 1 pixel or more, so the mask has a size.
  ink.maskRect = QRectF(left, bottom, std::max(1.0, right - left), std::max(1.0, top - bottom));
  // The cost is charged before the masks are allocated, and twice when there is an outline mask.
  // The caller passes the same budget for all inks of a page, so one null result ends the bake.
  budget -= ink.maskRect.width() * ink.maskRect.height() * (strokeWidth > 0 ? 2 : 1);
  if (budget < 0) return std::nullopt;
  // Layout units (y down, baseline at the line's ascent) to mask pixels (y down from the top).
  const double baseline = line.layout->lineAt(0).ascent();
  // The vertical shift puts the baseline at its distance below the mask's upper edge. With a mask
  // from y 90, 60 high, and a baseline at 110, that is 150 - 110 = 40 pixels down; baseline *
  // scale is subtracted because layout y counts from the top of the line.
  const QTransform toMask(scale, 0, 0, scale, line.baselineX - ink.maskRect.left(),
                          ink.maskRect.top() + ink.maskRect.height() - (line.baselineY + offset) - baseline * scale);
  masksOfPath(path, toMask, ink.maskRect, strokeWidth, ink.faceMask, ink.outlineMask);
  return ink;
}

// How far below the baseline "gjpqy" reaches in the regular face, over the size.
double descenderReserveRatio(const QBOpenCaptionLayoutEngine& engine) {
  // Measured at the one size M and divided by it at the end, so the result can be multiplied by
  // any word's font size.
  const QFont font = engine.fontOfSize(M, false, false);
  QTextLayout layout(QStringLiteral("gjpqy"), font);
  QTextOption option;
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return 0;
  QRectF ink;
  outlineOfRange(layout, {0, 5}, &ink);
  // A font that yields no glyph bounds falls back on its nominal descent.
  if (ink.isNull()) return QRawFont::fromFont(font).descent() / M;
  // Layout y grows downwards from the top of the line, so the ink's bottom minus the ascent is the
  // depth below the baseline. At a size of 100, an ink bottom of 101 and an ascent of 80 give
  // 0.21.
  return (ink.bottom() - line.ascent()) / M;
}

}  // namespace

// Collects one key per word or per page, in sequence order, and turns the whole sequence into a
// table of random draws. The full sequence is used rather than the page being baked, so
// bakeCaptionPage can look up any page's units in the same table.
std::shared_ptr<const QHash<QString, QPointF>> QBOpenCaptionRenderer::drawsForRandomizeUnit(int64_t unit) const {
  const AppState& ad = engine_.ad();
  std::vector<QString> keys;
  const void* source = nullptr;
  size_t count = 0;
  if (unit == kUnitWord) {
    if (ad.words()) {
      source = ad.words()->data();
      count = ad.words()->size();
    }
  } else if (unit == 1 || unit == kUnitCaption) {
    if (ad.captionPages()) {
      source = ad.captionPages()->data();
      count = ad.captionPages()->size();
    }
  }
  // A hit needs the same unit, array address and element count. The keys themselves are not
  // compared.
  if (drawCache_.draws && drawCache_.unit == unit && drawCache_.source == source && drawCache_.count == count)
    return drawCache_.draws;
  keys.reserve(count);
  if (unit == kUnitWord && ad.words()) {
    // A null word still contributes an empty key, so positions in the key list match positions in
    // the word list.
    for (const QBWordPtr& word : *ad.words()) keys.push_back(word ? word->uuid() : QString());
  } else if (source) {
    for (const QBCaptionPagePtr& page : *ad.captionPages()) {
      // A page is known by the UUID of the first word of its first line, and by an empty key if it
      // has none. bakeCaptionPage seeds page units with a word UUID to match.
      QString key;
      if (page && !page->captionLines().isEmpty() && page->captionLines().front() &&
          !page->captionLines().front()->words().isEmpty() && page->captionLines().front()->words().front())
        key = page->captionLines().front()->words().front()->uuid();
      keys.push_back(key);
    }
  }
  drawCache_ = {source, count, unit,
                std::make_shared<const QHash<QString, QPointF>>(ocp::drawsForUnitSequence(keys, unit == kUnitWord))};
  return drawCache_.draws;
}

// Lays the page out at the frame's font size, works out how far it must shrink, lays it out again
// at most once, then makes inks, pills and resting transforms from the final lines. Returns null
// for a page without lines, an unusable frame or font size, or masks beyond the budget, so callers
// must check.
QBOpenCaptionPageBakePtr QBOpenCaptionRenderer::bakeCaptionPage(const QBCaptionPage& page,
                                                                const QBOpenCaptionTemplate& style,
                                                                QSizeF frameSize) const {
  const double W = frameSize.width();
  const double H = frameSize.height();
  // Written as !(W > 0) so that NaN is refused along with zero and negative sizes.
  if (page.captionLines().isEmpty() || !(W > 0) || !(H > 0)) return nullptr;
  // Stored sizes are not bounded: no font is ever larger than the frame's short side.
  const double cap = std::floor(std::min(W, H));
  double s = std::min(std::floor(engine_.drawnFontSizeForBoundsSize(W, H)), cap);
  if (!(s >= 1)) return nullptr;
  std::vector<QBOpenRenderedLine> lines = renderedLinesForCaptionPage(page, style, s, frameSize);
  if (lines.empty()) return nullptr;

  const QBOpenCaptionAreaPtr area = engine_.captionArea();
  const QSizeF areaSize = ocp::areaSizeInFrame(area.get(), frameSize);
  // The factor that fits the block to the caption area. Randomised placement can lower it further
  // through the guard, but not raise it.
  double k = ocp::blockScaleForLines(lines, style, areaSize);
  const bool randomised = style.randomizeOffset() > 0 || style.randomizeAngle() > 0;
  std::shared_ptr<const ocp::Draws> draws = std::make_shared<const ocp::Draws>();
  double damping = 1;
  if (randomised) {
    draws = drawsForRandomizeUnit(style.randomizeUnit());
    const ocp::GuardScale guard = ocp::guardScaleForLines(lines, *draws, style, s, areaSize);
    damping = guard.damping;
    k = std::min(k, guard.scale);
  }
  // Sizes stay whole pixels: s = 54 with k = 0.8 gives floor(43.2) = 43. A result under 1 keeps
  // the first layout.
  const double scaled = std::min(std::floor(k * s), cap);
  if (scaled >= 1 && scaled != s) {
    // All lines are replaced by ones set at the new size, and s follows, because strokes, pills
    // and the compositor's effects are multiples of it.
    lines = renderedLinesForCaptionPage(page, style, scaled, frameSize);
    if (lines.empty()) return nullptr;
    s = scaled;
  }

  // The template always has an outline colour; the stroke is centred on the glyph edge.
  const double strokeWidth = style.outlineWidth() > 0 ? 2 * style.outlineWidth() * s : 0;
  // The tallest and deepest ink over the whole page, relative to font size, so pills of equally
  // sized words match whatever letters they hold. An ink ascent of 42 at size 60 gives 0.7, and a
  // word at size 30 then gets 21.
  double ascentRatio = 0;
  double descentRatio = 0;
  for (const QBOpenRenderedLine& line : lines) {
    for (size_t j = 0; j < line.wordFontSizes.size(); ++j) {
      const double f = line.wordFontSizes[j];
      if (!(f > 0)) continue;
      ascentRatio = std::max(ascentRatio, line.wordInkAscents[j] / f);
      descentRatio = std::max(descentRatio, line.wordInkDescents[j] / f);
    }
  }
  // Line pills of lower-case lines leave room for descenders whatever letters a line holds.
  if (style.displayType() == 0 && style.textCase() != kUppercase)
    descentRatio = std::max(descentRatio, descenderReserveRatio(engine_));
  // Half the stroke lies outside the glyphs, and two pixels are kept spare around it. A stroke of
  // 6 gives a margin of 5.
  const double margin = std::ceil(0.5 * strokeWidth) + 2;

  auto bake = std::make_shared<QBOpenCaptionPageBake>();
  // Shared by all inks of the page. At 1920 x 1080 it is 16 x 2,073,600 = 33,177,600 mask pixels.
  double maskBudget = kMaxMaskFrames * W * H;
  for (size_t i = 0; i < lines.size(); ++i) {
    const QBOpenRenderedLine& line = lines[i];
    bake->textBlockRect = bake->textBlockRect.united(line.textRect());
    double pillAscent = 0;
    double pillDescent = 0;
    for (size_t j = 0; j < line.wordFontSizes.size(); ++j) {
      const double f = line.wordFontSizes[j];
      if (!(f > 0)) continue;
      // Offsets are positive upwards, so a raised word reaches less far down and further up. At
      // size 60 with ratios 0.2 and 0.7 and an offset of 5, it needs 7 below the line's baseline
      // and 47 above.
      pillDescent = std::max(pillDescent, f * descentRatio - line.wordBaselineOffsets[j]);
      pillAscent = std::max(pillAscent, f * ascentRatio + line.wordBaselineOffsets[j]);
    }
    // A line with no sized words gives no reach to measure, so the line's own metrics are used.
    if (!(pillAscent + pillDescent > 0)) {
      pillAscent = line.ascent;
      pillDescent = line.descent;
    }
    // One pill is pushed per line, as is one entry of lineInkIndexes at the end of this pass. The
    // compositor and blockRectForBake pair the two by index, so neither push may be skipped.
    bake->linePillRects.push_back(
        pillRectForLine(line, pillAscent, pillDescent, line.baselineX, line.baselineX + line.width, style, s));

    std::vector<uint64_t> indexes;
    // Marks the characters already drawn as part of a word, so that the second pass below picks up
    // the rest and draws nothing twice.
    std::vector<bool> used(static_cast<size_t>(line.text.size()), false);
    const QBCaptionLinePtr captionLine = line.captionLine.lock();
    auto append = [&](QBOpenCaptionBakedInk ink) {
      indexes.push_back(bake->inks.size());
      bake->inks.push_back(std::move(ink));
    };
    for (size_t j = 0; j < line.wordRanges.size(); ++j) {
      // The extent, and so the pill, is measured without trailing blanks, though the ink is made
      // from the full range. A word skipped here or below leaves its characters unmarked.
      const QBOpenTextRange trimmed = line.rangeTrimmingTrailingWhitespace(line.wordRanges[j]);
      if (trimmed.length == 0) continue;
      const auto extent = glyphExtentForStringRange(trimmed, line);
      if (!extent) continue;
      const double o = j < line.wordBaselineOffsets.size() ? line.wordBaselineOffsets[j] : 0;
      std::optional<QBOpenCaptionBakedInk> made =
          inkForRange(line, line.wordRanges[j], extent->first, extent->second, o, strokeWidth, margin, maskBudget);
      if (!made) return nullptr;
      QBOpenCaptionBakedInk& ink = *made;
      // The speaker prefix animates with the line's first word.
      const int64_t index = std::max<int64_t>(0, line.wordIndexes[j]);
      if (captionLine && index < captionLine->words().size() && captionLine->words()[index])
        ink.wordUUID = captionLine->words()[index]->uuid();
      ink.lineIndex = static_cast<int64_t>(i);
      ink.hasWordPill = true;
      const double f = line.wordFontSizes[j];
      const double a = f > 0 ? ascentRatio * f : line.ascent;
      const double d = f > 0 ? descentRatio * f : line.descent;
      // The pill is built on the unshifted baseline and then moved by the word's offset, just as
      // the ink's mask rectangle was.
      ink.pillRect = pillRectForLine(line, a, d, line.baselineX + extent->first, line.baselineX + extent->second,
                                     style, s)
                         .translated(0, o);
      for (qsizetype c = line.wordRanges[j].start; c < line.wordRanges[j].end(); ++c) used[size_t(c)] = true;
      append(std::move(ink));
    }
    // Text of no word (a custom line, whole): one ink per run of one format, whitespace aside.
    for (const QTextLayout::FormatRange& run : line.layout->formats()) {
      qsizetype c = run.start;
      // A format range may run past the text, so its end is clamped before it indexes `used`.
      const qsizetype end = std::min<qsizetype>(run.start + run.length, line.text.size());
      // Steps over marked characters, then gathers unmarked ones. For a run of 10 with 0-3 and 6-9
      // marked, it yields one stray range at 4 of length 2. Since c has already moved on, the
      // continues below cannot loop forever.
      while (c < end) {
        while (c < end && used[size_t(c)]) ++c;
        const qsizetype from = c;
        while (c < end && !used[size_t(c)]) ++c;
        const QBOpenTextRange stray{from, c - from};
        if (stray.length == 0 || line.text.mid(stray.start, stray.length).trimmed().isEmpty()) continue;
        const auto extent = glyphExtentForStringRange(stray, line);
        if (!extent) continue;
        std::optional<QBOpenCaptionBakedInk> ink =
            inkForRange(line, stray, extent->first, extent->second, 0, strokeWidth, margin, maskBudget);
        if (!ink) return nullptr;
        // A stray ink gets a line but no word UUID and no word pill.
        ink->lineIndex = static_cast<int64_t>(i);
        append(std::move(*ink));
      }
    }
    bake->lineInkIndexes.push_back(std::move(indexes));
  }
  bake->pageUUID = page.uuid();
  bake->frameSize = frameSize;
  bake->fontSize = s;

  if (randomised && !bake->inks.empty()) {
    QRectF pageRect;
    QString pageSeed;
    // Finds the rectangle around all inks and the first word UUID in line order; inks without a
    // UUID are passed over for the seed.
    for (const auto& indexes : bake->lineInkIndexes) {
      for (uint64_t n : indexes) {
        pageRect = pageRect.united(bake->inks[n].maskRect);
        if (pageSeed.isEmpty()) pageSeed = bake->inks[n].wordUUID;
      }
    }
    const bool wordUnits = style.randomizeUnit() == kUnitWord;
    QRectF moved;
    for (QBOpenCaptionBakedInk& ink : bake->inks) {
      // By word, an ink is placed by its own UUID and rectangle. Otherwise all inks share the
      // page's seed and rectangle, so they get the same transform and the page moves as one piece.
      ink.restingTransform = ocp::restingTransformForUnit(wordUnits ? ink.wordUUID : pageSeed, *draws, style, s,
                                                          damping, wordUnits ? ink.maskRect : pageRect);
      moved = moved.united(ink.restingTransform.mapRect(ink.maskRect));
    }
    // Back into the caption area, the left and bottom edges first.
    const QRectF a(ocp::clampedInset(area ? area->leftInset() : 0) * W, ocp::clampedInset(area ? area->bottomInset() : 0) * H,
                   areaSize.width(), areaSize.height());
    // With an area from 100 to 1820, text moved to 80-1700 is pushed right by 20. If both sides
    // stick out, the left edge wins; the vertical case below likewise favours the bottom, since
    // top() is the lower edge.
    const double dx = moved.left() < a.left() ? a.left() - moved.left()
                      : moved.right() > a.right() ? a.right() - moved.right()
                                                  : 0;
    const double dy = moved.top() < a.top() ? a.top() - moved.top()
                      : moved.bottom() > a.bottom() ? a.bottom() - moved.bottom()
                                                    : 0;
    if (dx != 0 || dy != 0) {
      // One shift serves all inks, so their places relative to one another hold. Multiplying on
      // the right applies it after the rotation, along the frame's axes.
      for (QBOpenCaptionBakedInk& ink : bake->inks) ink.restingTransform *= QTransform::fromTranslate(dx, dy);
    }
  }
  // The caption pill covers the line pills before any resting transform; whoever uses it applies
  // the first ink's transform.
  for (const QRectF& pill : bake->linePillRects) bake->captionPillRect = bake->captionPillRect.united(pill);
  return bake;
}

// Gives the area a page covers at rest: its text, plus the pills of the chosen background type.
// Shadows and glows are not counted.
QRectF QBOpenCaptionRenderer::blockRectForBake(const QBOpenCaptionPageBake& bake, const QBOpenCaptionTemplate& style) {
  const bool atRest = std::all_of(bake.inks.begin(), bake.inks.end(),
                                  [](const QBOpenCaptionBakedInk& ink) { return ink.restingTransform.isIdentity(); });
  QRectF block;
  // With nothing displaced the typeset block is used, which excludes the mask margins. Displaced
  // text is measured by its transformed mask rectangles, margins included.
  if (atRest) {
    block = bake.textBlockRect;
  } else {
    for (const QBOpenCaptionBakedInk& ink : bake.inks) block = block.united(ink.restingTransform.mapRect(ink.maskRect));
  }
  switch (style.backgroundType()) {
    case kBackgroundWord:
      for (const QBOpenCaptionBakedInk& ink : bake.inks) {
        if (ink.hasWordPill && !ink.pillRect.isNull()) block = block.united(ink.restingTransform.mapRect(ink.pillRect));
      }
      break;
    case kBackgroundCaption:
      if (!bake.captionPillRect.isNull()) {
        // The caption pill moves with the first ink, as it does in pillsOfGroup.
        const QTransform first = bake.inks.empty() ? QTransform() : bake.inks.front().restingTransform;
        block = block.united(first.mapRect(bake.captionPillRect));
      }
      break;
    case kBackgroundLine:
      for (size_t n = 0; n < bake.linePillRects.size(); ++n) {
        QTransform t;
        // A line without inks has its pill counted untransformed.
        if (n < bake.lineInkIndexes.size() && !bake.lineInkIndexes[n].empty() &&
            bake.lineInkIndexes[n].front() < bake.inks.size())
          t = bake.inks[bake.lineInkIndexes[n].front()].restingTransform;
        block = block.united(t.mapRect(bake.linePillRects[n]));
      }
      break;
    default:
      break;
  }
  return block;
}
