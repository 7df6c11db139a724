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

// The built-ins in browser order, with the uuid and the English name each one gets. The factories
// take both from here, so a name can be looked up without reading the style.
struct BuiltIn {
  const char* uuid;
  const char* englishName;
  QBOpenCaptionTemplatePtr (*make)();
};

const BuiltIn kBuiltIns[] = {
    {"open-social-bro", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Social Bro"),
     &QBOpenCaptionTemplate::socialBroTemplate},
    {"open-red-reveal", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Red Reveal"),
     &QBOpenCaptionTemplate::redRevealTemplate},
    {"open-angled-blocks", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Angled Blocks"),
     &QBOpenCaptionTemplate::angledBlocksTemplate},
    {"open-simple-box", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Simple Box"),
     &QBOpenCaptionTemplate::simpleBoxTemplate},
    {"open-lime-twist", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Lime Twist"),
     &QBOpenCaptionTemplate::limeTwistTemplate},
    {"open-golden-glow", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Golden Glow"),
     &QBOpenCaptionTemplate::goldenGlowTemplate},
    {"open-mono-zoom", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Mono Zoom"),
     &QBOpenCaptionTemplate::monoZoomTemplate},
    {"open-retro-shadow", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Retro Shadow"),
     &QBOpenCaptionTemplate::retroShadowTemplate},
    {"open-reportage", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Reportage"),
     &QBOpenCaptionTemplate::reportageTemplate},
    {"open-pink-pill", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Pink Pill"),
     &QBOpenCaptionTemplate::pinkPillTemplate},
    {"open-fresh-karaoke", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Fresh Karaoke"),
     &QBOpenCaptionTemplate::freshKaraokeTemplate},
    {"open-blue-glow", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Blue Glow"),
     &QBOpenCaptionTemplate::blueGlowTemplate},
    {"open-waterfall", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Waterfall"),
     &QBOpenCaptionTemplate::waterfallTemplate},
    {"open-airport", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Airport"),
     &QBOpenCaptionTemplate::airportTemplate},
    {"open-push-left", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Push Left"),
     &QBOpenCaptionTemplate::pushLeftTemplate},
    {"open-ice-glow", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Ice Glow"),
     &QBOpenCaptionTemplate::iceGlowTemplate},
    {"open-scroll-down", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Scroll Down"),
     &QBOpenCaptionTemplate::scrollDownTemplate},
    {"open-banana-split", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Banana Split"),
     &QBOpenCaptionTemplate::bananaSplitTemplate},
    {"open-dreamy", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Dreamy"),
     &QBOpenCaptionTemplate::dreamyTemplate},
    {"open-ransom-note", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Ransom Note"),
     &QBOpenCaptionTemplate::ransomNoteTemplate},
    {"open-bump-down", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Bump Down"),
     &QBOpenCaptionTemplate::bumpDownTemplate},
    {"open-lightbox", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Lightbox"),
     &QBOpenCaptionTemplate::lightboxTemplate},
    {"open-basic-lines", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Basic Lines"),
     &QBOpenCaptionTemplate::basicLinesTemplate},
    {"open-basic-words", QT_TRANSLATE_NOOP("QBOpenCaptionTemplate", "Basic Words"),
     &QBOpenCaptionTemplate::basicWordsTemplate},
};

const BuiltIn* builtInWithUUID(const QString& uuid) {
  if (uuid.isEmpty()) return nullptr;
  for (const BuiltIn& builtIn : kBuiltIns)
    if (uuid == QLatin1String(builtIn.uuid)) return &builtIn;
  return nullptr;
}

// The built-in that `make` makes, read from `dictionary` with the uuid and name of its table entry.
QBOpenCaptionTemplatePtr fromTable(QBOpenCaptionTemplatePtr (*make)(), const QBOpenCaptionTemplateDictionary& dictionary) {
  for (const BuiltIn& builtIn : kBuiltIns) {
    if (builtIn.make == make) {
      return QBOpenCaptionTemplate::builtInTemplateNamed(builtInName(builtIn.englishName),
                                                         QLatin1String(builtIn.uuid), dictionary);
    }
  }
  Q_UNREACHABLE();  // every factory has its entry
  return nullptr;
}

}  // namespace

QList<QBOpenCaptionTemplatePtr> QBOpenCaptionTemplate::builtInTemplates() {
  QList<QBOpenCaptionTemplatePtr> templates;
  templates.reserve(qsizetype(std::size(kBuiltIns)));
  for (const BuiltIn& builtIn : kBuiltIns) templates.append(builtIn.make());
  return templates;
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::builtInTemplateWithUUID(const QString& uuid) {
  // Only the template asked for is made; the result is the same as searching a new list.
  const BuiltIn* builtIn = builtInWithUUID(uuid);
  return builtIn ? builtIn->make() : nullptr;
}

QString QBOpenCaptionTemplate::builtInTemplateNameWithUUID(const QString& uuid) {
  const BuiltIn* builtIn = builtInWithUUID(uuid);
  return builtIn ? builtInName(builtIn->englishName) : QString();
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
  return fromTable(&QBOpenCaptionTemplate::socialBroTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::redRevealTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::angledBlocksTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::simpleBoxTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::limeTwistTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::goldenGlowTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::monoZoomTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::retroShadowTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::reportageTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::pinkPillTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::freshKaraokeTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::blueGlowTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::waterfallTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::airportTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::pushLeftTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::iceGlowTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::scrollDownTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::bananaSplitTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::dreamyTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::ransomNoteTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::bumpDownTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::lightboxTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::basicLinesTemplate, dictionary);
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
  return fromTable(&QBOpenCaptionTemplate::basicWordsTemplate, dictionary);
}
