// Blur, softening and glow: the effect parameters as tables, and what the blurs and glows do to
// pixels.
#include <gtest/gtest.h>

#include "OpenCaptionRenderFixture.h"
#include "opencaptions/OpenCaptionPixels.h"
#include "opencaptions/QBOpenCaptionRenderer.h"

#include <functional>
#include <numbers>

using R = QBOpenCaptionRenderer;
using namespace openrender;

namespace {

// The template's offsets, softening and glow sizes count in multiples of this value, so the
// expected pixel radii below follow from it: a softening of 0.1 gives 4 px and an emphasis glow of
// 0.25 gives 10 px.
constexpr double F = 40;

// The effect queries below ask for ink index 0, the only ink in this bake.
QBOpenCaptionPageBake oneInkBake() { return bakeOf(QSizeF(640, 360), F, {{solidInk("a", 0, QRectF(100, 100, 40, 40))}}); }

// A square of one opaque colour over `rect`.
QBOpenCaptionImage square(QRect rect, const QBColor& color = {1, 1, 1, 1}) {
  // A mask at 255 throughout gives hard edges and full coverage, so whatever lies outside `rect`
  // after a blur was put there by the blur.
  QImage mask(rect.size(), QImage::Format_Grayscale8);
  mask.fill(255);
  return openCaptionPixels::fillMask(mask, rect, color, 0, nullptr);
}

}  // namespace

// The radius is blur amount × offset × F × the travel still to go, here 0.5 × 1 × 40 = 20 px at
// the far end and 10 px half way. The angle is the direction of that travel in radians, 0 along x
// and π/2 along y.
TEST(OpenCaptionEffects, OffsetBlurFollowsTheRemainingTravelWithoutOvershoot) {
  // Not const, because each case sets the ink's resting transform.
  QBOpenCaptionPageBake bake = oneInkBake();
  struct Case {
    const char* name;
    int64_t curve;
    double show;
    double hide;
    bool unitAxisTurned;
    // Empty means that no blur at all is expected, which differs from a blur of radius 0.
    std::optional<double> radius;
    double angle;
  } cases[] = {
      {"linear, at the far end", QBOpenCaptionCurveLinear, 0, 0, false, 20, 0},
      {"linear, half way", QBOpenCaptionCurveLinear, 0.5, 0, false, 10, 0},
      {"shown", QBOpenCaptionCurveLinear, 1, 0, false, std::nullopt, 0},
      {"overshoot near the end uses the cubic curve", QBOpenCaptionCurveOvershoot, 0.8, 0, false, std::nullopt, 0},
      {"overshoot early", QBOpenCaptionCurveOvershoot, 0.2, 0, false, 20 * 0.512, 0},
      {"hiding uses the hide offset", QBOpenCaptionCurveLinear, 1, 0.5, false, 10, std::numbers::pi / 2},
      {"the unit's axis turns the blur", QBOpenCaptionCurveLinear, 0, 0, true, 20, std::numbers::pi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    style.setOffsetBlur(0.5);
    style.setShowOffsetX(1);
    // The show travels along x and the hide along y, so the expected angle also tells which of the
    // two offsets was used.
    style.setHideOffsetY(1);
    // With the overshoot curve the remaining travel is taken as (1 − progress) cubed. At 0.2 that
    // is 0.8³ = 0.512 of 20 px; at 0.8 it is 0.2³ = 0.008, or 0.16 px, which is too little to
    // count as a blur.
    style.setShowCurve(c.curve);
    style.setHideCurve(c.curve);
    style.setOffsetAxis(c.unitAxisTurned ? QBOpenCaptionOffsetAxisUnit : QBOpenCaptionOffsetAxisScreen);
    // This matrix is a quarter turn that takes the x axis (1, 0) to (0, 1). With the unit axis the
    // show offset along x therefore blurs at π/2. The other cases set the identity, which also
    // clears the turn of an earlier case.
    bake.inks[0].restingTransform = c.unitAxisTurned ? QTransform(0, 1, -1, 0, 0, 0) : QTransform();
    QBOpenCaptionFrameState state = restState(bake);
    state.inkShowProgress[0] = c.show;
    state.inkHideProgress[0] = c.hide;
    const auto blur = R::offsetBlurForInkIndex(0, bake, state, style);
    // Fatal on a mismatch, so that the dereferences below run only when both sides hold a value.
    ASSERT_EQ(blur.has_value(), c.radius.has_value());
    if (!blur) continue;
    EXPECT_NEAR(blur->radius, *c.radius, 1e-9);
    EXPECT_NEAR(blur->angle, c.angle, 1e-9);
  }
  // No blur amount, no blur.
  QBOpenCaptionTemplate none = neutralStyle();
  // The offset is set and the progress is 0, so the whole travel remains and only the missing blur
  // amount can be the reason for no result.
  none.setShowOffsetX(1);
  QBOpenCaptionFrameState start = restState(bake);
  start.inkShowProgress[0] = 0;
  EXPECT_FALSE(R::offsetBlurForInkIndex(0, bake, start, none));
}

TEST(OpenCaptionEffects, SofteningByShowAndHide) {
  const QBOpenCaptionPageBake bake = oneInkBake();
  struct Case {
    const char* name;
    int64_t type;
    // Chooses which softening is set on the template, the hide's or the show's; the other stays as
    // the neutral style has it.
    bool hideSoft;
    double show;
    double hide;
    double radius;
    double glowOpacity;
  } cases[] = {
      {"blur at the start of the show", QBOpenCaptionSoftTypeBlur, false, 0, 0, 4, 1},
      {"blur half way", QBOpenCaptionSoftTypeBlur, false, 0.5, 0, 2, 1},
      {"blur once shown", QBOpenCaptionSoftTypeBlur, false, 1, 0, 0, 0},
      {"glow a quarter in: full strength, raw progress", QBOpenCaptionSoftTypeGlow, false, 0.25, 0, 3, 1},
      {"glow three quarters in fades", QBOpenCaptionSoftTypeGlow, false, 0.75, 0, 1, 0.5},
      {"show softening does nothing while hiding", QBOpenCaptionSoftTypeBlur, false, 0.5, 0.5, 0, 0},
      {"hide softening does nothing while shown", QBOpenCaptionSoftTypeBlur, true, 1, 0, 0, 0},
      {"hide glow a quarter out", QBOpenCaptionSoftTypeGlow, true, 1, 0.25, 1, 0.5},
      {"hide blur at the end", QBOpenCaptionSoftTypeBlur, true, 1, 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    (c.hideSoft ? style.setHideSoft(0.1) : style.setShowSoft(0.1));
    (c.hideSoft ? style.setHideSoftType(c.type) : style.setShowSoftType(c.type));
    QBOpenCaptionFrameState state = restState(bake);
    state.inkShowProgress[0] = c.show;
    state.inkHideProgress[0] = c.hide;
    const R::Softening soft = R::softeningForInkIndex(0, state, style, F);
    EXPECT_NEAR(soft.radius, c.radius, 1e-9);
    // With a radius of 0 there is nothing to draw, so type and opacity are left unchecked and the
    // 0 opacities in those rows are only placeholders.
    if (c.radius > 0) {
      EXPECT_EQ(soft.type, c.type);
      EXPECT_NEAR(soft.glowOpacity, c.glowOpacity, 1e-9);
    }
  }
}

// Opacity follows the raw ramp while the radius follows the emphasis curve. At progress 0.1 the
// ramp stands at 0.4, so the opacity is 0.4 and the eased radius is 1 − 0.6³ = 0.784 of the full
// 10 px. Progress 0.9 mirrors this on the way down, and both ends give no glow.
TEST(OpenCaptionEffects, EmphasisGlowRisesHoldsAndFalls) {
  const QBOpenCaptionPageBake bake = oneInkBake();
  QBOpenCaptionTemplate style = neutralStyle();
  style.setEmphasisGlow(0.25);
  style.setEmphasisCurve(QBOpenCaptionCurveEase);
  const double full = 0.25 * F;
  struct Case {
    double progress;
    double emphasised;
    std::optional<std::pair<double, double>> radiusAndOpacity;
  } cases[] = {
      {0.1, 1, std::pair{full * 0.784, 0.4}},
      {0.5, 1, std::pair{full, 1.0}},
      {0.9, 1, std::pair{full * 0.784, 0.4}},
      {1, 1, std::nullopt},
      {0, 1, std::nullopt},
      {0.5, 0.5, std::nullopt},  // not emphasised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    QBOpenCaptionFrameState state = restState(bake);
    // The emphasis is a number, not a flag: the case at 0.5 expects no glow although its progress
    // is in the middle of the hold.
    state.inkEmphasized[0] = c.emphasised;
    state.inkEmphasisProgress[0] = c.progress;
    const auto glow = R::emphasisGlowForInkIndex(0, state, style, F);
    ASSERT_EQ(glow.has_value(), c.radiusAndOpacity.has_value());
    if (!glow) continue;
    EXPECT_NEAR(glow->radius, c.radiusAndOpacity->first, 1e-9);
    EXPECT_NEAR(glow->opacity, c.radiusAndOpacity->second, 1e-9);
  }
}

TEST(OpenCaptionEffects, LineBlurReachIsCappedAndSpreadsOnlyAlongItsAngle) {
  const std::pair<double, int> reaches[] = {{0.3, 1}, {2, 6}, {2.1, 7}, {100, 256}};
  // The reach is three radii rounded up, then capped: 0.3 gives 0.9 and so 1, 2.1 gives 6.3 and so
  // 7, and 100 gives 300, cut to 256.
  for (const auto& [radius, reach] : reaches) EXPECT_EQ(R::lineBlurReach(radius), reach) << radius;

  // Covers x 50 to 53 and y 50 to 69, both ends included; the 53 below is its last column.
  const QBOpenCaptionImage bar = square(QRect(50, 50, 4, 20));
  // A radius of 100 would reach 300 px; it stops within 256.
  const QRect wide = R::lineBlurred(bar, 0, 100).extent();
  EXPECT_EQ(wide.top(), 50);
  EXPECT_EQ(wide.height(), 20);
  EXPECT_LE(50 - wide.left(), 256);
  // The lower bound makes sure that the cap shortens a wide blur only to about its limit and does
  // not drop most of it.
  EXPECT_GT(50 - wide.left(), 200);
  EXPECT_EQ(wide.right() - 53, 50 - wide.left());
  const QBOpenCaptionImage tall = R::lineBlurred(bar, std::numbers::pi / 2, 2);
  // Radius 2 reaches 6 px past each end, so the top moves from 50 to 44 and the height grows from
  // 20 to 32, while the width stays 4.
  EXPECT_EQ(tall.extent(), QRect(50, 44, 4, 32));
  // Symmetric, and the weight moved out of the bar's middle.
  EXPECT_EQ(qAlpha(pixelAt(tall, 51, 45)), qAlpha(pixelAt(tall, 51, 74)));
  EXPECT_GT(qAlpha(pixelAt(tall, 51, 45)), 0);
  // Row 60 is more than 6 px from both ends of the bar, so the blur sees only opaque pixels there
  // and the alpha stays full.
  EXPECT_EQ(qAlpha(pixelAt(tall, 51, 60)), 255);
  // A Gaussian blurs both ways.
  EXPECT_EQ(R::gaussianBlurred(bar, 2).extent(), QRect(44, 44, 16, 32));
}

// Around the threshold of 0.5 the glow rises in a straight ramp from nothing at luma 0.4 to full
// at 0.6. Luma 0.45 is a quarter of the way up, hence 64 of 255, and 0.5 is half way, hence 128.
TEST(OpenCaptionEffects, GlowStartsAtItsThresholdOnPremultipliedLuma) {
  struct Case {
    double grey;
    double alpha;
    int glow;  // the glow's alpha
  } cases[] = {
      {0.4, 1, 0}, {0.5, 1, 128}, {0.6, 1, 255}, {0.45, 1, 64},
      {1.0, 0.5, 128},  // white at half opacity counts as luma 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grey << " at " << c.alpha);
    const QBOpenCaptionImage source = square(QRect(0, 0, 4, 4), {c.grey, c.grey, c.grey, c.alpha});
    const QBOpenCaptionImage glow = openCaptionPixels::brightParts(source, 0.5, {1, 0, 0, 1});
    // Within the ramp's steepness times the source's 8-bit step (5 / 255 of alpha).
    EXPECT_NEAR(qAlpha(pixelAt(glow, 1, 1)), c.glow, 3);
    // The source is grey and the glow colour pure red, so any green would mean that the source's
    // own colour came through.
    EXPECT_EQ(qGreen(pixelAt(glow, 1, 1)), 0);
  }
}

TEST(OpenCaptionEffects, GlowOfASourceByTypeColourAndOpacity) {
  const QBOpenCaptionImage source = square(QRect(100, 100, 60, 60));
  QBOpenCaptionTemplate style = neutralStyle();
  // A half-transparent colour gives a glow at half alpha where the glow is full.
  const QBOpenCaptionImage half = R::glowImageForSource(source, 3, 1, {0, 1, 0, 0.5}, style);
  // The sample lies 30 px inside the square, far beyond the 9 px reach of radius 3, so blurring
  // leaves it at full strength and only colour and opacity scale it.
  EXPECT_NEAR(qAlpha(pixelAt(half, 130, 130)), 128, 1);
  EXPECT_NEAR(qGreen(pixelAt(half, 130, 130)), 128, 1);
  // The glow's own opacity multiplies in.
  EXPECT_NEAR(qAlpha(pixelAt(R::glowImageForSource(source, 3, 0.25, {0, 1, 0, 1}, style), 130, 130)), 64, 1);
  // Too small or too faint: no glow; an unknown type: none.
  EXPECT_TRUE(R::glowImageForSource(source, 0.25, 1, {1, 1, 1, 1}, style).isNull());
  EXPECT_TRUE(R::glowImageForSource(source, 3, 0.001, {1, 1, 1, 1}, style).isNull());
  EXPECT_TRUE(R::glowImageForSource({}, 3, 1, {1, 1, 1, 1}, style).isNull());
  // Set only after the checks above, so that their null results come from the size, the opacity or
  // the empty source and not from the type.
  style.setGlowType(5);
  EXPECT_TRUE(R::glowImageForSource(source, 3, 1, {1, 1, 1, 1}, style).isNull());
  // Horizontal glows spread only sideways, vertical only up and down.
  style.setGlowType(QBOpenCaptionGlowTypeHorizontal);
  // The reach is 3 × 3 = 9 px on each side: the left edge goes from 100 to 91 and the width from
  // 60 to 78, with rows unchanged.
  EXPECT_EQ(R::glowImageForSource(source, 3, 1, {1, 1, 1, 1}, style).extent(), QRect(91, 100, 78, 60));
  style.setGlowType(QBOpenCaptionGlowTypeVertical);
  EXPECT_EQ(R::glowImageForSource(source, 3, 1, {1, 1, 1, 1}, style).extent(), QRect(100, 91, 60, 78));
}

// Checks the combined routine against the same result built from single steps: colour the
// silhouette first, then three box passes along x and three along y.
TEST(OpenCaptionEffects, ASoftSilhouetteIsTheBlurredColouredSilhouette) {
  // An L of two bars with a soft edge, in a half-transparent colour.
  QImage mask(40, 30, QImage::Format_Grayscale8);
  mask.fill(0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) mask.setPixel(x, y, (x < 8 || y > 22) ? 255 : (x < 10 ? 120 : 0));
  const QBOpenCaptionImage source = openCaptionPixels::fillMask(mask, QRect(20, 20, 40, 30), {1, 1, 1, 1}, 0, nullptr);
  const QBColor color{0.2, 0.1, 0.6, 0.7};
  for (int box : {1, 3, 6}) {
    SCOPED_TRACE(box);
    QBOpenCaptionImage expected = openCaptionPixels::colorWithAlphaOf(source, color);
    for (int pass = 0; pass < 3; ++pass) expected = openCaptionPixels::boxAlong(expected, 1, 0, box);
    for (int pass = 0; pass < 3; ++pass) expected = openCaptionPixels::boxAlong(expected, 0, 1, box);
    const QBOpenCaptionImage actual = openCaptionPixels::softSilhouette(source, color, box, 3);
    // Fatal, because the pixel loop walks the expected extent only; equal extents make it cover
    // the whole of both pictures.
    ASSERT_EQ(actual.extent(), expected.extent());
    int largest = 0;
    for (int y = expected.extent().top(); y <= expected.extent().bottom(); ++y)
      for (int x = expected.extent().left(); x <= expected.extent().right(); ++x) {
        const QRgb a = pixelAt(actual, x, y);
        const QRgb e = pixelAt(expected, x, y);
        // Alpha carries the shape and blue is the strongest channel of this colour; red and green
        // are not compared.
        largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(e)), std::abs(qBlue(a) - qBlue(e))});
      }
    // Both round once per pass; the difference stays within those roundings.
    EXPECT_LE(largest, 3);

    // Moved by a fraction of a pixel, it is the resampled move of the silhouette.
    const QPointF offset(2.5, -1.25);
    // Both parts of the offset fall between pixels, so the move needs resampling in x and in y.
    // The reference is made from `actual`, which keeps the blur's own rounding differences out of
    // this second comparison.
    const QBOpenCaptionImage moved = openCaptionPixels::softSilhouette(source, color, box, 3, offset);
    const QBOpenCaptionImage resampled =
        openCaptionPixels::transformed(actual, QTransform::fromTranslate(offset.x(), offset.y()));
    ASSERT_EQ(moved.extent(), resampled.extent());
    int off = 0;
    for (int y = moved.extent().top(); y <= moved.extent().bottom(); ++y)
      for (int x = moved.extent().left(); x <= moved.extent().right(); ++x)
        off = std::max(off, std::abs(qAlpha(pixelAt(moved, x, y)) - qAlpha(pixelAt(resampled, x, y))));
    EXPECT_LE(off, 2);
  }
}

TEST(OpenCaptionEffects, AnAngledLineBlurSpreadsOnlyAlongItsDirection) {
  // A small square blurred along directions off the axes: its coverage keeps its amount and its
  // centre, and spreads by the radius squared along the direction and hardly at all across it.
  const QBOpenCaptionImage source = square(QRect(200, 150, 12, 12), {0.2, 0.8, 0.4, 1});
  const double radius = 9;
  // Alpha-weighted moments of a picture: its total, its centre, and its variance along and across
  // a direction. The fields hold running sums until momentsOf has divided by the mass.
  struct Moments {
    double mass = 0, cx = 0, cy = 0, along = 0, across = 0;
  };
  // Needs two passes, because the variances are taken about a centre that is known only after the
  // first. A picture without any coverage would divide by zero.
  const auto momentsOf = [](const QBOpenCaptionImage& image, double angle) {
    Moments m;
    const QRect e = image.extent();
    for (int y = e.top(); y <= e.bottom(); ++y)
      for (int x = e.left(); x <= e.right(); ++x) {
        const double a = qAlpha(pixelAt(image, x, y));
        m.mass += a, m.cx += a * x, m.cy += a * y;
      }
    m.cx /= m.mass, m.cy /= m.mass;
    for (int y = e.top(); y <= e.bottom(); ++y)
      for (int x = e.left(); x <= e.right(); ++x) {
        const double a = qAlpha(pixelAt(image, x, y)) / m.mass;
        // u and v are the offset from the centre turned into the blur's own axes, so u runs along
        // the direction and v across it.
        const double u = (x - m.cx) * std::cos(angle) + (y - m.cy) * std::sin(angle);
        const double v = -(x - m.cx) * std::sin(angle) + (y - m.cy) * std::cos(angle);
        m.along += a * u * u, m.across += a * v * v;
      }
    return m;
  };
  // One direction from each quadrant, so that a wrong sign of the sine or cosine shows up.
  for (const double degrees : {30.0, 135.0, 200.0, 284.0}) {
    SCOPED_TRACE(degrees);
    const double angle = degrees * std::numbers::pi / 180;
    const QBOpenCaptionImage blurred = R::lineBlurred(source, angle, radius);
    // Measured along the same angle as the result, since the square has a spread of its own.
    // Variances add under a blur, so the difference is the blur's alone: 9² = 81, within 15
    // percent.
    const Moments before = momentsOf(source, angle);
    const Moments after = momentsOf(blurred, angle);
    EXPECT_NEAR(after.mass, before.mass, before.mass * 0.01);
    EXPECT_NEAR(after.cx, before.cx, 0.25);
    EXPECT_NEAR(after.cy, before.cy, 0.25);
    EXPECT_NEAR(after.along - before.along, radius * radius, radius * radius * 0.15);
    EXPECT_LT(after.across - before.across, 1.0);
    // Premultiplied throughout: no channel above its alpha, and the colour kept where covered.
    const QRect e = blurred.extent();
    for (int y = e.top(); y <= e.bottom(); ++y)
      for (int x = e.left(); x <= e.right(); ++x) {
        const QRgb p = pixelAt(blurred, x, y);
        ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p));
      }
    // This pixel is beside the centre of the square, which spans 200 to 211 and 150 to 161.
    // Dividing green by alpha undoes the premultiplication and should give back the source's 0.8.
    const QRgb centre = pixelAt(blurred, 206, 156);
    EXPECT_NEAR(qGreen(centre) / double(qAlpha(centre)), 0.8, 0.02);
  }
}
