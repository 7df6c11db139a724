// Compositing a caption frame: the draw groups of a bake, each with its pills, shadows, inks,
// softening, emphasis glow and opacity; the three drawing kernels and their fallbacks; the still
// image of a page at rest.
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "opencaptions/OpenCaptionPixels.h"
#include "opencaptions/QBOpenCaptionKernels.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace px = openCaptionPixels;

namespace {

constexpr double kEpsilon = 0.0001;
const QBColor kWhite{1, 1, 1, 1};

// --- The kernels ---

QBOpenCaptionImage pillKernelBody(QRect extent, QRectF rect, double cornerRadius, double borderWidth,
                                  const QBColor& top, const QBColor& bottom, double shade, const QBColor& border) {
  return px::roundedRect(extent, rect, cornerRadius, borderWidth, top, bottom, shade, border);
}

QBOpenCaptionImage lineBlurKernelBody(const QBOpenCaptionImage& image, double dirX, double dirY, double radius,
                                      int reach) {
  return px::gaussianAlong(image, dirX, dirY, radius, reach);
}

QBOpenCaptionImage blockShadowKernelBody(const QBOpenCaptionImage& image, double dirX, double dirY, double length,
                                         const QBColor& color) {
  return px::extruded(image, dirX, dirY, length, color);
}

// A kernel is offered while the switch allows; the first refusal of each is logged once for the
// whole process.
bool kernelOffered(std::once_flag& logged, const char* line) {
  if (openCaptionKernels::available()) return true;
  // The flag belongs to the kernel getter that passes it, so a frame-by-frame render does not
  // repeat the warning.
  std::call_once(logged, [line] { qWarning().noquote() << QString::fromUtf8(line); });
  return false;
}

// --- Colours ---

enum class ColorState { Normal, Inactive, Emphasised };

// Inactive is tested first and so wins over emphasis. An activation of exactly 0.5 is inactive,
// while an emphasis of exactly 0.5 is not yet emphasised. An ink beyond the end of either list
// counts as active or unemphasised.
ColorState colorStateOf(size_t i, const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& style) {
  const bool inactive =
      style.highlightingType() != 0 && i < state.inkActivations.size() && state.inkActivations[i] <= 0.5;
  if (inactive) return ColorState::Inactive;
  if (i < state.inkEmphasized.size() && state.inkEmphasized[i] > 0.5) return ColorState::Emphasised;
  return ColorState::Normal;
}

// "Linked" means the state has no colour of its own and follows the normal one.
const QBColor& pick(ColorState s, const QBColor& normal, bool inactiveLinked, const QBColor& inactive,
                    bool emphasisLinked, const QBColor& emphasis) {
  if (s == ColorState::Inactive && !inactiveLinked) return inactive;
  if (s == ColorState::Emphasised && !emphasisLinked) return emphasis;
  return normal;
}

const QBColor& faceColor(ColorState s, const QBOpenCaptionTemplate& t) {
  return pick(s, t.faceColor(), t.inactiveFaceLinked(), t.inactiveFaceColor(), t.emphasisFaceLinked(),
              t.emphasisFaceColor());
}
const QBColor& outlineColor(ColorState s, const QBOpenCaptionTemplate& t) {
  return pick(s, t.outlineColor(), t.inactiveOutlineLinked(), t.inactiveOutlineColor(), t.emphasisOutlineLinked(),
              t.emphasisOutlineColor());
}
const QBColor& pillColor(ColorState s, const QBOpenCaptionTemplate& t) {
  return pick(s, t.backgroundColor(), t.inactiveBackgroundLinked(), t.inactiveBackgroundColor(),
              t.emphasisBackgroundLinked(), t.emphasisBackgroundColor());
}
const QBColor& borderColor(ColorState s, const QBOpenCaptionTemplate& t) {
  return pick(s, t.backgroundBorderColor(), t.inactiveBackgroundBorderLinked(), t.inactiveBackgroundBorderColor(),
              t.emphasisBackgroundBorderLinked(), t.emphasisBackgroundBorderColor());
}

bool allInactiveLinked(const QBOpenCaptionTemplate& t) {
  return t.inactiveFaceLinked() && t.inactiveOutlineLinked() && t.inactiveBackgroundLinked() &&
         t.inactiveBackgroundBorderLinked();
}

// --- Shadows ---

struct ShadowStyle {
  int64_t type = 0;
  // Size and softness are fractions of the font size; shadowOf multiplies them by it.
  double size = 0;
  double softness = 0;
  // In degrees: 0 points along +y, which is up in frame pixels, 90 to the right and 180 down.
  double direction = 0;
  QBColor color;
};

// A drop shadow of size 0 with some softness is a soft halo; a block shadow of size 0 is nothing.
bool shadowDrawn(const ShadowStyle& s) {
  return s.type != QBOpenCaptionShadowTypeNone &&
         (s.size > 0 || (s.type != QBOpenCaptionShadowTypeBlock && s.softness > 0));
}

// Makes the shadow of an already drawn and moved picture. A block shadow is extruded if its kernel
// is offered and yields an image; otherwise the code falls through to the drop shadow.
QBOpenCaptionImage shadowOf(const QBOpenCaptionImage& caster, const ShadowStyle& s, double F) {
  const double phi = std::numbers::pi * s.direction / 180;
  const double dirX = std::sin(phi);
  const double dirY = std::cos(phi);
  if (s.type == QBOpenCaptionShadowTypeBlock && s.size > 0) {
    if (const QBOpenCaptionRenderer::BlockShadowKernel kernel = QBOpenCaptionRenderer::blockShadowKernel()) {
      QBOpenCaptionImage block = kernel(caster, dirX, dirY, s.size * F, s.color);
      // A null result is treated like an absent kernel, so the caption still gets a shadow.
      if (!block.isNull()) return block;
    }
  }
  // The blur radius is half the softness: 0.2 at a font size of 60 gives 6 pixels.
  const double blur = s.softness * F * 0.5;
  // One colour blurred is the blurred silhouette in that colour: the alpha alone is blurred,
  // by three boxes each way whose spread is the radius (within the line blur's reach).
  const int box = int(std::lround((std::sqrt(4 * blur * blur + 1) - 1) / 2));
  const double length = s.size * F;
  const QPointF offset = length != 0 ? QPointF(length * dirX, length * dirY) : QPointF();
  // Three boxes of half-width b have a variance of b * b + b, and `box` solves that for blur
  // squared. A blur of 6 gives 5.52, rounded to 6. A blur of 0.8 rounds to 0, which no box can
  // show, so it takes the Gaussian path below.
  if (blur > 0 && box >= 1) {
    // Three passes spread a pixel by 3 * box. Where the line blur has a limited reach, the box is
    // cut to a third of it so that both paths stay within the same distance; without the kernel
    // the limit has no effect.
    const int reach = QBOpenCaptionRenderer::lineBlurKernel() ? QBOpenCaptionRenderer::lineBlurReach(blur) : 3 * box;
    return px::softSilhouette(caster, s.color, std::min(box, reach / 3), 3, offset);
  }
  // The drop is tinted, then blurred, then shifted. The shift comes last and is skipped at length
  // 0, which avoids a needless resampling.
  QBOpenCaptionImage drop = px::colorWithAlphaOf(caster, s.color);
  if (blur > 0) drop = QBOpenCaptionRenderer::gaussianBlurred(drop, blur);
  if (length != 0) drop = px::transformed(drop, QTransform::fromTranslate(offset.x(), offset.y()));
  return drop;
}

// --- Pills ---

struct Pill {
  QRectF rect;
  QBColor fill;
  QBColor border;
  QTransform transform;
  // Index of the ink that carries this pill; its motion is stored in `transform` and its offset
  // blur is applied in drawPill.
  size_t ink = 0;
};

// One pill drawn in colours (a, b) at rect and carried with its ink.
QBOpenCaptionImage drawPill(const Pill& pill, const QBColor& a, const QBColor& b, const QBColor& border, double radius,
                            double bw, double shade, const QBOpenCaptionPageBake& bake,
                            const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& style) {
  QBOpenCaptionImage image;
  // Room for the border and one pixel more, rounded outwards. A pill from 10.5 to 50.2 with a
  // border of 2 grows to 7.5-53.2, giving an extent from 7 to 54, 47 wide.
  const QRectF grown = pill.rect.adjusted(-(bw + 1), -(bw + 1), bw + 1, bw + 1);
  const QRect extent(int(std::floor(grown.left())), int(std::floor(grown.top())),
                     int(std::ceil(grown.right())) - int(std::floor(grown.left())),
                     int(std::ceil(grown.bottom())) - int(std::floor(grown.top())));
  if (const QBOpenCaptionRenderer::PillKernel kernel = QBOpenCaptionRenderer::pillKernel())
    image = kernel(extent, pill.rect, radius, bw, a, b, shade, border);
  // Reached both when the kernel is refused and when it returns nothing.
  if (image.isNull()) {
    // The plain rounded rectangle: the first colour, no border, no shading.
    const QRectF r = pill.rect;
    const QRect plain(int(std::floor(r.left())), int(std::floor(r.top())),
                      int(std::ceil(r.right())) - int(std::floor(r.left())),
                      int(std::ceil(r.bottom())) - int(std::floor(r.top())));
    image = px::roundedRect(plain, r, radius, 0, a, a, 0, QBColor{0, 0, 0, 0});
  }
  if (image.isNull()) return image;
  // The pill is drawn upright and then transformed, so corners and border turn with it. The blur
  // follows the movement and so must come after.
  if (!pill.transform.isIdentity()) image = px::transformed(image, pill.transform);
  return QBOpenCaptionRenderer::imageWithOffsetBlur(image, pill.ink, bake, state, style);
}

// The binary search needs the group in ascending order, which drawGroups ensures.
bool inGroup(const std::vector<size_t>& group, size_t i) { return std::binary_search(group.begin(), group.end(), i); }

struct PillsResult {
  QBOpenCaptionImage pills;
  // Opaque white silhouettes, used to cut the shadow away from under the pills.
  QBOpenCaptionImage shape;
  // The same silhouettes at the pills' own opacity; the shadow is made from these, so a faint pill
  // casts a faint shadow.
  QBOpenCaptionImage caster;
};

// Collects the pills that belong to a group, then draws them, and with wantShadow also their
// silhouettes. With no background, or no pill in the group, the images stay null and the caller
// skips them.
PillsResult pillsOfGroup(const QBOpenCaptionPageBake& bake, const std::vector<size_t>& group,
                         const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& style, bool wantShadow) {
  PillsResult result;
  if (style.backgroundType() == QBOpenCaptionBackgroundTypeNone) return result;
  std::vector<Pill> pills;
  const auto motion = [&](size_t i) { return QBOpenCaptionRenderer::motionTransformForInkIndex(i, bake, state, style); };
  switch (style.backgroundType()) {
    case QBOpenCaptionBackgroundTypeWord:
      for (size_t i = 0; i < bake.inks.size(); ++i) {
        const QBOpenCaptionBakedInk& ink = bake.inks[i];
        if (!ink.hasWordPill || ink.pillRect.isNull() || !inGroup(group, i)) continue;
        const ColorState s = colorStateOf(i, state, style);
        pills.push_back({ink.pillRect, pillColor(s, style), borderColor(s, style), motion(i), i});
      }
      break;
    case QBOpenCaptionBackgroundTypeLine:
      // Line pills keep the normal colours whatever their words do.
      for (size_t n = 0; n < bake.linePillRects.size() && n < bake.lineInkIndexes.size(); ++n) {
        // A line without inks has nothing to take its motion from, so it gets no pill.
        if (bake.lineInkIndexes[n].empty()) continue;
        const size_t f = size_t(bake.lineInkIndexes[n].front());
        // A line pill belongs to the group holding the line's first ink. When groups are single
        // words, it is drawn with the first word instead of once per word.
        if (!inGroup(group, f)) continue;
        pills.push_back({bake.linePillRects[n], style.backgroundColor(), style.backgroundBorderColor(), motion(f), f});
      }
      break;
    case QBOpenCaptionBackgroundTypeCaption:
      if (!bake.captionPillRect.isNull() && !group.empty())
        pills.push_back({bake.captionPillRect, style.backgroundColor(), style.backgroundBorderColor(), motion(0), 0});
      break;
    default:
      break;
  }
  const double F = bake.fontSize;
  const double bw = style.backgroundBorderWidth() * F;
  const double shade = style.backgroundShading() == QBOpenCaptionShadingDarkenBottom ? 0.4 : 0;
  px::Stack drawn;
  px::Stack shape;
  px::Stack caster;
  for (const Pill& pill : pills) {
    // Half the shorter side is the largest radius that fits: a 200 x 60 pill asking for 40 gets
    // 30, which makes its ends half circles.
    const double radius =
        std::min(style.backgroundCornerRadius() * F, std::min(pill.rect.width(), pill.rect.height()) / 2);
    const QBColor end = px::shadedEndColor(pill.fill, style.backgroundShading());
    const bool highlightTop = style.backgroundShading() == QBOpenCaptionShadingHighlightTop;
    // The first colour is the top one. For a highlighted top the shaded colour goes there and the
    // fill to the bottom; for other shadings it is the reverse.
    drawn.over(drawPill(pill, highlightTop ? end : pill.fill, highlightTop ? pill.fill : end, pill.border, radius, bw,
                        shade, bake, state, style));
    if (!wantShadow) continue;
    // The stronger of fill and border decides the shadow's opacity: a fill of 0.5 with an opaque
    // border casts a full shadow. A pill with neither visible casts none.
    double a = pill.fill.alpha;
    if (bw > 0) a = std::max(a, pill.border.alpha);
    if (a <= 0) continue;
    // Drawn with the same geometry, motion and blur as the coloured pill, so silhouette and pill
    // cover the same pixels.
    const QBOpenCaptionImage white = drawPill(pill, kWhite, kWhite, kWhite, radius, bw, shade, bake, state, style);
    shape.over(white);
    caster.over(a < 1 ? px::withOpacity(white, a) : white);
  }
  result.pills = drawn.flatten();
  if (wantShadow) {
    result.shape = shape.flatten();
    result.caster = caster.flatten();
  }
  return result;
}

// --- Inks ---

QBOpenCaptionImage inksOfGroup(const QBOpenCaptionPageBake& bake, const std::vector<size_t>& group,
                               const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& style,
                               QBOpenCaptionImage& glow) {
  const bool outlined = style.outlineWidth() > 0;
  const bool dimInactive = allInactiveLinked(style) && style.inactiveOpacity() < 1;
  const double F = bake.fontSize;
  px::Stack inks;
  px::Stack glows;
  // Inks are stacked in ascending order, so where two overlap the later one lies on top.
  for (size_t i : group) {
    const QBOpenCaptionBakedInk& ink = bake.inks[i];
    // An ink without a face mask adds nothing, not even its outline.
    if (ink.faceMask.isNull()) continue;
    const ColorState s = colorStateOf(i, state, style);
    const QRect maskRect = ink.maskRect.toAlignedRect();
    const QBColor& face = faceColor(s, style);
    // The second colour of the face gradient, worked out from the colour of the ink's present
    // state, so inactive and emphasised words are shaded from their own colour.
    const QBColor end = px::shadedEndColor(face, style.faceShading());
    // The outline is a ring around the glyphs, so adding the two gives their union.
    const bool ringed = outlined && !ink.outlineMask.isNull();
    QBOpenCaptionImage picture = px::fillMask(ink.faceMask, maskRect, face, style.faceShading(), &end,
                                              ringed ? &ink.outlineMask : nullptr, &outlineColor(s, style));
    if (s == ColorState::Inactive && dimInactive) picture = px::withOpacity(picture, style.inactiveOpacity());
    // Motion first, then the blur that belongs to it, then the glow from the finished picture, so
    // that the glow sits exactly where the word is drawn.
    picture = px::transformed(picture, QBOpenCaptionRenderer::motionTransformForInkIndex(i, bake, state, style));
    picture = QBOpenCaptionRenderer::imageWithOffsetBlur(picture, i, bake, state, style);
    glows.plus(QBOpenCaptionRenderer::emphasisGlowImageForInk(picture, i, state, style, F));
    inks.over(picture);
  }
  // The glow is handed back apart from the inks because imageForBake adds it after softening the
  // group.
  glow = glows.flatten();
  return inks.flatten();
}

// The draw groups of a bake: by the finer of the show and hide units.
std::vector<std::vector<size_t>> drawGroups(const QBOpenCaptionPageBake& bake, const QBOpenCaptionTemplate& style) {
  std::vector<std::vector<size_t>> groups;
  // Taking the minimum gives the finer unit as long as the values grow from word to caption.
  // Showing by word and hiding by caption thus yields word groups, since the words must fade
  // separately on the way in.
  switch (std::min(style.showUnit(), style.hideUnit())) {
    case QBOpenCaptionUnitCaption: {
      std::vector<size_t> all(bake.inks.size());
      for (size_t i = 0; i < all.size(); ++i) all[i] = i;
      groups.push_back(std::move(all));
      break;
    }
    case QBOpenCaptionUnitLine:
      for (const std::vector<uint64_t>& line : bake.lineInkIndexes) {
        std::vector<size_t> group;
        for (uint64_t i : line) {
          // Indexes outside the ink list are dropped, as later steps index bake.inks without a
          // check.
          if (i < bake.inks.size()) group.push_back(size_t(i));
        }
        std::sort(group.begin(), group.end());
        // Empty groups are left out because imageForBake calls front() on what it receives.
        if (!group.empty()) groups.push_back(std::move(group));
      }
      break;
    case QBOpenCaptionUnitWord:
      for (size_t i = 0; i < bake.inks.size(); ++i) groups.push_back({i});
      break;
    default:
      // An unknown unit yields no groups, and so an empty image.
      break;
  }
  return groups;
}

}  // namespace

// Returns null when kernels are switched off; callers must test the pointer before each use, as
// drawPill does.
QBOpenCaptionRenderer::PillKernel QBOpenCaptionRenderer::pillKernel() {
  static std::once_flag logged;
  return kernelOffered(logged,
                       "open caption pill: kernel unavailable (kernels switched off) — drawing the fill without a border")
             ? &pillKernelBody
             : nullptr;
}

QBOpenCaptionRenderer::LineBlurKernel QBOpenCaptionRenderer::lineBlurKernel() {
  static std::once_flag logged;
  return kernelOffered(logged,
                       "open caption line blur: kernel unavailable (kernels switched off) — using Core Image's blur "
                       "filters")
             ? &lineBlurKernelBody
             : nullptr;
}

QBOpenCaptionRenderer::BlockShadowKernel QBOpenCaptionRenderer::blockShadowKernel() {
  static std::once_flag logged;
  return kernelOffered(logged,
                       "open caption block shadow: kernel unavailable (kernels switched off) — drawing Drop instead")
             ? &blockShadowKernelBody
             : nullptr;
}

// Draws the groups one after another into a frame-sized stack, then scales and crops the result to
// the destination. An empty image means there is nothing to show, for missing arguments and for a
// fully hidden state alike.
QBOpenCaptionImage QBOpenCaptionRenderer::imageForBake(const QBOpenCaptionPageBake* bake,
                                                       const QBOpenCaptionFrameState* state,
                                                       const QBOpenCaptionTemplate* style, QSizeF destinationSize) {
  if (!bake || !state || !style || bake->inks.empty()) return {};
  if (destinationSize.width() <= 0 || destinationSize.height() <= 0 || bake->frameSize.width() <= 0) return {};
  // The state must have been made for this bake: with equal counts, an ink index is valid in both.
  if (state->inkOpacities.size() != bake->inks.size() || state->isFullyHidden()) return {};
  const QBOpenCaptionTemplate& t = *style;
  const double F = bake->fontSize;
  const ShadowStyle textShadow{t.shadowType(), t.shadowSize(), t.shadowSoftness(), t.shadowDirection(),
                               t.shadowColor()};
  const ShadowStyle pillShadow{t.backgroundShadowType(), t.backgroundShadowSize(), t.backgroundShadowSoftness(),
                               t.backgroundShadowDirection(), t.backgroundShadowColor()};
  const bool textShadowOn = shadowDrawn(textShadow);
  const bool pillShadowOn = shadowDrawn(pillShadow);

  px::Stack frame;
  for (const std::vector<size_t>& group : drawGroups(*bake, t)) {
    const size_t first = group.front();
    // The group's first ink speaks for all of it, since inks shown and hidden together share their
    // opacity. At 0 the group is skipped before anything is drawn.
    const double alpha = easedOpacityForInkIndex(first, *state, t);
    if (alpha <= 0) continue;
    PillsResult pills = pillsOfGroup(*bake, group, *state, t, pillShadowOn);
    // Pill shadows are made only when all three images exist; without the shadow switch, shape and
    // caster are null.
    if (!pills.shape.isNull() && !pills.caster.isNull() && !pills.pills.isNull()) {
      // A translucent pill never shows its own shadow through itself.
      const QBOpenCaptionImage shadow = px::sourceOut(shadowOf(pills.caster, pillShadow, F), pills.shape);
      pills.pills = px::over(pills.pills, shadow);
    }
    QBOpenCaptionImage glow;
    QBOpenCaptionImage inks = inksOfGroup(*bake, group, *state, t, glow);
    // Cast from the inks after motion and blur, so the shadow follows them. It is made from the
    // whole group at once, so a word's shadow falls behind its neighbours' letters, not across
    // them.
    const QBOpenCaptionImage textShadowImage =
        textShadowOn && !inks.isNull() ? shadowOf(inks, textShadow, F) : QBOpenCaptionImage();
    // A group drawn as it is goes into the frame layer by layer: flattening it first would only
    // copy its pixels once more.
    const bool drawnAsIs = alpha >= 1 && glow.isNull() && softeningForInkIndex(first, *state, t, F).radius <= 0;
    // Layers go in from back to front: pills, text shadow, letters. The flattened path below keeps
    // the same order, so a group does not change its look when an animation ends.
    if (drawnAsIs) {
      frame.over(pills.pills);
      frame.over(textShadowImage);
      frame.over(inks);
      continue;
    }
    QBOpenCaptionImage picture = pills.pills;
    // Without letters the pills alone are the picture, and no second flattening is needed.
    if (!inks.isNull()) {
      px::Stack stack;
      stack.over(pills.pills);
      stack.over(textShadowImage);
      stack.over(inks);
      picture = stack.flatten();
    }
    if (picture.isNull()) continue;
    // Softening comes first so that it does not blur the glow a second time. Opacity comes last,
    // so pills, shadow, letters and glow fade as one and do not show through each other.
    picture = imageWithSoft(picture, first, *state, t, F);
    if (!glow.isNull()) picture = px::plus(glow, picture);
    if (alpha < 1) picture = px::withOpacity(picture, alpha);
    frame.over(picture);
  }
  QBOpenCaptionImage picture = frame.flatten();
  if (picture.isNull()) return {};
  // The smaller ratio keeps the proportions and fits both sides: a 1920 x 1080 bake in 1280 x 960
  // is scaled by 0.667, not 0.889. The picture stays at the origin and is not centred.
  const double s = std::min(destinationSize.width() / bake->frameSize.width(),
                            destinationSize.height() / bake->frameSize.height());
  // Skipped for sizes that match, so a bake made at the destination size keeps its pixels
  // untouched.
  if (std::abs(s - 1) > kEpsilon) picture = px::transformed(picture, QTransform::fromScale(s, s));
  // Shadows, glows and moved words can reach past the frame; this trims them to whole destination
  // pixels.
  return px::cropped(picture, QRect(0, 0, int(std::floor(destinationSize.width())),
                                    int(std::floor(destinationSize.height()))));
}

// Bakes a page and draws it in its resting state in one go. Returns a null image when the page
// cannot be baked or shows nothing.
QImage QBOpenCaptionRenderer::newImageForCaptionPage(const QBCaptionPage& page, const QBOpenCaptionTemplate& style,
                                                     QSizeF frameSize, double pixelScale, QRectF* blockRect) const {
  // Cleared up front, so a caller sees a null rectangle after an early return, not a leftover one.
  if (blockRect) *blockRect = QRectF();
  if (!(pixelScale > 0) || !(frameSize.width() > 0) || !(frameSize.height() > 0)) return {};
  // Rounded half away from zero; every side here is positive.
  const QSizeF pixels(std::round(frameSize.width() * pixelScale), std::round(frameSize.height() * pixelScale));
  // Baked at the final pixel size rather than enlarged afterwards, so the letters are typeset and
  // rasterised at the size they are shown, and imageForBake has no scaling to do.
  const QBOpenCaptionPageBakePtr bake = bakeCaptionPage(page, style, pixels);
  if (!bake) return {};
  if (blockRect) {
    // The bake works in pixels while the caller thinks in frame units, so the rectangle is divided
    // back: at a scale of 2, x = 200 becomes 100. It stays y up, as in the bake.
    const QRectF r = blockRectForBake(*bake, style);
    if (!r.isNull())
      *blockRect = QRectF(r.x() / pixelScale, r.y() / pixelScale, r.width() / pixelScale, r.height() / pixelScale);
  }
  const QBOpenCaptionFrameState rest = bake->frameStateWithTiming(nullptr, 0);
  const QBOpenCaptionImage picture = imageForBake(bake.get(), &rest, &style, pixels);
  if (picture.isNull()) return {};
  return picture.toFrame(pixels.toSize());
}
