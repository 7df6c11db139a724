/*
 * Holds the fixed tables that tie a control's action or tag to a template property, and the
 * arithmetic between a control's number and the value stored. A caller finds a row with
 * handlerForAction, passes the control's value through convertedValue, and can then compare and
 * store it with templateNumber, sameValue and setTemplateNumber. Colours go by tag instead: a slot
 * carries its own getter and setter, and a link names two slots by their tags. The tables are
 * local statics built on first use and not changed afterwards, so the row pointers handed out stay
 * valid while the program runs. Unknown actions, tags and property names are answered with null,
 * an empty string, no value or false.
 */
#include "OpenCaptionStyleHandlerTable.h"

#include "model/QBModelFwd.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace openCaptionStyle {

namespace {

using C = Conversion;
using K = HandlerKind;
using T = ApplyTier;

// Builds a row by position, so the order in the braces must match the members of Handler. The tier
// stands before the three flags here but last in the struct, which lets a row leave out trailing
// flags. A row that needs only the last flag still has to spell out the first two, as
// captionShadowTypeChanged does with false, false, true.
Handler h(const char* action, const char* property, C conversion, const char* name, K kind, T tier, bool notice = false,
          bool timing = false, bool rule = false) {
  return Handler{QString::fromLatin1(action), QString::fromLatin1(property), conversion, QString::fromUtf8(name), kind,
                 notice,  timing, rule, tier};
}

// The flags the generic handlers read and write as numbers (0 and 1).
using FlagGetter = bool (QBOpenCaptionTemplate::*)() const;
using FlagSetter = void (QBOpenCaptionTemplate::*)(bool);
// Maps a property name to the pair of member functions that read and write it. A bool property
// that a generic handler row names needs an entry here unless the integer or number helpers know
// it, otherwise templateNumber finds no value and setTemplateNumber returns false.
const QHash<QString, std::pair<FlagGetter, FlagSetter>>& flagProperties() {
  static const QHash<QString, std::pair<FlagGetter, FlagSetter>> flags{
      {QStringLiteral("shrinkToFit"), {&QBOpenCaptionTemplate::shrinkToFit, &QBOpenCaptionTemplate::setShrinkToFit}},
      {QStringLiteral("hidePunctuation"),
       {&QBOpenCaptionTemplate::hidePunctuation, &QBOpenCaptionTemplate::setHidePunctuation}},
  };
  return flags;
}

// Fills a slot by position. The property argument serves twice, as the text of the name and as the
// getter that is called, so the two cannot drift apart. The lambdas capture nothing, which is what
// lets them convert to the plain function pointers that ColourSlot stores.
#define NIVORA_COLOUR(tag, property, setter, name)                                                   \
  ColourSlot {                                                                                       \
    tag, #property, name, [](const QBOpenCaptionTemplate& t) { return t.property(); },               \
        [](QBOpenCaptionTemplate& t, const QBColor& c) { t.setter(c); }                              \
  }

// Each row must stand at the index equal to its tag, because colourSlotForTag indexes the array
// instead of searching it. A new colour goes at the end with the next tag, and the array size
// grows in both places. A size larger than the number of rows would leave slots with tag -1 and
// null getters and setters.
const std::array<ColourSlot, 17>& colourSlots() {
  static const std::array<ColourSlot, 17> table{
      NIVORA_COLOUR(0, faceColor, setFaceColor, "Text Color"),
      NIVORA_COLOUR(1, outlineColor, setOutlineColor, "Outline Color"),
      NIVORA_COLOUR(2, backgroundColor, setBackgroundColor, "Background Color"),
      NIVORA_COLOUR(3, shadowColor, setShadowColor, "Shadow Color"),
      NIVORA_COLOUR(4, inactiveFaceColor, setInactiveFaceColor, "Inactive Text Color"),
      NIVORA_COLOUR(5, inactiveOutlineColor, setInactiveOutlineColor, "Inactive Outline Color"),
      NIVORA_COLOUR(6, inactiveBackgroundColor, setInactiveBackgroundColor, "Inactive Background Color"),
      NIVORA_COLOUR(7, emphasisFaceColor, setEmphasisFaceColor, "Emphasis Text Color"),
      NIVORA_COLOUR(8, emphasisOutlineColor, setEmphasisOutlineColor, "Emphasis Outline Color"),
      NIVORA_COLOUR(9, emphasisBackgroundColor, setEmphasisBackgroundColor, "Emphasis Background Color"),
      NIVORA_COLOUR(10, backgroundBorderColor, setBackgroundBorderColor, "Border Color"),
      NIVORA_COLOUR(11, inactiveBackgroundBorderColor, setInactiveBackgroundBorderColor, "Inactive Border Color"),
      NIVORA_COLOUR(12, emphasisBackgroundBorderColor, setEmphasisBackgroundBorderColor, "Emphasis Border Color"),
      NIVORA_COLOUR(13, backgroundShadowColor, setBackgroundShadowColor, "Background Shadow Color"),
      NIVORA_COLOUR(14, showGlowColor, setShowGlowColor, "Show Glow Color"),
      NIVORA_COLOUR(15, hideGlowColor, setHideGlowColor, "Hide Glow Color"),
      NIVORA_COLOUR(16, emphasisGlowColor, setEmphasisGlowColor, "Emphasis Glow Color"),
  };
  return table;
}

#undef NIVORA_COLOUR

// The last two arguments are colour slot tags: first the colour that is written on unlinking, then
// the one it is copied from. The flag's getter and setter are wrapped in lambdas without captures,
// as ColourLink keeps function pointers.
#define NIVORA_LINK(tag, flag, setter, dependent, source)                                                          \
  ColourLink {                                                                                                     \
    tag, [](const QBOpenCaptionTemplate& t) { return t.flag(); }, [](QBOpenCaptionTemplate& t, bool v) { t.setter(v); }, \
        dependent, source                                                                                          \
  }

// The inactive links carry the tags of the colours they follow, the emphasis links those of their
// own emphasis colours.
const std::array<ColourLink, 8>& colourLinks() {
  // The tags here are neither in order nor without gaps, so this table is searched by tag and
  // never indexed. Tag 10 is the inactive border link: unlinking writes colour 11 from colour 10.
  // Tag 7 is an emphasis link, whose own tag is also the colour written, taken from colour 0. Both
  // numbers must be tags that colourSlots() has.
  static const std::array<ColourLink, 8> links{
      NIVORA_LINK(0, inactiveFaceLinked, setInactiveFaceLinked, 4, 0),
      NIVORA_LINK(1, inactiveOutlineLinked, setInactiveOutlineLinked, 5, 1),
      NIVORA_LINK(2, inactiveBackgroundLinked, setInactiveBackgroundLinked, 6, 2),
      NIVORA_LINK(10, inactiveBackgroundBorderLinked, setInactiveBackgroundBorderLinked, 11, 10),
      NIVORA_LINK(7, emphasisFaceLinked, setEmphasisFaceLinked, 7, 0),
      NIVORA_LINK(8, emphasisOutlineLinked, setEmphasisOutlineLinked, 8, 1),
      NIVORA_LINK(9, emphasisBackgroundLinked, setEmphasisBackgroundLinked, 9, 2),
      NIVORA_LINK(12, emphasisBackgroundBorderLinked, setEmphasisBackgroundBorderLinked, 12, 10),
  };
  return links;
}

#undef NIVORA_LINK

// Every row with an empty property is of kind Rule, since the generic kinds need a name to read
// and write; captionFontFamilyChanged is a Rule that names one all the same. Two rows may share a
// property, as the font family and font face do, but an action must appear once, because the
// lookup is keyed by it. The two duration and two fade rows are the ones that set all three flags,
// while Hold sets the notice alone. The %1 in the link row's name is the place for the colour's
// name.
std::vector<Handler> makeTable() {
  // clang-format off
  return {
      h("captionMaxLinesChanged", "", C::Tag, "Max Lines", K::Rule, T::Layout),
      h("captionTextSizeChanged", "textSize", C::FourHundredths, "Text Size", K::Scratch, T::Layout),
      h("captionSizeModeChanged", "sizeMode", C::Tag, "Size Mode", K::Pick, T::Restyle),
      h("captionShrinkToFitChanged", "shrinkToFit", C::Check, "Shrink to Fit", K::Pick, T::Retime),
      h("captionFillChanged", "fillFraction", C::Hundredths, "Fill", K::Live, T::Restyle),
      h("captionHidePunctuationChanged", "hidePunctuation", C::Check, "Hide Punctuation", K::Pick, T::Layout),
      h("captionTextCaseChanged", "textCase", C::Tag, "Text Case", K::Pick, T::Layout),
      h("captionFontFamilyChanged", "fontName", C::Text, "Font", K::Rule, T::Layout),
      h("captionFontFaceChanged", "fontName", C::Text, "Font Face", K::Pick, T::Layout),
      h("captionVariationChanged", "variationFraction", C::Hundredths, "Variation", K::Scratch, T::Layout),
      h("captionRandomizeUnitChanged", "randomizeUnit", C::Tag, "Randomize Unit", K::Pick, T::Restyle),
      h("captionRandomizeOffsetChanged", "randomizeOffset", C::Hundredths, "Randomize Offset", K::Final, T::Restyle),
      h("captionRandomizeAngleChanged", "randomizeAngle", C::Degrees, "Randomize Angle", K::Final, T::Restyle),
      h("captionOutlineWidthChanged", "outlineWidth", C::Hundredths, "Outline Width", K::Scratch, T::Layout),
      h("captionTrackingChanged", "tracking", C::Hundredths, "Tracking", K::Scratch, T::Layout),
      h("captionWordSpacingChanged", "wordSpacing", C::Hundredths, "Word Spacing", K::Scratch, T::Layout),
      h("captionLineSpacingChanged", "lineHeight", C::Hundredths, "Line Spacing", K::Live, T::Restyle),
      h("captionShadowTypeChanged", "shadowType", C::Tag, "Shadow Type", K::Pick, T::Restyle, false, false, true),
      h("captionTextShadingChanged", "faceShading", C::Tag, "Text Shading", K::Pick, T::Restyle),
      h("captionBackgroundShadingChanged", "backgroundShading", C::Tag, "Background Shading", K::Pick, T::Restyle),
      h("captionBackgroundTypeChanged", "backgroundType", C::Tag, "Background Type", K::Pick, T::Layout, false, false, true),
      h("captionBackgroundCornerRadiusChanged", "backgroundCornerRadius", C::Hundredths, "Corner Radius", K::Live, T::Restyle),
      h("captionBackgroundPaddingHorizontalChanged", "backgroundPaddingHorizontal", C::Hundredths, "Horizontal Padding", K::Scratch, T::Layout),
      h("captionBackgroundPaddingVerticalChanged", "backgroundPaddingVertical", C::Hundredths, "Vertical Padding", K::Scratch, T::Restyle),
      h("captionBackgroundBorderWidthChanged", "backgroundBorderWidth", C::Hundredths, "Border Width", K::Live, T::Restyle),
      h("captionShadowSizeChanged", "shadowSize", C::Hundredths, "Shadow Size", K::Live, T::Restyle),
      h("captionShadowSoftnessChanged", "shadowSoftness", C::Hundredths, "Shadow Softness", K::Live, T::Restyle),
      h("captionShadowDirectionChanged", "shadowDirection", C::Degrees, "Shadow Direction", K::Live, T::Restyle),
      h("captionBackgroundShadowTypeChanged", "backgroundShadowType", C::Tag, "Background Shadow Type", K::Pick, T::Restyle, false, false, true),
      h("captionBackgroundShadowSizeChanged", "backgroundShadowSize", C::Hundredths, "Background Shadow Size", K::Live, T::Restyle),
      h("captionBackgroundShadowSoftnessChanged", "backgroundShadowSoftness", C::Hundredths, "Background Shadow Softness", K::Live, T::Restyle),
      h("captionBackgroundShadowDirectionChanged", "backgroundShadowDirection", C::Degrees, "Background Shadow Direction", K::Live, T::Restyle),
      h("captionColorChanged", "", C::Colour, "", K::Rule, T::Restyle),
      h("captionHighlightingTypeChanged", "highlightingType", C::Tag, "Highlighting", K::Pick, T::RetimeAroundKeepActive),
      h("captionColorLinkChanged", "", C::State, "%1 Link", K::Rule, T::Restyle),
      h("captionInactiveOpacityChanged", "inactiveOpacity", C::Hundredths, "Inactive Opacity", K::Live, T::Restyle),
      h("captionHighlightingAdvancedChanged", "", C::State, "Advanced Highlighting", K::Rule, T::Restyle),
      h("captionShowUnitChanged", "showUnit", C::Tag, "Show Unit", K::Pick, T::Retime, true),
      h("captionHideUnitChanged", "hideUnit", C::Tag, "Hide Unit", K::Pick, T::Retime, true),
      h("captionShowDurationChanged", "showDurationMs", C::TransitionFrames, "Show Duration", K::Final, T::Retime, true, true, true),
      h("captionHideDurationChanged", "hideDurationMs", C::TransitionFrames, "Hide Duration", K::Final, T::Retime, true, true, true),
      h("captionShowFadeChanged", "showFadeMs", C::TransitionFrames, "Show Fade", K::Final, T::Retime, true, true, true),
      h("captionHideFadeChanged", "hideFadeMs", C::TransitionFrames, "Hide Fade", K::Final, T::Retime, true, true, true),
      h("captionFadeLinkChanged", "", C::State, "", K::Rule, T::Retime, true),
      h("captionHoldChanged", "holdMs", C::Frames, "Hold", K::Final, T::Retime, true),
      h("captionShowCurveChanged", "showCurve", C::Tag, "Show Curve", K::Pick, T::Restyle, true),
      h("captionShowOffsetXChanged", "showOffsetX", C::Hundredths, "Show Offset X", K::Final, T::Restyle, true),
      h("captionShowOffsetYChanged", "showOffsetY", C::Hundredths, "Show Offset Y", K::Final, T::Restyle, true),
      h("captionShowScaleXChanged", "showScaleX", C::Hundredths, "Show Scale X", K::Final, T::Restyle, true),
      h("captionShowScaleYChanged", "showScaleY", C::Hundredths, "Show Scale Y", K::Final, T::Restyle, true),
      h("captionShowRotationChanged", "showRotation", C::Degrees, "Show Rotation", K::Final, T::Restyle, true),
      h("captionHideCurveChanged", "hideCurve", C::Tag, "Hide Curve", K::Pick, T::Restyle, true),
      h("captionHideOffsetXChanged", "hideOffsetX", C::Hundredths, "Hide Offset X", K::Final, T::Restyle, true),
      h("captionHideOffsetYChanged", "hideOffsetY", C::Hundredths, "Hide Offset Y", K::Final, T::Restyle, true),
      h("captionHideScaleXChanged", "hideScaleX", C::Hundredths, "Hide Scale X", K::Final, T::Restyle, true),
      h("captionHideScaleYChanged", "hideScaleY", C::Hundredths, "Hide Scale Y", K::Final, T::Restyle, true),
      h("captionScaleLinkChanged", "", C::State, "", K::Rule, T::Restyle, true),
      h("buttonPressedResetCaptionScale", "", C::None, "", K::Rule, T::Restyle),
      h("captionHideRotationChanged", "hideRotation", C::Degrees, "Hide Rotation", K::Final, T::Restyle, true),
      h("captionOffsetAxisChanged", "offsetAxis", C::Tag, "Offset Axis", K::Pick, T::Restyle, true),
      h("captionMotionHorizontalChanged", "motionHorizontal", C::Hundredths, "Horizontal Motion", K::Final, T::Restyle, true),
      h("captionMotionVerticalChanged", "motionVertical", C::Hundredths, "Vertical Motion", K::Final, T::Restyle, true),
      h("captionMotionScaleChanged", "motionScale", C::Hundredths, "Shrink/Grow Motion", K::Final, T::Restyle, true),
      h("captionOffsetBlurChanged", "offsetBlur", C::Hundredths, "Offset Blur", K::Final, T::Restyle, true),
      h("captionGlowTypeChanged", "glowType", C::Tag, "Glow Type", K::Pick, T::Restyle, true),
      h("captionGlowThresholdChanged", "glowThreshold", C::Hundredths, "Glow Threshold", K::Live, T::Restyle, true),
      h("captionShowSoftTypeChanged", "showSoftType", C::Tag, "Show Soft Type", K::Pick, T::Restyle, true),
      h("captionHideSoftTypeChanged", "hideSoftType", C::Tag, "Hide Soft Type", K::Pick, T::Restyle, true),
      h("captionShowSoftChanged", "showSoft", C::Hundredths, "Show Blur / Glow", K::Live, T::Restyle, true),
      h("captionHideSoftChanged", "hideSoft", C::Hundredths, "Hide Blur / Glow", K::Live, T::Restyle, true),
      h("captionEmphasisGlowChanged", "emphasisGlow", C::Hundredths, "Emphasis Glow", K::Live, T::Restyle, true),
      h("captionEmphasisScaleXChanged", "emphasisScaleX", C::Hundredths, "Emphasis Scale X", K::Final, T::Restyle, true),
      h("captionEmphasisScaleYChanged", "emphasisScaleY", C::Hundredths, "Emphasis Scale Y", K::Final, T::Restyle, true),
      h("captionEmphasisScaleModeChanged", "emphasisScaleMode", C::Tag, "Emphasis Scale Mode", K::Pick, T::Restyle, true),
      h("captionEmphasisCurveChanged", "emphasisCurve", C::Tag, "Emphasis Curve", K::Pick, T::Restyle, true),
  };
  // clang-format on
}

}  // namespace

const std::vector<Handler>& handlerTable() {
  // Built once, on the first call. The vector must not grow or be reordered later, since the index
  // in handlerForAction points straight at its elements.
  static const std::vector<Handler> table = makeTable();
  return table;
}

const Handler* handlerForAction(const QString& action) {
  // Also built once, from the addresses of the rows in handlerTable() and not from copies. If two
  // rows had the same action, the later one would replace the earlier in the index. The match is
  // exact, including case.
  static const QHash<QString, const Handler*> index = [] {
    QHash<QString, const Handler*> byAction;
    for (const Handler& row : handlerTable()) byAction.insert(row.action, &row);
    return byAction;
  }();
  return index.value(action, nullptr);
}

const ColourSlot* colourSlotForTag(int tag) {
  // The range is checked while the tag is still signed; a tag of -1 cast to size_t would become a
  // huge index. With 17 slots, tags 0 to 16 pass and 17 gives null.
  if (tag < 0 || tag >= int(colourSlots().size())) return nullptr;
  return &colourSlots()[size_t(tag)];
}

QString colourNameForTag(int tag) {
  const ColourSlot* slot = colourSlotForTag(tag);
  // The null check covers a tag outside the table, so a caller can pass a sender's tag on
  // unchecked and test the result for being empty.
  return slot ? QString::fromUtf8(slot->name) : QString();
}

const ColourLink* colourLinkForTag(int tag) {
  // A plain search over eight links. A tag may be a valid colour and still have no link: 3 is the
  // shadow colour, but no row carries it, so the result is null.
  for (const ColourLink& link : colourLinks()) {
    if (link.tag == tag) return &link;
  }
  return nullptr;
}

std::optional<double> templateNumber(const QBOpenCaptionTemplate& style, const QString& property) {
  // The three sources are asked in turn: whole numbers, then reals, then the flags.
  // setTemplateNumber asks in the same order, so a name is read and written through the same kind
  // of property; keep the two in step.
  if (const std::optional<qint64> whole = integerProperty(style, property)) return double(*whole);
  if (const std::optional<double> number = numberProperty(style, property)) return number;
  const auto flag = flagProperties().constFind(property);
  // The iterator and the end come from separate calls, which works because flagProperties()
  // returns the same hash each time. A flag that is on reads as 1 and one that is off as 0.
  if (flag != flagProperties().constEnd()) return (style.*(flag->first))() ? 1.0 : 0.0;
  return std::nullopt;
}

bool setTemplateNumber(QBOpenCaptionTemplate& style, const QString& property, double value) {
  // The value is rounded before a whole-number property gets it, so 2.6 is handed over as 3. A
  // false result moves on to the next source, where the unrounded value is used.
  if (setIntegerProperty(style, property, std::llround(value))) return true;
  if (setNumberProperty(style, property, value)) return true;
  const auto flag = flagProperties().constFind(property);
  // The end check must come before the iterator is used below. For a flag, any value other than
  // exactly 0 switches it on.
  if (flag == flagProperties().constEnd()) return false;
  (style.*(flag->second))(value != 0);
  return true;
}

bool isWholeNumberProperty(const QString& property) {
  // Flags are included because their values travel as 0 and 1, and so are compared by rounding
  // like the enumerations.
  return isClampableIntegerProperty(property) || flagProperties().contains(property);
}

bool sameValue(const QString& property, double a, double b) {
  // Whole-number properties are rounded on both sides first, so 2.0 and 2.4 are the same while 2
  // and 3 differ. Reals use the threshold: 0.06 and 0.06005 count as equal, 0.06 and 0.07 do not.
  // An unknown name is compared as a real.
  if (isWholeNumberProperty(property)) return std::llround(a) == std::llround(b);
  return std::fabs(a - b) < kChangeThreshold;
}

// Gives the value in the form the property stores, so that it can be compared with the present one
// before anything is changed. The frame functions and maximumMs matter only to the two frame
// conversions.
double convertedValue(Conversion conversion, double value, const FrameConversions& frames, double maximumMs) {
  switch (conversion) {
    // For example, 0.125 becomes 12.5, rounds to 13 and returns 0.13; -0.125 returns -0.13.
    case Conversion::Hundredths: return double(std::lround(value * 100)) / 100;
    // Works on a grid of 0.0025: 0.051 becomes 20.4, rounds to 20 and returns 0.05.
    case Conversion::FourHundredths: return double(std::lround(value * 400)) / 400;
    case Conversion::Degrees: return double(std::lround(value));
    case Conversion::TransitionFrames:
    case Conversion::Frames: {
      const qint64 ms = std::llround(value);
      // Binds a reference to one of the two functions without copying it. The function chosen may
      // be empty, so it is tested before the call.
      const auto& toFrames =
          conversion == Conversion::TransitionFrames ? frames.millisecondsToTransitionFrames : frames.millisecondsToFrames;
      // QBIntegerMax stands for no result, both when the function is not set and when the function
      // itself returns it.
      const qint64 count = toFrames ? toFrames(ms) : QBIntegerMax;
      // A failed count is not passed on, as it would be taken for a real number of frames. The
      // round trip snaps the time to a frame: if 130 ms gives 3 frames and 3 frames give 120 ms,
      // the result is 120. In the fallback below, with a maximum of 5000, -20 becomes 0 and 7000
      // becomes 5000; std::clamp needs a maximum that does not round below 0.
      const qint64 back = count != QBIntegerMax && frames.framesToMilliseconds ? frames.framesToMilliseconds(count) : QBIntegerMax;
      // Without a usable frame duration the field's milliseconds are kept, within its limits.
      if (back == QBIntegerMax) return double(std::clamp<qint64>(ms, 0, std::llround(maximumMs)));
      // The limits of the fallback are not applied here; the result is whatever time the frame
      // count stands for.
      return double(back);
    }
    // These arrive as numbers the property can take directly, a tag or 0 and 1, so there is
    // nothing to round.
    case Conversion::Tag:
    case Conversion::Check:
    case Conversion::State: return value;
    // The number has no meaning for these three, whose colour or text does not pass through this
    // function; it is returned untouched.
    case Conversion::Colour:
    case Conversion::Text:
    case Conversion::None: return value;
  }
  // Reached only by a value that is none of the enumerators, since each of them returns inside the
  // switch. With no default case there, compilers can warn when a new conversion is left out.
  return value;
}

// Makes one pass and keeps the index of the best member so far, so the order of the members
// decides between equals.
int nearestFamilyMember(const std::vector<OpenCaptionFace>& members, int weight) {
  int choice = -1;
  for (int i = 0; i < int(members.size()); ++i) {
    // The first member is taken whatever its weight, which gives the later ones something to be
    // measured against. Only an empty family therefore ends with -1.
    if (choice < 0) {
      choice = i;
      continue;
    }
    const int distance = std::abs(members[size_t(i)].weight - weight);
    const int best = std::abs(members[size_t(choice)].weight - weight);
    // For weight 500 and the members 400 italic, 400 upright, 600 upright, index 0 is taken first.
    // Index 1 is also 100 away and replaces it, being upright where the choice is italic. Index 2
    // ties as well, but the choice is now upright, so the answer stays 1.
    if (distance < best || (distance == best && members[size_t(choice)].italic && !members[size_t(i)].italic)) choice = i;
  }
  return choice;
}

}  // namespace openCaptionStyle
