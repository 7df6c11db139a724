// Blur, softening and glow effects of open captions: the offset blur along a unit's path, the
// show and hide softening, the emphasis glow, and the blurs and glow they rest on.
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "opencaptions/OpenCaptionPixels.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace px = openCaptionPixels;

namespace {

// Effects this small are invisible; skipping them keeps units at rest free.
constexpr double kSmallestRadius = 0.25;
constexpr double kSmallestGlowOpacity = 0.001;
constexpr int kMostReach = 256;

// Effects use only the cubic forms of the curves: no effect overshoots.
double cubicIn(int64_t curve, double x) {
  return curve == QBOpenCaptionCurveEase || curve == QBOpenCaptionCurveOvershoot ? 1 - std::pow(1 - x, 3) : x;
}
double cubicOut(int64_t curve, double x) {
  return curve == QBOpenCaptionCurveEase || curve == QBOpenCaptionCurveOvershoot ? x * x * x : x;
}

bool hasTransitionLists(size_t i, const QBOpenCaptionFrameState& state) {
  return i < state.inkShowProgress.size() && i < state.inkHideProgress.size();
}

}  // namespace

int QBOpenCaptionRenderer::lineBlurReach(double radius) {
  return int(std::min(std::ceil(3 * radius), double(kMostReach)));
}

std::optional<QBOpenCaptionRenderer::DirectionalBlur> QBOpenCaptionRenderer::offsetBlurForInkIndex(
    size_t i, const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState& state,
    const QBOpenCaptionTemplate& style) {
  if (style.offsetBlur() <= 0 || !hasTransitionLists(i, state)) return std::nullopt;
  const double h = state.inkHideProgress[i];
  const bool hiding = h > 0;
  // How much of the path is still to travel: 1 at the far end, 0 at rest.
  const double k = hiding ? cubicOut(style.hideCurve(), std::min(1.0, h))
                          : 1 - cubicIn(style.showCurve(), std::clamp(state.inkShowProgress[i], 0.0, 1.0));
  const double x = hiding ? style.hideOffsetX() : style.showOffsetX();
  const double y = hiding ? style.hideOffsetY() : style.showOffsetY();
  const double radius = style.offsetBlur() * bake.fontSize * std::hypot(x, y) * k;
  if (radius <= kSmallestRadius) return std::nullopt;
  double angle = std::atan2(y, x);
  if (style.offsetAxis() == QBOpenCaptionOffsetAxisUnit && i < bake.inks.size()) {
    const QTransform& r = bake.inks[i].restingTransform;
    angle = std::atan2(r.m12() * x + r.m22() * y, r.m11() * x + r.m21() * y);
  }
  return DirectionalBlur{radius, angle};
}

QBOpenCaptionRenderer::Softening QBOpenCaptionRenderer::softeningForInkIndex(size_t i,
                                                                            const QBOpenCaptionFrameState& state,
                                                                            const QBOpenCaptionTemplate& style,
                                                                            double fontSize) {
  Softening soft;
  if (!hasTransitionLists(i, state)) return soft;
  const double h = state.inkHideProgress[i];
  const double s = state.inkShowProgress[i];
  if (h > 0 && style.hideSoft() > 0) {
    soft.type = style.hideSoftType();
    soft.color = style.hideGlowColor();
    soft.glowOpacity = h >= 0.5 ? 1 : 2 * h;
    const double u = soft.type == QBOpenCaptionSoftTypeBlur ? cubicOut(style.hideCurve(), std::min(1.0, h)) : h;
    soft.radius = fontSize * style.hideSoft() * u;
  } else if (h <= 0 && s < 1 && style.showSoft() > 0) {
    soft.type = style.showSoftType();
    soft.color = style.showGlowColor();
    // A glow burns at full strength over the first half of the show and fades over the second,
    // while its reach shrinks with the raw progress.
    soft.glowOpacity = s <= 0.5 ? 1 : 2 * (1 - s);
    const double shown =
        soft.type == QBOpenCaptionSoftTypeBlur ? cubicIn(style.showCurve(), std::clamp(s, 0.0, 1.0)) : s;
    soft.radius = fontSize * style.showSoft() * (1 - shown);
  }
  if (soft.radius <= kSmallestRadius) soft.radius = 0;
  return soft;
}

std::optional<QBOpenCaptionRenderer::GlowStrength> QBOpenCaptionRenderer::emphasisGlowForInkIndex(
    size_t i, const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& style, double fontSize) {
  if (style.emphasisGlow() <= 0) return std::nullopt;
  if (i >= state.inkEmphasized.size() || state.inkEmphasized[i] <= 0.5) return std::nullopt;
  if (i >= state.inkEmphasisProgress.size()) return std::nullopt;
  const double p = state.inkEmphasisProgress[i];
  if (p <= 0 || p >= 1) return std::nullopt;
  // Rises over the first quarter of the spoken word, holds, and falls over the last quarter.
  double opacity = 1;
  double reach = 1;
  if (p < 0.25) {
    opacity = 4 * p;
    reach = cubicIn(style.emphasisCurve(), std::clamp(4 * p, 0.0, 1.0));
  } else if (p > 0.75) {
    const double y = 4 * (p - 0.75);
    opacity = 1 - y;
    reach = 1 - cubicOut(style.emphasisCurve(), std::clamp(y, 0.0, 1.0));
  }
  return GlowStrength{style.emphasisGlow() * fontSize * reach, opacity};
}

QBOpenCaptionImage QBOpenCaptionRenderer::imageWithOffsetBlur(const QBOpenCaptionImage& image, size_t i,
                                                              const QBOpenCaptionPageBake& bake,
                                                              const QBOpenCaptionFrameState& state,
                                                              const QBOpenCaptionTemplate& style) {
  const std::optional<DirectionalBlur> blur = offsetBlurForInkIndex(i, bake, state, style);
  return blur ? lineBlurred(image, blur->angle, blur->radius) : image;
}

QBOpenCaptionImage QBOpenCaptionRenderer::imageWithSoft(const QBOpenCaptionImage& image, size_t i,
                                                        const QBOpenCaptionFrameState& state,
                                                        const QBOpenCaptionTemplate& style, double fontSize) {
  const Softening soft = softeningForInkIndex(i, state, style, fontSize);
  if (soft.radius <= 0 || image.isNull()) return image;
  if (soft.type == QBOpenCaptionSoftTypeBlur) return gaussianBlurred(image, soft.radius);
  const QBOpenCaptionImage glow = glowImageForSource(image, soft.radius, soft.glowOpacity, soft.color, style);
  return glow.isNull() ? image : px::plus(glow, image);
}

QBOpenCaptionImage QBOpenCaptionRenderer::emphasisGlowImageForInk(const QBOpenCaptionImage& inkImage, size_t i,
                                                                  const QBOpenCaptionFrameState& state,
                                                                  const QBOpenCaptionTemplate& style,
                                                                  double fontSize) {
  const std::optional<GlowStrength> glow = emphasisGlowForInkIndex(i, state, style, fontSize);
  if (!glow) return {};
  return glowImageForSource(inkImage, glow->radius, glow->opacity, style.emphasisGlowColor(), style);
}

QBOpenCaptionImage QBOpenCaptionRenderer::glowImageForSource(const QBOpenCaptionImage& source, double radius,
                                                             double opacity, const QBColor& color,
                                                             const QBOpenCaptionTemplate& style) {
  if (source.isNull() || radius <= kSmallestRadius || opacity <= kSmallestGlowOpacity) return {};
  // The bright parts take the glow's colour: alpha 5 × (luma − (threshold − 0.1)), luma of the
  // premultiplied colour.
  QBOpenCaptionImage glow = px::brightParts(source, style.glowThreshold(), color);
  switch (style.glowType()) {
    case QBOpenCaptionGlowTypeGaussian:
      glow = gaussianBlurred(glow, radius);
      break;
    case QBOpenCaptionGlowTypeHorizontal:
      glow = lineBlurred(glow, 0, radius);
      break;
    case QBOpenCaptionGlowTypeVertical:
      glow = lineBlurred(glow, std::numbers::pi / 2, radius);
      break;
    default:
      return {};
  }
  // Spread thin by the blur, the glow is boosted back, then faded to its opacity.
  glow = px::withOpacity(glow, 3.0);
  const double fade = opacity * std::clamp(color.alpha, 0.0, 1.0);
  return fade < 1 ? px::withOpacity(glow, fade) : glow;
}

QBOpenCaptionImage QBOpenCaptionRenderer::lineBlurred(const QBOpenCaptionImage& image, double angle, double radius) {
  if (radius <= 0 || image.isNull()) return image;
  if (const LineBlurKernel kernel = lineBlurKernel())
    return kernel(image, std::cos(angle), std::sin(angle), radius, lineBlurReach(radius));
  // The generic motion blur: equal weights over the radius each way.
  return px::boxAlong(image, std::cos(angle), std::sin(angle), std::min(int(std::ceil(radius)), kMostReach));
}

QBOpenCaptionImage QBOpenCaptionRenderer::gaussianBlurred(const QBOpenCaptionImage& image, double radius) {
  if (radius <= 0 || image.isNull()) return image;
  if (lineBlurKernel()) return lineBlurred(lineBlurred(image, 0, radius), std::numbers::pi / 2, radius);
  // The generic Gaussian: three box passes each way, whose spread adds up to the radius.
  const int box = std::clamp(int(std::lround((std::sqrt(4 * radius * radius + 1) - 1) / 2)), 1, kMostReach);
  QBOpenCaptionImage out = image;
  for (int pass = 0; pass < 3; ++pass) out = px::boxAlong(out, 1, 0, box);
  for (int pass = 0; pass < 3; ++pass) out = px::boxAlong(out, 0, 1, box);
  return out;
}
