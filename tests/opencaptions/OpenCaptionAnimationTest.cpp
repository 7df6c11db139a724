// Per-ink animation: curves, the emphasis swell and the motion transform of hand-made bakes.
#include <gtest/gtest.h>

#include "OpenCaptionRenderFixture.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <cmath>
#include <functional>
#include <numbers>

using R = QBOpenCaptionRenderer;
using namespace openrender;

namespace {

constexpr double F = 40;

// Compares the six affine entries one by one, so a failure names the entry that is off. The
// tolerance absorbs sine and cosine rounding, yet stays far below the scale floor of 0.0001, so a
// floored scale cannot pass for 0.
void expectTransform(const QTransform& actual, const QTransform& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.m11(), expected.m11(), tolerance);
  EXPECT_NEAR(actual.m12(), expected.m12(), tolerance);
  EXPECT_NEAR(actual.m21(), expected.m21(), tolerance);
  EXPECT_NEAR(actual.m22(), expected.m22(), tolerance);
  EXPECT_NEAR(actual.dx(), expected.dx(), tolerance);
  EXPECT_NEAR(actual.dy(), expected.dy(), tolerance);
}

// Rotation by `degrees` counter-clockwise (y up) about `c`.
QTransform turnAbout(QPointF c, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  // QTransform multiplies row vectors, so the leftmost factor acts first: c goes to the origin,
  // the turn happens there, and c goes back. With this sign of the sines (1, 0) at 90 degrees
  // becomes (0, 1), and a negative angle turns clockwise.
  return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0) *
         QTransform::fromTranslate(c.x(), c.y());
}

// The point c stays fixed and distances from it are multiplied. About (230, 220) with 1.5, the
// side x = 180 lands on 230 - 1.5 * 50 = 155 and x = 280 lands on 305.
QTransform scaleAbout(QPointF c, double sx, double sy) {
  return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(sx, sy) * QTransform::fromTranslate(c.x(), c.y());
}

// Two lines: ink 0 and 1 on the first, ink 2 alone on the second.
QBOpenCaptionPageBake twoLineBake() {
  // The rectangles are y-up and fix the pivots used below. Ink 1 spans 180...280 by 200...240, so
  // its centre is (230, 220); its line starts at ink 0's x = 100, which puts the line's centre at
  // x = 190 instead.
  return bakeOf(QSizeF(640, 360), F,
                {{solidInk("a", 0, QRectF(100, 200, 60, 40)), solidInk("b", 0, QRectF(180, 200, 100, 40))},
                 {solidInk("c", 1, QRectF(120, 140, 80, 40))}});
}

}  // namespace

// The two directions mirror each other: curveIn(x) equals 1 - curveOut(1 - x). For the overshoot
// at 0.8 that is 1 - (3.5924 * 0.008 - 2.5924 * 0.04) = 1.0749568. A curve may leave 0...1 on the
// way, but the overshoot rows at 0 and 1 must land exactly on the ends.
TEST(OpenCaptionAnimation, CurvesEnterAndLeaveWithTheirOvershoots) {
  struct Case {
    int64_t curve;
    double x;
    double in;
    double out;
  } cases[] = {
      {QBOpenCaptionCurveLinear, 0.3, 0.3, 0.3},
      {QBOpenCaptionCurveEase, 0.5, 0.875, 0.125},
      {QBOpenCaptionCurveOvershoot, 0.8, 1.0749568, 3.5924 * 0.512 - 2.5924 * 0.64},
      {QBOpenCaptionCurveOvershoot, 0.25, 1 - 3.5924 * 0.421875 + 2.5924 * 0.5625, -0.10589375},
      {QBOpenCaptionCurveOvershoot, 0, 0, 0},
      {QBOpenCaptionCurveOvershoot, 1, 1, 1},
      {7, 0.4, 0.4, 0.4},  // an unknown curve is linear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "curve " << c.curve << " at " << c.x);
    EXPECT_NEAR(R::curveIn(c.curve, c.x), c.in, 1e-9);
    EXPECT_NEAR(R::curveOut(c.curve, c.x), c.out, 1e-9);
  }
}

// The eased rows follow 1 - (1 - x)^3 with the word's time folded at its middle: progress 0.25 and
// 0.75 both give x = 0.5, hence 0.875. In scale-up mode at progress 0.9 the amount is a full 1,
// not the 0.999 of easing 0.9 directly, and the activation alone takes it back to 0.
TEST(OpenCaptionAnimation, EmphasisAmountRisesHoldsOrFalls) {
  const QBOpenCaptionPageBake bake = twoLineBake();
  struct Case {
    const char* name;
    int64_t mode;
    double scale;
    double progress;
    double activation;
    // A value of 0.4 counts as not emphasised at all; it does not weaken the swell in proportion.
    double emphasised;
    double amount;
  } cases[] = {
      {"up and down, rising", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1.5, 0.25, 1, 1, 0.875},
      {"up and down, peak", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1.5, 0.5, 1, 1, 1},
      {"up and down, falling", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1.5, 0.75, 1, 1, 0.875},
      {"up and down, the word's end", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1.5, 1, 1, 1, 0},
      {"scale up holds while active", QBOpenCaptionEmphasisScaleModeScaleUp, 1.5, 0.9, 1, 1, 1},
      {"scale up drops once inactive", QBOpenCaptionEmphasisScaleModeScaleUp, 1.5, 0.9, 0, 1, 0},
      {"scales of 1 swell nothing", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1, 0.5, 1, 1, 0},
      {"not emphasised", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1.5, 0.5, 1, 0.4, 0},
      {"before the word", QBOpenCaptionEmphasisScaleModeScaleUpAndDown, 1.5, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style;
    style.setEmphasisScaleMode(c.mode);
    style.setEmphasisCurve(QBOpenCaptionCurveEase);
    style.setEmphasisScaleX(c.scale);
    // Linked scales let the X value stand for both axes, so the row with scale 1 really has
    // nothing to swell in either direction.
    style.setEmphasisScaleLinked(true);
    QBOpenCaptionFrameState state = restState(bake);
    // Only index 1 is touched; the other inks keep their resting values.
    state.inkEmphasized[1] = c.emphasised;
    state.inkEmphasisProgress[1] = c.progress;
    state.inkActivations[1] = c.activation;
    EXPECT_NEAR(R::emphasisAmountForInkIndex(1, state, style), c.amount, 1e-9);
    // Beyond the lists nothing swells.
    EXPECT_EQ(R::emphasisAmountForInkIndex(9, state, style), 0);
  }
}

// Each row changes one thing from a neutral style and a resting state and checks the whole matrix
// for ink 1. The zoom rows follow 1 + speed * seconds: 1 + 0.1 * -2 = 0.8, while -20 seconds would
// give -1, a mirrored caption, and so meets the floor.
TEST(OpenCaptionAnimation, MotionTransformTable) {
  QBOpenCaptionPageBake bake = twoLineBake();
  const QPointF inkCentre(230, 220);   // ink 1
  const QPointF lineCentre(190, 220);  // line 0: x 100...280
  const QPointF blockCentre(190, 190); // the text block: 100...280 by 140...240
  struct Case {
    const char* name;
    // Callbacks rather than finished objects, so that a row spells out only what differs from
    // neutral and rest.
    std::function<void(QBOpenCaptionTemplate&)> style;
    std::function<void(QBOpenCaptionFrameState&)> state;
    QTransform expected;
  };
  // The inner lambda captures its number by value because it is called long after the outer one
  // has returned. Show progress runs from 0, fully displaced, to 1, at rest.
  const auto showing = [](double s) { return [s](QBOpenCaptionFrameState& st) { st.inkShowProgress[1] = s; }; };
  // Hide progress runs the other way round: 0 is still at rest and 1 is fully displaced.
  const auto hiding = [](double h) { return [h](QBOpenCaptionFrameState& st) { st.inkHideProgress[1] = h; }; };
  // Sets show and hide alike, so the state callback of the row decides which of the two takes
  // effect.
  const auto offsetUp = [](int64_t curve) {
    return [curve](QBOpenCaptionTemplate& t) {
      t.setShowOffsetY(1);
      t.setShowCurve(curve);
      t.setHideOffsetY(1);
      t.setHideCurve(curve);
    };
  };
  // A show displaces by 1 - curveIn(progress) and a hide by curveOut(progress), times the offset
  // and the font size. The eased show half way leaves 1 - 0.875 = 0.125 of 40, which is 5 px; the
  // overshoot at 0.8 gives a negative factor and so passes to the other side.
  const Case cases[] = {
      {"at rest", [](QBOpenCaptionTemplate& t) { t.setShowOffsetY(1); }, [](QBOpenCaptionFrameState&) {}, QTransform()},
      {"linear show from one font size up", offsetUp(QBOpenCaptionCurveLinear), showing(0), QTransform::fromTranslate(0, F)},
      {"linear show half way", offsetUp(QBOpenCaptionCurveLinear), showing(0.5), QTransform::fromTranslate(0, F / 2)},
      {"eased show half way", offsetUp(QBOpenCaptionCurveEase), showing(0.5), QTransform::fromTranslate(0, 0.125 * F)},
      {"overshoot passes rest", offsetUp(QBOpenCaptionCurveOvershoot), showing(0.8),
       QTransform::fromTranslate(0, -0.0749568 * F)},
      {"overshoot hide first goes the other way", offsetUp(QBOpenCaptionCurveOvershoot), hiding(0.25),
       QTransform::fromTranslate(0, -0.10589375 * F)},
      {"show progress above 1 is clamped", offsetUp(QBOpenCaptionCurveLinear), showing(1.7), QTransform()},
      {"show scale 0 floors at 0.0001",
       [](QBOpenCaptionTemplate& t) {
         // The floor keeps the matrix invertible; a true 0 would collapse the ink onto a point.
         t.setShowScaleX(0);
         t.setShowScaleLinked(true);
       },
       showing(0), scaleAbout(inkCentre, 0.0001, 0.0001)},
      {"rotation 90 half way turns 45 degrees clockwise about the word",
       [](QBOpenCaptionTemplate& t) { t.setShowRotation(90); }, showing(0.5), turnAbout(inkCentre, -45)},
      {"rotation by line turns about the line's centre",
       [](QBOpenCaptionTemplate& t) {
         // Same angle as the row before, but the pivot is now (190, 220). Ink 1 therefore also
         // travels: its centre moves from (230, 220) to about (218.3, 191.7).
         t.setShowRotation(90);
         t.setShowUnit(QBOpenCaptionUnitLine);
       },
       showing(0.5), turnAbout(lineCentre, -45)},
      {"hide scale about the caption's centre",
       [](QBOpenCaptionTemplate& t) {
         // Unlinked, so Y keeps its own 0.5. At hide progress 1 the full scales apply about (190,
         // 190), which carries the ink's centre from (230, 220) to (270, 205).
         t.setHideScaleX(2);
         t.setHideScaleY(0.5);
         t.setHideScaleLinked(false);
         t.setHideUnit(QBOpenCaptionUnitCaption);
       },
       hiding(1), scaleAbout(blockCentre, 2, 0.5)},
      {"horizontal drift runs on the page's clock",
       [](QBOpenCaptionTemplate& t) { t.setMotionHorizontal(0.5); },
       [](QBOpenCaptionFrameState& st) {
         // The clocks disagree on purpose. The page's gives 0.5 * -2 * 40 = -40 px; the ink's
         // would give +10.
         st.inkPageElapsedMs[1] = -2000;
         st.inkElapsedMs[1] = 500;
       },
       QTransform::fromTranslate(-F, 0)},
      {"vertical drift runs on the ink's clock",
       [](QBOpenCaptionTemplate& t) { t.setMotionVertical(0.5); },
       [](QBOpenCaptionFrameState& st) {
         // With the same two clocks the vertical drift must take the ink's: 0.5 * 0.5 * 40 = 10 px
         // up.
         st.inkPageElapsedMs[1] = -2000;
         st.inkElapsedMs[1] = 500;
       },
       QTransform::fromTranslate(0, 0.25 * F)},
      {"zoom 0.8 about the text block", [](QBOpenCaptionTemplate& t) { t.setMotionScale(0.1); },
       [](QBOpenCaptionFrameState& st) { st.inkPageElapsedMs[1] = -2000; }, scaleAbout(blockCentre, 0.8, 0.8)},
      {"zoom never below 0.0001", [](QBOpenCaptionTemplate& t) { t.setMotionScale(0.1); },
       [](QBOpenCaptionFrameState& st) { st.inkPageElapsedMs[1] = -20000; }, scaleAbout(blockCentre, 0.0001, 0.0001)},
      {"emphasis scales about the mask centre",
       [](QBOpenCaptionTemplate& t) {
         t.setEmphasisScaleX(1.5);
         t.setEmphasisScaleLinked(true);
       },
       [](QBOpenCaptionFrameState& st) {
         st.inkEmphasized[1] = 1;
         // Half way through the word the swell is at its peak, so the full 1.5 is expected without
         // any curve arithmetic.
         st.inkEmphasisProgress[1] = 0.5;
       },
       scaleAbout(inkCentre, 1.5, 1.5)},
      {"emphasis of scale 1 moves nothing",
       [](QBOpenCaptionTemplate& t) { t.setEmphasisScaleX(1); },
       [](QBOpenCaptionFrameState& st) {
         // Emphasised and at the peak, so the identity can come only from the scale being 1.
         st.inkEmphasized[1] = 1;
         st.inkEmphasisProgress[1] = 0.5;
       },
       QTransform()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    c.style(style);
    QBOpenCaptionFrameState state = restState(bake);
    c.state(state);
    expectTransform(R::motionTransformForInkIndex(1, bake, state, style), c.expected);
  }
}

TEST(OpenCaptionAnimation, RestingPlacementComesAfterTheSwellAndTurnsTheUnitAxis) {
  QBOpenCaptionPageBake bake = twoLineBake();
  const QPointF centre(230, 220);
  // At rest the ink is turned a quarter turn about its centre and lifted by 10 px.
  const QTransform resting = turnAbout(centre, 90) * QTransform::fromTranslate(0, 10);
  // The expected chain is swell, then resting placement, then show offset, read from left to right
  // in each product below.
  bake.inks[1].restingTransform = resting;
  QBOpenCaptionTemplate style = neutralStyle();

  // A state without timing gives exactly the resting transform.
  expectTransform(R::motionTransformForInkIndex(1, bake, restState(bake), style), resting);

  // The swell happens in the word's own box, before the resting placement.
  style.setEmphasisScaleX(2);
  // Unequal scales expose a wrong order. The box grows from 100 to 200 wide before the quarter
  // turn and ends up 200 tall; scaling after the turn would widen its short side instead.
  style.setEmphasisScaleY(1);
  style.setEmphasisScaleLinked(false);
  QBOpenCaptionFrameState state = restState(bake);
  state.inkEmphasized[1] = 1;
  state.inkEmphasisProgress[1] = 0.5;
  expectTransform(R::motionTransformForInkIndex(1, bake, state, style), scaleAbout(centre, 2, 1) * resting);

  // On the unit's axis a show offset along X moves the turned ink along the screen's Y axis.
  QBOpenCaptionTemplate axis = neutralStyle();
  axis.setShowOffsetX(1);
  axis.setOffsetAxis(QBOpenCaptionOffsetAxisUnit);
  // A new state drops the emphasis set above, leaving the show offset as the only motion. At
  // progress 0 it counts in full, one font size or 40 px.
  state = restState(bake);
  state.inkShowProgress[1] = 0;
  expectTransform(R::motionTransformForInkIndex(1, bake, state, axis), resting * QTransform::fromTranslate(0, F));
  // Only the axis changes; the same state must now move the ink along the screen's X even though
  // the ink is turned.
  axis.setOffsetAxis(QBOpenCaptionOffsetAxisScreen);
  expectTransform(R::motionTransformForInkIndex(1, bake, state, axis), resting * QTransform::fromTranslate(F, 0));
}

TEST(OpenCaptionAnimation, DriftPassesRestAtTheMiddleOfThePage) {
  // A page visible from 0 to 4000 ms drifting half a font size a second.
  const QBOpenCaptionPageBake bake = twoLineBake();
  QBOpenCaptionTemplate style = neutralStyle();
  style.setMotionHorizontal(0.5);
  // Elapsed time is counted from the page's middle at 2000 ms, so its start is -2000 and its end
  // 2000. Half a font size a second over two seconds is one font size either way.
  const std::pair<int64_t, double> cases[] = {{-2000, -F}, {0, 0}, {2000, F}};
  for (const auto& [pel, dx] : cases) {
    SCOPED_TRACE(pel);
    QBOpenCaptionFrameState state = restState(bake);
    for (size_t i = 0; i < 3; ++i) state.inkPageElapsedMs[i] = pel;
    // Each ink must get the same shift, or the words of a page would drift apart.
    for (size_t i = 0; i < 3; ++i) expectTransform(R::motionTransformForInkIndex(i, bake, state, style), QTransform::fromTranslate(dx, 0));
  }
}
