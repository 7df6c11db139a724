// Randomised placement: seeded draws, the neighbour rules, resting transforms, the overlap test,
// damping and the two block scales.
#include <gtest/gtest.h>

#include <cmath>

#include "opencaptions/QBOpenCaptionPlacement.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace ocp = openCaptionPlacement;

namespace {

// Checks how a text key becomes a small, repeatable shift and tilt, and how far that may go before
// shapes collide. A key and a salt give a raw draw, a walk over the units in order adjusts each
// draw to those before it, and the result becomes a transform about the unit's rectangle. Damping
// then scales the movement down using the overlap test, and the block scale is worked out
// separately from the lines' extents. Draws are points throughout, with the offset in x and the
// angle in y.
TEST(OpenPlacement, SeededDrawsRepeatAndStayInRange) {
  EXPECT_DOUBLE_EQ(ocp::seededUnitDraw(QString(), QString()), 2 * 0.7966707284832713 - 1);
  // The key's bytes run straight into the salt's.
  EXPECT_EQ(ocp::seededUnitDraw(QStringLiteral("ab"), QStringLiteral("c")),
            ocp::seededUnitDraw(QStringLiteral("a"), QStringLiteral("bc")));
  for (int i = 0; i < 200; ++i) {
    const QString key = QStringLiteral("word-%1").arg(i);
    const double d = ocp::seededUnitDraw(key, QStringLiteral("offset"));
    EXPECT_GE(d, -1);
    EXPECT_LT(d, 1);
    EXPECT_EQ(d, ocp::seededUnitDraw(key, QStringLiteral("offset")));
    // The salt gives one key unrelated offset and angle draws.
    EXPECT_NE(d, ocp::seededUnitDraw(key, QStringLiteral("angle")));
  }
}

TEST(OpenPlacement, NeighbouringDrawsArePushedApart) {
  // In the first case 0.25 is 0.15 from its neighbour and becomes 0.25 + 0.4 = 0.65. In the
  // second, 0.75 + 0.4 would pass 1, so the result is 0.4 below the neighbour: 0.70 - 0.4 = 0.30.
  // Angles follow the same pattern on their magnitudes with a step of 0.2 and keep their sign:
  // -0.6 beside 0.5 becomes -0.8, and -0.9 beside 0.85 becomes -0.65.
  struct Case {
    const char* name;
    bool wordUnits;
    std::vector<QPointF> raw;       // (offset, angle) draws in order
    std::vector<QPointF> expected;  // after the rules
  } cases[] = {
      {"offsets pushed on by 0.4", true, {{0.10, 0.5}, {0.25, -0.1}}, {{0.10, 0.5}, {0.65, -0.1}}},
      {"pushed back when on would leave the range", true, {{0.70, 0.5}, {0.75, -0.1}}, {{0.70, 0.5}, {0.30, -0.1}}},
      {"angle magnitudes 0.2 apart", true, {{0, 0.5}, {0.5, -0.6}}, {{0, 0.5}, {0.5, -0.8}}},
      {"a magnitude that would reach 1 goes below", true, {{0, 0.85}, {0.5, -0.9}}, {{0, 0.85}, {0.5, -0.65}}},
      {"no three word tilts the same way", true, {{0, 0.1}, {0.5, 0.4}, {-0.5, 0.7}, {0.1, 0.2}},
       {{0, 0.1}, {0.5, 0.4}, {-0.5, -0.7}, {0.1, 0.2}}},
      {"caption units alternate", false, {{0, 0.1}, {0.5, 0.4}, {-0.5, 0.7}},
       {{0, 0.1}, {0.5, -0.4}, {-0.5, 0.7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh walk, because the walk remembers the draws it has handed out. It
    // compares with the adjusted values, not the raw ones: once 0.7 has been flipped to -0.7, the
    // fourth word's 0.2 may stay positive.
    ocp::DrawWalk walk(c.wordUnits);
    for (size_t i = 0; i < c.raw.size(); ++i) {
      const QPointF d = walk.next(c.raw[i].x(), c.raw[i].y());
      EXPECT_NEAR(d.x(), c.expected[i].x(), 1e-12) << i;
      EXPECT_NEAR(d.y(), c.expected[i].y(), 1e-12) << i;
    }
  }
}

TEST(OpenPlacement, TheDrawsOfAUnitDependOnlyOnTheUnitsBeforeIt) {
  const std::vector<QString> file = {QStringLiteral("a"), QString(), QStringLiteral("b"), QStringLiteral("c")};
  const ocp::Draws all = ocp::drawsForUnitSequence(file, true);
  // Four keys give three entries, as the empty one gets none.
  EXPECT_EQ(all.size(), 3);
  // An empty key leaves the walk alone; later units do not change earlier draws.
  EXPECT_EQ(ocp::drawsForUnitSequence({QStringLiteral("a"), QStringLiteral("b")}, true).value(QStringLiteral("b")),
            all.value(QStringLiteral("b")));
  std::vector<QString> changedTail = file;
  changedTail.back() = QStringLiteral("z");
  EXPECT_EQ(ocp::drawsForUnitSequence(changedTail, true).value(QStringLiteral("b")), all.value(QStringLiteral("b")));
  // The first unit has no neighbour to be pushed away from, so it keeps its raw draws.
  EXPECT_EQ(all.value(QStringLiteral("a")), QPointF(ocp::seededUnitDraw(QStringLiteral("a"), QStringLiteral("offset")),
                                                    ocp::seededUnitDraw(QStringLiteral("a"), QStringLiteral("angle"))));
}

TEST(OpenPlacement, RestingTransforms) {
  QBOpenCaptionTemplate style;
  style.setRandomizeOffset(0.2);
  style.setRandomizeAngle(10);
  const QRectF unit(100, 50, 40, 20);  // centre (120, 60)
  ocp::Draws draws;
  draws.insert(QStringLiteral("up"), QPointF(-1, 0));
  draws.insert(QStringLiteral("tilt"), QPointF(0, 0.9));
  // Offsets only move words, by at most offset x size: 10 px at 50.
  QTransform t = ocp::restingTransformForUnit(QStringLiteral("up"), draws, style, 50, 1, unit);
  EXPECT_EQ(t.map(unit.center()), QPointF(120, 50));
  // Damping scales the movement: 10 x 0.5 = 5, so the centre goes from 60 to 55.
  t = ocp::restingTransformForUnit(QStringLiteral("up"), draws, style, 50, 0.5, unit);
  EXPECT_EQ(t.map(unit.center()), QPointF(120, 55));
  // This setting stays on for the rest of the test, so from here on only angles can move a unit.
  // The "up" key has an angle draw of 0 and therefore rests.
  style.setRandomizeUnit(2);
  EXPECT_TRUE(ocp::restingTransformForUnit(QStringLiteral("up"), draws, style, 50, 1, unit).isIdentity());
  // A positive angle draw turns clockwise (y up) about the unit's centre.
  t = ocp::restingTransformForUnit(QStringLiteral("tilt"), draws, style, 50, 1, unit);
  EXPECT_EQ(t.map(unit.center()), unit.center());
  // The tilt is 0.9 x 10 = 9 degrees. A point 20 to the right of the centre drops to about
  // (139.75, 56.87).
  const QPointF right = t.map(QPointF(140, 60));
  EXPECT_NEAR(right.x(), 120 + 20 * std::cos(9 * M_PI / 180), 1e-9);
  EXPECT_NEAR(right.y(), 60 - 20 * std::sin(9 * M_PI / 180), 1e-9);
  // Nothing moves without a seed, a rectangle or damping.
  EXPECT_TRUE(ocp::restingTransformForUnit(QString(), draws, style, 50, 1, unit).isIdentity());
  EXPECT_TRUE(ocp::restingTransformForUnit(QStringLiteral("tilt"), draws, style, 50, 1, QRectF()).isIdentity());
  EXPECT_TRUE(ocp::restingTransformForUnit(QStringLiteral("tilt"), draws, style, 50, 0, unit).isIdentity());
  // A seed without draws takes its raw draws.
  EXPECT_FALSE(ocp::restingTransformForUnit(QStringLiteral("other"), draws, style, 50, 1, unit).isIdentity());
}

TEST(OpenPlacement, TouchingIsNotOverlapping) {
  const QTransform none;
  QTransform turned;
  // Turns about (15, 5), the centre of the last case's rectangle. Its left corner then reaches x =
  // 15 - 8 / sqrt(2), about 9.34, inside the square that ends at 10, although unturned it starts
  // at 12.
  turned.translate(15, 5).rotate(45).translate(-15, -5);
  struct Case {
    const char* name;
    QRectF b;
    QTransform tb;
    bool overlap;
  } cases[] = {
      {"apart", QRectF(20, 0, 10, 10), none, false},
      {"touching", QRectF(10, 0, 10, 10), none, false},
      {"overlapping", QRectF(9, 0, 10, 10), none, true},
      {"a turned corner reaching in", QRectF(12, 0, 6, 10), turned, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ocp::transformedRectsOverlap(QRectF(0, 0, 10, 10), none, c.b, c.tb), c.overlap);
    // The answer must not depend on which rectangle comes first.
    EXPECT_EQ(ocp::transformedRectsOverlap(c.b, c.tb, QRectF(0, 0, 10, 10), none), c.overlap);
  }
  // A diamond off a square's corner: their bounding boxes overlap, they do not.
  QTransform diamond;
  // The diamond's half diagonal is about 7.07, so its bounding box starts at 9.93 and cuts the
  // square. Its nearest edge runs along x + y = 26.93, well beyond the square's corner at (10,
  // 10), so comparing boxes alone would give the wrong answer.
  diamond.translate(17, 17).rotate(45).translate(-17, -17);
  EXPECT_TRUE(diamond.mapRect(QRectF(12, 12, 10, 10)).intersects(QRectF(0, 0, 10, 10)));
  EXPECT_FALSE(ocp::transformedRectsOverlap(QRectF(0, 0, 10, 10), none, QRectF(12, 12, 10, 10), diamond));
}

TEST(OpenPlacement, DampingKeepsApartWhatWasApart) {
  // At s = 40 the gap is 2. Word "a" is pushed up by 0.1 x 40 x damping; "b" stays.
  QBOpenCaptionTemplate style;
  style.setRandomizeOffset(0.1);
  ocp::Draws draws;
  draws.insert(QStringLiteral("a"), QPointF(1, 0));
  draws.insert(QStringLiteral("b"), QPointF(0, 0));
  const QRectF a(0, 0, 10, 10);
  // The top of "a" is at 10 and rises by 4 x damping. With "b" at 13 the room is 3, so 4d = 3
  // gives 0.75. At 16 the room is 6 and 4 of it must remain, so 4d = 2 gives 0.5. At 30 the full
  // rise still leaves 16.
  struct Case {
    const char* name;
    double bBottom;
    double expected;
  } cases[] = {
      {"overlapping shapes never limit", 8, 1},
      {"3 apart must only not overlap: 4 x 0.75 touches", 13, 192.0 / 256},
      {"6 apart keep the gap: 4 x 0.5 leaves 4", 16, 128.0 / 256},
      {"far apart: full strength", 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRectF b(0, c.bBottom, 10, 10);
    // The lists run in step: index 0 is "a" and index 1 is "b" in each.
    const double d = ocp::dampingForShapes({a, b}, {QStringLiteral("a"), QStringLiteral("b")}, {a, b}, draws, style, 40);
    EXPECT_DOUBLE_EQ(d, c.expected);
  }
}

TEST(OpenPlacement, BlockScales) {
  QBOpenRenderedLine line;
  line.baselineX = 0;
  line.baselineY = 10;
  line.width = 500;
  line.ascent = 30;
  line.descent = 10;  // block 500 x 40
  const std::vector<QBOpenRenderedLine> lines = {line};
  QBOpenCaptionTemplate style;
  // The block could grow by 1000 / 500 = 2 in width and 400 / 40 = 10 in height. The smaller
  // counts, and filling 0.4 of it gives 1 + 0.4 x (2 - 1) = 1.4. Shrinking takes the whole ratio,
  // 400 / 500 = 0.8.
  struct Case {
    const char* name;
    int64_t displayType, sizeMode;
    double fill;
    bool shrink;
    QSizeF area;
    double expected;
  } cases[] = {
      {"words fill 0.4 of a growth of 2", 1, 1, 0.4, false, {1000, 400}, 1.4},
      {"lines never grow", 0, 1, 0.4, true, {1000, 400}, 1},
      {"shrink to fit at 25 % too wide", 0, 0, 0, true, {400, 400}, 0.8},
      {"too wide without shrink to fit", 1, 1, 0.4, false, {400, 400}, 1},
      {"no area", 1, 1, 0.4, true, {0, 400}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One style serves all cases, so each sets all four values and nothing carries over from the
    // case before.
    style.setDisplayType(c.displayType);
    style.setSizeMode(c.sizeMode);
    style.setFillFraction(c.fill);
    style.setShrinkToFit(c.shrink);
    EXPECT_DOUBLE_EQ(ocp::blockScaleForLines(lines, style, c.area), c.expected);
  }
  // Without lines there is no block to measure, and the scale stays 1 even with shrink to fit
  // still on from the last case.
  EXPECT_DOUBLE_EQ(ocp::blockScaleForLines({}, style, {400, 400}), 1);
}

}  // namespace
