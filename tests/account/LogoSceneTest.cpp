/*
 * Drives the logo scene on a virtual clock and checks its geometry, projection and flight. A
 * flight request waits 300 ms, and for the preparation if that takes longer, then the blocks fly
 * for 1500 ms and land, after which the completion runs and the sheen goes on turning. A reset or
 * a newer request cancels what was pending. The view stays transparent until a frame of the flight
 * has been painted. Advancing the clock by 0 runs work that is already due, which is how the tests
 * let queued main-queue turns happen.
 */
#include "account/LogoScene.h"

#include "platform/system/MainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace logo;

namespace {

// A scene of a 1440 × 900 view on the virtual clock, prepared unless asked not to be.
struct Fixture {
  // Declared before the scene, so it is built first and destroyed last, and the scene lives wholly
  // on virtual time.
  VirtualClock clock{1'000'000};
  LogoScene scene;
  explicit Fixture(bool prepared = true) {
    // The size comes first because the start poses depend on it.
    scene.setViewSize(1440, 900);
    if (prepared) {
      scene.prepare();
      // Preparation finishes on a later turn of the queue, and this runs that turn without moving
      // time.
      clock.advance(0);
    }
  }
};

void expectPose(const Pose& actual, Vec3 position, Vec3 angles, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.position.x, position.x, tolerance);
  EXPECT_NEAR(actual.position.y, position.y, tolerance);
  EXPECT_NEAR(actual.position.z, position.z, tolerance);
  EXPECT_NEAR(actual.eulerAngles.x, angles.x, tolerance);
  EXPECT_NEAR(actual.eulerAngles.y, angles.y, tolerance);
  EXPECT_NEAR(actual.eulerAngles.z, angles.z, tolerance);
}

void expectAtStart(const LogoScene& scene) {
  // Start positions depend on the view's size and are asked of the scene. The start angles are
  // fixed per block.
  for (int i = 0; i < kBlockCount; ++i) expectPose(scene.blockPose(i), scene.startPositionForBlock(i), startEulerAnglesForBlock(i));
}

void expectLanded(const LogoScene& scene) {
  // A tolerance of 0 demands exact equality, so landing has to set the resting pose itself and not
  // keep the last interpolated one.
  for (int i = 0; i < kBlockCount; ++i) expectPose(scene.blockPose(i), landingPositionForBlock(i), {0, 0, 0}, 0);
}

}  // namespace

TEST(LogoScene, OutlinesOnTheGrid) {
  EXPECT_EQ(scenePointForGrid(512, 544, 512, 544), QPointF(0, 0));
  // There are 1024 grid units to a scene unit, and y is flipped: (1024 - 512) / 1024 = 0.5 across
  // and (512 - 0) / 1024 = 0.5 up.
  EXPECT_EQ(scenePointForGrid(1024, 0, 512, 512), QPointF(0.5, 0.5));
  struct Case {
    int block;
    QRectF bounds;  // scene units, y up: x, y of the lower left, width, height
    Vec3 rest;
  };
  // The rows fit together. The top bar reaches up to 0.28125 + 0.125 = 0.40625 and the bottom bar
  // down to -0.25 - 0.09375 = -0.34375, so the logo is 0.75 tall, with gaps of 0.09375 between the
  // blocks.
  const Case cases[] = {
      {0, QRectF(-0.375, -0.0625, 0.75, 0.1875), {0, 0.28125, 0}},
      {1, QRectF(-0.1875, -0.09375, 0.375, 0.1875), {-0.1875, 0.03125, 0}},
      {2, QRectF(-0.375, -0.09375, 0.75, 0.1875), {0, -0.25, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const QPolygonF path = blockPath(c.block);
    const QRectF b = path.boundingRect();
    EXPECT_NEAR(b.left(), c.bounds.left(), 1e-9);
    // QRectF calls its smallest y the top. With y pointing up, that is the lower edge.
    EXPECT_NEAR(b.top(), c.bounds.top(), 1e-9);
    EXPECT_NEAR(b.width(), c.bounds.width(), 1e-9);
    EXPECT_NEAR(b.height(), c.bounds.height(), 1e-9);
    EXPECT_EQ(landingPositionForBlock(c.block), c.rest);
  }
  // The rounded corners: the top bar's upper left corner is cut by the 0.125 arc, the lower left is
  // square; the bottom bar the other way round. The middle block is a plain rectangle.
  EXPECT_FALSE(topBarPath().containsPoint(QPointF(-0.374, 0.124), Qt::OddEvenFill));
  EXPECT_TRUE(topBarPath().containsPoint(QPointF(-0.374, -0.0624), Qt::OddEvenFill));
  EXPECT_TRUE(bottomBarPath().containsPoint(QPointF(-0.374, 0.0936), Qt::OddEvenFill));
  EXPECT_FALSE(bottomBarPath().containsPoint(QPointF(-0.374, -0.0936), Qt::OddEvenFill));
  EXPECT_EQ(middleBlockPath().size(), 4);
  // Every arc point lies on its circle: the upper left arc of the top bar is centred on grid (256, 256).
  const QPointF centre = scenePointForGrid(256, 256, 512, 256);
  int onArc = 0;
  for (QPointF p : topBarPath())
    if (p.x() < centre.x() && p.y() > centre.y()) {
      EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), 0.125, 1e-12);
      ++onArc;
    }
  // Without this count the loop could pass by finding no point at all. It also shows that the arc
  // is made of several points.
  EXPECT_GT(onArc, 4);
}

TEST(LogoScene, ProjectionKeepsTheLogoSizeAndIgnoresAnEmptyView) {
  // The visible height at z = 0 is the height × 11/2240, so one scene unit is 2240/11 points.
  for (const double height : {300.0, 900.0, 2000.0}) {
    // The camera is 2.5 units from z = 0 and the angle is in degrees, so the half angle in radians
    // is fov × π / 360. At a height of 900 the view shows 900 × 11 / 2240 ≈ 4.42 units.
    const double fov = fieldOfViewForHeight(height);
    EXPECT_NEAR(2 * 2.5 * std::tan(fov * std::numbers::pi / 360), height * 11 / 2240, 1e-12) << height;
  }
  Fixture f;
  const double fov = f.scene.fieldOfView();
  EXPECT_DOUBLE_EQ(fov, fieldOfViewForHeight(900));
  f.scene.setViewSize(1440, 900);
  // Sizes that are zero or negative in either direction must leave the last good field of view
  // alone and still give finite start positions.
  for (const QSizeF size : {QSizeF(0, 900), QSizeF(1440, 0), QSizeF(-5, -5)}) {
    f.scene.setViewSize(size.width(), size.height());
    EXPECT_DOUBLE_EQ(f.scene.fieldOfView(), fov);
    for (int i = 0; i < kBlockCount; ++i) {
      EXPECT_TRUE(std::isfinite(f.scene.startPositionForBlock(i).x));
    }
  }
  // The start poses divide by a height of at least 1.
  f.scene.setViewSize(10, 0);
  // Half the visible height at z = 2, which is 0.5 in front of the camera. With the height raised
  // from 0 to 1, the half width is k × 10 / 1.
  const double k = 0.5 * std::tan(fov * std::numbers::pi / 360);
  EXPECT_NEAR(f.scene.startPositionForBlock(1).x, k * 10 + 0.5, 1e-12);
}

TEST(LogoScene, StartPosesFollowTheSizeOnlyAtTheStart) {
  Fixture f;
  const double k = 0.5 * std::tan(f.scene.fieldOfView() * std::numbers::pi / 360);
  // Half the visible width at the same depth. The blocks start with their centres 0.5 beyond an
  // edge: the first above, the second to the right and the third below.
  const double w = k * 1440 / 900;
  expectPose(f.scene.blockPose(0), {-0.6 * w, k + 0.5, 2.0}, {1.2, -1.1, 0.4});
  expectPose(f.scene.blockPose(1), {w + 0.5, 0.3 * k, 2.0}, {-0.6, 1.4, -0.9});
  expectPose(f.scene.blockPose(2), {-0.5 * w, -(k + 0.5), 2.0}, {0.9, -1.6, 0.5});

  f.scene.setViewSize(800, 600);
  expectAtStart(f.scene);
  // The check before this asks the scene for both sides, so it would also pass if nothing had
  // moved. This one proves that the narrower view drew the block inwards.
  EXPECT_LT(f.scene.blockPose(1).position.x, w + 0.5);

  // Flying or landed, a resize changes the field of view only.
  f.scene.flyIn(nullptr);
  // The delay, then 800 ms of the flight. The 700 ms further down complete its 1500.
  f.clock.advance(300 + 800);
  const Pose midFlight = f.scene.blockPose(1);
  f.scene.setViewSize(1600, 1000);
  EXPECT_DOUBLE_EQ(f.scene.fieldOfView(), fieldOfViewForHeight(1000));
  EXPECT_EQ(f.scene.blockPose(1), midFlight);
  f.clock.advance(700);
  ASSERT_EQ(f.scene.state(), StateLanded);
  f.scene.setViewSize(500, 400);
  EXPECT_DOUBLE_EQ(f.scene.fieldOfView(), fieldOfViewForHeight(400));
  expectLanded(f.scene);
}

TEST(LogoScene, StaggeredEaseOutWithTheAnglesInterpolatedDirectly) {
  Fixture f;
  f.scene.flyIn(nullptr);
  // The poses are kept before the clock moves, as the starting point of the interpolation below.
  std::array<Pose, kBlockCount> from;
  for (int i = 0; i < kBlockCount; ++i) from[i] = f.scene.blockPose(i);
  // One millisecond short of the delay, so the next step pins the exact moment of the start.
  f.clock.advance(299);
  EXPECT_EQ(f.scene.state(), StateAtStart);
  f.clock.advance(1);
  ASSERT_EQ(f.scene.state(), StateFlying);
  EXPECT_TRUE(f.scene.isMoving());

  struct Case {
    qint64 ms;  // since the flight started
    std::array<double, kBlockCount> progress;
  };
  // Cubic ease-out, calculated in float on purpose: the scene's values carry float rounding, and
  // the tolerance of 1e-9 would not absorb the difference from a double calculation.
  const auto ease = [](double t) {
    const float u = 1.0f - float(t);
    return double(1.0f - u * u * u);
  };
  // Each block starts 200 ms after the one before and takes 1100 ms. At 500 ms they have flown for
  // 0.5, 0.3 and 0.1 s, and the last one ends at 400 + 1100 = 1500.
  const Case cases[] = {
      {0, {0, 0, 0}},
      {200, {ease(0.2 / 1.1), 0, 0}},
      {500, {ease(0.5 / 1.1), ease(0.3 / 1.1), ease(0.1 / 1.1)}},
      {800, {ease(0.8 / 1.1), ease(0.6 / 1.1), ease(0.4 / 1.1)}},
      {1100, {1, ease(0.9 / 1.1), ease(0.7 / 1.1)}},
      {1499, {1, 1, ease(1.099 / 1.1)}},
  };
  qint64 at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    // The rows give times since the start, so the clock moves by the difference, for example 300
    // ms from 500 to 800.
    f.clock.advance(c.ms - at);
    at = c.ms;
    ASSERT_EQ(f.scene.state(), StateFlying);
    for (int i = 0; i < kBlockCount; ++i) {
      const double e = c.progress[i];
      const Vec3 to = landingPositionForBlock(i);
      const Vec3 p0 = from[i].position;
      const Vec3 a0 = from[i].eulerAngles;
      expectPose(f.scene.blockPose(i),
                 {p0.x + (to.x - p0.x) * e, p0.y + (to.y - p0.y) * e, p0.z + (to.z - p0.z) * e},
                 {a0.x * (1 - e), a0.y * (1 - e), a0.z * (1 - e)}, 1e-9);
    }
  }
  EXPECT_DOUBLE_EQ(easeOut(0), 0);
  EXPECT_DOUBLE_EQ(easeOut(1), 1);
  // Progress past the end is clamped. Unclamped, u would be -1 and the result 2, throwing the
  // block beyond its place.
  EXPECT_DOUBLE_EQ(easeOut(2), 1);
}

TEST(LogoScene, LandingIsExactAndCompletesOnceAfterTheState) {
  Fixture f;
  int completions = 0;
  // Set inside the completion, to show that the scene has already changed its state when the
  // callback runs.
  qint64 stateAtCompletion = -1;
  f.scene.flyIn([&] {
    ++completions;
    stateAtCompletion = f.scene.state();
    EXPECT_TRUE(MainQueue::isMainThread());
  });
  f.clock.advance(300 + 1499);
  EXPECT_EQ(completions, 0);
  // Motion blur holds through the flight and drops to 0 with the landing.
  EXPECT_DOUBLE_EQ(f.scene.motionBlur(), 0.25);
  f.clock.advance(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(stateAtCompletion, StateLanded);
  expectLanded(f.scene);
  EXPECT_DOUBLE_EQ(f.scene.motionBlur(), 0);
  // The sheen keeps turning clockwise, a turn every 6 s.
  EXPECT_TRUE(f.scene.isMoving());
  const double angle = f.scene.sheenAngle();
  f.clock.advance(1500);
  // 1500 ms is a quarter of the 6 s turn, and clockwise is negative, hence -2π / 4.
  EXPECT_NEAR(f.scene.sheenAngle() - angle, -2 * std::numbers::pi / 4, 1e-12);
  // A long wait shows that the completion does not come again and that the blocks stay put.
  f.clock.advance(60000);
  EXPECT_EQ(completions, 1);
  expectLanded(f.scene);
}

TEST(LogoScene, SupersededFlightsNeverComplete) {
  struct Case {
    const char* name;
    // Receives the second completion as well; the rows that reset ignore it.
    std::function<void(Fixture&, std::function<void()>)> supersede;  // runs after the first request
    int secondCompletions;
  };
  // The four moments lie on both sides of the start at 300 ms. The last comes 1400 ms into the
  // flight, 100 ms before the first completion would have been due.
  const Case cases[] = {
      {"second request within 0.3 s",
       [](Fixture& f, std::function<void()> second) {
         f.clock.advance(200);
         f.scene.flyIn(std::move(second));
       },
       1},
      {"reset before the flight starts",
       [](Fixture& f, std::function<void()>) {
         f.clock.advance(100);
         f.scene.resetToStart();
       },
       0},
      {"reset during the flight",
       [](Fixture& f, std::function<void()>) {
         f.clock.advance(300 + 700);
         ASSERT_EQ(f.scene.state(), StateFlying);
         f.scene.resetToStart();
       },
       0},
      {"second request during the flight",
       [](Fixture& f, std::function<void()> second) {
         f.clock.advance(300 + 1400);
         f.scene.flyIn(std::move(second));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    int first = 0, second = 0;
    f.scene.flyIn([&] { ++first; });
    c.supersede(f, [&] { ++second; });
    // Checked before the clock moves again, so a reset has to take effect at once.
    if (c.secondCompletions == 0) {
      // Back at the start, hidden, with nothing left to run.
      EXPECT_EQ(f.scene.state(), StateAtStart);
      EXPECT_DOUBLE_EQ(f.scene.alpha(), 0);
      EXPECT_DOUBLE_EQ(f.scene.motionBlur(), 0.25);
      expectAtStart(f.scene);
    }
    // Far longer than the 1800 ms of a whole flight, so a completion left over from the first
    // request would show up.
    f.clock.advance(10000);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, c.secondCompletions);
    EXPECT_EQ(f.scene.state(), c.secondCompletions ? StateLanded : StateAtStart);
  }
}

TEST(LogoScene, AFlightWaitsForThePreparation) {
  {
    Fixture f(false);
    int completions = 0;
    f.scene.flyIn([&] { ++completions; });
    // The delay has long passed, but the request is just remembered, and an unprepared scene has
    // no facets to draw.
    f.clock.advance(1000);
    EXPECT_EQ(f.scene.state(), StateAtStart);
    EXPECT_TRUE(f.scene.isFlightRequested());
    EXPECT_TRUE(f.scene.facets(1440, 900).empty());
    f.scene.prepare();
    f.clock.advance(0);
    EXPECT_TRUE(f.scene.isPrepared());
    // The waiting time is already used up, so the flight starts on the very turn in which
    // preparation finishes, without another 300 ms.
    EXPECT_EQ(f.scene.state(), StateFlying);
    EXPECT_FALSE(f.scene.isFlightRequested());
    f.clock.advance(1500);
    EXPECT_EQ(completions, 1);
  }
  {
    Fixture f(false);
    int completions = 0;
    f.scene.flyIn([&] { ++completions; });
    f.clock.advance(1000);
    // The reset withdraws the remembered request; otherwise the preparation after it would set off
    // a flight nobody wants any more.
    f.scene.resetToStart();
    f.scene.prepare();
    f.clock.advance(5000);
    EXPECT_TRUE(f.scene.isPrepared());
    EXPECT_EQ(f.scene.state(), StateAtStart);
    EXPECT_EQ(completions, 0);
  }
}

TEST(LogoScene, TheFirstPaintedFrameOfAFlightRevealsTheView) {
  Fixture f;
  f.scene.didRenderFrame();  // at the start: nothing to reveal
  f.clock.advance(0);
  EXPECT_DOUBLE_EQ(f.scene.alpha(), 0);
  f.scene.flyIn(nullptr);
  f.clock.advance(300);
  ASSERT_TRUE(f.scene.isAwaitingFirstFrame());
  // Flying is not enough to show the view: it stays transparent until a frame has been painted, so
  // no stale picture appears.
  EXPECT_DOUBLE_EQ(f.scene.alpha(), 0);
  f.scene.didRenderFrame();
  EXPECT_DOUBLE_EQ(f.scene.alpha(), 0);  // revealed on the main queue's next turn
  f.clock.advance(0);
  EXPECT_DOUBLE_EQ(f.scene.alpha(), 1);
  EXPECT_FALSE(f.scene.isAwaitingFirstFrame());
  // A frame reported just before a reset reveals nothing afterwards.
  f.scene.flyIn(nullptr);
  f.clock.advance(300);
  // This queues the reveal for the next turn. The reset gets in before it, and the advance by 0
  // then runs that turn, which must leave the opacity at 0.
  f.scene.didRenderFrame();
  f.scene.resetToStart();
  f.clock.advance(0);
  EXPECT_DOUBLE_EQ(f.scene.alpha(), 0);
}

TEST(LogoScene, FacetsAreOrderedBackToFrontWithTranslucentBrandColour) {
  Fixture f;
  f.scene.setBrandColour(QColor(94, 92, 230));
  f.scene.flyIn(nullptr);
  f.clock.advance(300 + 800);
  const std::vector<Facet> facets = f.scene.facets(1440, 900);
  ASSERT_FALSE(facets.empty());
  // Translucent faces have to be painted farthest first to blend correctly. Equal distances may
  // come in either order.
  for (size_t i = 1; i < facets.size(); ++i) EXPECT_GE(facets[i - 1].distance, facets[i].distance);
  // The brand colour passed in is opaque, so the 0.75 comes from the scene. The tolerance leaves
  // room for a rounded alpha channel.
  for (const Facet& facet : facets) EXPECT_NEAR(facet.colour.alphaF(), 0.75, 0.01);

  // Landed and seen head-on, the logo is 0.75 units tall, 2240/11 × 0.75 ≈ 152.7 points in the plane
  // z = 0 (its front faces a little nearer) whatever the view's height, centred across the view.
  f.clock.advance(700);
  for (const double height : {600.0, 900.0, 1400.0}) {
    SCOPED_TRACE(height);
    f.scene.setViewSize(1440, height);
    // Uniting a null rectangle with another gives the other, so the union needs no special first
    // step.
    QRectF front;
    for (const Facet& facet : f.scene.facets(1440, height))
      if (facet.distance < 2.47) front = front.united(facet.points.boundingRect());
    // The front faces are 2.45 from the camera instead of 2.5, which enlarges 152.7 to about 155.8
    // points. The limit of 2.47 above picks out these faces.
    EXPECT_NEAR(front.height(), 0.75 * 2240 / 11 * 2.5 / 2.45, 0.01);
    EXPECT_NEAR(front.center().x(), 720, 0.01);
  }
}
