#include <gtest/gtest.h>

#include <QSet>

#include "TemplateTestSupport.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace {

QVariant n(qlonglong value) { return QVariant(value); }

struct BuiltIn {
  const char* uuid;
  const char* name;
  QVariantMap changed;  // the keys in which it differs from the default style, with their values
};

// In the order of the template browser.
const std::vector<BuiltIn>& expectedBuiltIns() {
  static const std::vector<BuiltIn> builtIns = {
      {"open-social-bro",
       "Social Bro",
       {{"text_size", n(20)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("Poppins-ExtraBold")},
        {"text_case", n(1)},
        {"face_color", QStringLiteral("FFE90AFF")},
        {"outline_width", n(10)},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"highlighting_type", n(2)},
        {"inactive_face_color", QStringLiteral("CBCBCBFF")},
        {"inactive_outline_color", QStringLiteral("00000080")},
        {"hide_unit", n(1)},
        {"show_duration_ms", n(147)},
        {"hide_duration_ms", n(147)},
        {"show_fade_ms", n(67)},
        {"hide_fade_ms", n(0)},
        {"hold_ms", n(67)},
        {"show_scale_x", n(25)},
        {"hide_offset_y", n(-120)},
        {"motion_scale", n(10)},
        {"offset_blur", n(40)}}},
      {"open-red-reveal",
       "Red Reveal",
       {{"shrink_to_fit", true},
        {"font_name", QStringLiteral("PTSerif-Bold")},
        {"face_color", QStringLiteral("CC2A2AFF")},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"background_type", n(3)},
        {"background_color", QStringLiteral("FFFFFFDA")},
        {"background_corner_radius", n(25)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(30)},
        {"highlighting_type", n(2)},
        {"inactive_face_color", QStringLiteral("74747480")},
        {"inactive_outline_color", QStringLiteral("00000080")},
        {"randomize_unit", n(2)}}},
      {"open-angled-blocks",
       "Angled Blocks",
       {{"text_size", n(24)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"variation", n(20)},
        {"hide_punctuation", true},
        {"text_case", n(1)},
        {"line_height", n(152)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"background_type", n(1)},
        {"background_color", QStringLiteral("0F4062FF")},
        {"background_corner_radius", n(30)},
        {"background_padding_horizontal", n(25)},
        {"background_padding_vertical", n(25)},
        {"inactive_face_color", QStringLiteral("FFFFFF80")},
        {"show_unit", n(0)},
        {"show_duration_ms", n(200)},
        {"show_offset_x", n(200)},
        {"offset_blur", n(72)},
        {"offset_axis", n(1)},
        {"randomize_angle", n(12)}}},
      {"open-simple-box",
       "Simple Box",
       {{"shrink_to_fit", true},
        {"font_name", QStringLiteral("HelveticaNeue-Medium")},
        {"line_height", n(150)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"background_type", n(2)},
        {"background_corner_radius", n(25)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(18)},
        {"show_duration_ms", n(167)},
        {"hide_duration_ms", n(167)},
        {"randomize_unit", n(2)}}},
      {"open-lime-twist",
       "Lime Twist",
       {{"display_type", n(1)},
        {"text_size", n(24)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("BebasNeue-Regular")},
        {"text_case", n(1)},
        {"line_height", n(125)},
        {"face_color", QStringLiteral("91FF5AFF")},
        {"outline_width", n(4)},
        {"outline_color", QStringLiteral("357216FF")},
        {"shadow_type", n(1)},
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
        {"hide_curve", n(0)},
        {"randomize_unit", n(2)},
        {"randomize_angle", n(8)}}},
      {"open-golden-glow",
       "Golden Glow",
       {{"text_size", n(20)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("RobotoSlab-ExtraBold")},
        {"line_height", n(115)},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"show_unit", n(0)},
        {"show_duration_ms", n(147)},
        {"hide_duration_ms", n(100)},
        {"show_fade_ms", n(67)},
        {"show_soft_type", n(1)},
        {"show_soft", n(30)},
        {"show_glow_color", QStringLiteral("FFEFDAFF")}}},
      {"open-mono-zoom",
       "Mono Zoom",
       {{"display_type", n(1)},
        {"text_size", n(24)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("HelveticaNeue-CondensedBold")},
        {"text_case", n(1)},
        {"line_height", n(125)},
        {"outline_width", n(4)},
        {"outline_color", QStringLiteral("65696DFF")},
        {"shadow_color", QStringLiteral("FFFF46FF")},
        {"inactive_face_color", QStringLiteral("FFFFFF80")},
        {"show_unit", n(0)},
        {"hide_unit", n(0)},
        {"show_duration_ms", n(200)},
        {"hide_duration_ms", n(80)},
        {"show_scale_x", n(0)},
        {"hide_scale_x", n(0)},
        {"hide_curve", n(0)},
        {"randomize_unit", n(2)}}},
      {"open-retro-shadow",
       "Retro Shadow",
       {{"display_type", n(1)},
        {"text_size", n(24)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("LibreFranklin-BoldItalic")},
        {"text_case", n(2)},
        {"line_height", n(125)},
        {"shadow_type", n(2)},
        {"shadow_size", n(20)},
        {"shadow_softness", n(10)},
        {"shadow_color", QStringLiteral("E54646FF")},
        {"inactive_face_color", QStringLiteral("FFFFFF80")},
        {"show_unit", n(0)},
        {"show_duration_ms", n(200)},
        {"hide_duration_ms", n(120)},
        {"show_offset_x", n(150)},
        {"hide_curve", n(0)},
        {"motion_horizontal", n(-50)},
        {"offset_blur", n(72)},
        {"randomize_unit", n(2)}}},
      {"open-reportage",
       "Reportage",
       {{"text_size", n(15)},
        {"shrink_to_fit", true},
        {"font_name", QStringLiteral("Bitter-Medium")},
        {"tracking", n(-1)},
        {"line_height", n(125)},
        {"shadow_type", n(1)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"show_duration_ms", n(240)},
        {"hide_duration_ms", n(160)},
        {"hold_ms", n(160)},
        {"show_offset_y", n(-200)},
        {"randomize_unit", n(2)}}},
      {"open-pink-pill",
       "Pink Pill",
       {{"display_type", n(1)},
        {"text_size", n(35)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("DINCondensed-Bold")},
        {"text_case", n(1)},
        {"line_height", n(145)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"background_type", n(2)},
        {"background_color", QStringLiteral("EF48E1FF")},
        {"background_shading", n(2)},
        {"background_corner_radius", n(35)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(25)},
        {"background_shadow_type", n(1)},
        {"background_shadow_softness", n(30)},
        {"background_shadow_color", QStringLiteral("FFB2F8FF")},
        {"inactive_face_color", QStringLiteral("FFFFFF80")},
        {"show_duration_ms", n(60)},
        {"hide_duration_ms", n(60)},
        {"randomize_unit", n(2)}}},
      {"open-fresh-karaoke",
       "Fresh Karaoke",
       {{"text_size", n(24)},
        {"shrink_to_fit", true},
        {"line_height", n(145)},
        {"outline_width", n(20)},
        {"outline_color", QStringLiteral("089908FF")},
        {"shadow_color", QStringLiteral("000000B3")},
        {"background_corner_radius", n(25)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(21)},
        {"highlighting_type", n(2)},
        {"inactive_face_color", QStringLiteral("0000007F")},
        {"hide_duration_ms", n(167)},
        {"randomize_unit", n(2)}}},
      {"open-blue-glow",
       "Blue Glow",
       {{"display_type", n(1)},
        {"text_size", n(23)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("Futura-Bold")},
        {"text_case", n(1)},
        {"tracking", n(-2)},
        {"line_height", n(101)},
        {"face_color", QStringLiteral("000000BF")},
        {"outline_width", n(5)},
        {"outline_color", QStringLiteral("34FFFDFF")},
        {"shadow_type", n(1)},
        {"shadow_softness", n(16)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("34FFFDFF")},
        {"background_corner_radius", n(25)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(21)},
        {"inactive_face_color", QStringLiteral("FFFFFF80")},
        {"emphasis_scale_x", n(100)},
        {"show_unit", n(0)},
        {"show_duration_ms", n(167)},
        {"hide_duration_ms", n(120)},
        {"hold_ms", n(200)},
        {"show_scale_x", n(50)},
        {"show_curve", n(2)},
        {"hide_scale_x", n(8)},
        {"motion_scale", n(12)},
        {"show_soft_type", n(1)},
        {"show_soft", n(8)},
        {"randomize_unit", n(2)}}},
      {"open-waterfall", "Waterfall", {{"text_size", n(24)},
                                       {"shrink_to_fit", true},
                                       {"font_name", QStringLiteral("FiraSansCondensed-Bold")},
                                       {"line_height", n(130)},
                                       {"shadow_type", n(1)},
                                       {"shadow_size", n(5)},
                                       {"shadow_softness", n(15)},
                                       {"shadow_direction", n(180)},
                                       {"shadow_color", QStringLiteral("000000B3")},
                                       {"emphasis_scale_x", n(100)},
                                       {"show_unit", n(1)},
                                       {"hide_unit", n(1)},
                                       {"show_duration_ms", n(200)},
                                       {"hide_duration_ms", n(200)},
                                       {"show_fade_ms", n(67)},
                                       {"hide_fade_ms", n(67)},
                                       {"show_offset_y", n(200)},
                                       {"hide_offset_y", n(-200)},
                                       {"offset_blur", n(35)},
                                       {"emphasis_glow", n(4)},
                                       {"emphasis_glow_color", QStringLiteral("FFED99FF")}}},
      {"open-airport",
       "Airport",
       {{"text_size", n(27)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("Anton-Regular")},
        {"text_case", n(1)},
        {"tracking", n(-2)},
        {"line_height", n(101)},
        {"face_color", QStringLiteral("FFFF44FF")},
        {"outline_color", QStringLiteral("34FFFDFF")},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("FFFFFFFF")},
        {"background_type", n(3)},
        {"background_color", QStringLiteral("000000FF")},
        {"background_corner_radius", n(25)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(21)},
        {"highlighting_type", n(2)},
        {"inactive_face_color", QStringLiteral("515353FF")},
        {"emphasis_scale_x", n(100)},
        {"show_duration_ms", n(167)},
        {"hold_ms", n(160)},
        {"show_scale_x", n(50)},
        {"hide_scale_x", n(8)},
        {"show_soft_type", n(1)},
        {"show_soft", n(8)},
        {"randomize_unit", n(2)}}},
      {"open-push-left",
       "Push Left",
       {{"display_type", n(1)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("ElmsSans-Medium")},
        {"tracking", n(-4)},
        {"shadow_type", n(1)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"show_unit", n(0)},
        {"show_duration_ms", n(167)},
        {"hide_duration_ms", n(167)},
        {"show_fade_ms", n(67)},
        {"hide_fade_ms", n(67)},
        {"show_offset_x", n(101)},
        {"hide_offset_x", n(-97)},
        {"offset_blur", n(10)}}},
      {"open-ice-glow",
       "Ice Glow",
       {{"text_size", n(34)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"font_name", QStringLiteral("DeliciousHandrawn-Regular")},
        {"line_height", n(100)},
        {"shadow_type", n(1)},
        {"shadow_softness", n(13)},
        {"shadow_color", QStringLiteral("2AB7FFFF")},
        {"show_unit", n(0)},
        {"show_duration_ms", n(160)},
        {"show_fade_ms", n(0)},
        {"show_soft_type", n(1)},
        {"show_soft", n(13)},
        {"show_glow_color", QStringLiteral("85D6FFFF")},
        {"randomize_unit", n(2)}}},
      {"open-scroll-down",
       "Scroll Down",
       {{"shrink_to_fit", true},
        {"font_name", QStringLiteral("PTSans-Bold")},
        {"outline_width", n(2)},
        {"outline_color", QStringLiteral("404040FF")},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"show_duration_ms", n(200)},
        {"hide_duration_ms", n(100)},
        {"show_offset_y", n(200)},
        {"hide_offset_y", n(-98)}}},
      {"open-banana-split",
       "Banana Split",
       {{"display_type", n(1)},
        {"text_size", n(14)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"fill", n(20)},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("FiraSansCondensed-BoldItalic")},
        {"text_case", n(1)},
        {"face_color", QStringLiteral("FFF255FF")},
        {"outline_width", n(10)},
        {"shadow_type", n(1)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"emphasis_face_color", QStringLiteral("000000FF")},
        {"emphasis_outline_color", QStringLiteral("FFF255FF")}}},
      {"open-dreamy",
       "Dreamy",
       {{"shrink_to_fit", true},
        {"font_name", QStringLiteral("Georgia-Bold")},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"show_unit", n(0)},
        {"show_duration_ms", n(167)},
        {"hide_duration_ms", n(167)},
        {"show_fade_ms", n(0)},
        {"hide_fade_ms", n(67)},
        {"show_soft", n(30)},
        {"hide_soft", n(30)}}},
      {"open-ransom-note",
       "Ransom Note",
       {{"text_size", n(20)},
        {"shrink_to_fit", true},
        {"variation", n(10)},
        {"hide_punctuation", true},
        {"font_name", QStringLiteral("Poppins-Bold")},
        {"text_case", n(1)},
        {"word_spacing", n(13)},
        {"line_height", n(140)},
        {"face_color", QStringLiteral("76FFE8FF")},
        {"face_shading", n(2)},
        {"outline_width", n(17)},
        {"outline_color", QStringLiteral("1E5688FF")},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"highlighting_type", n(2)},
        {"inactive_face_color", QStringLiteral("333333FF")},
        {"inactive_outline_color", QStringLiteral("808080FF")},
        {"hide_duration_ms", n(67)},
        {"randomize_offset", n(8)},
        {"randomize_angle", n(8)}}},
      {"open-bump-down",
       "Bump Down",
       {{"shrink_to_fit", true},
        {"font_name", QStringLiteral("AvenirNext-Bold")},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"show_duration_ms", n(200)},
        {"show_fade_ms", n(67)},
        {"show_offset_y", n(150)},
        {"show_curve", n(2)}}},
      {"open-lightbox",
       "Lightbox",
       {{"shrink_to_fit", true},
        {"font_name", QStringLiteral("AvenirNext-DemiBold")},
        {"tracking", n(-2)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")},
        {"background_type", n(3)},
        {"background_color", QStringLiteral("0000007F")},
        {"background_corner_radius", n(30)},
        {"background_padding_horizontal", n(30)},
        {"background_padding_vertical", n(25)},
        {"background_border_width", n(8)},
        {"background_border_color", QStringLiteral("CCCCCCFF")},
        {"highlighting_type", n(2)},
        {"randomize_unit", n(2)}}},
      {"open-basic-lines",
       "Basic Lines",
       {{"shrink_to_fit", true},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")}}},
      {"open-basic-words",
       "Basic Words",
       {{"display_type", n(1)},
        {"size_mode", n(1)},
        {"shrink_to_fit", true},
        {"hide_punctuation", true},
        {"shadow_type", n(1)},
        {"shadow_size", n(5)},
        {"shadow_softness", n(15)},
        {"shadow_direction", n(180)},
        {"shadow_color", QStringLiteral("000000B3")}}},
  };
  return builtIns;
}

TEST(OpenCaptionBuiltInTemplates, TwentyFourInBrowserOrderWithUUIDsAndNames) {
  const auto templates = QBOpenCaptionTemplate::builtInTemplates();
  ASSERT_EQ(templates.size(), 24);
  ASSERT_EQ(expectedBuiltIns().size(), 24u);
  for (int i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i]->uuid(), QLatin1String(expectedBuiltIns()[i].uuid)) << i;
    EXPECT_EQ(templates[i]->name(), QLatin1String(expectedBuiltIns()[i].name)) << i;
  }
}

TEST(OpenCaptionBuiltInTemplates, EachDiffersFromTheDefaultInExactlyItsListedKeys) {
  const auto defaults = QBOpenCaptionTemplate().serializedDictionary();
  const auto templates = QBOpenCaptionTemplate::builtInTemplates();
  for (int i = 0; i < templates.size(); ++i) {
    const BuiltIn& expected = expectedBuiltIns()[i];
    const auto written = templates[i]->serializedDictionary();
    ASSERT_EQ(written.keys(), defaults.keys()) << expected.uuid;
    QStringList differing;
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
      if (written.value(it.key()) != it.value()) differing << it.key();
    QStringList listed = expected.changed.keys();
    differing.sort();
    listed.sort();
    EXPECT_EQ(differing, listed) << expected.uuid;
    for (auto it = expected.changed.begin(); it != expected.changed.end(); ++it)
      EXPECT_EQ(written.value(it.key()), it.value()) << expected.uuid << " " << it.key().toStdString();
    // Reading the written form changes nothing: no unit is raised in any built-in.
    EXPECT_EQ(QBOpenCaptionTemplate::templateFromDictionary(written)->serializedDictionary(), written) << expected.uuid;
  }
}

TEST(OpenCaptionBuiltInTemplates, EveryRequestMakesNewTemplates) {
  const auto first = QBOpenCaptionTemplate::builtInTemplates();
  const auto second = QBOpenCaptionTemplate::builtInTemplates();
  QSet<const QBOpenCaptionTemplate*> seen;
  for (int i = 0; i < first.size(); ++i) {
    EXPECT_NE(first[i], second[i]);
    EXPECT_EQ(first[i]->serializedDictionary(), second[i]->serializedDictionary());
    seen.insert(first[i].get());
  }
  EXPECT_EQ(seen.size(), 24);

  // Changing what one caller got changes nothing for the next one.
  auto social = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  const auto untouched = social->serializedDictionary();
  social->setTextSize(0.2);
  social->setName(QStringLiteral("Changed"));
  social->setFaceColor(QBColor{0, 0, 1, 1});
  auto again = QBOpenCaptionTemplate::socialBroTemplate();
  EXPECT_NE(again, social);
  EXPECT_EQ(again->serializedDictionary(), untouched);
  EXPECT_EQ(again->name(), QStringLiteral("Social Bro"));
  EXPECT_EQ(QBOpenCaptionTemplate::builtInTemplates().first()->serializedDictionary(), untouched);
}

TEST(OpenCaptionBuiltInTemplates, LookupByUUIDIsExact) {
  for (const BuiltIn& expected : expectedBuiltIns()) {
    auto found = QBOpenCaptionTemplate::builtInTemplateWithUUID(QLatin1String(expected.uuid));
    ASSERT_TRUE(found) << expected.uuid;
    EXPECT_EQ(found->uuid(), QLatin1String(expected.uuid));
    EXPECT_EQ(found->name(), QLatin1String(expected.name));
  }
  auto social = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  ASSERT_TRUE(social);
  EXPECT_EQ(social->name(), QStringLiteral("Social Bro"));
  auto words = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-basic-words"));
  ASSERT_TRUE(words);
  EXPECT_EQ(words->name(), QStringLiteral("Basic Words"));
  for (const QString& uuid :
       {QStringLiteral("Open-Social-Bro"), QStringLiteral("OPEN-SOCIAL-BRO"), QString(), QStringLiteral(""),
        QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QStringLiteral("open-social-bro ")})
    EXPECT_FALSE(QBOpenCaptionTemplate::builtInTemplateWithUUID(uuid)) << uuid.toStdString();
}

TEST(OpenCaptionBuiltInTemplates, NamedOperationsMatchTheList) {
  const QList<QBOpenCaptionTemplatePtr> named = {
      QBOpenCaptionTemplate::socialBroTemplate(),    QBOpenCaptionTemplate::redRevealTemplate(),
      QBOpenCaptionTemplate::angledBlocksTemplate(), QBOpenCaptionTemplate::simpleBoxTemplate(),
      QBOpenCaptionTemplate::limeTwistTemplate(),    QBOpenCaptionTemplate::goldenGlowTemplate(),
      QBOpenCaptionTemplate::monoZoomTemplate(),     QBOpenCaptionTemplate::retroShadowTemplate(),
      QBOpenCaptionTemplate::reportageTemplate(),    QBOpenCaptionTemplate::pinkPillTemplate(),
      QBOpenCaptionTemplate::freshKaraokeTemplate(), QBOpenCaptionTemplate::blueGlowTemplate(),
      QBOpenCaptionTemplate::waterfallTemplate(),    QBOpenCaptionTemplate::airportTemplate(),
      QBOpenCaptionTemplate::pushLeftTemplate(),     QBOpenCaptionTemplate::iceGlowTemplate(),
      QBOpenCaptionTemplate::scrollDownTemplate(),   QBOpenCaptionTemplate::bananaSplitTemplate(),
      QBOpenCaptionTemplate::dreamyTemplate(),       QBOpenCaptionTemplate::ransomNoteTemplate(),
      QBOpenCaptionTemplate::bumpDownTemplate(),     QBOpenCaptionTemplate::lightboxTemplate(),
      QBOpenCaptionTemplate::basicLinesTemplate(),   QBOpenCaptionTemplate::basicWordsTemplate(),
  };
  const auto list = QBOpenCaptionTemplate::builtInTemplates();
  ASSERT_EQ(named.size(), list.size());
  for (int i = 0; i < list.size(); ++i) {
    EXPECT_EQ(named[i]->uuid(), list[i]->uuid());
    expectSameProperties(*named[i], *list[i]);
  }
}

TEST(OpenCaptionBuiltInTemplates, SocialBroAndBasicLinesAsRead) {
  auto social = QBOpenCaptionTemplate::socialBroTemplate();
  EXPECT_EQ(social->showUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(social->hideUnit(), QBOpenCaptionUnitLine);
  EXPECT_EQ(social->hideFadeMs(), 0);
  EXPECT_FALSE(social->hideFadeLinked());
  EXPECT_EQ(social->showFadeMs(), 67);
  EXPECT_FALSE(social->showFadeLinked());
  EXPECT_EQ(social->inactiveFaceColor(), (QBColor{0xCB / 255.0, 0xCB / 255.0, 0xCB / 255.0, 1}));
  EXPECT_FALSE(social->inactiveFaceLinked());
  EXPECT_TRUE(social->emphasisFaceLinked());
  EXPECT_DOUBLE_EQ(social->showScaleX(), 0.25);
  EXPECT_DOUBLE_EQ(social->showScaleY(), 0.25);
  EXPECT_TRUE(social->showScaleLinked());
  EXPECT_EQ(social->showCurve(), QBOpenCaptionCurveEase);

  auto lines = QBOpenCaptionTemplate::basicLinesTemplate();
  auto expected = QBOpenCaptionTemplate::create();
  expected->setUuid(QStringLiteral("open-basic-lines"));
  expected->setName(QStringLiteral("Basic Lines"));
  expected->setShrinkToFit(true);
  expected->setShadowType(QBOpenCaptionShadowTypeDrop);
  expected->setShadowSize(0.05);
  expected->setShadowSoftness(0.15);
  expected->setShadowDirection(180);
  expected->setShadowColor(QBColor{0, 0, 0, 0xB3 / 255.0});
  expectSameProperties(*lines, *expected);
}

TEST(OpenCaptionDefaultTemplate, LookupAndDefault) {
  EXPECT_EQ(QBCaptionsDefaultOpenTemplateUUIDRegisteredValue, QStringLiteral("open-social-bro"));

  auto saved = QBOpenCaptionTemplate::create();
  saved->setUuid(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  saved->setName(QStringLiteral("Mine"));
  saved->setTextSize(0.06);
  const QList<QBOpenCaptionTemplatePtr> savedList = {saved};

  // The registered default is Social Bro; a built-in's uuid finds that built-in.
  EXPECT_EQ(
      opencaptions::defaultOpenCaptionTemplate(QBCaptionsDefaultOpenTemplateUUIDRegisteredValue, savedList)->uuid(),
      QStringLiteral("open-social-bro"));
  EXPECT_EQ(opencaptions::defaultOpenCaptionTemplate(QStringLiteral("open-reportage"), savedList)->name(),
            QStringLiteral("Reportage"));

  // A saved template is handed out as a copy.
  auto mine = opencaptions::defaultOpenCaptionTemplate(saved->uuid(), savedList);
  ASSERT_TRUE(mine);
  EXPECT_NE(mine, saved);
  expectSameProperties(*mine, *saved);

  // A default that names a template since deleted, or nothing at all, falls back to Social Bro.
  for (const QString& uuid : {QStringLiteral("DELETEDDELETEDDELETEDDELETED0000"), QString()}) {
    auto fallback = opencaptions::defaultOpenCaptionTemplate(uuid, savedList);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->uuid(), QStringLiteral("open-social-bro"));
  }
  EXPECT_FALSE(opencaptions::openCaptionTemplateWithUUID(QString(), savedList));
  EXPECT_FALSE(opencaptions::openCaptionTemplateWithUUID(QStringLiteral("nothing"), savedList));
  EXPECT_FALSE(opencaptions::openCaptionTemplateWithUUID(saved->uuid().toLower(), savedList));
}

TEST(OpenCaptionDefaultTemplate, NameLookupAgreesWithTheFullLookup) {
  auto saved = QBOpenCaptionTemplate::create();
  saved->setUuid(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  saved->setName(QStringLiteral("Mine"));
  auto savedWithBuiltInUUID = QBOpenCaptionTemplate::create();  // a built-in's uuid wins over a saved one
  savedWithBuiltInUUID->setUuid(QStringLiteral("open-dreamy"));
  savedWithBuiltInUUID->setName(QStringLiteral("Not Dreamy"));
  const QList<QBOpenCaptionTemplatePtr> savedList = {nullptr, savedWithBuiltInUUID, saved};

  QStringList uuids = {saved->uuid(), saved->uuid().toLower(), QStringLiteral("nothing"), QString(),
                       QStringLiteral("OPEN-SOCIAL-BRO")};
  for (const auto& builtIn : QBOpenCaptionTemplate::builtInTemplates()) uuids.append(builtIn->uuid());
  for (const QString& uuid : uuids) {
    const auto full = opencaptions::openCaptionTemplateWithUUID(uuid, savedList);
    const std::optional<QString> name = opencaptions::openCaptionTemplateNameWithUUID(uuid, savedList);
    ASSERT_EQ(name.has_value(), full != nullptr) << uuid.toStdString();
    if (full) {
      EXPECT_EQ(*name, full->name()) << uuid.toStdString();
    }
  }
  // The saved lookup hands out the listed object itself.
  EXPECT_EQ(opencaptions::savedOpenCaptionTemplateWithUUID(saved->uuid(), savedList), saved);
  EXPECT_FALSE(opencaptions::savedOpenCaptionTemplateWithUUID(QString(), savedList));
}

}  // namespace
