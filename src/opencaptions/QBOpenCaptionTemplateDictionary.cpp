// The template dictionary: the one stored form of an open-caption style.
//
// Values are integers and texts rather than fractions, so that a style reads back the same on
// every computer and two equal styles have equal dictionaries: fractions as whole percent, the
// text size in steps of 1/400, milliseconds and degrees as numbers, colours as eight-digit
// upper-case hexadecimal texts, and a dependent value that follows its source as "linked"
// (colours) or -1 (Y scales and fades).

#include <algorithm>
#include <cmath>

#include "OpenCaptionColors.h"
#include "model/StoredValues.h"
#include "QBOpenCaptionTemplate.h"

using namespace opencaptions;
using namespace storedvalues;

namespace {

// Both sides depend on this exact text: dependentColorValue writes it and Reader::dependentColor
// compares with it, case included. If it changed, styles already stored would still get their
// source's colour but would read as unlinked.
const QString kLinked = QStringLiteral("linked");
// Longer names are no font's name; they are ignored like any other unusable value.
constexpr qsizetype kMaximumFontNameLength = 256;

// The shared helper gives unit codes, milliseconds and percents one variant type, whatever type
// the field behind them has.
QVariant integerValue(qint64 value) { return QVariant(qlonglong(value)); }

// Anything finer than one percent is lost on the way out: 0.256 is stored as 26 and reads back as
// 0.26.
QVariant percentValue(double value) { return integerValue(roundedInteger(value * 100.0)); }

// Used for rotations and the random angle, where 12.3 is stored as 12. The reader takes these keys
// as reals, so a fraction found in a dictionary is kept until the style is next serialized.
QVariant wholeDegreesValue(double value) { return integerValue(roundedInteger(value)); }

// A direction is stored as the real it is; the stored form holds no infinities or NaNs.
QVariant realDegreesValue(double value) { return QVariant(std::isfinite(value) ? value : 0.0); }

QVariant colorValue(const QBColor& color) { return colorText(color); }

// While the link is on, the colour held in the field is not stored at all. Two styles that differ
// only in such a hidden colour therefore have equal dictionaries, and reading one back fills the
// field from its source.
QVariant dependentColorValue(bool linked, const QBColor& color) { return linked ? kLinked : colorText(color); }

// Reading helpers. Each one leaves the field alone when the dictionary has no usable value.
class Reader {
 public:
  explicit Reader(const QVariantMap& map) : map_(map) {}

  void integer(const char* key, qint64& field) const {
    // A missing key yields an invalid variant from the map, so it takes the same path as an
    // unusable value: the field keeps what create() gave it.
    if (auto value = integerFromValue(map_.value(QLatin1String(key)))) field = *value;
  }
  void flag(const char* key, bool& field) const {
    if (auto value = boolFromValue(map_.value(QLatin1String(key)))) field = *value;
  }
  // Stored as a multiple of 1/divisor; read without rounding (42.5 percent reads as 0.425).
  void fraction(const char* key, double& field, double divisor = 100.0) const {
    // The divisor has to match the factor used in serializedDictionary. Most keys use 100, while
    // text_size uses 400, so a stored 20 reads as 0.05.
    if (auto value = realFromValue(map_.value(QLatin1String(key)))) field = *value / divisor;
  }
  void real(const char* key, double& field) const {
    if (auto value = realFromValue(map_.value(QLatin1String(key)))) field = *value;
  }
  // A curve that is missing reads as Linear, not as the default of a new template.
  void curve(const char* key, qint64& field) const {
    // Unlike the other plain readers, this one assigns in every case, so the value the field had
    // before the call never survives.
    field = integerFromValue(map_.value(QLatin1String(key))).value_or(QBOpenCaptionCurveLinear);
  }
  // A fade length; a negative number means "lasts the whole animation" and reads as length 0.
  void fade(const char* key, qint64& length, bool& linked) const {
    // A stored 250 gives length 250 unlinked, and -1 gives length 0 linked. A stored 0 is a real
    // fade of no length and stays unlinked. With no usable value both the length and the link keep
    // their defaults.
    if (auto value = integerFromValue(map_.value(QLatin1String(key)))) {
      linked = *value < 0;
      length = std::max<qint64>(*value, 0);
    }
  }
  // A Y scale; a negative number means "follows X" and reads as the X scale already read.
  void scaleY(const char* key, double scaleX, double& scaleY, bool& linked) const {
    // With an X scale of 0.8, a stored -1 gives Y 0.8 and sets the link, while 120 gives 1.2 and
    // clears it. If the key is missing, Y and its link stay at their defaults, even when X was
    // read from the dictionary.
    if (auto value = integerFromValue(map_.value(QLatin1String(key)))) {
      linked = *value < 0;
      scaleY = linked ? scaleX : double(*value) / 100.0;
    }
  }
  void color(const char* key, QBColor& field) const {
    if (auto value = colorFromText(map_.value(QLatin1String(key)))) field = *value;
  }
  // A dependent colour: its own colour text, or "linked". Whatever the text, the colour falls back
  // to its source when the text names no colour; a value that is not a text changes no link.
  void dependentColor(const char* key, const QBColor& source, QBColor& field, bool& linked) const {
    // Three outcomes matter here. A colour text gives that colour and clears the link, the linked
    // marker gives the source colour and sets it, and any other text gives the source colour but
    // clears it. A missing key also gives the source colour, yet the link keeps its default.
    const QVariant value = map_.value(QLatin1String(key));
    field = colorFromText(value).value_or(source);
    // The type test comes first because a missing value would otherwise convert to an empty text,
    // differ from the marker and clear a link that is on by default.
    if (value.metaType().id() == QMetaType::QString) linked = value.toString() == kLinked;
  }
  void fontName(const char* key, QString& field) const {
    const QVariant value = map_.value(QLatin1String(key));
    // QVariant turns numbers into text on request, so without this test a stored number would
    // become a font name.
    if (value.metaType().id() != QMetaType::QString) return;
    const QString text = value.toString();
    // A name of exactly 256 UTF-16 units is still accepted. When the text is refused, the font
    // that create() chose stays.
    if (!text.isEmpty() && text.size() <= kMaximumFontNameLength) field = text;
  }

 private:
  // Held by reference, so the map must outlive the reader; templateFromDictionary keeps both as
  // locals, with the map declared first.
  const QVariantMap& map_;
};

}  // namespace

// Each key written here is read again in templateFromDictionary, so a new setting needs a line in
// both, with the same key and the same scale. The uuid and the name are left out on purpose of
// comparison: two templates with the same look give equal dictionaries, and userDictionary and
// fileObject add the identifying values themselves.
QBOpenCaptionTemplateDictionary QBOpenCaptionTemplate::serializedDictionary() const {
  QBOpenCaptionTemplateDictionary d;
  d.insert(QStringLiteral("display_type"), integerValue(displayType_));
  // Steps of 1/400 are four times finer than whole percent: 0.0525 is stored as 21 and reads back
  // exactly as 21/400, where percent would have lost the difference from 0.05.
  d.insert(QStringLiteral("text_size"), integerValue(roundedInteger(textSize_ * 400.0)));
  d.insert(QStringLiteral("size_mode"), integerValue(sizeMode_));
  // Flags go in as booleans rather than through integerValue, and Reader::flag reads them back.
  d.insert(QStringLiteral("shrink_to_fit"), shrinkToFit_);
  d.insert(QStringLiteral("fill"), percentValue(fillFraction_));
  d.insert(QStringLiteral("variation"), percentValue(variationFraction_));
  d.insert(QStringLiteral("hide_punctuation"), hidePunctuation_);
  // The reader ignores an empty font name, so the default is written out instead. A style without
  // a font and one that names the default font thus have the same dictionary.
  d.insert(QStringLiteral("font_name"), fontName_.isEmpty() ? QBOpenCaptionDefaultFontName : fontName_);
  d.insert(QStringLiteral("text_case"), integerValue(textCase_));
  d.insert(QStringLiteral("tracking"), percentValue(tracking_));
  d.insert(QStringLiteral("word_spacing"), percentValue(wordSpacing_));
  d.insert(QStringLiteral("line_height"), percentValue(lineHeight_));
  d.insert(QStringLiteral("face_color"), colorValue(faceColor_));
  d.insert(QStringLiteral("face_shading"), integerValue(faceShading_));
  d.insert(QStringLiteral("outline_width"), percentValue(outlineWidth_));
  d.insert(QStringLiteral("outline_color"), colorValue(outlineColor_));
  d.insert(QStringLiteral("shadow_type"), integerValue(shadowType_));
  d.insert(QStringLiteral("shadow_size"), percentValue(shadowSize_));
  d.insert(QStringLiteral("shadow_softness"), percentValue(shadowSoftness_));
  // Directions keep their fraction, so 22.5 degrees stays 22.5, whereas the rotations further down
  // are rounded to whole degrees.
  d.insert(QStringLiteral("shadow_direction"), realDegreesValue(shadowDirection_));
  d.insert(QStringLiteral("shadow_color"), colorValue(shadowColor_));
  d.insert(QStringLiteral("background_type"), integerValue(backgroundType_));
  d.insert(QStringLiteral("background_color"), colorValue(backgroundColor_));
  d.insert(QStringLiteral("background_shading"), integerValue(backgroundShading_));
  d.insert(QStringLiteral("background_corner_radius"), percentValue(backgroundCornerRadius_));
  d.insert(QStringLiteral("background_padding_horizontal"), percentValue(backgroundPaddingHorizontal_));
  d.insert(QStringLiteral("background_padding_vertical"), percentValue(backgroundPaddingVertical_));
  d.insert(QStringLiteral("background_border_width"), percentValue(backgroundBorderWidth_));
  d.insert(QStringLiteral("background_border_color"), colorValue(backgroundBorderColor_));
  d.insert(QStringLiteral("background_shadow_type"), integerValue(backgroundShadowType_));
  d.insert(QStringLiteral("background_shadow_size"), percentValue(backgroundShadowSize_));
  d.insert(QStringLiteral("background_shadow_softness"), percentValue(backgroundShadowSoftness_));
  d.insert(QStringLiteral("background_shadow_direction"), realDegreesValue(backgroundShadowDirection_));
  d.insert(QStringLiteral("background_shadow_color"), colorValue(backgroundShadowColor_));
  d.insert(QStringLiteral("highlighting_type"), integerValue(highlightingType_));
  // For the inactive and emphasis colours the link flag decides what is written, not a comparison
  // of colours. A colour that merely happens to equal its source is stored as its own text and
  // stays independent when the source changes.
  d.insert(QStringLiteral("inactive_face_color"), dependentColorValue(inactiveFaceLinked_, inactiveFaceColor_));
  d.insert(QStringLiteral("inactive_outline_color"),
           dependentColorValue(inactiveOutlineLinked_, inactiveOutlineColor_));
  d.insert(QStringLiteral("inactive_background_color"),
           dependentColorValue(inactiveBackgroundLinked_, inactiveBackgroundColor_));
  d.insert(QStringLiteral("inactive_background_border_color"),
           dependentColorValue(inactiveBackgroundBorderLinked_, inactiveBackgroundBorderColor_));
  d.insert(QStringLiteral("inactive_opacity"), percentValue(inactiveOpacity_));
  d.insert(QStringLiteral("emphasis_face_color"), dependentColorValue(emphasisFaceLinked_, emphasisFaceColor_));
  d.insert(QStringLiteral("emphasis_outline_color"),
           dependentColorValue(emphasisOutlineLinked_, emphasisOutlineColor_));
  d.insert(QStringLiteral("emphasis_background_color"),
           dependentColorValue(emphasisBackgroundLinked_, emphasisBackgroundColor_));
  d.insert(QStringLiteral("emphasis_background_border_color"),
           dependentColorValue(emphasisBackgroundBorderLinked_, emphasisBackgroundBorderColor_));
  d.insert(QStringLiteral("emphasis_scale_x"), percentValue(emphasisScaleX_));
  // The flag selects the -1, so the Y value held while linked is dropped and is taken from X again
  // on reading.
  d.insert(QStringLiteral("emphasis_scale_y"), emphasisScaleLinked_ ? integerValue(-1) : percentValue(emphasisScaleY_));
  d.insert(QStringLiteral("emphasis_scale_mode"), integerValue(emphasisScaleMode_));
  d.insert(QStringLiteral("emphasis_curve"), integerValue(emphasisCurve_));
  d.insert(QStringLiteral("show_unit"), integerValue(showUnit_));
  d.insert(QStringLiteral("hide_unit"), integerValue(hideUnit_));
  d.insert(QStringLiteral("show_duration_ms"), integerValue(showDurationMs_));
  d.insert(QStringLiteral("hide_duration_ms"), integerValue(hideDurationMs_));
  // A linked fade loses its length in milliseconds: with the link on, a held 300 is written as -1
  // and comes back as 0.
  d.insert(QStringLiteral("show_fade_ms"), integerValue(showFadeLinked_ ? -1 : showFadeMs_));
  d.insert(QStringLiteral("hide_fade_ms"), integerValue(hideFadeLinked_ ? -1 : hideFadeMs_));
  d.insert(QStringLiteral("hold_ms"), integerValue(holdMs_));
  d.insert(QStringLiteral("show_offset_x"), percentValue(showOffsetX_));
  d.insert(QStringLiteral("show_offset_y"), percentValue(showOffsetY_));
  d.insert(QStringLiteral("show_scale_x"), percentValue(showScaleX_));
  d.insert(QStringLiteral("show_scale_y"), showScaleLinked_ ? integerValue(-1) : percentValue(showScaleY_));
  d.insert(QStringLiteral("show_rotation"), wholeDegreesValue(showRotation_));
  d.insert(QStringLiteral("show_curve"), integerValue(showCurve_));
  d.insert(QStringLiteral("hide_offset_x"), percentValue(hideOffsetX_));
  d.insert(QStringLiteral("hide_offset_y"), percentValue(hideOffsetY_));
  d.insert(QStringLiteral("hide_scale_x"), percentValue(hideScaleX_));
  d.insert(QStringLiteral("hide_scale_y"), hideScaleLinked_ ? integerValue(-1) : percentValue(hideScaleY_));
  d.insert(QStringLiteral("hide_rotation"), wholeDegreesValue(hideRotation_));
  d.insert(QStringLiteral("hide_curve"), integerValue(hideCurve_));
  d.insert(QStringLiteral("motion_horizontal"), percentValue(motionHorizontal_));
  d.insert(QStringLiteral("motion_vertical"), percentValue(motionVertical_));
  d.insert(QStringLiteral("motion_scale"), percentValue(motionScale_));
  d.insert(QStringLiteral("offset_blur"), percentValue(offsetBlur_));
  d.insert(QStringLiteral("show_soft_type"), integerValue(showSoftType_));
  d.insert(QStringLiteral("hide_soft_type"), integerValue(hideSoftType_));
  d.insert(QStringLiteral("show_soft"), percentValue(showSoft_));
  d.insert(QStringLiteral("hide_soft"), percentValue(hideSoft_));
  d.insert(QStringLiteral("emphasis_glow"), percentValue(emphasisGlow_));
  d.insert(QStringLiteral("glow_type"), integerValue(glowType_));
  d.insert(QStringLiteral("glow_threshold"), percentValue(glowThreshold_));
  d.insert(QStringLiteral("show_glow_color"), colorValue(showGlowColor_));
  d.insert(QStringLiteral("hide_glow_color"), colorValue(hideGlowColor_));
  d.insert(QStringLiteral("emphasis_glow_color"), colorValue(emphasisGlowColor_));
  d.insert(QStringLiteral("offset_axis"), integerValue(offsetAxis_));
  d.insert(QStringLiteral("randomize_unit"), integerValue(randomizeUnit_));
  d.insert(QStringLiteral("randomize_offset"), percentValue(randomizeOffset_));
  d.insert(QStringLiteral("randomize_angle"), wholeDegreesValue(randomizeAngle_));
  return d;
}

// Starts from a new template and overwrites it field by field, so an incomplete dictionary still
// gives a complete style. Keys that are not asked for have no effect, which lets readData pass a
// whole file object, type and version included.
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::templateFromDictionary(const QVariant& dictionary) {
  auto t = create();
  const std::optional<QVariantMap> read = mapFromValue(dictionary);
  // A value that is not a map gives the untouched new template rather than a null pointer or an
  // error, so callers that must tell the difference have to check beforehand, as readData does.
  if (!read) return t;
  const QVariantMap& map = *read;
  const Reader r(map);
  // Values go straight into the fields and no setter runs, so anything that must hold for the
  // finished style has to be put right after the last read.
  QBOpenCaptionTemplate& o = *t;

  // The order matters where a value falls back to another one read before it: the Y scales to
  // their X scales, the dependent colours to their sources.
  r.integer("display_type", o.displayType_);
  r.integer("size_mode", o.sizeMode_);
  r.flag("shrink_to_fit", o.shrinkToFit_);
  r.flag("hide_punctuation", o.hidePunctuation_);
  r.fontName("font_name", o.fontName_);
  r.integer("text_case", o.textCase_);
  r.integer("shadow_type", o.shadowType_);
  r.integer("face_shading", o.faceShading_);
  r.integer("background_shading", o.backgroundShading_);
  r.real("shadow_direction", o.shadowDirection_);
  r.integer("background_type", o.backgroundType_);
  r.integer("background_shadow_type", o.backgroundShadowType_);
  r.real("background_shadow_direction", o.backgroundShadowDirection_);
  r.integer("show_unit", o.showUnit_);
  r.integer("hide_unit", o.hideUnit_);
  r.integer("show_duration_ms", o.showDurationMs_);
  r.integer("hide_duration_ms", o.hideDurationMs_);
  r.fade("show_fade_ms", o.showFadeMs_, o.showFadeLinked_);
  r.fade("hide_fade_ms", o.hideFadeMs_, o.hideFadeLinked_);
  r.integer("hold_ms", o.holdMs_);
  r.fraction("show_offset_x", o.showOffsetX_);
  r.fraction("show_offset_y", o.showOffsetY_);
  r.fraction("show_scale_x", o.showScaleX_);
  // If show_scale_x was missing, a linked Y takes the X default of a new template, because that is
  // what the X field holds at this point.
  r.scaleY("show_scale_y", o.showScaleX_, o.showScaleY_, o.showScaleLinked_);
  r.real("show_rotation", o.showRotation_);
  // Only the show and hide curves use the Linear fallback.
  r.curve("show_curve", o.showCurve_);
  r.fraction("hide_offset_x", o.hideOffsetX_);
  r.fraction("hide_offset_y", o.hideOffsetY_);
  r.fraction("hide_scale_x", o.hideScaleX_);
  r.scaleY("hide_scale_y", o.hideScaleX_, o.hideScaleY_, o.hideScaleLinked_);
  r.real("hide_rotation", o.hideRotation_);
  r.curve("hide_curve", o.hideCurve_);
  r.fraction("motion_horizontal", o.motionHorizontal_);
  r.fraction("motion_vertical", o.motionVertical_);
  r.fraction("motion_scale", o.motionScale_);
  r.fraction("offset_blur", o.offsetBlur_);
  r.integer("show_soft_type", o.showSoftType_);
  r.integer("hide_soft_type", o.hideSoftType_);
  r.fraction("show_soft", o.showSoft_);
  r.fraction("hide_soft", o.hideSoft_);
  r.fraction("emphasis_glow", o.emphasisGlow_);
  r.integer("glow_type", o.glowType_);
  r.fraction("glow_threshold", o.glowThreshold_);
  r.color("show_glow_color", o.showGlowColor_);
  r.color("hide_glow_color", o.hideGlowColor_);
  r.color("emphasis_glow_color", o.emphasisGlowColor_);
  r.integer("offset_axis", o.offsetAxis_);
  r.integer("randomize_unit", o.randomizeUnit_);
  r.fraction("randomize_offset", o.randomizeOffset_);
  r.real("randomize_angle", o.randomizeAngle_);
  // The one fraction with its own divisor, the counterpart of the factor 400 in
  // serializedDictionary.
  r.fraction("text_size", o.textSize_, 400.0);
  r.fraction("fill", o.fillFraction_);
  r.fraction("variation", o.variationFraction_);
  r.fraction("tracking", o.tracking_);
  r.fraction("word_spacing", o.wordSpacing_);
  r.fraction("line_height", o.lineHeight_);
  r.fraction("outline_width", o.outlineWidth_);
  r.fraction("shadow_size", o.shadowSize_);
  r.fraction("shadow_softness", o.shadowSoftness_);
  r.fraction("background_corner_radius", o.backgroundCornerRadius_);
  r.fraction("background_padding_horizontal", o.backgroundPaddingHorizontal_);
  r.fraction("background_padding_vertical", o.backgroundPaddingVertical_);
  r.fraction("background_border_width", o.backgroundBorderWidth_);
  r.fraction("background_shadow_size", o.backgroundShadowSize_);
  r.fraction("background_shadow_softness", o.backgroundShadowSoftness_);
  // The face, outline, background and border colours read from here on are the sources of the
  // dependent colours below. Reading a dependent colour earlier would give it the default of a new
  // template instead of the stored source.
  r.color("face_color", o.faceColor_);
  r.color("outline_color", o.outlineColor_);
  r.color("shadow_color", o.shadowColor_);
  r.color("background_color", o.backgroundColor_);
  r.color("background_border_color", o.backgroundBorderColor_);
  r.color("background_shadow_color", o.backgroundShadowColor_);
  r.integer("highlighting_type", o.highlightingType_);
  r.dependentColor("inactive_face_color", o.faceColor_, o.inactiveFaceColor_, o.inactiveFaceLinked_);
  r.dependentColor("inactive_outline_color", o.outlineColor_, o.inactiveOutlineColor_, o.inactiveOutlineLinked_);
  r.dependentColor("inactive_background_color", o.backgroundColor_, o.inactiveBackgroundColor_,
                   o.inactiveBackgroundLinked_);
  r.dependentColor("inactive_background_border_color", o.backgroundBorderColor_, o.inactiveBackgroundBorderColor_,
                   o.inactiveBackgroundBorderLinked_);
  r.fraction("inactive_opacity", o.inactiveOpacity_);
  // Emphasis colours fall back to the base colours, not to the inactive ones, so an inactive
  // colour of its own does not carry over to the emphasis.
  r.dependentColor("emphasis_face_color", o.faceColor_, o.emphasisFaceColor_, o.emphasisFaceLinked_);
  r.dependentColor("emphasis_outline_color", o.outlineColor_, o.emphasisOutlineColor_, o.emphasisOutlineLinked_);
  r.dependentColor("emphasis_background_color", o.backgroundColor_, o.emphasisBackgroundColor_,
                   o.emphasisBackgroundLinked_);
  r.dependentColor("emphasis_background_border_color", o.backgroundBorderColor_, o.emphasisBackgroundBorderColor_,
                   o.emphasisBackgroundBorderLinked_);
  r.fraction("emphasis_scale_x", o.emphasisScaleX_);
  r.scaleY("emphasis_scale_y", o.emphasisScaleX_, o.emphasisScaleY_, o.emphasisScaleLinked_);
  r.integer("emphasis_scale_mode", o.emphasisScaleMode_);
  // Read as a plain integer, so a missing emphasis curve keeps the default of a new template,
  // unlike the show and hide curves.
  r.integer("emphasis_curve", o.emphasisCurve_);

  // Has to follow the reads, since it must work on the stored values and not on the defaults they
  // replace.
  o.raiseUnitsToMinimum();
  return t;
}

// The name travels inside the dictionary but the uuid does not; whoever stores the result must
// keep the uuid beside it and hand it to templateFromUserDictionary.
QVariantMap QBOpenCaptionTemplate::userDictionary() const {
  QVariantMap d = serializedDictionary();
  // A null name is written as an empty text, so unnamed templates give the same entry whichever
  // way their name is empty.
  d.insert(QStringLiteral("name"), name_.isNull() ? QStringLiteral("") : name_);
  return d;
}

// The uuid comes from the caller alone, and a uuid entry in the dictionary is ignored. A value
// that is not a map still yields a template, with default style, empty name and the given uuid.
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::templateFromUserDictionary(const QVariant& dictionary,
                                                                           const QString& uuid) {
  auto t = templateFromDictionary(dictionary);
  t->setUuid(uuid.isNull() ? QStringLiteral("") : uuid);
  QString name = QStringLiteral("");
  if (const auto map = mapFromValue(dictionary)) {
    const QVariant value = map->value(QStringLiteral("name"));
    // A name of another type, such as a number, is not converted; the name stays empty.
    if (value.metaType().id() == QMetaType::QString) name = value.toString();
  }
  // Set even when no name was found, so a name that create() may have given does not remain.
  t->setName(name);
  return t;
}
