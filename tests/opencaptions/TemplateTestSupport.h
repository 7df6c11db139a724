/*
 * Makes failed comparisons of templates readable. GoogleTest picks up the PrintTo overloads by
 * argument-dependent lookup when it prints a value, so they must stay in the namespace of the
 * types they print, here the global one. The comparison below them checks two templates property
 * by property and relies on these overloads for its text and colour values. Everything is inline
 * because several test sources may include the header.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <ostream>

#include "model/QBColor.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

// The quotes make an empty string or a trailing space visible: an empty text prints as a pair of
// quotes instead of nothing.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Prints the channels in the order red, green, blue, alpha, as in QBColor(0.9, 0.3, 0.1, 1). A
// stream shows six significant digits by default, so two colours that differ by less can fail a
// comparison and still print alike.
inline void PrintTo(const QBColor& color, std::ostream* os) {
  *os << "QBColor(" << color.red << ", " << color.green << ", " << color.blue << ", " << color.alpha << ")";
}

// The type is printed because variants of different types can have the same text: the number 1
// gives int(1) and the string gives QString(1). A type that has no text form shows its name with
// empty brackets.
inline void PrintTo(const QVariant& value, std::ostream* os) {
  *os << value.metaType().name() << "(" << value.toString().toStdString() << ")";
}

// Every one of the 100 properties of `a` equals that of `b`.
inline void expectSameProperties(const QBOpenCaptionTemplate& a, const QBOpenCaptionTemplate& b) {
  // EXPECT_EQ, not ASSERT_EQ, so one run reports every property that differs, each under its own
  // name. The uuid and the name count as well: two templates with the same look but different
  // uuids are not equal here. Nothing in this function notices a property that was left out, so a
  // new one needs its own line.
  EXPECT_EQ(a.uuid(), b.uuid()) << "uuid";
  EXPECT_EQ(a.name(), b.name()) << "name";
  EXPECT_EQ(a.displayType(), b.displayType()) << "displayType";
  EXPECT_EQ(a.textSize(), b.textSize()) << "textSize";
  EXPECT_EQ(a.sizeMode(), b.sizeMode()) << "sizeMode";
  EXPECT_EQ(a.shrinkToFit(), b.shrinkToFit()) << "shrinkToFit";
  // Compared with ==, without a tolerance: a fraction that was rounded on the way, for example by
  // being stored as text with few digits, is reported as different.
  EXPECT_EQ(a.fillFraction(), b.fillFraction()) << "fillFraction";
  EXPECT_EQ(a.variationFraction(), b.variationFraction()) << "variationFraction";
  EXPECT_EQ(a.randomizeUnit(), b.randomizeUnit()) << "randomizeUnit";
  EXPECT_EQ(a.randomizeOffset(), b.randomizeOffset()) << "randomizeOffset";
  EXPECT_EQ(a.randomizeAngle(), b.randomizeAngle()) << "randomizeAngle";
  EXPECT_EQ(a.hidePunctuation(), b.hidePunctuation()) << "hidePunctuation";
  EXPECT_EQ(a.fontName(), b.fontName()) << "fontName";
  EXPECT_EQ(a.textCase(), b.textCase()) << "textCase";
  EXPECT_EQ(a.tracking(), b.tracking()) << "tracking";
  EXPECT_EQ(a.wordSpacing(), b.wordSpacing()) << "wordSpacing";
  EXPECT_EQ(a.lineHeight(), b.lineHeight()) << "lineHeight";
  EXPECT_EQ(a.faceColor(), b.faceColor()) << "faceColor";
  EXPECT_EQ(a.faceShading(), b.faceShading()) << "faceShading";
  EXPECT_EQ(a.outlineWidth(), b.outlineWidth()) << "outlineWidth";
  EXPECT_EQ(a.outlineColor(), b.outlineColor()) << "outlineColor";
  // The text's shadow. The background's shadow has the same five properties further down, and the
  // names in the messages tell the two apart.
  EXPECT_EQ(a.shadowType(), b.shadowType()) << "shadowType";
  EXPECT_EQ(a.shadowSize(), b.shadowSize()) << "shadowSize";
  EXPECT_EQ(a.shadowSoftness(), b.shadowSoftness()) << "shadowSoftness";
  EXPECT_EQ(a.shadowDirection(), b.shadowDirection()) << "shadowDirection";
  EXPECT_EQ(a.shadowColor(), b.shadowColor()) << "shadowColor";
  EXPECT_EQ(a.highlightingType(), b.highlightingType()) << "highlightingType";
  // Colours and their linked flags are checked independently. A colour must match even when both
  // templates have its flag set, so a copy may not drop a value because it is linked at the
  // moment.
  EXPECT_EQ(a.inactiveFaceColor(), b.inactiveFaceColor()) << "inactiveFaceColor";
  EXPECT_EQ(a.inactiveOutlineColor(), b.inactiveOutlineColor()) << "inactiveOutlineColor";
  EXPECT_EQ(a.inactiveBackgroundColor(), b.inactiveBackgroundColor()) << "inactiveBackgroundColor";
  EXPECT_EQ(a.inactiveFaceLinked(), b.inactiveFaceLinked()) << "inactiveFaceLinked";
  EXPECT_EQ(a.inactiveOutlineLinked(), b.inactiveOutlineLinked()) << "inactiveOutlineLinked";
  EXPECT_EQ(a.inactiveBackgroundLinked(), b.inactiveBackgroundLinked()) << "inactiveBackgroundLinked";
  EXPECT_EQ(a.inactiveOpacity(), b.inactiveOpacity()) << "inactiveOpacity";
  EXPECT_EQ(a.emphasisFaceColor(), b.emphasisFaceColor()) << "emphasisFaceColor";
  EXPECT_EQ(a.emphasisOutlineColor(), b.emphasisOutlineColor()) << "emphasisOutlineColor";
  EXPECT_EQ(a.emphasisBackgroundColor(), b.emphasisBackgroundColor()) << "emphasisBackgroundColor";
  EXPECT_EQ(a.emphasisFaceLinked(), b.emphasisFaceLinked()) << "emphasisFaceLinked";
  EXPECT_EQ(a.emphasisOutlineLinked(), b.emphasisOutlineLinked()) << "emphasisOutlineLinked";
  EXPECT_EQ(a.emphasisBackgroundLinked(), b.emphasisBackgroundLinked()) << "emphasisBackgroundLinked";
  // Both axes are checked whatever the linked flag says, so a difference in Y alone is found.
  EXPECT_EQ(a.emphasisScaleX(), b.emphasisScaleX()) << "emphasisScaleX";
  EXPECT_EQ(a.emphasisScaleY(), b.emphasisScaleY()) << "emphasisScaleY";
  EXPECT_EQ(a.emphasisScaleLinked(), b.emphasisScaleLinked()) << "emphasisScaleLinked";
  EXPECT_EQ(a.emphasisScaleMode(), b.emphasisScaleMode()) << "emphasisScaleMode";
  EXPECT_EQ(a.emphasisCurve(), b.emphasisCurve()) << "emphasisCurve";
  EXPECT_EQ(a.backgroundType(), b.backgroundType()) << "backgroundType";
  EXPECT_EQ(a.backgroundColor(), b.backgroundColor()) << "backgroundColor";
  EXPECT_EQ(a.backgroundShading(), b.backgroundShading()) << "backgroundShading";
  EXPECT_EQ(a.backgroundCornerRadius(), b.backgroundCornerRadius()) << "backgroundCornerRadius";
  EXPECT_EQ(a.backgroundPaddingHorizontal(), b.backgroundPaddingHorizontal()) << "backgroundPaddingHorizontal";
  EXPECT_EQ(a.backgroundPaddingVertical(), b.backgroundPaddingVertical()) << "backgroundPaddingVertical";
  EXPECT_EQ(a.backgroundBorderWidth(), b.backgroundBorderWidth()) << "backgroundBorderWidth";
  EXPECT_EQ(a.backgroundBorderColor(), b.backgroundBorderColor()) << "backgroundBorderColor";
  // The inactive and emphasis border colours are checked here, beside the border they belong to,
  // and not with the other inactive and emphasis colours above.
  EXPECT_EQ(a.inactiveBackgroundBorderColor(), b.inactiveBackgroundBorderColor()) << "inactiveBackgroundBorderColor";
  EXPECT_EQ(a.inactiveBackgroundBorderLinked(), b.inactiveBackgroundBorderLinked()) << "inactiveBackgroundBorderLinked";
  EXPECT_EQ(a.emphasisBackgroundBorderColor(), b.emphasisBackgroundBorderColor()) << "emphasisBackgroundBorderColor";
  EXPECT_EQ(a.emphasisBackgroundBorderLinked(), b.emphasisBackgroundBorderLinked()) << "emphasisBackgroundBorderLinked";
  EXPECT_EQ(a.backgroundShadowType(), b.backgroundShadowType()) << "backgroundShadowType";
  EXPECT_EQ(a.backgroundShadowSize(), b.backgroundShadowSize()) << "backgroundShadowSize";
  EXPECT_EQ(a.backgroundShadowSoftness(), b.backgroundShadowSoftness()) << "backgroundShadowSoftness";
  EXPECT_EQ(a.backgroundShadowDirection(), b.backgroundShadowDirection()) << "backgroundShadowDirection";
  EXPECT_EQ(a.backgroundShadowColor(), b.backgroundShadowColor()) << "backgroundShadowColor";
  // From here on most properties come in show and hide pairs. A copy that mixes up the two sides
  // is noticed only if the template compared has different values for them: with 200 on both sides
  // a swap passes.
  EXPECT_EQ(a.showUnit(), b.showUnit()) << "showUnit";
  EXPECT_EQ(a.hideUnit(), b.hideUnit()) << "hideUnit";
  EXPECT_EQ(a.showDurationMs(), b.showDurationMs()) << "showDurationMs";
  EXPECT_EQ(a.hideDurationMs(), b.hideDurationMs()) << "hideDurationMs";
  // The stored fade is compared, not the one in effect: fades of 200 and 160 differ even if both
  // are linked to the same duration.
  EXPECT_EQ(a.showFadeMs(), b.showFadeMs()) << "showFadeMs";
  EXPECT_EQ(a.hideFadeMs(), b.hideFadeMs()) << "hideFadeMs";
  EXPECT_EQ(a.showFadeLinked(), b.showFadeLinked()) << "showFadeLinked";
  EXPECT_EQ(a.hideFadeLinked(), b.hideFadeLinked()) << "hideFadeLinked";
  // The properties of the entrance, in the same order as those of the exit below, so the two
  // blocks can be held against each other when one is changed.
  EXPECT_EQ(a.showOffsetX(), b.showOffsetX()) << "showOffsetX";
  EXPECT_EQ(a.showOffsetY(), b.showOffsetY()) << "showOffsetY";
  EXPECT_EQ(a.showScaleX(), b.showScaleX()) << "showScaleX";
  EXPECT_EQ(a.showScaleY(), b.showScaleY()) << "showScaleY";
  EXPECT_EQ(a.showScaleLinked(), b.showScaleLinked()) << "showScaleLinked";
  EXPECT_EQ(a.showRotation(), b.showRotation()) << "showRotation";
  EXPECT_EQ(a.showCurve(), b.showCurve()) << "showCurve";
  EXPECT_EQ(a.hideOffsetX(), b.hideOffsetX()) << "hideOffsetX";
  EXPECT_EQ(a.hideOffsetY(), b.hideOffsetY()) << "hideOffsetY";
  EXPECT_EQ(a.hideScaleX(), b.hideScaleX()) << "hideScaleX";
  EXPECT_EQ(a.hideScaleY(), b.hideScaleY()) << "hideScaleY";
  EXPECT_EQ(a.hideScaleLinked(), b.hideScaleLinked()) << "hideScaleLinked";
  EXPECT_EQ(a.hideRotation(), b.hideRotation()) << "hideRotation";
  EXPECT_EQ(a.hideCurve(), b.hideCurve()) << "hideCurve";
  EXPECT_EQ(a.motionHorizontal(), b.motionHorizontal()) << "motionHorizontal";
  EXPECT_EQ(a.motionVertical(), b.motionVertical()) << "motionVertical";
  EXPECT_EQ(a.motionScale(), b.motionScale()) << "motionScale";
  EXPECT_EQ(a.offsetBlur(), b.offsetBlur()) << "offsetBlur";
  EXPECT_EQ(a.showSoftType(), b.showSoftType()) << "showSoftType";
  EXPECT_EQ(a.hideSoftType(), b.hideSoftType()) << "hideSoftType";
  EXPECT_EQ(a.showSoft(), b.showSoft()) << "showSoft";
  EXPECT_EQ(a.hideSoft(), b.hideSoft()) << "hideSoft";
  // The glow has a colour each for show, hide and emphasis, and these are compared whatever the
  // glow's type is.
  EXPECT_EQ(a.emphasisGlow(), b.emphasisGlow()) << "emphasisGlow";
  EXPECT_EQ(a.glowType(), b.glowType()) << "glowType";
  EXPECT_EQ(a.glowThreshold(), b.glowThreshold()) << "glowThreshold";
  EXPECT_EQ(a.showGlowColor(), b.showGlowColor()) << "showGlowColor";
  EXPECT_EQ(a.hideGlowColor(), b.hideGlowColor()) << "hideGlowColor";
  EXPECT_EQ(a.emphasisGlowColor(), b.emphasisGlowColor()) << "emphasisGlowColor";
  EXPECT_EQ(a.offsetAxis(), b.offsetAxis()) << "offsetAxis";
  // The last of the 100 checks, one line for each property; keep the number in the comment above
  // the function in step when adding one.
  EXPECT_EQ(a.holdMs(), b.holdMs()) << "holdMs";
}
