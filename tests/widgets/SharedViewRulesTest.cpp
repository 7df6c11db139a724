// The rules of the shared views: the badge's stripes and colours, button titles, the name limit,
// the aspect-ratio multiplier and the one progress animation on the virtual clock.

#include "widgets/SharedViewRules.h"
#include "platform/system/MainQueue.h"

#include <QObject>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace sharedviews;

struct StripeCase {
  QRectF rect;
  int count;
  double firstX;
  double lastX;
};

TEST(SharedViewRules, StripesStartOneHeightBeforeTheBadgeAndStepTwentyPoints) {
  const std::vector<StripeCase> cases = {
      {QRectF(0, 0, 100, 20), 6, -20, 80},   // X = -20, 0, ..., 80 (< 100)
      {QRectF(10, 5, 40, 18), 3, -8, 32},    // X = -8, 12, 32 (< 50)
      {QRectF(0, 0, 0, 10), 1, -10, -10},    // the one stripe that starts inside -H..0
  };
  for (const StripeCase& c : cases) {
    const std::vector<QPolygonF> stripes = viewingOnlyStripes(c.rect);
    ASSERT_EQ(int(stripes.size()), c.count) << c.rect.width();
    const QPolygonF& first = stripes.front();
    const double h = c.rect.height();
    const double y = c.rect.y();
    EXPECT_EQ(first, QPolygonF({QPointF(c.firstX, y + h), QPointF(c.firstX + 10, y + h),
                                QPointF(c.firstX + 10 + h, y), QPointF(c.firstX + h, y)}));
    EXPECT_DOUBLE_EQ(stripes.back()[0].x(), c.lastX);
  }
}

TEST(SharedViewRules, BadgeColoursBlendControlOverWindowAndClampTheStripes) {
  const ViewingOnlyBadge badge =
      viewingOnlyBadge(QRectF(0, 0, 80, 22), QMarginsF(2, 1, 3, 4), QBColor{1, 0.8, 0.2, 0.5}, QBColor{0.6, 0.4, 0, 1});
  EXPECT_EQ(badge.rect, QRectF(2.5, 1.5, 74, 16));
  // B = (0.8, 0.6, 0.1).
  EXPECT_NEAR(badge.fill.red, 0.72, 1e-12);
  EXPECT_NEAR(badge.fill.green, 0.54, 1e-12);
  EXPECT_NEAR(badge.fill.blue, 0.09, 1e-12);
  EXPECT_NEAR(badge.stripeFill.red, 0.88, 1e-12);
  EXPECT_EQ(badge.fill.alpha, 1);
  const ViewingOnlyBadge bright = viewingOnlyBadge(QRectF(0, 0, 10, 10), {}, QBColor{0.95, 1, 1, 1}, QBColor{});
  EXPECT_EQ(bright.stripeFill.red, 1.0);
  EXPECT_EQ(bright.stripeFill.green, 1.0);
}

TEST(SharedViewRules, ButtonTitlesAndBackgrounds) {
  EXPECT_EQ(darkButtonTitleColor(true), colorWith255sRGB(220, 220, 220, 1));
  EXPECT_FALSE(darkButtonTitleColor(false));  // the disabled title is shown as it was set
  EXPECT_EQ(textButtonTitleColor(ButtonState::Off), colorWith255sRGB(160, 160, 160, 1));
  EXPECT_EQ(textButtonTitleColor(ButtonState::On), (QBColor{1, 1, 1, 1}));
  EXPECT_FALSE(textButtonTitleColor(ButtonState::Mixed));

  EXPECT_EQ(backgroundFill(Background::Dark), colorWith255sRGB(77, 77, 77, 1));
  EXPECT_EQ(backgroundFill(Background::Darkest), colorWith255sRGB(20, 20, 20, 1));
  EXPECT_TRUE(showsViewingOnlyStripes(Background::Darkest, true));
  EXPECT_FALSE(showsViewingOnlyStripes(Background::Darkest, false));
  EXPECT_FALSE(showsViewingOnlyStripes(Background::Darker, true));
}

TEST(SharedViewRules, NameLimitAndInfiniteMultiplier) {
  const QString thirty(30, QLatin1Char('a'));
  EXPECT_TRUE(limitedLengthAccepts(thirty, 30));
  EXPECT_FALSE(limitedLengthAccepts(thirty + "b", 30));
  EXPECT_TRUE(limitedLengthAccepts(QString(5000, QLatin1Char('a')), 0));
  // UTF-16 code units: one emoji is two.
  EXPECT_FALSE(limitedLengthAccepts(QString(29, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"), 30));

  // The name prompt's answer: trimmed of white space and line ends; nothing for a blank name or Cancel.
  EXPECT_EQ(promptedName(QStringLiteral("  Web Square \n"), true), QStringLiteral("Web Square"));
  EXPECT_TRUE(promptedName(QStringLiteral(" \t\n "), true).isEmpty());
  EXPECT_TRUE(promptedName(QStringLiteral("Mine"), false).isEmpty());

  EXPECT_FALSE(replacesAspectRatio(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(replacesAspectRatio(2.0));
  EXPECT_TRUE(replacesAspectRatio(1e-11));
}

TEST(SharedViewRules, ASecondProgressCallWithinTheAnimationJumpsToTheFirstTarget) {
  VirtualClock clock;
  clock.driveAnimations();
  QObject owner;
  double value = 0;
  std::vector<double> seen;
  const ProgressIndicator bar{&owner, [&] { return value; }, [&](double v) {
                                value = v;
                                seen.push_back(v);
                              }};
  ProgressAnimation::animateToDoubleValue(bar, 10);
  clock.advance(75);
  EXPECT_GT(value, 0);
  EXPECT_LT(value, 10);
  ProgressAnimation::animateToDoubleValue(bar, 20);
  EXPECT_EQ(value, 10);  // the first target, at once
  seen.clear();
  clock.advance(ProgressAnimation::kDurationMs + 20);
  EXPECT_EQ(value, 20);
  ASSERT_FALSE(seen.empty());
  for (const double v : seen) EXPECT_GE(v, 10);
  // Reaching the target ends the shared animation; the next call starts from the value now.
  EXPECT_FALSE(ProgressAnimation::isRunning());
  ProgressAnimation::animateToDoubleValue(bar, 0);
  clock.advance(ProgressAnimation::kDurationMs + 20);
  EXPECT_EQ(value, 0);
  ProgressAnimation::animationDealloc();
}

}  // namespace
