#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

#include "model/QBColor.h"
#include "model/QBModelFwd.h"

// The font of a new style, and the one used where a style names none.
inline const QString QBOpenCaptionDefaultFontName = QStringLiteral("Helvetica-Bold");

// Enumerations of the open-caption style. The template stores them as plain integers (it takes any
// value, also one outside an enumeration); the same numbers are the tags of the style panel's
// pop-up items and the values of the stored dictionary.
enum QBOpenCaptionDisplayType : qint64 { QBOpenCaptionDisplayTypeLines = 0, QBOpenCaptionDisplayTypeWords = 1 };
enum QBOpenCaptionSizeMode : qint64 { QBOpenCaptionSizeModeFixed = 0, QBOpenCaptionSizeModeMinimum = 1 };
// The randomize unit takes only Word or Caption from the panel.
enum QBOpenCaptionUnit : qint64 { QBOpenCaptionUnitWord = 0, QBOpenCaptionUnitLine = 1, QBOpenCaptionUnitCaption = 2 };
enum QBOpenCaptionTextCase : qint64 {
  QBOpenCaptionTextCaseOriginal = 0,
  QBOpenCaptionTextCaseUppercase = 1,
  QBOpenCaptionTextCaseLowercase = 2
};
enum QBOpenCaptionShading : qint64 {
  QBOpenCaptionShadingFlat = 0,
  QBOpenCaptionShadingHighlightTop = 1,
  QBOpenCaptionShadingDarkenBottom = 2
};
enum QBOpenCaptionShadowType : qint64 {
  QBOpenCaptionShadowTypeNone = 0,
  QBOpenCaptionShadowTypeDrop = 1,
  QBOpenCaptionShadowTypeBlock = 2
};
// Word: each word is active during its own time; WordKeepActive: a word, once active, stays active.
enum QBOpenCaptionHighlightingType : qint64 {
  QBOpenCaptionHighlightingTypeNone = 0,
  QBOpenCaptionHighlightingTypeWord = 1,
  QBOpenCaptionHighlightingTypeWordKeepActive = 2
};
enum QBOpenCaptionEmphasisScaleMode : qint64 {
  QBOpenCaptionEmphasisScaleModeScaleUp = 0,
  QBOpenCaptionEmphasisScaleModeScaleUpAndDown = 1
};
enum QBOpenCaptionCurve : qint64 {
  QBOpenCaptionCurveLinear = 0,
  QBOpenCaptionCurveEase = 1,
  QBOpenCaptionCurveOvershoot = 2
};
// Word: a pill per word; Line: a pill per line; Caption: one block behind the whole caption.
enum QBOpenCaptionBackgroundType : qint64 {
  QBOpenCaptionBackgroundTypeNone = 0,
  QBOpenCaptionBackgroundTypeWord = 1,
  QBOpenCaptionBackgroundTypeLine = 2,
  QBOpenCaptionBackgroundTypeCaption = 3
};
enum QBOpenCaptionSoftType : qint64 { QBOpenCaptionSoftTypeBlur = 0, QBOpenCaptionSoftTypeGlow = 1 };
enum QBOpenCaptionGlowType : qint64 {
  QBOpenCaptionGlowTypeGaussian = 0,
  QBOpenCaptionGlowTypeHorizontal = 1,
  QBOpenCaptionGlowTypeVertical = 2
};
enum QBOpenCaptionOffsetAxis : qint64 { QBOpenCaptionOffsetAxisScreen = 0, QBOpenCaptionOffsetAxisUnit = 1 };

// The stored form of a template: a flat map of snake_case keys to numbers, booleans and texts.
// It is the only form in which styles are kept and exchanged, and two templates have the same
// style exactly when their dictionaries are equal (uuid and name are not part of it).
using QBOpenCaptionTemplateDictionary = QVariantMap;

// The style of burned-in captions: how caption text is set, coloured, outlined, shadowed, backed,
// highlighted, emphasised, animated, moved and made to glow, plus the identity (uuid, name) of the
// template the style came from.
//
// A plain record: it takes any value it is given and keeps no value in step with another. Thirteen
// flags link a dependent value to its source (inactive and emphasis colours to the face, outline,
// background and border colours; the Y scales to their X scales; the fades to their durations).
// The dependent value is kept while its flag is set, but readers take the source. Style changes are
// made on copies; the record defines no equality (compare serializedDictionary() instead).
class QBOpenCaptionTemplate {
 public:
  // A template with the default style.
  QBOpenCaptionTemplate();
  static QBOpenCaptionTemplatePtr create();
  // A new template with every property of this one, uuid and name included.
  QBOpenCaptionTemplatePtr copy() const;

  const QString& uuid() const { return uuid_; }
  void setUuid(const QString& value) { uuid_ = value; }
  const QString& name() const { return name_; }
  void setName(const QString& value) { name_ = value; }
  qint64 displayType() const { return displayType_; }
  void setDisplayType(qint64 value) { displayType_ = value; }
  double textSize() const { return textSize_; }
  void setTextSize(double value) { textSize_ = value; }
  qint64 sizeMode() const { return sizeMode_; }
  void setSizeMode(qint64 value) { sizeMode_ = value; }
  bool shrinkToFit() const { return shrinkToFit_; }
  void setShrinkToFit(bool value) { shrinkToFit_ = value; }
  double fillFraction() const { return fillFraction_; }
  void setFillFraction(double value) { fillFraction_ = value; }
  double variationFraction() const { return variationFraction_; }
  void setVariationFraction(double value) { variationFraction_ = value; }
  qint64 randomizeUnit() const { return randomizeUnit_; }
  void setRandomizeUnit(qint64 value) { randomizeUnit_ = value; }
  double randomizeOffset() const { return randomizeOffset_; }
  void setRandomizeOffset(double value) { randomizeOffset_ = value; }
  double randomizeAngle() const { return randomizeAngle_; }
  void setRandomizeAngle(double value) { randomizeAngle_ = value; }
  bool hidePunctuation() const { return hidePunctuation_; }
  void setHidePunctuation(bool value) { hidePunctuation_ = value; }
  const QString& fontName() const { return fontName_; }
  void setFontName(const QString& value) { fontName_ = value; }
  qint64 textCase() const { return textCase_; }
  void setTextCase(qint64 value) { textCase_ = value; }
  double tracking() const { return tracking_; }
  void setTracking(double value) { tracking_ = value; }
  double wordSpacing() const { return wordSpacing_; }
  void setWordSpacing(double value) { wordSpacing_ = value; }
  double lineHeight() const { return lineHeight_; }
  void setLineHeight(double value) { lineHeight_ = value; }
  const QBColor& faceColor() const { return faceColor_; }
  void setFaceColor(const QBColor& value) { faceColor_ = value; }
  qint64 faceShading() const { return faceShading_; }
  void setFaceShading(qint64 value) { faceShading_ = value; }
  double outlineWidth() const { return outlineWidth_; }
  void setOutlineWidth(double value) { outlineWidth_ = value; }
  const QBColor& outlineColor() const { return outlineColor_; }
  void setOutlineColor(const QBColor& value) { outlineColor_ = value; }
  qint64 shadowType() const { return shadowType_; }
  void setShadowType(qint64 value) { shadowType_ = value; }
  double shadowSize() const { return shadowSize_; }
  void setShadowSize(double value) { shadowSize_ = value; }
  double shadowSoftness() const { return shadowSoftness_; }
  void setShadowSoftness(double value) { shadowSoftness_ = value; }
  double shadowDirection() const { return shadowDirection_; }
  void setShadowDirection(double value) { shadowDirection_ = value; }
  const QBColor& shadowColor() const { return shadowColor_; }
  void setShadowColor(const QBColor& value) { shadowColor_ = value; }
  qint64 highlightingType() const { return highlightingType_; }
  void setHighlightingType(qint64 value) { highlightingType_ = value; }
  const QBColor& inactiveFaceColor() const { return inactiveFaceColor_; }
  void setInactiveFaceColor(const QBColor& value) { inactiveFaceColor_ = value; }
  const QBColor& inactiveOutlineColor() const { return inactiveOutlineColor_; }
  void setInactiveOutlineColor(const QBColor& value) { inactiveOutlineColor_ = value; }
  const QBColor& inactiveBackgroundColor() const { return inactiveBackgroundColor_; }
  void setInactiveBackgroundColor(const QBColor& value) { inactiveBackgroundColor_ = value; }
  bool inactiveFaceLinked() const { return inactiveFaceLinked_; }
  void setInactiveFaceLinked(bool value) { inactiveFaceLinked_ = value; }
  bool inactiveOutlineLinked() const { return inactiveOutlineLinked_; }
  void setInactiveOutlineLinked(bool value) { inactiveOutlineLinked_ = value; }
  bool inactiveBackgroundLinked() const { return inactiveBackgroundLinked_; }
  void setInactiveBackgroundLinked(bool value) { inactiveBackgroundLinked_ = value; }
  double inactiveOpacity() const { return inactiveOpacity_; }
  void setInactiveOpacity(double value) { inactiveOpacity_ = value; }
  const QBColor& emphasisFaceColor() const { return emphasisFaceColor_; }
  void setEmphasisFaceColor(const QBColor& value) { emphasisFaceColor_ = value; }
  const QBColor& emphasisOutlineColor() const { return emphasisOutlineColor_; }
  void setEmphasisOutlineColor(const QBColor& value) { emphasisOutlineColor_ = value; }
  const QBColor& emphasisBackgroundColor() const { return emphasisBackgroundColor_; }
  void setEmphasisBackgroundColor(const QBColor& value) { emphasisBackgroundColor_ = value; }
  bool emphasisFaceLinked() const { return emphasisFaceLinked_; }
  void setEmphasisFaceLinked(bool value) { emphasisFaceLinked_ = value; }
  bool emphasisOutlineLinked() const { return emphasisOutlineLinked_; }
  void setEmphasisOutlineLinked(bool value) { emphasisOutlineLinked_ = value; }
  bool emphasisBackgroundLinked() const { return emphasisBackgroundLinked_; }
  void setEmphasisBackgroundLinked(bool value) { emphasisBackgroundLinked_ = value; }
  double emphasisScaleX() const { return emphasisScaleX_; }
  void setEmphasisScaleX(double value) { emphasisScaleX_ = value; }
  double emphasisScaleY() const { return emphasisScaleY_; }
  void setEmphasisScaleY(double value) { emphasisScaleY_ = value; }
  bool emphasisScaleLinked() const { return emphasisScaleLinked_; }
  void setEmphasisScaleLinked(bool value) { emphasisScaleLinked_ = value; }
  qint64 emphasisScaleMode() const { return emphasisScaleMode_; }
  void setEmphasisScaleMode(qint64 value) { emphasisScaleMode_ = value; }
  qint64 emphasisCurve() const { return emphasisCurve_; }
  void setEmphasisCurve(qint64 value) { emphasisCurve_ = value; }
  qint64 backgroundType() const { return backgroundType_; }
  void setBackgroundType(qint64 value) { backgroundType_ = value; }
  const QBColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QBColor& value) { backgroundColor_ = value; }
  qint64 backgroundShading() const { return backgroundShading_; }
  void setBackgroundShading(qint64 value) { backgroundShading_ = value; }
  double backgroundCornerRadius() const { return backgroundCornerRadius_; }
  void setBackgroundCornerRadius(double value) { backgroundCornerRadius_ = value; }
  double backgroundPaddingHorizontal() const { return backgroundPaddingHorizontal_; }
  void setBackgroundPaddingHorizontal(double value) { backgroundPaddingHorizontal_ = value; }
  double backgroundPaddingVertical() const { return backgroundPaddingVertical_; }
  void setBackgroundPaddingVertical(double value) { backgroundPaddingVertical_ = value; }
  double backgroundBorderWidth() const { return backgroundBorderWidth_; }
  void setBackgroundBorderWidth(double value) { backgroundBorderWidth_ = value; }
  const QBColor& backgroundBorderColor() const { return backgroundBorderColor_; }
  void setBackgroundBorderColor(const QBColor& value) { backgroundBorderColor_ = value; }
  const QBColor& inactiveBackgroundBorderColor() const { return inactiveBackgroundBorderColor_; }
  void setInactiveBackgroundBorderColor(const QBColor& value) { inactiveBackgroundBorderColor_ = value; }
  bool inactiveBackgroundBorderLinked() const { return inactiveBackgroundBorderLinked_; }
  void setInactiveBackgroundBorderLinked(bool value) { inactiveBackgroundBorderLinked_ = value; }
  const QBColor& emphasisBackgroundBorderColor() const { return emphasisBackgroundBorderColor_; }
  void setEmphasisBackgroundBorderColor(const QBColor& value) { emphasisBackgroundBorderColor_ = value; }
  bool emphasisBackgroundBorderLinked() const { return emphasisBackgroundBorderLinked_; }
  void setEmphasisBackgroundBorderLinked(bool value) { emphasisBackgroundBorderLinked_ = value; }
  qint64 backgroundShadowType() const { return backgroundShadowType_; }
  void setBackgroundShadowType(qint64 value) { backgroundShadowType_ = value; }
  double backgroundShadowSize() const { return backgroundShadowSize_; }
  void setBackgroundShadowSize(double value) { backgroundShadowSize_ = value; }
  double backgroundShadowSoftness() const { return backgroundShadowSoftness_; }
  void setBackgroundShadowSoftness(double value) { backgroundShadowSoftness_ = value; }
  double backgroundShadowDirection() const { return backgroundShadowDirection_; }
  void setBackgroundShadowDirection(double value) { backgroundShadowDirection_ = value; }
  const QBColor& backgroundShadowColor() const { return backgroundShadowColor_; }
  void setBackgroundShadowColor(const QBColor& value) { backgroundShadowColor_ = value; }
  qint64 showUnit() const { return showUnit_; }
  void setShowUnit(qint64 value) { showUnit_ = value; }
  qint64 hideUnit() const { return hideUnit_; }
  void setHideUnit(qint64 value) { hideUnit_ = value; }
  qint64 showDurationMs() const { return showDurationMs_; }
  void setShowDurationMs(qint64 value) { showDurationMs_ = value; }
  qint64 hideDurationMs() const { return hideDurationMs_; }
  void setHideDurationMs(qint64 value) { hideDurationMs_ = value; }
  qint64 showFadeMs() const { return showFadeMs_; }
  void setShowFadeMs(qint64 value) { showFadeMs_ = value; }
  qint64 hideFadeMs() const { return hideFadeMs_; }
  void setHideFadeMs(qint64 value) { hideFadeMs_ = value; }
  bool showFadeLinked() const { return showFadeLinked_; }
  void setShowFadeLinked(bool value) { showFadeLinked_ = value; }
  bool hideFadeLinked() const { return hideFadeLinked_; }
  void setHideFadeLinked(bool value) { hideFadeLinked_ = value; }
  double showOffsetX() const { return showOffsetX_; }
  void setShowOffsetX(double value) { showOffsetX_ = value; }
  double showOffsetY() const { return showOffsetY_; }
  void setShowOffsetY(double value) { showOffsetY_ = value; }
  double showScaleX() const { return showScaleX_; }
  void setShowScaleX(double value) { showScaleX_ = value; }
  double showScaleY() const { return showScaleY_; }
  void setShowScaleY(double value) { showScaleY_ = value; }
  bool showScaleLinked() const { return showScaleLinked_; }
  void setShowScaleLinked(bool value) { showScaleLinked_ = value; }
  double showRotation() const { return showRotation_; }
  void setShowRotation(double value) { showRotation_ = value; }
  qint64 showCurve() const { return showCurve_; }
  void setShowCurve(qint64 value) { showCurve_ = value; }
  double hideOffsetX() const { return hideOffsetX_; }
  void setHideOffsetX(double value) { hideOffsetX_ = value; }
  double hideOffsetY() const { return hideOffsetY_; }
  void setHideOffsetY(double value) { hideOffsetY_ = value; }
  double hideScaleX() const { return hideScaleX_; }
  void setHideScaleX(double value) { hideScaleX_ = value; }
  double hideScaleY() const { return hideScaleY_; }
  void setHideScaleY(double value) { hideScaleY_ = value; }
  bool hideScaleLinked() const { return hideScaleLinked_; }
  void setHideScaleLinked(bool value) { hideScaleLinked_ = value; }
  double hideRotation() const { return hideRotation_; }
  void setHideRotation(double value) { hideRotation_ = value; }
  qint64 hideCurve() const { return hideCurve_; }
  void setHideCurve(qint64 value) { hideCurve_ = value; }
  double motionHorizontal() const { return motionHorizontal_; }
  void setMotionHorizontal(double value) { motionHorizontal_ = value; }
  double motionVertical() const { return motionVertical_; }
  void setMotionVertical(double value) { motionVertical_ = value; }
  double motionScale() const { return motionScale_; }
  void setMotionScale(double value) { motionScale_ = value; }
  double offsetBlur() const { return offsetBlur_; }
  void setOffsetBlur(double value) { offsetBlur_ = value; }
  qint64 showSoftType() const { return showSoftType_; }
  void setShowSoftType(qint64 value) { showSoftType_ = value; }
  qint64 hideSoftType() const { return hideSoftType_; }
  void setHideSoftType(qint64 value) { hideSoftType_ = value; }
  double showSoft() const { return showSoft_; }
  void setShowSoft(double value) { showSoft_ = value; }
  double hideSoft() const { return hideSoft_; }
  void setHideSoft(double value) { hideSoft_ = value; }
  double emphasisGlow() const { return emphasisGlow_; }
  void setEmphasisGlow(double value) { emphasisGlow_ = value; }
  qint64 glowType() const { return glowType_; }
  void setGlowType(qint64 value) { glowType_ = value; }
  double glowThreshold() const { return glowThreshold_; }
  void setGlowThreshold(double value) { glowThreshold_ = value; }
  const QBColor& showGlowColor() const { return showGlowColor_; }
  void setShowGlowColor(const QBColor& value) { showGlowColor_ = value; }
  const QBColor& hideGlowColor() const { return hideGlowColor_; }
  void setHideGlowColor(const QBColor& value) { hideGlowColor_ = value; }
  const QBColor& emphasisGlowColor() const { return emphasisGlowColor_; }
  void setEmphasisGlowColor(const QBColor& value) { emphasisGlowColor_ = value; }
  qint64 offsetAxis() const { return offsetAxis_; }
  void setOffsetAxis(qint64 value) { offsetAxis_ = value; }
  qint64 holdMs() const { return holdMs_; }
  void setHoldMs(qint64 value) { holdMs_ = value; }

  // The smallest unit the background type allows for the show and hide animations: a block behind
  // the whole caption can only move as a caption, a pill per line only per line or caption.
  qint64 minimumAnimationUnit() const;
  // minimumAnimationUnit, with Line raised to Caption (the randomize unit has no Line value).
  qint64 minimumRandomizeUnit() const;
  // Raises showUnit, hideUnit and randomizeUnit to the minimums above. The record never does this
  // by itself; whoever may have changed the background type calls it.
  void raiseUnitsToMinimum();

  // A text that changes whenever a property that changes measured word widths changes; layout keeps
  // its cache of measured widths only while this stays the same.
  QString measurementIdentity() const;

  // ---- Dictionary forms (QBOpenCaptionTemplateDictionary.cpp) ----

  // The template dictionary: all 85 keys, always written.
  QBOpenCaptionTemplateDictionary serializedDictionary() const;
  // Reads a dictionary; uuid and name stay empty. Never fails: a missing or unusable value keeps
  // the default, and anything that is not a map gives a default template.
  static QBOpenCaptionTemplatePtr templateFromDictionary(const QVariant& dictionary);
  // The form of a user's saved template: the dictionary plus "name".
  QVariantMap userDictionary() const;
  // templateFromDictionary, then the given uuid and the map's "name" when it is a text.
  static QBOpenCaptionTemplatePtr templateFromUserDictionary(const QVariant& dictionary, const QString& uuid);

  // ---- Built-in templates (QBOpenCaptionBuiltInTemplates.cpp) ----
  // Every call makes new templates, so a caller may change what it got.

  // The 24 built-ins in the order the template browser shows them.
  static QList<QBOpenCaptionTemplatePtr> builtInTemplates();
  // The built-in whose uuid equals `uuid` exactly, or null (also for an empty uuid).
  static QBOpenCaptionTemplatePtr builtInTemplateWithUUID(const QString& uuid);
  // The shown name of that built-in without making it; a null text when there is none.
  static QString builtInTemplateNameWithUUID(const QString& uuid);
  // One built-in as the built-in table lists it: its uuid, its English name (the shown name is its
  // translation) and the stored values in which it differs from the default style.
  struct BuiltInEntry {
    QString uuid;
    QString englishName;
    QBOpenCaptionTemplateDictionary changed;
  };
  // The built-in table, in browser order, read once from the application's resources.
  static const QList<BuiltInEntry>& builtInTable();
  // Reads `dictionary`, then sets uuid and name.
  static QBOpenCaptionTemplatePtr builtInTemplateNamed(const QString& name, const QString& uuid,
                                                       const QBOpenCaptionTemplateDictionary& dictionary);

  static QBOpenCaptionTemplatePtr socialBroTemplate();
  static QBOpenCaptionTemplatePtr redRevealTemplate();
  static QBOpenCaptionTemplatePtr angledBlocksTemplate();
  static QBOpenCaptionTemplatePtr simpleBoxTemplate();
  static QBOpenCaptionTemplatePtr limeTwistTemplate();
  static QBOpenCaptionTemplatePtr goldenGlowTemplate();
  static QBOpenCaptionTemplatePtr monoZoomTemplate();
  static QBOpenCaptionTemplatePtr retroShadowTemplate();
  static QBOpenCaptionTemplatePtr reportageTemplate();
  static QBOpenCaptionTemplatePtr pinkPillTemplate();
  static QBOpenCaptionTemplatePtr freshKaraokeTemplate();
  static QBOpenCaptionTemplatePtr blueGlowTemplate();
  static QBOpenCaptionTemplatePtr waterfallTemplate();
  static QBOpenCaptionTemplatePtr airportTemplate();
  static QBOpenCaptionTemplatePtr pushLeftTemplate();
  static QBOpenCaptionTemplatePtr iceGlowTemplate();
  static QBOpenCaptionTemplatePtr scrollDownTemplate();
  static QBOpenCaptionTemplatePtr bananaSplitTemplate();
  static QBOpenCaptionTemplatePtr dreamyTemplate();
  static QBOpenCaptionTemplatePtr ransomNoteTemplate();
  static QBOpenCaptionTemplatePtr bumpDownTemplate();
  static QBOpenCaptionTemplatePtr lightboxTemplate();
  static QBOpenCaptionTemplatePtr basicLinesTemplate();
  static QBOpenCaptionTemplatePtr basicWordsTemplate();

 private:
  QString uuid_;
  QString name_;
  qint64 displayType_ = 0;
  double textSize_ = 0.04;
  qint64 sizeMode_ = 0;
  bool shrinkToFit_ = false;
  double fillFraction_ = 0.4;
  double variationFraction_ = 0.0;
  qint64 randomizeUnit_ = 0;
  double randomizeOffset_ = 0.0;
  double randomizeAngle_ = 0.0;
  bool hidePunctuation_ = false;
  QString fontName_ = QBOpenCaptionDefaultFontName;
  qint64 textCase_ = 0;
  double tracking_ = 0.0;
  double wordSpacing_ = 0.0;
  double lineHeight_ = 1.2;
  QBColor faceColor_;
  qint64 faceShading_ = 0;
  double outlineWidth_ = 0.0;
  QBColor outlineColor_;
  qint64 shadowType_ = 0;
  double shadowSize_ = 0.0;
  double shadowSoftness_ = 0.0;
  double shadowDirection_ = 135.0;
  QBColor shadowColor_;
  qint64 highlightingType_ = 0;
  QBColor inactiveFaceColor_;
  QBColor inactiveOutlineColor_;
  QBColor inactiveBackgroundColor_;
  bool inactiveFaceLinked_ = true;
  bool inactiveOutlineLinked_ = true;
  bool inactiveBackgroundLinked_ = true;
  double inactiveOpacity_ = 0.5;
  QBColor emphasisFaceColor_;
  QBColor emphasisOutlineColor_;
  QBColor emphasisBackgroundColor_;
  bool emphasisFaceLinked_ = true;
  bool emphasisOutlineLinked_ = true;
  bool emphasisBackgroundLinked_ = true;
  double emphasisScaleX_ = 1.2;
  double emphasisScaleY_ = 1.2;
  bool emphasisScaleLinked_ = true;
  qint64 emphasisScaleMode_ = 1;
  qint64 emphasisCurve_ = 1;
  qint64 backgroundType_ = 0;
  QBColor backgroundColor_;
  qint64 backgroundShading_ = 0;
  double backgroundCornerRadius_ = 0.0;
  double backgroundPaddingHorizontal_ = 0.0;
  double backgroundPaddingVertical_ = 0.0;
  double backgroundBorderWidth_ = 0.0;
  QBColor backgroundBorderColor_;
  QBColor inactiveBackgroundBorderColor_;
  bool inactiveBackgroundBorderLinked_ = true;
  QBColor emphasisBackgroundBorderColor_;
  bool emphasisBackgroundBorderLinked_ = true;
  qint64 backgroundShadowType_ = 0;
  double backgroundShadowSize_ = 0.0;
  double backgroundShadowSoftness_ = 0.0;
  double backgroundShadowDirection_ = 135.0;
  QBColor backgroundShadowColor_;
  qint64 showUnit_ = 2;
  qint64 hideUnit_ = 2;
  qint64 showDurationMs_ = 0;
  qint64 hideDurationMs_ = 0;
  qint64 showFadeMs_ = 0;
  qint64 hideFadeMs_ = 0;
  bool showFadeLinked_ = true;
  bool hideFadeLinked_ = true;
  double showOffsetX_ = 0.0;
  double showOffsetY_ = 0.0;
  double showScaleX_ = 1.0;
  double showScaleY_ = 1.0;
  bool showScaleLinked_ = true;
  double showRotation_ = 0.0;
  qint64 showCurve_ = 1;
  double hideOffsetX_ = 0.0;
  double hideOffsetY_ = 0.0;
  double hideScaleX_ = 1.0;
  double hideScaleY_ = 1.0;
  bool hideScaleLinked_ = true;
  double hideRotation_ = 0.0;
  qint64 hideCurve_ = 1;
  double motionHorizontal_ = 0.0;
  double motionVertical_ = 0.0;
  double motionScale_ = 0.0;
  double offsetBlur_ = 0.0;
  qint64 showSoftType_ = 0;
  qint64 hideSoftType_ = 0;
  double showSoft_ = 0.0;
  double hideSoft_ = 0.0;
  double emphasisGlow_ = 0.0;
  qint64 glowType_ = 0;
  double glowThreshold_ = 0.5;
  QBColor showGlowColor_;
  QBColor hideGlowColor_;
  QBColor emphasisGlowColor_;
  qint64 offsetAxis_ = 0;
  qint64 holdMs_ = 0;
};
