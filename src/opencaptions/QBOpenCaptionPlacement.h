#pragma once

#include "opencaptions/QBOpenCaptionRenderer.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <vector>

class QBOpenCaptionArea;
class QBOpenCaptionTemplate;

// Randomised placement: some templates shift and tilt each word, or each whole caption, by an
// amount that looks random but is drawn from the word uuids, so it is the same on every run and
// every computer, in the viewer and in the export. Frame pixels, origin bottom-left, y up.
namespace openCaptionPlacement {

// A unit's draws: x the offset draw in [-1, 1), y the angle draw with its sign (|y| < 1).
using Draws = QHash<QString, QPointF>;

// FNV-1a of the key's and then the salt's UTF-8 bytes, as a value in [-1, 1).
double seededUnitDraw(const QString& key, const QString& salt);

// Walks the units of a file in order, pushing each unit's draws away from its neighbour's: the
// offsets at least 0.4 apart and the angle magnitudes at least 0.2, and no three word tilts in a
// row the same way (caption units alternate).
class DrawWalk {
 public:
  explicit DrawWalk(bool wordUnits) : wordUnits_(wordUnits) {}
  // The unit's final draws from its raw ones; the unit becomes the previous one.
  QPointF next(double offsetDraw, double angleDraw);

 private:
  bool wordUnits_;
  bool hasPrevious_ = false;
  double previousOffset_ = 0;
  double previousMagnitude_ = 0;
  int previousSign_ = 0;
  int signBeforePrevious_ = 0;
};

// The draws of every unit of a file: `keys` are the units in file order (empty keys are skipped
// and leave the walk alone). A key met twice keeps its first draws.
Draws drawsForUnitSequence(const std::vector<QString>& keys, bool wordUnits);

// The placement at rest of a unit with seed `seed` and rectangle `unitRect`: shifted (words
// only) and tilted about the rectangle's centre, both scaled by `damping`. Without draws for the
// seed its raw draws are used.
QTransform restingTransformForUnit(const QString& seed, const Draws& draws, const QBOpenCaptionTemplate& style,
                                   double size, double damping, const QRectF& unitRect);

// Whether the two rectangles, each mapped through its transform, overlap; touching is not
// overlapping.
bool transformedRectsOverlap(const QRectF& a, const QTransform& ta, const QRectF& b, const QTransform& tb);

// The largest damping, in steps of 1/256, under which no two shapes that were apart collide.
double dampingForShapes(const std::vector<QRectF>& shapes, const std::vector<QString>& seeds,
                        const std::vector<QRectF>& unitRects, const Draws& draws, const QBOpenCaptionTemplate& style,
                        double size);

// An area inset taken within [0, 1]: stored insets are not bounded.
double clampedInset(double inset);

// The area's size in frame pixels, its insets taken within [0, 1].
QSizeF areaSizeInFrame(const QBOpenCaptionArea* area, QSizeF frameSize);

// What keeps a randomised block inside the area: the scale of its block with every unit at rest,
// and the damping used for that (1 when nothing had to be damped).
struct GuardScale {
  double scale = 1;
  double damping = 1;
};
GuardScale guardScaleForLines(const std::vector<QBOpenRenderedLine>& lines, const Draws& draws,
                              const QBOpenCaptionTemplate& style, double size, QSizeF areaSize);

// The scale of the block: shrinking only with shrink to fit, growing only to fill (Words at
// Minimum size), by (k - 1) x fill + 1.
double blockScaleForLines(const std::vector<QBOpenRenderedLine>& lines, const QBOpenCaptionTemplate& style,
                          QSizeF areaSize);

// The union of the lines' text rectangles (null without lines).
QRectF textBlockOfLines(const std::vector<QBOpenRenderedLine>& lines);

}  // namespace openCaptionPlacement
