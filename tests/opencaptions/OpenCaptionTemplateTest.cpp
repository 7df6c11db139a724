/*
 * Pins the behaviour of the open-caption template object: its defaults, its copies, and the values
 * it derives from its fields. Setters store just what they are given. Linked values are not
 * updated when their source changes, and units are not raised when the background type changes
 * until raiseUnitsToMinimum() is called. The minimum units and the measurement identity are worked
 * out from the current fields, so they follow each change at once.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TemplateTestSupport.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace {

const QBColor kWhite{1, 1, 1, 1};
const QBColor kBlack{0, 0, 0, 1};
// Black at 60 percent opacity; the last component is alpha.
const QBColor kBackground{0, 0, 0, 0.6};

TEST(OpenCaptionTemplate, NewTemplateHasTheDefaultStyleWithEveryLinkSet) {
  const QBOpenCaptionTemplate t;
  EXPECT_TRUE(t.uuid().isEmpty());
  EXPECT_TRUE(t.name().isEmpty());
  EXPECT_EQ(t.fontName(), QStringLiteral("Helvetica-Bold"));
  EXPECT_DOUBLE_EQ(t.textSize(), 0.04);
  EXPECT_DOUBLE_EQ(t.lineHeight(), 1.2);
  EXPECT_DOUBLE_EQ(t.fillFraction(), 0.4);
  EXPECT_DOUBLE_EQ(t.inactiveOpacity(), 0.5);
  EXPECT_DOUBLE_EQ(t.glowThreshold(), 0.5);
  EXPECT_DOUBLE_EQ(t.shadowDirection(), 135);
  EXPECT_DOUBLE_EQ(t.backgroundShadowDirection(), 135);
  EXPECT_EQ(t.showUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(t.hideUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(t.randomizeUnit(), QBOpenCaptionUnitWord);
  EXPECT_EQ(t.emphasisScaleMode(), QBOpenCaptionEmphasisScaleModeScaleUpAndDown);
  EXPECT_EQ(t.emphasisCurve(), QBOpenCaptionCurveEase);
  EXPECT_EQ(t.showCurve(), QBOpenCaptionCurveEase);
  EXPECT_EQ(t.hideCurve(), QBOpenCaptionCurveEase);

  EXPECT_EQ(t.faceColor(), kWhite);
  EXPECT_EQ(t.outlineColor(), kBlack);
  EXPECT_EQ(t.backgroundColor(), kBackground);
  EXPECT_EQ(t.backgroundBorderColor(), kBlack);
  for (const QBColor& c : {t.showGlowColor(), t.hideGlowColor(), t.emphasisGlowColor()}) EXPECT_EQ(c, kWhite);
  for (const QBColor& c : {t.shadowColor(), t.backgroundShadowColor()}) EXPECT_EQ(c, kBlack);

  // The dependent values start as their sources, and every link is set.
  EXPECT_EQ(t.inactiveFaceColor(), t.faceColor());
  EXPECT_EQ(t.emphasisFaceColor(), t.faceColor());
  EXPECT_EQ(t.inactiveOutlineColor(), t.outlineColor());
  EXPECT_EQ(t.emphasisOutlineColor(), t.outlineColor());
  EXPECT_EQ(t.inactiveBackgroundColor(), t.backgroundColor());
  EXPECT_EQ(t.emphasisBackgroundColor(), t.backgroundColor());
  EXPECT_EQ(t.inactiveBackgroundBorderColor(), t.backgroundBorderColor());
  EXPECT_EQ(t.emphasisBackgroundBorderColor(), t.backgroundBorderColor());
  EXPECT_DOUBLE_EQ(t.emphasisScaleY(), t.emphasisScaleX());
  EXPECT_DOUBLE_EQ(t.showScaleY(), t.showScaleX());
  EXPECT_DOUBLE_EQ(t.hideScaleY(), t.hideScaleX());
  EXPECT_EQ(t.showFadeMs(), 0);
  EXPECT_EQ(t.hideFadeMs(), 0);
  // All 13 links are listed by hand. A link added to the template goes unchecked until it is added
  // here too.
  for (bool linked : {t.inactiveFaceLinked(), t.inactiveOutlineLinked(), t.inactiveBackgroundLinked(),
                      t.inactiveBackgroundBorderLinked(), t.emphasisFaceLinked(), t.emphasisOutlineLinked(),
                      t.emphasisBackgroundLinked(), t.emphasisBackgroundBorderLinked(), t.emphasisScaleLinked(),
                      t.showScaleLinked(), t.hideScaleLinked(), t.showFadeLinked(), t.hideFadeLinked()})
    EXPECT_TRUE(linked);
}

TEST(OpenCaptionTemplate, CopyHasEveryPropertyAndIsIndependent) {
  auto original = QBOpenCaptionTemplate::create();
  // The values set here differ from the defaults on purpose. A property left at its default would
  // match in the copy even if copy() skipped it.
  original->setUuid(QStringLiteral("ABC"));
  original->setName(QStringLiteral("Mine"));
  original->setFontName(QStringLiteral("Poppins-Bold"));
  original->setFaceColor(QBColor{0.2, 0.4, 0.6, 0.8});
  original->setInactiveFaceLinked(false);
  original->setInactiveFaceColor(QBColor{0.1, 0.1, 0.1, 1});
  original->setHoldMs(160);
  original->setShowScaleY(0.7);
  original->setShowScaleLinked(false);

  auto copy = original->copy();
  // Compares the pointers, not the styles: copy() has to return a new object. Were it the same
  // one, the comparison after it would pass trivially.
  ASSERT_NE(copy, original);
  expectSameProperties(*copy, *original);

  copy->setFaceColor(QBColor{1, 0, 0, 1});
  copy->setName(QStringLiteral("Other"));
  copy->setHoldMs(0);
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(original->faceColor(), (QBColor{0.2, 0.4, 0.6, 0.8}));
  EXPECT_EQ(original->name(), QStringLiteral("Mine"));
  EXPECT_EQ(original->holdMs(), 160);
}

// A link is only a flag beside the stored value. After setShowScaleX(0.5) the link is still set
// but showScaleY() returns 1.0, so code that wants the effective value has to look at the flag and
// then read the source itself.
TEST(OpenCaptionTemplate, SettersDoNotKeepLinkedValuesInStep) {
  QBOpenCaptionTemplate t;
  // Held by value, so that it keeps the colour from before the change.
  const QBColor oldInactive = t.inactiveFaceColor();
  t.setFaceColor(QBColor{1, 0, 0, 1});
  EXPECT_TRUE(t.inactiveFaceLinked());
  EXPECT_EQ(t.inactiveFaceColor(), oldInactive);
  t.setShowScaleX(0.5);
  EXPECT_DOUBLE_EQ(t.showScaleY(), 1.0);
  t.setShowDurationMs(200);
  EXPECT_EQ(t.showFadeMs(), 0);
}

// Plain integers rather than enum values, so that a background type outside the enum, such as 7,
// can be a case.
struct UnitCase {
  qint64 backgroundType;
  qint64 minimumAnimationUnit;
  qint64 minimumRandomizeUnit;
};

TEST(OpenCaptionTemplate, MinimumUnitsFollowTheBackgroundType) {
  // The two minimums differ only for a line background: animation may go by line, but randomizing
  // has to go by the whole caption.
  const UnitCase cases[] = {
      {QBOpenCaptionBackgroundTypeNone, QBOpenCaptionUnitWord, QBOpenCaptionUnitWord},
      {QBOpenCaptionBackgroundTypeWord, QBOpenCaptionUnitWord, QBOpenCaptionUnitWord},
      {QBOpenCaptionBackgroundTypeLine, QBOpenCaptionUnitLine, QBOpenCaptionUnitCaption},
      {QBOpenCaptionBackgroundTypeCaption, QBOpenCaptionUnitCaption, QBOpenCaptionUnitCaption},
      {7, QBOpenCaptionUnitWord, QBOpenCaptionUnitWord},  // out of range: no constraint
  };
  for (const auto& c : cases) {
    QBOpenCaptionTemplate t;
    t.setBackgroundType(c.backgroundType);
    EXPECT_EQ(t.minimumAnimationUnit(), c.minimumAnimationUnit) << c.backgroundType;
    EXPECT_EQ(t.minimumRandomizeUnit(), c.minimumRandomizeUnit) << c.backgroundType;
  }
}

TEST(OpenCaptionTemplate, UnitsAreRaisedOnlyWhenAsked) {
  QBOpenCaptionTemplate t;
  t.setShowUnit(QBOpenCaptionUnitWord);
  t.setHideUnit(QBOpenCaptionUnitWord);
  t.setRandomizeUnit(QBOpenCaptionUnitWord);
  t.setBackgroundType(QBOpenCaptionBackgroundTypeCaption);
  EXPECT_EQ(t.minimumAnimationUnit(), QBOpenCaptionUnitCaption);
  // The minimum has already moved to caption, yet the stored unit is still word. Reading the unit
  // alone after changing the background can therefore give one below the minimum.
  EXPECT_EQ(t.showUnit(), QBOpenCaptionUnitWord);

  // Nothing was raised under the caption background, so the units are still word here. The raise
  // then takes show and hide from word to line, and randomize from word to caption, since each is
  // held to its own minimum.
  t.setBackgroundType(QBOpenCaptionBackgroundTypeLine);
  t.raiseUnitsToMinimum();
  EXPECT_EQ(t.showUnit(), QBOpenCaptionUnitLine);
  EXPECT_EQ(t.hideUnit(), QBOpenCaptionUnitLine);
  EXPECT_EQ(t.randomizeUnit(), QBOpenCaptionUnitCaption);

  // A unit above the minimum stays where it is.
  t.setBackgroundType(QBOpenCaptionBackgroundTypeNone);
  t.raiseUnitsToMinimum();
  // Raising goes one way: the minimum is word again, but the unit does not return to the word it
  // was set to before.
  EXPECT_EQ(t.showUnit(), QBOpenCaptionUnitLine);
}

TEST(OpenCaptionTemplate, MeasurementIdentityOfTheDefaultTemplate) {
  // Ten fields joined by bars in a fixed order. Fractions are printed with four decimals, whole
  // numbers and flags without any.
  EXPECT_EQ(QBOpenCaptionTemplate().measurementIdentity(),
            QStringLiteral("0.0400|Helvetica-Bold|0|0.0000|0.0000|0|0.0000|0.0000|0.0000|0"));
  QBOpenCaptionTemplate unnamedFont;
  // An empty font name stands for the default font and is written as Helvetica-Bold, so both
  // templates get the same identity.
  unnamedFont.setFontName(QString());
  EXPECT_EQ(unnamedFont.measurementIdentity(), QBOpenCaptionTemplate().measurementIdentity());
}

TEST(OpenCaptionTemplate, MeasurementIdentityChangesWithEveryFieldThatChangesWidthsAndNoOther) {
  using Change = std::function<void(QBOpenCaptionTemplate&)>;
  const QString base = QBOpenCaptionTemplate().measurementIdentity();
  // One case for each of the ten fields in the identity. A test value has to differ from the
  // default within four decimals: 0.0425 does, but 0.04001 would print as 0.0400 and look
  // unchanged.
  const std::pair<const char*, Change> measured[] = {
      {"textSize", [](auto& t) { t.setTextSize(0.0425); }},
      {"fontName", [](auto& t) { t.setFontName(QStringLiteral("Poppins-Bold")); }},
      {"textCase", [](auto& t) { t.setTextCase(QBOpenCaptionTextCaseUppercase); }},
      {"tracking", [](auto& t) { t.setTracking(-0.02); }},
      {"wordSpacing", [](auto& t) { t.setWordSpacing(0.13); }},
      {"backgroundType", [](auto& t) { t.setBackgroundType(QBOpenCaptionBackgroundTypeWord); }},
      {"backgroundPaddingHorizontal", [](auto& t) { t.setBackgroundPaddingHorizontal(0.3); }},
      {"outlineWidth", [](auto& t) { t.setOutlineWidth(0.1); }},
      {"variationFraction", [](auto& t) { t.setVariationFraction(0.2); }},
      {"hidePunctuation", [](auto& t) { t.setHidePunctuation(true); }},
  };
  for (const auto& [field, change] : measured) {
    // A fresh template for each case. If changes piled up, the first one would make all later
    // cases differ from the base and hide a field that is missing from the identity.
    QBOpenCaptionTemplate t;
    change(t);
    EXPECT_NE(t.measurementIdentity(), base) << field;
  }
  // A sample of the fields that must stay out, not the full list. Vertical padding is here while
  // horizontal padding is above, because only the horizontal one counts towards width.
  const std::pair<const char*, Change> unmeasured[] = {
      {"lineHeight", [](auto& t) { t.setLineHeight(1.5); }},
      {"faceColor",
       [](auto& t) {
         t.setFaceColor(QBColor{1, 0, 0, 1});
       }},
      {"backgroundPaddingVertical", [](auto& t) { t.setBackgroundPaddingVertical(0.3); }},
      {"showDurationMs", [](auto& t) { t.setShowDurationMs(200); }},
      {"name", [](auto& t) { t.setName(QStringLiteral("Other")); }},
  };
  for (const auto& [field, change] : unmeasured) {
    QBOpenCaptionTemplate t;
    change(t);
    EXPECT_EQ(t.measurementIdentity(), base) << field;
  }
  QBOpenCaptionTemplate t;
  t.setTextSize(0.0425);
  t.setFontName(QStringLiteral("Anton-Regular"));
  t.setTextCase(2);
  t.setTracking(-0.02);
  t.setBackgroundType(3);
  t.setHidePunctuation(true);
  // Several changes at once show that each value lands in its own place: size first, then font,
  // case and tracking with its minus sign, background type sixth and the punctuation flag last as
  // 1. The untouched fields keep their zeros, so the positions never shift.
  EXPECT_EQ(t.measurementIdentity(), QStringLiteral("0.0425|Anton-Regular|2|-0.0200|0.0000|3|0.0000|0.0000|0.0000|1"));
}

}  // namespace
