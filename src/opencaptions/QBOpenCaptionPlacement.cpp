/*
 * Turns unit keys into repeatable pseudo-random shifts and tilts, then finds how far these must be
 * damped and how far the block must be scaled. Hashed draws pass through a walk in file order that
 * separates neighbours, and the resulting map feeds the resting transforms. The guard computation
 * rebuilds each word's or line's rectangle, bisects for a damping that keeps separate shapes
 * apart, and measures the moved ink against the area. The draws must therefore come from the whole
 * file's unit order before any page is placed. Apart from the walk object, no state is kept
 * between calls.
 */
#include "opencaptions/QBOpenCaptionPlacement.h"

#include "model/QBCaptionLine.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionHash.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace openCaptionPlacement {

namespace {

constexpr int64_t kUnitWord = 0;
constexpr int64_t kUnitCaption = 2;
// Only these two background types are handled word by word in the guard; every other value is
// treated as one shape per line.
constexpr int64_t kBackgroundNone = 0;
constexpr int64_t kBackgroundWord = 1;
constexpr double kPi = 3.141592653589793;

// Moves `value` at least `distance` away from `previous` inside [low, high): on the side it
// already lies, or on the other side when that would leave the range.
double pushedApart(double value, double previous, double distance, double low, double high) {
  if (std::fabs(value - previous) >= distance) return value;
  const double step = value >= previous ? distance : -distance;
  const double moved = value + step;
  // The fallback steps from `previous`, not from `value`: with value 0.9, previous 0.8 and
  // distance 0.4 in [-1, 1), 1.3 is out of range, so the result is 0.4. It stays inside as long as
  // the range is at least three distances wide, which holds for both uses below.
  return moved < low || moved >= high ? previous - step : moved;
}

// The corners go round the rectangle in order, so neighbouring entries share an edge; the overlap
// test relies on this.
std::array<QPointF, 4> mappedCorners(const QRectF& r, const QTransform& t) {
  return {t.map(QPointF(r.left(), r.top())), t.map(QPointF(r.right(), r.top())),
          t.map(QPointF(r.right(), r.bottom())), t.map(QPointF(r.left(), r.bottom()))};
}

}  // namespace

// NaN and infinite insets count as 0, because std::clamp would let a NaN through into the area
// size.
double clampedInset(double inset) { return std::isfinite(inset) ? std::clamp(inset, 0.0, 1.0) : 0.0; }

double seededUnitDraw(const QString& key, const QString& salt) {
  const uint64_t h = openCaptionHash::fnv1aOfBytes(salt.toUtf8(), openCaptionHash::fnv1a(key));
  // The top 53 bits fit a double exactly, so x lies in [0, 1) without rounding up to 1, and the
  // result stays below 1.
  const double x = static_cast<double>(h >> 11) * 0x1.0p-53;
  return 2 * x - 1;
}

// Neighbours are compared by their final draws, not their raw ones, so each result depends on all
// the units before it. Changing the order or dropping a unit can move the ones that follow.
QPointF DrawWalk::next(double offsetDraw, double angleDraw) {
  double o = offsetDraw;
  int sign = angleDraw < 0 ? -1 : 1;
  double m = std::fabs(angleDraw);
  if (hasPrevious_) {
    o = pushedApart(o, previousOffset_, 0.4, -1, 1);
    m = pushedApart(m, previousMagnitude_, 0.2, 0, 1);
    // Caption units flip on every call. Word units flip only after two equal signs, so raw signs
    // +, +, + become +, +, -. For the second word the sign before the previous is still 0, so
    // nothing is forced.
    if (!wordUnits_ || previousSign_ == signBeforePrevious_) sign = -previousSign_;
  }
  hasPrevious_ = true;
  // The older sign must be saved before `previousSign_` is overwritten, or the two would always
  // match and words would alternate like captions.
  signBeforePrevious_ = previousSign_;
  previousSign_ = sign;
  previousMagnitude_ = m;
  previousOffset_ = o;
  return {o, sign * m};
}

Draws drawsForUnitSequence(const std::vector<QString>& keys, bool wordUnits) {
  Draws draws;
  draws.reserve(static_cast<qsizetype>(keys.size()));
  DrawWalk walk(wordUnits);
  static const QString offsetSalt = QStringLiteral("offset");
  static const QString angleSalt = QStringLiteral("angle");
  for (const QString& key : keys) {
    if (key.isEmpty()) continue;
    const QPointF draw = walk.next(seededUnitDraw(key, offsetSalt), seededUnitDraw(key, angleSalt));
    // The walk has already advanced here, so a repeated key still influences the units after it
    // even though its new draw is discarded.
    if (!draws.contains(key)) draws.insert(key, draw);
  }
  return draws;
}

QTransform restingTransformForUnit(const QString& seed, const Draws& draws, const QBOpenCaptionTemplate& style,
                                   double size, double damping, const QRectF& unitRect) {
  // The negated comparison also catches a NaN damping. Zero damping gives the identity, which the
  // damping search relies on as its collision-free start.
  if (seed.isEmpty() || unitRect.isNull() || !(damping > 0)) return {};
  const auto found = draws.constFind(seed);
  // Raw draws used as the fallback have not been pushed away from any neighbour.
  const QPointF draw = found != draws.cend() ? *found
                                             : QPointF(seededUnitDraw(seed, QStringLiteral("offset")),
                                                       seededUnitDraw(seed, QStringLiteral("angle")));
  const double dy = style.randomizeUnit() == kUnitWord ? draw.x() * size * style.randomizeOffset() * damping : 0;
  // Degrees: an angle setting of 10, damping 0.5 and draw 0.6 give a phi of 3, so theta is -3
  // degrees in radians.
  const double phi = style.randomizeAngle() * damping * draw.y();
  // Rotation by -phi in y-up coordinates: a positive draw tilts clockwise on screen.
  const double theta = -phi * kPi / 180;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const QPointF centre = unitRect.center();
  // p -> R(p - centre) + centre + (0, dy)
  const double tx = centre.x() - (c * centre.x() - s * centre.y());
  const double ty = centre.y() - (s * centre.x() + c * centre.y()) + dy;
  return QTransform(c, s, -s, c, tx, ty);
}

// Separating axis test: two convex shapes are apart exactly when their projections on some edge
// normal do not overlap. Opposite edges are parallel, so two edges per rectangle suffice. The
// normals need no unit length, since both shapes are projected on the same one. A rectangle with
// zero width or height yields a zero normal and so never overlaps anything.
bool transformedRectsOverlap(const QRectF& a, const QTransform& ta, const QRectF& b, const QTransform& tb) {
  const std::array<QPointF, 4> ca = mappedCorners(a, ta);
  const std::array<QPointF, 4> cb = mappedCorners(b, tb);
  for (const std::array<QPointF, 4>* corners : {&ca, &cb}) {
    for (int e = 0; e < 2; ++e) {
      const QPointF edge = (*corners)[e + 1] - (*corners)[e];
      const QPointF normal(-edge.y(), edge.x());
      double minA = std::numeric_limits<double>::max();
      double maxA = -std::numeric_limits<double>::max();
      double minB = minA;
      double maxB = maxA;
      for (int k = 0; k < 4; ++k) {
        const double pa = QPointF::dotProduct(ca[k], normal);
        const double pb = QPointF::dotProduct(cb[k], normal);
        minA = std::min(minA, pa);
        maxA = std::max(maxA, pa);
        minB = std::min(minB, pb);
        maxB = std::max(maxB, pb);
      }
      if (maxA <= minB || maxB <= minA) return false;
    }
  }
  return true;
}

// `shapes`, `seeds` and `unitRects` run in parallel and must have the same length.
double dampingForShapes(const std::vector<QRectF>& shapes, const std::vector<QString>& seeds,
                        const std::vector<QRectF>& unitRects, const Draws& draws, const QBOpenCaptionTemplate& style,
                        double size) {
  // Each shape grows by this on every side, so a pair keeps 0.1 of the size between them: 5 pixels
  // at size 50.
  const double gap = 0.1 * size * 0.5;
  struct Pair {
    size_t i, j;
    bool grown;  // far enough apart to keep a gap between them
  };
  std::vector<Pair> pairs;
  const QTransform identity;
  for (size_t i = 0; i < shapes.size(); ++i) {
    for (size_t j = i + 1; j < shapes.size(); ++j) {
      // Shapes that overlap unmoved are left out, since even zero damping could not part them and
      // they would force the result to 0.
      if (transformedRectsOverlap(shapes[i], identity, shapes[j], identity)) continue;
      // A pair already closer than the gap is tested without growth; grown, it would collide even
      // at rest and damp the whole page to nothing.
      const bool grown = !transformedRectsOverlap(shapes[i].adjusted(-gap, -gap, gap, gap), identity,
                                                  shapes[j].adjusted(-gap, -gap, gap, gap), identity);
      pairs.push_back({i, j, grown});
    }
  }
  if (pairs.empty()) return 1;
  auto collides = [&](double damping) {
    std::vector<QTransform> transforms(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
      transforms[i] = restingTransformForUnit(seeds[i], draws, style, size, damping, unitRects[i]);
    return std::any_of(pairs.begin(), pairs.end(), [&](const Pair& p) {
      const double g = p.grown ? gap : 0;
      return transformedRectsOverlap(shapes[p.i].adjusted(-g, -g, g, g), transforms[p.i],
                                     shapes[p.j].adjusted(-g, -g, g, g), transforms[p.j]);
    });
  };
  if (!collides(1)) return 1;
  double low = 0;
  double high = 1;
  // `low` is always 0 or a damping tested free of collisions, so returning it is what keeps the
  // pairs apart. If collisions began at 0.3, the eight halvings would end with low at 76/256,
  // about 0.297.
  for (int step = 0; step < 8; ++step) {
    const double middle = (low + high) * 0.5;
    (collides(middle) ? high : low) = middle;
  }
  return low;
}

QSizeF areaSizeInFrame(const QBOpenCaptionArea* area, QSizeF frameSize) {
  if (!area) return frameSize;
  // Opposite insets can add up to more than 1, such as 0.7 and 0.6; the size then becomes 0
  // instead of negative.
  const double width = std::max(0.0, 1 - clampedInset(area->leftInset()) - clampedInset(area->rightInset()));
  const double height = std::max(0.0, 1 - clampedInset(area->topInset()) - clampedInset(area->bottomInset()));
  return {width * frameSize.width(), height * frameSize.height()};
}

QRectF textBlockOfLines(const std::vector<QBOpenRenderedLine>& lines) {
  QRectF block;
  // Uniting with a null rectangle returns the other one, so the empty start does not pull the
  // origin into the block.
  for (const QBOpenRenderedLine& line : lines) block = block.united(line.textRect());
  return block;
}

GuardScale guardScaleForLines(const std::vector<QBOpenRenderedLine>& lines, const Draws& draws,
                              const QBOpenCaptionTemplate& style, double size, QSizeF areaSize) {
  GuardScale result;
  const QRectF block = textBlockOfLines(lines);
  // Stays empty when the first line has expired or has no usable first word; units seeded with it
  // then rest unmoved.
  QString pageSeed;
  if (!lines.empty()) {
    if (const QBCaptionLinePtr first = lines.front().captionLine.lock(); first && !first->words().isEmpty()) {
      if (first->words().front()) pageSeed = first->words().front()->uuid();
    }
  }
  const bool wordUnits = style.randomizeUnit() == kUnitWord;
  const double padH = style.backgroundPaddingHorizontal() * size;
  std::vector<QRectF> inks;
  std::vector<QRectF> shapes;
  std::vector<QString> seeds;
  std::vector<QRectF> unitRects;
  for (const QBOpenRenderedLine& line : lines) {
    const double padV = QBOpenCaptionRenderer::pillVerticalPadding(line.ascent, line.descent, style, size);
    if (style.backgroundType() == kBackgroundNone || style.backgroundType() == kBackgroundWord) {
      const QBCaptionLinePtr captionLine = line.captionLine.lock();
      for (size_t j = 0; j < line.wordRanges.size(); ++j) {
        const QBOpenTextRange trimmed = line.rangeTrimmingTrailingWhitespace(line.wordRanges[j]);
        if (trimmed.length == 0) continue;
        const auto extent = QBOpenCaptionRenderer::glyphExtentForStringRange(trimmed, line);
        if (!extent) continue;
        // A negative word index falls back to the line's first word.
        const int64_t index = std::max<int64_t>(0, line.wordIndexes[j]);
        QString uuid;
        if (captionLine && index < captionLine->words().size() && captionLine->words()[index])
          uuid = captionLine->words()[index]->uuid();
        // With y up, the rectangle starts at the descent line and extends upwards by ascent plus
        // descent.
        const QRectF ink(line.baselineX + extent->first, line.baselineY - line.descent + line.wordBaselineOffsets[j],
                         extent->second - extent->first, line.ascent + line.descent);
        inks.push_back(ink);
        seeds.push_back(wordUnits ? uuid : pageSeed);
        unitRects.push_back(wordUnits ? ink : block);
        shapes.push_back(style.backgroundType() == kBackgroundWord ? ink.adjusted(-padH, -padV, padH, padV) : ink);
      }
    } else {
      inks.push_back(line.textRect());
      seeds.push_back(pageSeed);
      unitRects.push_back(block);
      shapes.push_back(line.textRect().adjusted(-padH, -padV, padH, padV));
    }
  }
  // Caption units share one seed and one rectangle, so their shapes move rigidly together and
  // cannot collide anew.
  if (style.randomizeUnit() != kUnitCaption && shapes.size() >= 2)
    result.damping = dampingForShapes(shapes, seeds, unitRects, draws, style, size);
  QRectF guard = block;
  for (size_t i = 0; i < inks.size(); ++i) {
    // The bare ink is measured, not the padded shapes, so background padding does not shrink the
    // text. The same damping as above must be applied here for the scale to match the placement.
    guard = guard.united(
        restingTransformForUnit(seeds[i], draws, style, size, result.damping, unitRects[i]).mapRect(inks[i]));
  }
  if (guard.isNull() || !(guard.width() > 0) || !(guard.height() > 0) || !(areaSize.width() > 0) ||
      !(areaSize.height() > 0))
    return result;
  // May exceed 1: a 500 by 100 guard in an 800 by 200 area gives 1.6.
  result.scale = std::min(areaSize.width() / guard.width(), areaSize.height() / guard.height());
  return result;
}

double blockScaleForLines(const std::vector<QBOpenRenderedLine>& lines, const QBOpenCaptionTemplate& style,
                          QSizeF areaSize) {
  const bool fill = style.displayType() == 1 && style.sizeMode() == 1 && style.fillFraction() > 0;
  if (!fill && !style.shrinkToFit()) return 1;
  const QRectF block = textBlockOfLines(lines);
  if (block.isNull() || !(block.width() > 0) || !(block.height() > 0)) return 1;
  if (!(areaSize.width() > 0) || !(areaSize.height() > 0)) return 1;
  const double k = std::min(areaSize.width() / block.width(), areaSize.height() / block.height());
  // With k 1.5 and a fill fraction of 0.5 the block grows to 1.25; a fraction of 1 fills the area
  // in its tighter direction.
  if (k > 1) return fill ? (k - 1) * style.fillFraction() + 1 : 1;
  if (k < 1) return style.shrinkToFit() ? k : 1;
  return 1;
}

}  // namespace openCaptionPlacement
