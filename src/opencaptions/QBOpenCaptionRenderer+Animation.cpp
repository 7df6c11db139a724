// Per-ink animation: the group opacity, the emphasis swell and the motion transform of an ink at
// one frame state. Only arithmetic on the bake, the state and the template.
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "opencaptions/QBOpenCaptionTemplate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kEpsilon = 0.0001;
// The overshoot pair rises to about 1.2 before settling (and dips to about -0.2 when leaving).
constexpr double kOvershootA = 3.5924;
constexpr double kOvershootB = 2.5924;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double floorScale(double s) { return s > kEpsilon ? s : kEpsilon; }

template <typename T>
T valueAt(const std::vector<T>& list, size_t i, T fallback) {
  return i < list.size() ? list[i] : fallback;
}

// The emphasis Y scale: the X scale while the two are linked.
double emphasisScaleY(const QBOpenCaptionTemplate& style) {
  return style.emphasisScaleLinked() ? style.emphasisScaleX() : style.emphasisScaleY();
}

// Scaling by (sx, sy) about `centre`.
QTransform scaleAbout(QPointF centre, double sx, double sy) {
  return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(sx, sy) *
         QTransform::fromTranslate(centre.x(), centre.y());
}

// A rotation by `angle` radians, counter-clockwise with y up (a point (1, 0) goes to (cos, sin)).
QTransform rotation(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return QTransform(c, s, -s, c, 0, 0);
}

// The box the show or hide transition scales and turns ink i about, before its resting placement.
QRectF unitRectForInk(size_t i, int64_t unit, const QBOpenCaptionPageBake& bake) {
  const QBOpenCaptionBakedInk& ink = bake.inks[i];
  if (unit == QBOpenCaptionUnitLine) {
    QRectF line;
    if (ink.lineIndex >= 0 && size_t(ink.lineIndex) < bake.lineInkIndexes.size()) {
      for (uint64_t index : bake.lineInkIndexes[size_t(ink.lineIndex)]) {
        if (index < bake.inks.size()) line = line.united(bake.inks[index].maskRect);
      }
    }
    return line.isNull() ? ink.maskRect : line;
  }
  if (unit == QBOpenCaptionUnitCaption) return bake.textBlockRect.isNull() ? ink.maskRect : bake.textBlockRect;
  return ink.maskRect;
}

}  // namespace

double QBOpenCaptionRenderer::curveIn(int64_t curve, double x) {
  switch (curve) {
    case QBOpenCaptionCurveEase:
      return 1 - std::pow(1 - x, 3);
    case QBOpenCaptionCurveOvershoot:
      return 1 + kOvershootA * std::pow(x - 1, 3) + kOvershootB * std::pow(x - 1, 2);
    default:
      return x;
  }
}

double QBOpenCaptionRenderer::curveOut(int64_t curve, double x) {
  switch (curve) {
    case QBOpenCaptionCurveEase:
      return x * x * x;
    case QBOpenCaptionCurveOvershoot:
      return kOvershootA * x * x * x - kOvershootB * x * x;
    default:
      return x;
  }
}

double QBOpenCaptionRenderer::easedOpacityForInkIndex(size_t i, const QBOpenCaptionFrameState& state,
                                                      const QBOpenCaptionTemplate& /*style*/) {
  // The word timings already ramp the opacity linearly in frames; no easing on top.
  return valueAt(state.inkOpacities, i, 0.0);
}

double QBOpenCaptionRenderer::emphasisAmountForInkIndex(size_t i, const QBOpenCaptionFrameState& state,
                                                        const QBOpenCaptionTemplate& style) {
  if (i >= state.inkEmphasized.size() || state.inkEmphasized[i] < 0.5) return 0;
  if (std::abs(style.emphasisScaleX() - 1) < kEpsilon && std::abs(emphasisScaleY(style) - 1) < kEpsilon) return 0;
  if (i >= state.inkEmphasisProgress.size()) return 0;
  const double g = state.inkEmphasisProgress[i];
  if (g <= 0) return 0;
  if (g < 0.5) return curveIn(style.emphasisCurve(), clamp01(2 * g));
  if (style.emphasisScaleMode() == QBOpenCaptionEmphasisScaleModeScaleUpAndDown)
    return 1 - curveOut(style.emphasisCurve(), clamp01(2 * (g - 0.5)));
  // Scale Up holds the full swell while the word stays highlighted.
  return valueAt(state.inkActivations, i, 0.0) > 0.5 ? 1 : 0;
}

QTransform QBOpenCaptionRenderer::motionTransformForInkIndex(size_t i, const QBOpenCaptionPageBake& bake,
                                                             const QBOpenCaptionFrameState& state,
                                                             const QBOpenCaptionTemplate& style) {
  const bool validInk = i < bake.inks.size();
  const QTransform R = validInk ? bake.inks[i].restingTransform : QTransform();

  // The word swells in its own unrotated box, and is then placed and turned with its unit.
  QTransform base = R;
  const double E = emphasisAmountForInkIndex(i, state, style);
  if (std::abs(E) > kEpsilon && validInk) {
    const double sx = floorScale(1 + E * (style.emphasisScaleX() - 1));
    const double sy = floorScale(1 + E * (emphasisScaleY(style) - 1));
    base = scaleAbout(bake.inks[i].maskRect.center(), sx, sy) * R;
  }
  if (i >= state.inkShowProgress.size() || i >= state.inkHideProgress.size()) return base;

  const double h = state.inkHideProgress[i];
  const bool hiding = h > 0;
  const double offsetX = hiding ? style.hideOffsetX() : style.showOffsetX();
  const double offsetY = hiding ? style.hideOffsetY() : style.showOffsetY();
  const double scaleX = hiding ? style.hideScaleX() : style.showScaleX();
  const bool linked = hiding ? style.hideScaleLinked() : style.showScaleLinked();
  const double scaleY = linked ? scaleX : (hiding ? style.hideScaleY() : style.showScaleY());
  const double degrees = hiding ? style.hideRotation() : style.showRotation();
  // 1 at the start of a show or the end of a hide, 0 at rest; an overshoot passes below 0.
  const double k = hiding ? curveOut(style.hideCurve(), std::min(1.0, h))
                          : 1 - curveIn(style.showCurve(), clamp01(state.inkShowProgress[i]));

  const bool neutral = offsetX == 0 && offsetY == 0 && std::abs(scaleX - 1) < kEpsilon &&
                       std::abs(scaleY - 1) < kEpsilon && degrees == 0;
  const bool transition = !neutral && std::abs(k) >= kEpsilon;

  const double el = double(valueAt<int64_t>(state.inkElapsedMs, i, 0)) / 1000;
  const double pel = double(valueAt<int64_t>(state.inkPageElapsedMs, i, 0)) / 1000;
  const bool drift = (pel != 0 && (style.motionHorizontal() != 0 || style.motionScale() != 0)) ||
                     (el != 0 && style.motionVertical() != 0);
  if (!transition && !drift) return base;

  const int64_t unit = transition && hiding ? style.hideUnit() : style.showUnit();
  const QRectF unitRect = validInk ? unitRectForInk(i, unit, bake) : QRectF();
  const QPointF anchor = R.map(unitRect.center());

  // The offset in font sizes: the transition's share, then the drift (horizontal on the page's
  // clock, vertical on the ink's own).
  double dx = transition ? offsetX * k : 0;
  double dy = transition ? offsetY * k : 0;
  if (drift) {
    dx += style.motionHorizontal() * pel;
    dy += style.motionVertical() * el;
  }
  if (style.offsetAxis() == QBOpenCaptionOffsetAxisUnit) {
    const double ux = R.m11() * dx + R.m21() * dy;
    const double uy = R.m12() * dx + R.m22() * dy;
    dx = ux;
    dy = uy;
  }

  double sx = 1;
  double sy = 1;
  double theta = 0;
  if (transition) {
    sx = floorScale(1 + k * (scaleX - 1));
    sy = floorScale(1 + k * (scaleY - 1));
    // A positive rotation turns clockwise on screen, y up.
    theta = -(degrees * k * std::numbers::pi / 180);
  }
  const double rho = std::atan2(R.m12(), R.m11());
  const double F = bake.fontSize;
  // Scale along the unit's resting axes about its centre, turn about the same centre, then move.
  const QTransform M = QTransform::fromTranslate(-anchor.x(), -anchor.y()) * rotation(-rho) *
                       QTransform::fromScale(sx, sy) * rotation(rho) * rotation(theta) *
                       QTransform::fromTranslate(anchor.x() + F * dx, anchor.y() + F * dy);
  const QTransform W = base * M;

  if (pel != 0 && style.motionScale() != 0) {
    const double z = std::max(1 + pel * style.motionScale(), kEpsilon);
    const QPointF centre = bake.textBlockRect.isNull() ? unitRect.center() : bake.textBlockRect.center();
    return W * scaleAbout(centre, z, z);
  }
  return W;
}
