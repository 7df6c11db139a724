// The built-in open-caption templates. Each is the default style with a few values changed, given
// in the stored form. The dictionaries are constants made once; every request reads new templates
// from them, so whoever gets one may change it without affecting anyone else.

#include <QCoreApplication>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "QBOpenCaptionTemplate.h"

namespace {

using Entries = std::initializer_list<std::pair<const char*, QVariant>>;

QVariant n(qlonglong value) { return QVariant(value); }

// The dictionary of the default style with `entries` set.
QBOpenCaptionTemplateDictionary builtInDictionary(Entries entries) {
  QBOpenCaptionTemplateDictionary dictionary = QBOpenCaptionTemplate().serializedDictionary();
  for (const auto& [key, value] : entries) dictionary.insert(QLatin1String(key), value);
  return dictionary;
}

// The shown name: the English name, translated where a translation exists.
QString builtInName(const char* englishName) {
  return QCoreApplication::translate("QBOpenCaptionTemplate", englishName);
}

}  // namespace

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::builtInTemplateNamed(
    const QString& name, const QString& uuid, const QBOpenCaptionTemplateDictionary& dictionary) {
  auto t = templateFromDictionary(dictionary);
  t->setUuid(uuid);
  t->setName(name);
  return t;
}

namespace {

// The built-ins in browser order, with the uuid each one gets.
struct BuiltIn {
  const char* uuid;
  QBOpenCaptionTemplatePtr (*make)();
};

const BuiltIn kBuiltIns[] = {
    {"open-social-bro", &QBOpenCaptionTemplate::socialBroTemplate},
    {"open-red-reveal", &QBOpenCaptionTemplate::redRevealTemplate},
    {"open-angled-blocks", &QBOpenCaptionTemplate::angledBlocksTemplate},
    {"open-simple-box", &QBOpenCaptionTemplate::simpleBoxTemplate},
    {"open-lime-twist", &QBOpenCaptionTemplate::limeTwistTemplate},
    {"open-golden-glow", &QBOpenCaptionTemplate::goldenGlowTemplate},
    {"open-mono-zoom", &QBOpenCaptionTemplate::monoZoomTemplate},
    {"open-retro-shadow", &QBOpenCaptionTemplate::retroShadowTemplate},
    {"open-reportage", &QBOpenCaptionTemplate::reportageTemplate},
    {"open-pink-pill", &QBOpenCaptionTemplate::pinkPillTemplate},
    {"open-fresh-karaoke", &QBOpenCaptionTemplate::freshKaraokeTemplate},
    {"open-blue-glow", &QBOpenCaptionTemplate::blueGlowTemplate},
    {"open-waterfall", &QBOpenCaptionTemplate::waterfallTemplate},
    {"open-airport", &QBOpenCaptionTemplate::airportTemplate},
    {"open-push-left", &QBOpenCaptionTemplate::pushLeftTemplate},
    {"open-ice-glow", &QBOpenCaptionTemplate::iceGlowTemplate},
    {"open-scroll-down", &QBOpenCaptionTemplate::scrollDownTemplate},
    {"open-banana-split", &QBOpenCaptionTemplate::bananaSplitTemplate},
    {"open-dreamy", &QBOpenCaptionTemplate::dreamyTemplate},
    {"open-ransom-note", &QBOpenCaptionTemplate::ransomNoteTemplate},
    {"open-bump-down", &QBOpenCaptionTemplate::bumpDownTemplate},
    {"open-lightbox", &QBOpenCaptionTemplate::lightboxTemplate},
    {"open-basic-lines", &QBOpenCaptionTemplate::basicLinesTemplate},
    {"open-basic-words", &QBOpenCaptionTemplate::basicWordsTemplate},
};

}  // namespace

QList<QBOpenCaptionTemplatePtr> QBOpenCaptionTemplate::builtInTemplates() {
  QList<QBOpenCaptionTemplatePtr> templates;
  templates.reserve(qsizetype(std::size(kBuiltIns)));
  for (const BuiltIn& builtIn : kBuiltIns) templates.append(builtIn.make());
  return templates;
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::builtInTemplateWithUUID(const QString& uuid) {
  if (uuid.isEmpty()) return nullptr;
  // Only the template asked for is made; the result is the same as searching a new list.
  for (const BuiltIn& builtIn : kBuiltIns)
    if (uuid == QLatin1String(builtIn.uuid)) return builtIn.make();
  return nullptr;
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::socialBroTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(20)},
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("Poppins-ExtraBold")},
      {"text_case", n(1)},  // Uppercase
      {"face_color", QStringLiteral("FFE90AFF")},
      {"outline_width", n(10)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"highlighting_type", n(2)},  // Word, keep active
      {"inactive_face_color", QStringLiteral("CBCBCBFF")},
      {"inactive_outline_color", QStringLiteral("00000080")},
      {"hide_unit", n(1)},  // Line
      {"show_duration_ms", n(147)},
      {"hide_duration_ms", n(147)},
      {"show_fade_ms", n(67)},
      {"hide_fade_ms", n(0)},
      {"hold_ms", n(67)},
      {"show_scale_x", n(25)},
      {"hide_offset_y", n(-120)},
      {"motion_scale", n(10)},
      {"offset_blur", n(40)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Social Bro")),
                              QStringLiteral("open-social-bro"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::redRevealTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("PTSerif-Bold")},
      {"face_color", QStringLiteral("CC2A2AFF")},
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"background_type", n(3)},  // Caption
      {"background_color", QStringLiteral("FFFFFFDA")},
      {"background_corner_radius", n(25)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(30)},
      {"highlighting_type", n(2)},  // Word, keep active
      {"inactive_face_color", QStringLiteral("74747480")},
      {"inactive_outline_color", QStringLiteral("00000080")},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Red Reveal")),
                              QStringLiteral("open-red-reveal"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::angledBlocksTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(24)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"variation", n(20)},
      {"hide_punctuation", true},
      {"text_case", n(1)},  // Uppercase
      {"line_height", n(152)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"background_type", n(1)},  // Word
      {"background_color", QStringLiteral("0F4062FF")},
      {"background_corner_radius", n(30)},
      {"background_padding_horizontal", n(25)},
      {"background_padding_vertical", n(25)},
      {"inactive_face_color", QStringLiteral("FFFFFF80")},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(200)},
      {"show_offset_x", n(200)},
      {"offset_blur", n(72)},
      {"offset_axis", n(1)},  // Unit
      {"randomize_angle", n(12)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Angled Blocks")),
                              QStringLiteral("open-angled-blocks"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::simpleBoxTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("HelveticaNeue-Medium")},
      {"line_height", n(150)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"background_type", n(2)},  // Line
      {"background_corner_radius", n(25)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(18)},
      {"show_duration_ms", n(167)},
      {"hide_duration_ms", n(167)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Simple Box")),
                              QStringLiteral("open-simple-box"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::limeTwistTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"text_size", n(24)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("BebasNeue-Regular")},
      {"text_case", n(1)},  // Uppercase
      {"line_height", n(125)},
      {"face_color", QStringLiteral("91FF5AFF")},
      {"outline_width", n(4)},
      {"outline_color", QStringLiteral("357216FF")},
      {"shadow_type", n(1)},  // Drop
      {"shadow_softness", n(11)},
      {"inactive_face_color", QStringLiteral("FFFFFF80")},
      {"show_duration_ms", n(133)},
      {"hide_duration_ms", n(133)},
      {"show_fade_ms", n(67)},
      {"hide_fade_ms", n(67)},
      {"show_scale_x", n(50)},
      {"show_rotation", n(-15)},
      {"hide_scale_x", n(133)},
      {"hide_rotation", n(15)},
      {"hide_curve", n(0)},      // Linear
      {"randomize_unit", n(2)},  // Caption
      {"randomize_angle", n(8)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Lime Twist")),
                              QStringLiteral("open-lime-twist"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::goldenGlowTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(20)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("RobotoSlab-ExtraBold")},
      {"line_height", n(115)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(147)},
      {"hide_duration_ms", n(100)},
      {"show_fade_ms", n(67)},
      {"show_soft_type", n(1)},  // Glow
      {"show_soft", n(30)},
      {"show_glow_color", QStringLiteral("FFEFDAFF")},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Golden Glow")),
                              QStringLiteral("open-golden-glow"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::monoZoomTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"text_size", n(24)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("HelveticaNeue-CondensedBold")},
      {"text_case", n(1)},  // Uppercase
      {"line_height", n(125)},
      {"outline_width", n(4)},
      {"outline_color", QStringLiteral("65696DFF")},
      {"shadow_color", QStringLiteral("FFFF46FF")},
      {"inactive_face_color", QStringLiteral("FFFFFF80")},
      {"show_unit", n(0)},  // Word
      {"hide_unit", n(0)},  // Word
      {"show_duration_ms", n(200)},
      {"hide_duration_ms", n(80)},
      {"show_scale_x", n(0)},
      {"hide_scale_x", n(0)},
      {"hide_curve", n(0)},      // Linear
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Mono Zoom")),
                              QStringLiteral("open-mono-zoom"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::retroShadowTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"text_size", n(24)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("LibreFranklin-BoldItalic")},
      {"text_case", n(2)},  // Lowercase
      {"line_height", n(125)},
      {"shadow_type", n(2)},  // Block
      {"shadow_size", n(20)},
      {"shadow_softness", n(10)},
      {"shadow_color", QStringLiteral("E54646FF")},
      {"inactive_face_color", QStringLiteral("FFFFFF80")},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(200)},
      {"hide_duration_ms", n(120)},
      {"show_offset_x", n(150)},
      {"hide_curve", n(0)},  // Linear
      {"motion_horizontal", n(-50)},
      {"offset_blur", n(72)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Retro Shadow")),
                              QStringLiteral("open-retro-shadow"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::reportageTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(15)},
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("Bitter-Medium")},
      {"tracking", n(-1)},
      {"line_height", n(125)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"show_duration_ms", n(240)},
      {"hide_duration_ms", n(160)},
      {"hold_ms", n(160)},
      {"show_offset_y", n(-200)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Reportage")),
                              QStringLiteral("open-reportage"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::pinkPillTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"text_size", n(35)},
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("DINCondensed-Bold")},
      {"text_case", n(1)},  // Uppercase
      {"line_height", n(145)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"background_type", n(2)},  // Line
      {"background_color", QStringLiteral("EF48E1FF")},
      {"background_shading", n(2)},  // Darken Bottom
      {"background_corner_radius", n(35)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(25)},
      {"background_shadow_type", n(1)},  // Drop
      {"background_shadow_softness", n(30)},
      {"background_shadow_color", QStringLiteral("FFB2F8FF")},
      {"inactive_face_color", QStringLiteral("FFFFFF80")},
      {"show_duration_ms", n(60)},
      {"hide_duration_ms", n(60)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Pink Pill")),
                              QStringLiteral("open-pink-pill"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::freshKaraokeTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(24)},
      {"shrink_to_fit", true},
      {"line_height", n(145)},
      {"outline_width", n(20)},
      {"outline_color", QStringLiteral("089908FF")},
      {"shadow_color", QStringLiteral("000000B3")},
      {"background_corner_radius", n(25)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(21)},
      {"highlighting_type", n(2)},  // Word, keep active
      {"inactive_face_color", QStringLiteral("0000007F")},
      {"hide_duration_ms", n(167)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Fresh Karaoke")),
                              QStringLiteral("open-fresh-karaoke"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::blueGlowTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"text_size", n(23)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("Futura-Bold")},
      {"text_case", n(1)},  // Uppercase
      {"tracking", n(-2)},
      {"line_height", n(101)},
      {"face_color", QStringLiteral("000000BF")},
      {"outline_width", n(5)},
      {"outline_color", QStringLiteral("34FFFDFF")},
      {"shadow_type", n(1)},  // Drop
      {"shadow_softness", n(16)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("34FFFDFF")},
      {"background_corner_radius", n(25)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(21)},
      {"inactive_face_color", QStringLiteral("FFFFFF80")},
      {"emphasis_scale_x", n(100)},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(167)},
      {"hide_duration_ms", n(120)},
      {"hold_ms", n(200)},
      {"show_scale_x", n(50)},
      {"show_curve", n(2)},  // Overshoot
      {"hide_scale_x", n(8)},
      {"motion_scale", n(12)},
      {"show_soft_type", n(1)},  // Glow
      {"show_soft", n(8)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Blue Glow")),
                              QStringLiteral("open-blue-glow"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::waterfallTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(24)},
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("FiraSansCondensed-Bold")},
      {"line_height", n(130)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"emphasis_scale_x", n(100)},
      {"show_unit", n(1)},  // Line
      {"hide_unit", n(1)},  // Line
      {"show_duration_ms", n(200)},
      {"hide_duration_ms", n(200)},
      {"show_fade_ms", n(67)},
      {"hide_fade_ms", n(67)},
      {"show_offset_y", n(200)},
      {"hide_offset_y", n(-200)},
      {"offset_blur", n(35)},
      {"emphasis_glow", n(4)},
      {"emphasis_glow_color", QStringLiteral("FFED99FF")},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Waterfall")),
                              QStringLiteral("open-waterfall"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::airportTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(27)},
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("Anton-Regular")},
      {"text_case", n(1)},  // Uppercase
      {"tracking", n(-2)},
      {"line_height", n(101)},
      {"face_color", QStringLiteral("FFFF44FF")},
      {"outline_color", QStringLiteral("34FFFDFF")},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("FFFFFFFF")},
      {"background_type", n(3)},  // Caption
      {"background_color", QStringLiteral("000000FF")},
      {"background_corner_radius", n(25)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(21)},
      {"highlighting_type", n(2)},  // Word, keep active
      {"inactive_face_color", QStringLiteral("515353FF")},
      {"emphasis_scale_x", n(100)},
      {"show_duration_ms", n(167)},
      {"hold_ms", n(160)},
      {"show_scale_x", n(50)},
      {"hide_scale_x", n(8)},
      {"show_soft_type", n(1)},  // Glow
      {"show_soft", n(8)},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Airport")),
                              QStringLiteral("open-airport"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::pushLeftTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"size_mode", n(1)},     // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("ElmsSans-Medium")},
      {"tracking", n(-4)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(167)},
      {"hide_duration_ms", n(167)},
      {"show_fade_ms", n(67)},
      {"hide_fade_ms", n(67)},
      {"show_offset_x", n(101)},
      {"hide_offset_x", n(-97)},
      {"offset_blur", n(10)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Push Left")),
                              QStringLiteral("open-push-left"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::iceGlowTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(34)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("DeliciousHandrawn-Regular")},
      {"line_height", n(100)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_softness", n(13)},
      {"shadow_color", QStringLiteral("2AB7FFFF")},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(160)},
      {"show_fade_ms", n(0)},
      {"show_soft_type", n(1)},  // Glow
      {"show_soft", n(13)},
      {"show_glow_color", QStringLiteral("85D6FFFF")},
      {"randomize_unit", n(2)},  // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Ice Glow")),
                              QStringLiteral("open-ice-glow"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::scrollDownTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("PTSans-Bold")},
      {"outline_width", n(2)},
      {"outline_color", QStringLiteral("404040FF")},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"show_duration_ms", n(200)},
      {"hide_duration_ms", n(100)},
      {"show_offset_y", n(200)},
      {"hide_offset_y", n(-98)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Scroll Down")),
                              QStringLiteral("open-scroll-down"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::bananaSplitTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"text_size", n(14)},
      {"size_mode", n(1)},  // Minimum
      {"shrink_to_fit", true},
      {"fill", n(20)},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("FiraSansCondensed-BoldItalic")},
      {"text_case", n(1)},  // Uppercase
      {"face_color", QStringLiteral("FFF255FF")},
      {"outline_width", n(10)},
      {"shadow_type", n(1)},  // Drop
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"emphasis_face_color", QStringLiteral("000000FF")},
      {"emphasis_outline_color", QStringLiteral("FFF255FF")},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Banana Split")),
                              QStringLiteral("open-banana-split"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::dreamyTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("Georgia-Bold")},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"show_unit", n(0)},  // Word
      {"show_duration_ms", n(167)},
      {"hide_duration_ms", n(167)},
      {"show_fade_ms", n(0)},
      {"hide_fade_ms", n(67)},
      {"show_soft", n(30)},
      {"hide_soft", n(30)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Dreamy")),
                              QStringLiteral("open-dreamy"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::ransomNoteTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"text_size", n(20)},
      {"shrink_to_fit", true},
      {"variation", n(10)},
      {"hide_punctuation", true},
      {"font_name", QStringLiteral("Poppins-Bold")},
      {"text_case", n(1)},  // Uppercase
      {"word_spacing", n(13)},
      {"line_height", n(140)},
      {"face_color", QStringLiteral("76FFE8FF")},
      {"face_shading", n(2)},  // Darken Bottom
      {"outline_width", n(17)},
      {"outline_color", QStringLiteral("1E5688FF")},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"highlighting_type", n(2)},  // Word, keep active
      {"inactive_face_color", QStringLiteral("333333FF")},
      {"inactive_outline_color", QStringLiteral("808080FF")},
      {"hide_duration_ms", n(67)},
      {"randomize_offset", n(8)},
      {"randomize_angle", n(8)},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Ransom Note")),
                              QStringLiteral("open-ransom-note"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::bumpDownTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("AvenirNext-Bold")},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"show_duration_ms", n(200)},
      {"show_fade_ms", n(67)},
      {"show_offset_y", n(150)},
      {"show_curve", n(2)},  // Overshoot
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Bump Down")),
                              QStringLiteral("open-bump-down"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::lightboxTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"font_name", QStringLiteral("AvenirNext-DemiBold")},
      {"tracking", n(-2)},
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
      {"background_type", n(3)},  // Caption
      {"background_color", QStringLiteral("0000007F")},
      {"background_corner_radius", n(30)},
      {"background_padding_horizontal", n(30)},
      {"background_padding_vertical", n(25)},
      {"background_border_width", n(8)},
      {"background_border_color", QStringLiteral("CCCCCCFF")},
      {"highlighting_type", n(2)},  // Word, keep active
      {"randomize_unit", n(2)},     // Caption
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Lightbox")),
                              QStringLiteral("open-lightbox"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::basicLinesTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"shrink_to_fit", true},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Basic Lines")),
                              QStringLiteral("open-basic-lines"), dictionary);
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::basicWordsTemplate() {
  static const QBOpenCaptionTemplateDictionary dictionary = builtInDictionary({
      {"display_type", n(1)},  // Words
      {"size_mode", n(1)},     // Minimum
      {"shrink_to_fit", true},
      {"hide_punctuation", true},
      {"shadow_type", n(1)},  // Drop
      {"shadow_size", n(5)},
      {"shadow_softness", n(15)},
      {"shadow_direction", n(180)},
      {"shadow_color", QStringLiteral("000000B3")},
  });
  return builtInTemplateNamed(builtInName(QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Basic Words")),
                              QStringLiteral("open-basic-words"), dictionary);
}
