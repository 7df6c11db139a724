/*
 * Checks the stored form of an open-caption template in both directions: serializedDictionary()
 * writes a flat map, and templateFromDictionary() turns such a map back into a template. Most
 * measures are stored as whole numbers in fixed steps, colours as eight hexadecimal digits, and a
 * value that follows another as "linked" or -1. Writing is strict about kinds and rounding, while
 * reading is lenient and replaces what it can't use with a fallback. Two hand-made references
 * carry the tests, the expected default map and a template with every property changed, and a new
 * property has to be added to both.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

#include "TemplateTestSupport.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace {

// Whole numbers are stored as 64-bit integers. A plain int would give a QVariant of another meta
// type and fail the comparison of kinds below.
QVariant n(qlonglong value) { return QVariant(value); }

// Written out by hand and not derived from the class, so that a changed default or a renamed key
// is noticed. Values are in stored steps: text size 16 is 16/400 = 0.04, line height 120 is 1.2,
// and the opacity 99 at the end of the background colour is 153/255 = 0.6. A -1 or "linked" means
// that the value follows its source.
QBOpenCaptionTemplateDictionary expectedDefaultDictionary() {
  return {
      {"display_type", n(0)},
      {"text_size", n(16)},
      {"size_mode", n(0)},
      {"shrink_to_fit", false},
      {"fill", n(40)},
      {"variation", n(0)},
      {"hide_punctuation", false},
      {"font_name", QStringLiteral("Helvetica-Bold")},
      {"text_case", n(0)},
      {"tracking", n(0)},
      {"word_spacing", n(0)},
      {"line_height", n(120)},
      {"face_color", QStringLiteral("FFFFFFFF")},
      {"face_shading", n(0)},
      {"outline_width", n(0)},
      {"outline_color", QStringLiteral("000000FF")},
      {"shadow_type", n(0)},
      {"shadow_size", n(0)},
      {"shadow_softness", n(0)},
      {"shadow_direction", QVariant(135.0)},
      {"shadow_color", QStringLiteral("000000FF")},
      {"background_type", n(0)},
      {"background_color", QStringLiteral("00000099")},
      {"background_shading", n(0)},
      {"background_corner_radius", n(0)},
      {"background_padding_horizontal", n(0)},
      {"background_padding_vertical", n(0)},
      {"background_border_width", n(0)},
      {"background_border_color", QStringLiteral("000000FF")},
      {"background_shadow_type", n(0)},
      {"background_shadow_size", n(0)},
      {"background_shadow_softness", n(0)},
      {"background_shadow_direction", QVariant(135.0)},
      {"background_shadow_color", QStringLiteral("000000FF")},
      {"highlighting_type", n(0)},
      {"inactive_face_color", QStringLiteral("linked")},
      {"inactive_outline_color", QStringLiteral("linked")},
      {"inactive_background_color", QStringLiteral("linked")},
      {"inactive_background_border_color", QStringLiteral("linked")},
      {"inactive_opacity", n(50)},
      {"emphasis_face_color", QStringLiteral("linked")},
      {"emphasis_outline_color", QStringLiteral("linked")},
      {"emphasis_background_color", QStringLiteral("linked")},
      {"emphasis_background_border_color", QStringLiteral("linked")},
      {"emphasis_scale_x", n(120)},
      {"emphasis_scale_y", n(-1)},
      {"emphasis_scale_mode", n(1)},
      {"emphasis_curve", n(1)},
      {"show_unit", n(2)},
      {"hide_unit", n(2)},
      {"show_duration_ms", n(0)},
      {"hide_duration_ms", n(0)},
      {"show_fade_ms", n(-1)},
      {"hide_fade_ms", n(-1)},
      {"hold_ms", n(0)},
      {"show_offset_x", n(0)},
      {"show_offset_y", n(0)},
      {"show_scale_x", n(100)},
      {"show_scale_y", n(-1)},
      {"show_rotation", n(0)},
      {"show_curve", n(1)},
      {"hide_offset_x", n(0)},
      {"hide_offset_y", n(0)},
      {"hide_scale_x", n(100)},
      {"hide_scale_y", n(-1)},
      {"hide_rotation", n(0)},
      {"hide_curve", n(1)},
      {"motion_horizontal", n(0)},
      {"motion_vertical", n(0)},
      {"motion_scale", n(0)},
      {"offset_blur", n(0)},
      {"show_soft_type", n(0)},
      {"hide_soft_type", n(0)},
      {"show_soft", n(0)},
      {"hide_soft", n(0)},
      {"emphasis_glow", n(0)},
      {"glow_type", n(0)},
      {"glow_threshold", n(50)},
      {"show_glow_color", QStringLiteral("FFFFFFFF")},
      {"hide_glow_color", QStringLiteral("FFFFFFFF")},
      {"emphasis_glow_color", QStringLiteral("FFFFFFFF")},
      {"offset_axis", n(0)},
      {"randomize_unit", n(0)},
      {"randomize_offset", n(0)},
      {"randomize_angle", n(0)},
  };
}

// Taking a map lets the tests pass key and value pairs in braces, where the QVariant parameter of
// the real function would not say what the braces mean.
QBOpenCaptionTemplatePtr read(const QVariantMap& dictionary) {
  return QBOpenCaptionTemplate::templateFromDictionary(dictionary);
}

// The colour that a stored text of the same four bytes stands for: each byte over 255, so 0x99
// becomes 153/255 = 0.6.
QBColor rgba(int r, int g, int b, int a) { return QBColor{r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

TEST(OpenCaptionTemplateDictionary, DefaultTemplateWritesTheDefaultDictionary) {
  const auto written = QBOpenCaptionTemplate().serializedDictionary();
  const auto expected = expectedDefaultDictionary();
  // A map drops repeated keys silently, so the count also guards the list above against a key
  // entered twice. It has to be raised when a property is added.
  ASSERT_EQ(expected.size(), 85);
  // Keys are compared as a whole first, because the loop below walks the expected keys only and
  // would not notice an extra one.
  EXPECT_EQ(written.keys(), expected.keys());
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    const QVariant value = written.value(it.key());
    // QVariant equality converts between numeric types, so 135 and 135.0 pass as equal here. Only
    // the comparison of meta types below tells them apart.
    EXPECT_EQ(value, it.value()) << it.key().toStdString();
    // Integers, booleans, reals and texts keep their kinds: 135 is a real direction, 16 an integer.
    EXPECT_EQ(value.metaType(), it.value().metaType()) << it.key().toStdString();
  }
  // The user form adds the name, and nothing names the template inside the style itself.
  QBOpenCaptionTemplate named;
  named.setName(QStringLiteral("Mine"));
  named.setUuid(QStringLiteral("ABC"));
  EXPECT_EQ(named.serializedDictionary(), written);
  auto user = named.userDictionary();
  // take() also removes the name, so that what remains can be compared with the plain style.
  EXPECT_EQ(user.take(QStringLiteral("name")), QVariant(QStringLiteral("Mine")));
  EXPECT_EQ(user, written);
  EXPECT_EQ(QBOpenCaptionTemplate().userDictionary().value(QStringLiteral("name")), QVariant(QStringLiteral("")));
}

// A new template and an empty map differ in two properties: show and hide curves start as ease in
// a new template, but read as linear when their keys are missing. Code that leaves out keys
// holding default values would therefore change these curves.
TEST(OpenCaptionTemplateDictionary, EmptyDictionaryReadsTheDefaultStyleExceptTheShowAndHideCurves) {
  auto t = read({});
  auto expected = QBOpenCaptionTemplate::create();
  expected->setShowCurve(QBOpenCaptionCurveLinear);
  expected->setHideCurve(QBOpenCaptionCurveLinear);
  expectSameProperties(*t, *expected);
  // Anything that is not a map gives a default template, curves included.
  for (const QVariant& notAMap : {QVariant(), QVariant(3), QVariant(QStringLiteral("{}")), QVariant(QVariantList{})})
    expectSameProperties(*QBOpenCaptionTemplate::templateFromDictionary(notAMap), QBOpenCaptionTemplate());
}

// A template with every property away from its default, on the steps of the stored form, and
// every link cleared so that each dependent value is stored too.
QBOpenCaptionTemplatePtr everyPropertyChanged() {
  // Values must lie on the stored steps, or writing would round them and the round trip would
  // fail: 17/400 is 17 steps of text size, 0.72 is 72 percent. They must also differ from the
  // defaults, which the round-trip test checks for each key.
  auto t = QBOpenCaptionTemplate::create();
  t->setDisplayType(1);
  t->setTextSize(17 / 400.0);
  t->setSizeMode(1);
  t->setShrinkToFit(true);
  t->setFillFraction(0.2);
  t->setVariationFraction(0.1);
  t->setRandomizeUnit(2);
  t->setRandomizeOffset(0.08);
  t->setRandomizeAngle(-12);
  t->setHidePunctuation(true);
  t->setFontName(QStringLiteral("Poppins-ExtraBold"));
  t->setTextCase(2);
  t->setTracking(-0.04);
  t->setWordSpacing(0.13);
  t->setLineHeight(1.45);
  t->setFaceColor(rgba(0xFF, 0xE9, 0x0A, 0xFF));
  t->setFaceShading(2);
  t->setOutlineWidth(0.1);
  t->setOutlineColor(rgba(0x35, 0x72, 0x16, 0xFF));
  t->setShadowType(2);
  t->setShadowSize(0.05);
  t->setShadowSoftness(0.15);
  // A half degree is possible here because directions are stored as reals. Rotations are stored as
  // whole degrees.
  t->setShadowDirection(182.5);
  t->setShadowColor(rgba(0, 0, 0, 0xB3));
  t->setHighlightingType(2);
  t->setInactiveFaceColor(rgba(0xCB, 0xCB, 0xCB, 0xFF));
  t->setInactiveOutlineColor(rgba(0, 0, 0, 0x80));
  t->setInactiveBackgroundColor(rgba(0x11, 0x22, 0x33, 0x44));
  // While a link is set, the map holds only the link mark, so the colours given above would not be
  // stored.
  t->setInactiveFaceLinked(false);
  t->setInactiveOutlineLinked(false);
  t->setInactiveBackgroundLinked(false);
  t->setInactiveOpacity(0.35);
  // The small bytes from 1 to 20 are used once each across the emphasis and border colours, so
  // that swapped channels or mixed-up keys show.
  t->setEmphasisFaceColor(rgba(1, 2, 3, 4));
  t->setEmphasisOutlineColor(rgba(5, 6, 7, 8));
  t->setEmphasisBackgroundColor(rgba(9, 10, 11, 12));
  t->setEmphasisFaceLinked(false);
  t->setEmphasisOutlineLinked(false);
  t->setEmphasisBackgroundLinked(false);
  t->setEmphasisScaleX(1.5);
  // Differs from the X scale of 1.5 on purpose: the link test tells by it whether Y was replaced
  // by X.
  t->setEmphasisScaleY(0.9);
  t->setEmphasisScaleLinked(false);
  t->setEmphasisScaleMode(0);
  t->setEmphasisCurve(2);
  // Types 2 and 3 would not do here. Reading raises the units to line or caption for them, and the
  // show unit 0 set below would not survive.
  t->setBackgroundType(1);
  t->setBackgroundColor(rgba(0xEF, 0x48, 0xE1, 0xFF));
  t->setBackgroundShading(1);
  t->setBackgroundCornerRadius(0.35);
  t->setBackgroundPaddingHorizontal(0.3);
  t->setBackgroundPaddingVertical(0.25);
  t->setBackgroundBorderWidth(0.08);
  t->setBackgroundBorderColor(rgba(0xCC, 0xCC, 0xCC, 0xFF));
  t->setInactiveBackgroundBorderColor(rgba(13, 14, 15, 16));
  t->setInactiveBackgroundBorderLinked(false);
  t->setEmphasisBackgroundBorderColor(rgba(17, 18, 19, 20));
  t->setEmphasisBackgroundBorderLinked(false);
  t->setBackgroundShadowType(1);
  t->setBackgroundShadowSize(0.04);
  t->setBackgroundShadowSoftness(0.3);
  t->setBackgroundShadowDirection(90);
  t->setBackgroundShadowColor(rgba(0xFF, 0xB2, 0xF8, 0xFF));
  t->setShowUnit(0);
  t->setHideUnit(1);
  t->setShowDurationMs(147);
  t->setHideDurationMs(120);
  t->setShowFadeMs(67);
  // Zero with the link cleared is a real value, no fade, and is written as 0. The linked default
  // is written as -1.
  t->setHideFadeMs(0);
  t->setShowFadeLinked(false);
  t->setHideFadeLinked(false);
  t->setShowOffsetX(1.5);
  t->setShowOffsetY(-2);
  t->setShowScaleX(0.25);
  t->setShowScaleY(0.5);
  t->setShowScaleLinked(false);
  t->setShowRotation(-15);
  t->setShowCurve(2);
  t->setHideOffsetX(-0.97);
  t->setHideOffsetY(-1.2);
  t->setHideScaleX(1.33);
  t->setHideScaleY(0.08);
  t->setHideScaleLinked(false);
  t->setHideRotation(15);
  t->setHideCurve(0);
  t->setMotionHorizontal(-0.5);
  t->setMotionVertical(0.12);
  t->setMotionScale(0.1);
  t->setOffsetBlur(0.72);
  t->setShowSoftType(1);
  t->setHideSoftType(1);
  t->setShowSoft(0.3);
  t->setHideSoft(0.13);
  t->setEmphasisGlow(0.04);
  t->setGlowType(2);
  t->setGlowThreshold(0.65);
  t->setShowGlowColor(rgba(0xFF, 0xEF, 0xDA, 0xFF));
  t->setHideGlowColor(rgba(0x85, 0xD6, 0xFF, 0xFF));
  t->setEmphasisGlowColor(rgba(0xFF, 0xED, 0x99, 0xFF));
  t->setOffsetAxis(1);
  t->setHoldMs(160);
  return t;
}

// Covers writing, reading and writing again, once directly and once through JSON text.
TEST(OpenCaptionTemplateDictionary, EveryPropertySurvivesARoundTrip) {
  auto original = everyPropertyChanged();
  const auto written = original->serializedDictionary();
  // Every key carries a value other than the default one.
  const auto defaults = QBOpenCaptionTemplate().serializedDictionary();
  // This loop guards the helper. A property forgotten there would keep its default and seem to
  // survive even if it were never stored.
  for (auto it = defaults.begin(); it != defaults.end(); ++it)
    EXPECT_NE(written.value(it.key()), it.value()) << it.key().toStdString();

  auto back = read(written);
  // The style carries neither UUID nor name, so both come back empty and are copied by hand before
  // the full comparison.
  EXPECT_TRUE(back->uuid().isEmpty());
  EXPECT_TRUE(back->name().isEmpty());
  back->setUuid(original->uuid());
  back->setName(original->name());
  expectSameProperties(*back, *original);
  EXPECT_EQ(back->serializedDictionary(), written);

  // The same through JSON, where every whole number comes back as a 64-bit integer.
  const auto json = QJsonDocument(QJsonObject::fromVariantMap(written)).toJson();
  // A real that happens to be whole loses its kind on the way: the direction 90.0 is written as 90
  // and returns as an integer. The reader must accept integers for real fields.
  auto fromJson = read(QJsonDocument::fromJson(json).object().toVariantMap());
  fromJson->setUuid(original->uuid());
  fromJson->setName(original->name());
  expectSameProperties(*fromJson, *original);
}

// Starts from a template whose dependent values all differ from their sources, then links them.
// Reading back must give the source's value and not the one set before.
TEST(OpenCaptionTemplateDictionary, LinkedValuesReadBackAsTheirSources) {
  auto t = everyPropertyChanged();
  // Pointers to member functions can share one list only because these setters have the same
  // signature. A new link should be added here and to the matching list of keys below.
  for (auto set :
       {&QBOpenCaptionTemplate::setInactiveFaceLinked, &QBOpenCaptionTemplate::setInactiveOutlineLinked,
        &QBOpenCaptionTemplate::setInactiveBackgroundLinked, &QBOpenCaptionTemplate::setInactiveBackgroundBorderLinked,
        &QBOpenCaptionTemplate::setEmphasisFaceLinked, &QBOpenCaptionTemplate::setEmphasisOutlineLinked,
        &QBOpenCaptionTemplate::setEmphasisBackgroundLinked, &QBOpenCaptionTemplate::setEmphasisBackgroundBorderLinked,
        &QBOpenCaptionTemplate::setEmphasisScaleLinked, &QBOpenCaptionTemplate::setShowScaleLinked,
        &QBOpenCaptionTemplate::setHideScaleLinked, &QBOpenCaptionTemplate::setShowFadeLinked,
        &QBOpenCaptionTemplate::setHideFadeLinked})
    ((*t).*set)(true);
  const auto written = t->serializedDictionary();
  for (const char* key : {"inactive_face_color", "inactive_outline_color", "inactive_background_color",
                          "inactive_background_border_color", "emphasis_face_color", "emphasis_outline_color",
                          "emphasis_background_color", "emphasis_background_border_color"})
    EXPECT_EQ(written.value(QLatin1String(key)), QVariant(QStringLiteral("linked"))) << key;
  for (const char* key : {"emphasis_scale_y", "show_scale_y", "hide_scale_y", "show_fade_ms", "hide_fade_ms"})
    EXPECT_EQ(written.value(QLatin1String(key)), n(-1)) << key;

  // The comparisons use the source properties of t, since the map no longer holds the dependent
  // values.
  auto back = read(written);
  EXPECT_EQ(back->inactiveFaceColor(), t->faceColor());
  EXPECT_EQ(back->emphasisFaceColor(), t->faceColor());
  EXPECT_EQ(back->inactiveOutlineColor(), t->outlineColor());
  EXPECT_EQ(back->emphasisOutlineColor(), t->outlineColor());
  EXPECT_EQ(back->inactiveBackgroundColor(), t->backgroundColor());
  EXPECT_EQ(back->emphasisBackgroundColor(), t->backgroundColor());
  EXPECT_EQ(back->inactiveBackgroundBorderColor(), t->backgroundBorderColor());
  EXPECT_EQ(back->emphasisBackgroundBorderColor(), t->backgroundBorderColor());
  // This is the X scale. The 0.9 set for Y was not written, because the map held -1 in its place.
  EXPECT_DOUBLE_EQ(back->emphasisScaleY(), 1.5);
  EXPECT_DOUBLE_EQ(back->showScaleY(), 0.25);
  EXPECT_DOUBLE_EQ(back->hideScaleY(), 1.33);
  // A linked fade has no length of its own in the map, so the 67 ms set before are gone and 0 is
  // read.
  EXPECT_EQ(back->showFadeMs(), 0);
  EXPECT_EQ(back->hideFadeMs(), 0);
  EXPECT_TRUE(back->showFadeLinked());
  EXPECT_EQ(back->serializedDictionary(), written);
}

// Halves go away from zero on both sides: 14.5 becomes 15 and -14.5 becomes -15. Adding a half and
// rounding down would give -14 for the second.
TEST(OpenCaptionTemplateDictionary, WritingRoundsHalfAwayFromZeroAndLimitsColours) {
  QBOpenCaptionTemplate t;
  t.setTextSize(0.04125);    // 16.5 steps
  t.setTracking(0.005);      // 0.5 percent
  t.setWordSpacing(-0.005);  // -0.5 percent
  t.setShowRotation(14.5);
  t.setHideRotation(-14.5);
  t.setRandomizeAngle(7.4);
  t.setShadowDirection(182.25);  // directions are stored as they are
  // Channels are limited to 0 through 1 and then scaled by 255: 1.5 gives FF, -0.2 gives 00, and
  // 0.5 gives 127.5, rounded to 80 in hexadecimal. A channel that is not a number counts as 0.
  t.setFaceColor(QBColor{1.5, -0.2, 0.5, std::nan("")});
  // 0.6 is 153, or 99 in hexadecimal, 0.2 is 51, or 33, and 0.0019 is 0.48, which rounds to 00.
  t.setOutlineColor(QBColor{0.6, 0.2, 0.0019, 1});
  const auto d = t.serializedDictionary();
  EXPECT_EQ(d.value("text_size"), n(17));
  EXPECT_EQ(d.value("tracking"), n(1));
  EXPECT_EQ(d.value("word_spacing"), n(-1));
  EXPECT_EQ(d.value("show_rotation"), n(15));
  EXPECT_EQ(d.value("hide_rotation"), n(-15));
  EXPECT_EQ(d.value("randomize_angle"), n(7));
  EXPECT_EQ(d.value("shadow_direction"), QVariant(182.25));
  EXPECT_EQ(d.value("face_color"), QVariant(QStringLiteral("FF008000")));
  EXPECT_EQ(d.value("outline_color"), QVariant(QStringLiteral("993300FF")));

  auto back = read(d);
  // Storing is lossy between steps: 0.04125 went out as 17 and returns as 17/400 = 0.0425.
  EXPECT_DOUBLE_EQ(back->textSize(), 0.0425);
  EXPECT_DOUBLE_EQ(back->tracking(), 0.01);
}

// Converting a double outside the range of the integer type is undefined behaviour in C++, so the
// reader has to check the range before it casts. A refused value must act exactly like a missing
// key.
TEST(OpenCaptionTemplateDictionary, NumbersThatAreNotFiniteOrDoNotFitAreNeverCast) {
  const double inf = std::numeric_limits<double>::infinity();
  // The text "2" is not parsed and a list with one number is not unwrapped: only values of a
  // numeric kind count.
  const QVariant notNumbers[] = {
      QVariant(std::nan("")),       QVariant(inf), QVariant(-inf), QVariant(QStringLiteral("2")),
      QVariant(QVariantList{n(2)}), QVariant()};
  // The 64-bit limits lie near 9.22e18 on either side, so 9.3e18 is just outside. The largest
  // unsigned value would turn into -1 if it were reinterpreted as signed, and hold_ms would show
  // that.
  const QVariant outsideIntegers[] = {QVariant(1e300), QVariant(-9.3e18), QVariant(9.3e18),
                                      QVariant(std::numeric_limits<qulonglong>::max())};
  auto expectIntegerDefaults = [](const QVariant& value) {
    // The keys stand for different fallbacks: plain integers fall to 0, the fade and the Y scale
    // to their links, and the show curve to linear.
    auto t = read({{"display_type", value},
                   {"hold_ms", value},
                   {"show_fade_ms", value},
                   {"show_scale_y", value},
                   {"show_curve", value}});
    EXPECT_EQ(t->displayType(), 0) << value.toString().toStdString();
    EXPECT_EQ(t->holdMs(), 0);
    EXPECT_EQ(t->showFadeMs(), 0);
    EXPECT_TRUE(t->showFadeLinked());
    EXPECT_TRUE(t->showScaleLinked());
    EXPECT_DOUBLE_EQ(t->showScaleY(), 1.0);
    EXPECT_EQ(t->showCurve(), QBOpenCaptionCurveLinear);
  };
  for (const QVariant& value : notNumbers) {
    expectIntegerDefaults(value);
    // Real and boolean fields refuse the same values and keep their defaults.
    auto t = read({{"line_height", value}, {"shadow_direction", value}, {"shrink_to_fit", value}});
    EXPECT_DOUBLE_EQ(t->lineHeight(), 1.2) << value.toString().toStdString();
    EXPECT_DOUBLE_EQ(t->shadowDirection(), 135);
    EXPECT_FALSE(t->shrinkToFit());
  }
  // These are tried on integer fields alone, because a real field accepts large finite numbers.
  for (const QVariant& value : outsideIntegers) expectIntegerDefaults(value);
  // Huge but finite reals are fine where the field is a real.
  EXPECT_DOUBLE_EQ(read({{"shadow_direction", 1e300}})->shadowDirection(), 1e300);
  // An unsigned value is fine as long as it fits, so it is the value that decides and not its
  // type.
  EXPECT_EQ(read({{"hold_ms", QVariant(qulonglong(160))}})->holdMs(), 160);

  // Writing values that are not finite or that do not fit never overflows either.
  QBOpenCaptionTemplate t;
  t.setTextSize(std::nan(""));
  t.setLineHeight(inf);
  t.setTracking(-1e300);
  t.setShadowDirection(inf);
  const auto d = t.serializedDictionary();
  // Not-a-number becomes 0, while results too large for 64 bits stop at the nearest limit. An
  // infinite direction is stored as a real, where no such limit applies, and becomes 0.
  EXPECT_EQ(d.value("text_size"), n(0));
  EXPECT_EQ(d.value("line_height"), n(std::numeric_limits<qint64>::max()));
  EXPECT_EQ(d.value("tracking"), n(std::numeric_limits<qint64>::min()));
  EXPECT_EQ(d.value("shadow_direction"), QVariant(0.0));
}

TEST(OpenCaptionTemplateDictionary, ReadingNumbers) {
  // Integers are cut toward zero; booleans count as numbers; percent keys are not rounded.
  auto t = read({{"display_type", 1.9},
                 {"text_case", -0.9},
                 {"hold_ms", 160.7},
                 {"shrink_to_fit", 0.5},
                 {"hide_punctuation", true},
                 {"size_mode", true},
                 {"line_height", 42.5},
                 {"text_size", 17},
                 {"show_rotation", 14.6},
                 {"shadow_direction", 180.5}});
  // Cutting toward zero turns 1.9 into 1 and -0.9 into 0. Rounding would give 2 and -1.
  EXPECT_EQ(t->displayType(), 1);
  EXPECT_EQ(t->textCase(), 0);
  EXPECT_EQ(t->holdMs(), 160);
  // The boolean is taken from the number before any cutting: 0.5 counts as true, though it would
  // be 0 as an integer.
  EXPECT_TRUE(t->shrinkToFit());
  EXPECT_TRUE(t->hidePunctuation());
  EXPECT_EQ(t->sizeMode(), 1);
  // Fractions of a percent survive reading, 42.5 being 0.425, although writing produces whole
  // percents only.
  EXPECT_DOUBLE_EQ(t->lineHeight(), 0.425);
  EXPECT_DOUBLE_EQ(t->textSize(), 0.0425);
  EXPECT_DOUBLE_EQ(t->showRotation(), 14.6);
  EXPECT_DOUBLE_EQ(t->shadowDirection(), 180.5);
  // Values outside the panel's ranges are kept as they are.
  EXPECT_DOUBLE_EQ(read({{"text_size", 200}})->textSize(), 0.5);
  // A choice that is read may lie outside the known ones, so code that uses it can't assume a
  // listed value.
  EXPECT_EQ(read({{"display_type", 9}})->displayType(), 9);
}

// The fallback differs by key: missing show and hide curves are linear, a missing emphasis curve
// is ease.
TEST(OpenCaptionTemplateDictionary, CurvesMissingReadAsLinearButTheEmphasisCurveKeepsEase) {
  auto t = read({{"display_type", 0}});
  EXPECT_EQ(t->showCurve(), QBOpenCaptionCurveLinear);
  EXPECT_EQ(t->hideCurve(), QBOpenCaptionCurveLinear);
  EXPECT_EQ(t->emphasisCurve(), QBOpenCaptionCurveEase);
  // The text "1" is not read as the number 1, which would be ease, so it has the same effect as a
  // missing key.
  auto notNumbers = read({{"show_curve", QStringLiteral("1")}, {"hide_curve", QVariant()}});
  EXPECT_EQ(notNumbers->showCurve(), QBOpenCaptionCurveLinear);
  EXPECT_EQ(notNumbers->hideCurve(), QBOpenCaptionCurveLinear);
  // The numbers given here differ from each key's fallback, so the result can only come from the
  // map.
  auto given = read({{"show_curve", 2}, {"hide_curve", 1}, {"emphasis_curve", 0}});
  EXPECT_EQ(given->showCurve(), QBOpenCaptionCurveOvershoot);
  EXPECT_EQ(given->hideCurve(), QBOpenCaptionCurveEase);
  EXPECT_EQ(given->emphasisCurve(), QBOpenCaptionCurveLinear);
}

// One stored map with the show scale and fade expected from it. Rows are filled by position, so
// the order of the fields matters.
struct LinkCase {
  const char* what;
  QVariantMap dictionary;
  double scaleX;
  double scaleY;
  bool scaleLinked;
  qint64 fadeMs;
  // Needed beside the length, because a linked fade and a fade of 0 both read as 0 ms.
  bool fadeLinked;
};

TEST(OpenCaptionTemplateDictionary, MinusOneLinksScalesAndFades) {
  const LinkCase cases[] = {
      {"X without Y", {{"show_scale_x", 50}}, 0.5, 1.0, true, 0, true},
      {"Y -1 follows X", {{"show_scale_x", 80}, {"show_scale_y", -1}}, 0.8, 0.8, true, 0, true},
      {"any negative Y links", {{"show_scale_x", 80}, {"show_scale_y", -7}}, 0.8, 0.8, true, 0, true},
      {"Y is cut toward zero", {{"show_scale_y", 150.9}}, 1.0, 1.5, false, 0, true},
      {"Y 0 is its own value", {{"show_scale_y", 0}}, 1.0, 0.0, false, 0, true},
      {"fade -1 is linked with length 0", {{"show_fade_ms", -1}}, 1.0, 1.0, true, 0, true},
      {"fade 0 has no fade", {{"show_fade_ms", 0}}, 1.0, 1.0, true, 0, false},
      {"fade 67", {{"show_fade_ms", 67.8}}, 1.0, 1.0, true, 67, false},
      {"fade below -1 is linked", {{"show_fade_ms", -40}}, 1.0, 1.0, true, 0, true},
  };
  // Each row checks scale and fade together, so a key of one group must leave the other at its
  // defaults.
  for (const auto& c : cases) {
    auto t = read(c.dictionary);
    EXPECT_DOUBLE_EQ(t->showScaleX(), c.scaleX) << c.what;
    EXPECT_DOUBLE_EQ(t->showScaleY(), c.scaleY) << c.what;
    EXPECT_EQ(t->showScaleLinked(), c.scaleLinked) << c.what;
    EXPECT_EQ(t->showFadeMs(), c.fadeMs) << c.what;
    EXPECT_EQ(t->showFadeLinked(), c.fadeLinked) << c.what;
  }
}

// One value for face_color and what it should read as. The colour counts only in rows where read
// is true.
struct ColorCase {
  const char* what;
  QVariant value;
  bool read;  // else the fallback
  QBColor color;
};

TEST(OpenCaptionTemplateDictionary, ColourTextsOfExactlyEightHexadecimalDigits) {
  // Opaque white is the default face colour, which is what an unusable text leaves in place.
  const QBColor fallback{1, 1, 1, 1};
  // The rows with a sign, a space and a hex prefix are eight characters long, so a length check
  // alone would let them through. Each character has to be a hexadecimal digit.
  const ColorCase cases[] = {
      {"upper case", QStringLiteral("CC2A2AFF"), true, rgba(0xCC, 0x2A, 0x2A, 0xFF)},
      {"lower case", QStringLiteral("cc2a2aff"), true, rgba(0xCC, 0x2A, 0x2A, 0xFF)},
      {"opacity last", QStringLiteral("00000099"), true, QBColor{0, 0, 0, 0.6}},
      {"seven characters", QStringLiteral("CC2A2AF"), false, fallback},
      {"nine characters", QStringLiteral("CC2A2AFF0"), false, fallback},
      {"trailing non-digits", QStringLiteral("CC2A2AZZ"), false, fallback},
      {"leading non-digit", QStringLiteral("xC2A2AFF"), false, fallback},
      {"sign", QStringLiteral("+C2A2AFF"), false, fallback},
      {"spaces", QStringLiteral(" C2A2AFF"), false, fallback},
      {"hex prefix", QStringLiteral("0x2A2AFF"), false, fallback},
      {"linked", QStringLiteral("linked"), false, fallback},
      {"a number", QVariant(0xCC2A2AFF), false, fallback},
      {"empty", QStringLiteral(""), false, fallback},
      {"missing", QVariant(), false, fallback},
  };
  for (const auto& c : cases) {
    QVariantMap d;
    // An invalid value stands for a missing key here and is not inserted at all.
    if (c.value.isValid()) d.insert(QStringLiteral("face_color"), c.value);
    EXPECT_EQ(read(d)->faceColor(), c.read ? c.color : fallback) << c.what;
  }
}

// Value and link are decided separately. A colour text gives its own colour and no link, "linked"
// gives the source and a link, any other text gives the source without a link, and a value that is
// no text gives the source and keeps the link. The source has to be known first, so the result
// can't depend on the order of keys in the map.
TEST(OpenCaptionTemplateDictionary, DependentColoursAndTheirLinks) {
  // A colour text unlinks and is read.
  auto own = read({{"inactive_face_color", QStringLiteral("CC2A2AFF")}});
  EXPECT_EQ(own->inactiveFaceColor(), rgba(0xCC, 0x2A, 0x2A, 0xFF));
  EXPECT_FALSE(own->inactiveFaceLinked());

  // "linked" follows the source colour read from the same dictionary.
  auto linked = read({{"inactive_face_color", QStringLiteral("linked")}, {"face_color", QStringLiteral("91FF5AFF")}});
  EXPECT_EQ(linked->inactiveFaceColor(), rgba(0x91, 0xFF, 0x5A, 0xFF));
  EXPECT_TRUE(linked->inactiveFaceLinked());

  // A text that names no colour unlinks but falls back to the source colour.
  auto bad =
      read({{"emphasis_outline_color", QStringLiteral("7FFFFFF")}, {"outline_color", QStringLiteral("404040FF")}});
  // The text has seven digits, one too few, so the outline colour of the same map is used.
  EXPECT_EQ(bad->emphasisOutlineColor(), rgba(0x40, 0x40, 0x40, 0xFF));
  EXPECT_FALSE(bad->emphasisOutlineLinked());

  // A value that is not a text leaves the link alone.
  auto number =
      read({{"inactive_background_border_color", 5}, {"background_border_color", QStringLiteral("CCCCCCFF")}});
  EXPECT_EQ(number->inactiveBackgroundBorderColor(), rgba(0xCC, 0xCC, 0xCC, 0xFF));
  EXPECT_TRUE(number->inactiveBackgroundBorderLinked());

  // Missing dependent colours take their sources: the default background's opacity included.
  auto missing = read({});
  EXPECT_EQ(missing->emphasisBackgroundColor(), (QBColor{0, 0, 0, 0.6}));
}

// The background type sets the smallest unit allowed, so units can be raised only once it is
// known. Type 3 raises all three to the whole caption. Type 2 raises the show unit to the line,
// but the randomize unit straight to the caption. With type 0 the stored word units stay.
TEST(OpenCaptionTemplateDictionary, UnitsAreRaisedAfterReading) {
  auto caption = read({{"background_type", 3}, {"show_unit", 0}, {"hide_unit", 1}, {"randomize_unit", 0}});
  EXPECT_EQ(caption->showUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(caption->hideUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(caption->randomizeUnit(), QBOpenCaptionUnitCaption);
  auto line = read({{"background_type", 2}, {"show_unit", 0}, {"randomize_unit", 0}});
  EXPECT_EQ(line->showUnit(), QBOpenCaptionUnitLine);
  EXPECT_EQ(line->randomizeUnit(), QBOpenCaptionUnitCaption);
  auto none = read({{"background_type", 0}, {"show_unit", 0}, {"randomize_unit", 0}});
  EXPECT_EQ(none->showUnit(), QBOpenCaptionUnitWord);
  EXPECT_EQ(none->randomizeUnit(), QBOpenCaptionUnitWord);
}

TEST(OpenCaptionTemplateDictionary, FontNames) {
  EXPECT_EQ(read({{"font_name", QStringLiteral("")}})->fontName(), QStringLiteral("Helvetica-Bold"));
  EXPECT_EQ(read({{"font_name", 3}})->fontName(), QStringLiteral("Helvetica-Bold"));
  EXPECT_EQ(read({{"font_name", QStringLiteral("Anton-Regular")}})->fontName(), QStringLiteral("Anton-Regular"));
  // 256 characters is the longest name accepted. One more gives the default font and not a
  // shortened name, which could mean another font.
  const QString longest(256, QLatin1Char('F'));
  EXPECT_EQ(read({{"font_name", longest}})->fontName(), longest);
  EXPECT_EQ(read({{"font_name", longest + QLatin1Char('F')}})->fontName(), QStringLiteral("Helvetica-Bold"));
  // An empty name is written as the default font, which reads back the same.
  QBOpenCaptionTemplate t;
  t.setFontName(QString());
  EXPECT_EQ(t.serializedDictionary().value("font_name"), QVariant(QStringLiteral("Helvetica-Bold")));
}

TEST(OpenCaptionTemplateDictionary, UnknownKeysAreIgnoredAndHashesRead) {
  // Names and UUIDs in the map do not reach the template, and a format_version of 9 does not stop
  // the reading.
  auto t = read({{"uuid", QStringLiteral("X")},
                 {"name", QStringLiteral("Y")},
                 {"type", QStringLiteral("z")},
                 {"format_version", 9},
                 {"text_size", 24}});
  EXPECT_TRUE(t->uuid().isEmpty());
  EXPECT_TRUE(t->name().isEmpty());
  EXPECT_DOUBLE_EQ(t->textSize(), 0.06);
  // A QVariantHash is a different type from a QVariantMap and is accepted as well; 24/400 gives
  // 0.06.
  QVariantHash hash{{QStringLiteral("text_size"), 24}};
  EXPECT_DOUBLE_EQ(QBOpenCaptionTemplate::templateFromDictionary(hash)->textSize(), 0.06);
}

// The user form holds the name but not the UUID, which the caller passes beside the map. Whoever
// stores such a map must keep the UUID next to it.
TEST(OpenCaptionTemplateDictionary, UserTemplateForm) {
  QBOpenCaptionTemplate original;
  original.setName(QStringLiteral("Loud"));
  original.setUuid(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  original.setTextSize(0.06);
  const QVariantMap user = original.userDictionary();
  EXPECT_FALSE(user.contains(QStringLiteral("uuid")));

  auto back = QBOpenCaptionTemplate::templateFromUserDictionary(user, QStringLiteral("KEY"));
  EXPECT_EQ(back->uuid(), QStringLiteral("KEY"));
  EXPECT_EQ(back->name(), QStringLiteral("Loud"));
  EXPECT_DOUBLE_EQ(back->textSize(), 0.06);

  // A name that is not a text is dropped and not converted, so 12 does not become "12".
  QVariantMap numberName = user;
  numberName.insert(QStringLiteral("name"), 12);
  auto unnamed = QBOpenCaptionTemplate::templateFromUserDictionary(numberName, QString());
  EXPECT_EQ(unnamed->name(), QStringLiteral(""));
  EXPECT_EQ(unnamed->uuid(), QStringLiteral(""));
  // Even when the value is no map and a default template results, the UUID passed in is kept, so
  // the entry can still be found by it.
  EXPECT_EQ(QBOpenCaptionTemplate::templateFromUserDictionary(QVariant(), QStringLiteral("K"))->uuid(),
            QStringLiteral("K"));
}

}  // namespace
