/*
 * Describes the open-caption style controls as data: rows under three tabs, each control with its
 * outlet, action, range or menu items and the name of the template property it edits. The rows are
 * built once, on first use, by one function per tab, and lookups by outlet hand out pointers into
 * those tables. The property name in `edits` is the only tie between a control and the getter and
 * setter tables further down. clampTemplateToControlRanges walks the same rows, so a range or menu
 * changed here also changes which template values are kept. A name that matches no property entry
 * is passed over without an error.
 */
#include "OpenCaptionStyleControlTable.h"

#include "QBOpenCaptionTemplate.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace openCaptionStyle {

namespace {

using Items = QList<MenuItem>;
// A default-constructed item stands for the separator line in a menu; it carries no text or tag of
// its own.
const MenuItem kSeparator{};

// Sets just the four members that the builders below have in common. Everything else keeps the
// defaults of Control, so a builder must fill in whatever its kind needs, and a caller that uses
// make() directly, as the pull-downs do, gets a control with no items, range or edited property.
Control make(ControlKind kind, const QString& outlet, const QString& action = {}, const QString& toolTip = {}) {
  Control c;
  c.kind = kind;
  c.outlet = outlet;
  c.action = action;
  c.toolTip = toolTip;
  return c;
}

// The tags of `items` are the values stored in the property named by `edits`, and clamping
// replaces a stored value that no tag carries. An empty list means that the choices are not fixed
// here, as for fonts and caption areas, and the clamp then skips the control.
Control popUp(const QString& outlet, const QString& action, Items items, const QString& edits, const QString& toolTip = "") {
  Control c = make(ControlKind::PopUp, outlet, action, toolTip);
  c.items = std::move(items);
  c.edits = edits;
  return c;
}

// The range and the reset value are in the scale of the stored property, whatever the unit text
// says: outlineWidth has the unit "%" but runs from 0 to 0.3, and the clamp compares the stored
// number with those bounds directly. kNoReset is passed where the field has no reset value of its
// own.
Control field(const QString& outlet, const QString& action, double minimum, double maximum, double step, const QString& unit,
              double reset, const QString& edits, const QString& toolTip = "") {
  Control c = make(ControlKind::Field, outlet, action, toolTip);
  c.minimum = minimum;
  c.maximum = maximum;
  c.step = step;
  c.unit = unit;
  c.resetValue = reset;
  c.edits = edits;
  return c;
}

// The maximum is in milliseconds although the unit text reads " fr": the clamp compares it with
// the stored ...Ms property without any conversion. No minimum is passed, so the lower bound is
// the default one of Control.
Control frames(const QString& outlet, const QString& action, double maximumMs, bool transition, const QString& edits,
               const QString& toolTip = "") {
  Control c = make(ControlKind::FramesField, outlet, action, toolTip);
  c.maximum = maximumMs;
  c.unit = QStringLiteral(" fr");
  c.transition = transition;
  c.edits = edits;
  return c;
}

// Every well sends the same action, so the tag is what tells the colours apart there. The tags run
// from 0 to 16 over the style and animation tabs without a repeat; a new well needs a number not
// yet taken.
Control well(const QString& outlet, int tag, const QString& edits, const QString& toolTip = "") {
  Control c = make(ControlKind::Well, outlet, QStringLiteral("captionColorChanged"), toolTip);
  c.tag = tag;
  c.edits = edits;
  return c;
}

// The title is the text of the box itself, which is why the rows that hold a checkbox have an
// empty label.
Control checkbox(const QString& outlet, const QString& action, const QString& title, const QString& edits,
                 const QString& toolTip = "") {
  Control c = make(ControlKind::Checkbox, outlet, action, toolTip);
  c.title = title;
  c.edits = edits;
  return c;
}

// Colour links share one action and are told apart by tag. The scale links all pass -1 and the two
// fade links both pass 0, so for those the action and tag are the same and only the outlet and the
// edited property differ.
Control link(const QString& outlet, const QString& action, int tag, const QString& toolTip, const QString& edits = "") {
  Control c = make(ControlKind::LinkButton, outlet, action, toolTip);
  c.tag = tag;
  c.edits = edits;
  return c;
}

// The outlet may be empty for a button that nobody looks up by name, such as the reset button of a
// scale pair.
Control symbol(const QString& outlet, const QString& name, const QString& action, const QString& toolTip) {
  Control c = make(ControlKind::SymbolButton, outlet, action, toolTip);
  c.symbol = name;
  return c;
}

// A header has no controls, so the loops that search or clamp controls pass over it; its text is
// kept in the label.
Row header(Tab tab, const QString& text, const QString& rowOutlet = "") {
  Row r;
  r.tab = tab;
  r.kind = RowKind::Header;
  r.label = text;
  r.rowOutlet = rowOutlet;
  return r;
}

// `lists` names the groups the row belongs to, and a row may be in several. The row kind keeps its
// default here, and colour() and pair() change it afterwards. Members without a parameter, such as
// labelOutlet, are set by the caller on the returned row before it is pushed.
Row row(Tab tab, const QString& label, std::vector<Control> controls, QStringList lists = {}, const QString& rowOutlet = "") {
  Row r;
  r.tab = tab;
  r.label = label;
  r.controls = std::move(controls);
  r.rowLists = std::move(lists);
  r.rowOutlet = rowOutlet;
  return r;
}

// Same as row() but for the kind, so a colour row may also hold a link button in front of its
// well.
Row colour(Tab tab, const QString& label, std::vector<Control> controls, QStringList lists = {}, const QString& rowOutlet = "") {
  Row r = row(tab, label, std::move(controls), std::move(lists), rowOutlet);
  r.kind = RowKind::Colour;
  return r;
}

// An X/Y scale pair: its two fields, the link button stored under pairLinkOutlet and the shared
// reset button.
Row pair(Tab tab, const QString& pairOutlet, const QString& linkOutlet, const QString& linkedToolTip, Control x, Control y,
         QStringList lists = {}) {
  // The controls end up in a fixed order: X field at 0, Y field at 1, link button at 2, reset
  // button at 3. Callers rely on it when they set the property of the link button through
  // controls[2].
  Row r = row(tab, "Scale", {std::move(x), std::move(y)}, std::move(lists));
  r.kind = RowKind::Pair;
  r.pairOutlet = pairOutlet;
  r.pairLinkOutlet = linkOutlet;
  r.linkedToolTip = linkedToolTip;
  // The link is built without an edited property, since its name differs for each pair; the caller
  // fills it in right after pushing the row. Inserting a control before this one would send that
  // name to the wrong control.
  r.controls.push_back(link(linkOutlet, "captionScaleLinkChanged", -1, "Link X/Y scale"));
  // With no outlet this button cannot be found by controlNamed or rowOfControl; it is reached only
  // through its row.
  r.controls.push_back(symbol("", "arrow.counterclockwise", "buttonPressedResetCaptionScale", "Reset"));
  return r;
}

// Menu order and stored value are independent: "Highlight Top" comes first but stores 1, and
// "Flat" stores 0. Items may be reordered freely, but a changed tag changes the meaning of
// templates already saved. controlRows() copies these lists on its first call, so it must not be
// called while the static objects of another source file are still being initialised.
const Items kShading{{"Highlight Top", 1}, {"Flat", 0}, {"Darken Bottom", 2}};
const Items kShadowType{{"None", 0}, {"Drop", 1}, {"Block", 2}};
// These numbers hold for the show and hide units only. The background type numbers its choices
// differently: there 0 is "None", "Word" is 1, "Line" is 2 and "Caption" is 3.
const Items kUnits{{"Caption", 2}, {"Line", 1}, {"Word", 0}};
const Items kCurves{{"Linear", 0}, {"Ease", 1}, {"Overshoot", 2}};
const Items kSoftTypes{{"Blur", 0}, {"Glow", 1}};

// Rows are pushed in display order, each section opened by its header, and controlRows() keeps
// that order.
void addStyleTab(std::vector<Row>& rows) {
  const Tab t = Tab::Style;
  const QStringList shadow{QStringLiteral("shadowRows")};
  const QStringList background{QStringLiteral("backgroundRows")};
  // Rows for the details of the background shadow are in two groups, because they depend both on
  // there being a background and on the shadow type. Whatever is done to either group reaches
  // them.
  const QStringList backgroundShadow{QStringLiteral("backgroundShadowRows"), QStringLiteral("backgroundRows")};
  rows.push_back(header(t, "Display"));
  rows.push_back(row(t, "Type", {popUp("displayPopUpButton", "captionDisplayChanged", {{"Lines", 0}, {"Words", 1}}, "displayType")}));
  rows.push_back(row(t, "Case", {popUp("textCasePopUpButton", "captionTextCaseChanged",
                                       {{"Lowercase", 2}, {"Original", 0}, {"Uppercase", 1}}, "textCase")}));
  rows.push_back(row(t, "", {checkbox("hidePunctuationCheckbox", "captionHidePunctuationChanged", "Hide punctuation", "hidePunctuation")}));
  rows.push_back(header(t, "Text style"));
  // The family and the face pop-up both edit fontName, so one stored name is behind two controls.
  // Their items are left empty here, and the property is in neither clamp table, so clamping
  // leaves the font name as it is.
  rows.push_back(row(t, "Font", {popUp("fontFamilyPopUpButton", "captionFontFamilyChanged", {}, "fontName")}));
  rows.push_back(row(t, "", {popUp("fontFacePopUpButton", "captionFontFaceChanged", {}, "fontName")}));
  rows.push_back(row(t, "Size mode", {popUp("sizeModePopUpButton", "captionSizeModeChanged", {{"Fixed", 0}, {"Minimum", 1}}, "sizeMode")},
                     {}, "sizeModeRow"));
  // The stored size is kept between 0.02 and 0.15 in steps of 0.0025. The field has no unit text
  // and no reset value. Its label has an outlet of its own, set below because row() takes no
  // argument for it.
  Row size = row(t, "Size", {field("textSizeField", "captionTextSizeChanged", 0.02, 0.15, 0.0025, "", kNoReset, "textSize")}, {},
                 "textSizeRow");
  size.labelOutlet = QStringLiteral("textSizeCaptionLabel");
  rows.push_back(size);
  Row variation = row(t, "Size variation", {field("variationField", "captionVariationChanged", 0, 0.3, 0.01, "%", 0, "variationFraction")});
  variation.labelOutlet = QStringLiteral("variationCaptionLabel");
  rows.push_back(variation);
  Row fill = row(t, "Fill", {field("fillField", "captionFillChanged", 0, 1, 0.01, "%", 0.4, "fillFraction",
                                   "Scale words to fill the available area")},
                 {}, "fillRow");
  fill.labelOutlet = QStringLiteral("fillCaptionLabel");
  rows.push_back(fill);
  rows.push_back(row(t, "", {checkbox("shrinkToFitCheckbox", "captionShrinkToFitChanged", "Shrink to fit", "shrinkToFit")}));
  rows.push_back(colour(t, "Color", {well("textColorWell", 0, "faceColor")}));
  rows.push_back(row(t, "Shading", {popUp("textShadingPopUpButton", "captionTextShadingChanged", kShading, "faceShading")}));
  // The value is a factor with 1.2 as its reset, not an added gap: a stored 0.5 is raised to 0.8
  // by the clamp, and 3 is lowered to 2.
  rows.push_back(row(t, "Line spacing", {field("lineSpacingField", "captionLineSpacingChanged", 0.8, 2, 0.01, "%", 1.2, "lineHeight")}));
  rows.push_back(row(t, "Word spacing", {field("wordSpacingField", "captionWordSpacingChanged", 0, 0.5, 0.01, "%", 0, "wordSpacing")}));
  rows.push_back(row(t, "Tracking", {field("trackingField", "captionTrackingChanged", -0.1, 0.5, 0.01, "%", 0, "tracking")}));
  rows.push_back(header(t, "Text outline"));
  rows.push_back(colour(t, "Color", {well("outlineColorWell", 1, "outlineColor")}));
  rows.push_back(row(t, "Width", {field("outlineWidthField", "captionOutlineWidthChanged", 0, 0.3, 0.01, "%", 0, "outlineWidth")}));
  rows.push_back(header(t, "Text shadow"));
  // The type row stays out of shadowRows: it is the control that picks the shadow, so it must not
  // share the fate of the rows that depend on the choice.
  rows.push_back(row(t, "Type", {popUp("shadowTypePopUpButton", "captionShadowTypeChanged", kShadowType, "shadowType")}));
  rows.push_back(colour(t, "Color", {well("shadowColorWell", 3, "shadowColor")}, shadow));
  rows.push_back(row(t, "Size", {field("shadowSizeField", "captionShadowSizeChanged", 0, 0.5, 0.01, "%", 0, "shadowSize")}, shadow));
  rows.push_back(row(t, "Softness", {field("shadowSoftnessField", "captionShadowSoftnessChanged", 0, 0.3, 0.01, "%", 0, "shadowSoftness")},
                     shadow, "shadowSoftnessRow"));
  // Directions stop at 359 and are clamped, not wrapped: a stored 360 becomes 359, and -10 becomes
  // 0, not 350.
  rows.push_back(row(t, "Direction", {field("shadowDirectionField", "captionShadowDirectionChanged", 0, 359, 1, "°", 135, "shadowDirection")},
                     shadow));
  rows.push_back(header(t, "Background"));
  // "Caption" stores 3 here, while kUnits stores 2 for it, so the shared unit list cannot be used
  // for this menu.
  rows.push_back(row(t, "Type", {popUp("backgroundTypePopUpButton", "captionBackgroundTypeChanged",
                                       {{"None", 0}, {"Caption", 3}, {"Line", 2}, {"Word", 1}}, "backgroundType")}));
  rows.push_back(colour(t, "Color", {well("backgroundColorWell", 2, "backgroundColor")}, background));
  rows.push_back(row(t, "Shading", {popUp("backgroundShadingPopUpButton", "captionBackgroundShadingChanged", kShading, "backgroundShading")},
                     background));
  rows.push_back(row(t, "Corners", {field("backgroundCornerRadiusField", "captionBackgroundCornerRadiusChanged", 0, 0.5, 0.01, "%", 0,
                                          "backgroundCornerRadius")},
                     background));
  rows.push_back(row(t, "Padding H", {field("backgroundPaddingHorizontalField", "captionBackgroundPaddingHorizontalChanged", 0, 0.6, 0.01,
                                            "%", 0, "backgroundPaddingHorizontal")},
                     background));
  rows.push_back(row(t, "Padding V", {field("backgroundPaddingVerticalField", "captionBackgroundPaddingVerticalChanged", 0, 0.5, 0.01, "%",
                                            0, "backgroundPaddingVertical")},
                     background));
  rows.push_back(row(t, "Border", {field("backgroundBorderWidthField", "captionBackgroundBorderWidthChanged", 0, 0.3, 0.01, "%", 0,
                                         "backgroundBorderWidth")},
                     background));
  rows.push_back(colour(t, "Border color", {well("backgroundBorderColorWell", 10, "backgroundBorderColor")}, background));
  rows.push_back(header(t, "Background shadow"));
  // This row is in backgroundRows alone. It goes with the background, but not with the rows that
  // depend on the shadow type it picks.
  rows.push_back(row(t, "Type", {popUp("backgroundShadowTypePopUpButton", "captionBackgroundShadowTypeChanged", kShadowType,
                                       "backgroundShadowType")},
                     background));
  rows.push_back(colour(t, "Color", {well("backgroundShadowColorWell", 13, "backgroundShadowColor")}, backgroundShadow));
  rows.push_back(row(t, "Size", {field("backgroundShadowSizeField", "captionBackgroundShadowSizeChanged", 0, 0.5, 0.01, "%", 0,
                                       "backgroundShadowSize")},
                     backgroundShadow));
  rows.push_back(row(t, "Softness", {field("backgroundShadowSoftnessField", "captionBackgroundShadowSoftnessChanged", 0, 0.3, 0.01, "%", 0,
                                           "backgroundShadowSoftness")},
                     backgroundShadow, "backgroundShadowSoftnessRow"));
  rows.push_back(row(t, "Direction", {field("backgroundShadowDirectionField", "captionBackgroundShadowDirectionChanged", 0, 359, 1, "°",
                                            135, "backgroundShadowDirection")},
                     backgroundShadow));
  rows.push_back(header(t, "Randomize"));
  // Offers two of the three units and leaves out "Line". A template that stores 1 here therefore
  // matches no item, and the clamp puts the default unit back.
  rows.push_back(row(t, "Unit", {popUp("randomizeUnitPopUpButton", "captionRandomizeUnitChanged", {{"Caption", 2}, {"Word", 0}}, "randomizeUnit")}));
  rows.push_back(row(t, "Offset", {field("randomizeOffsetField", "captionRandomizeOffsetChanged", 0, 0.3, 0.01, "%", 0, "randomizeOffset")}));
  rows.push_back(row(t, "Angle", {field("randomizeAngleField", "captionRandomizeAngleChanged", 0, 15, 1, "°", 0, "randomizeAngle")}));
}

// Show and Hide share their rows but for names, tool tips and the soft and glow rows' outlets.
void addAnimationGroup(std::vector<Row>& rows, bool show) {
  // `g` begins outlets, property names and group names, and `G` goes in the middle of action
  // names. With `show` set, the unit row gets the outlet showUnitPopUpButton, the action
  // captionShowUnitChanged and the property showUnit.
  const Tab t = Tab::Animation;
  const QString g = show ? QStringLiteral("show") : QStringLiteral("hide");
  const QString G = show ? QStringLiteral("Show") : QStringLiteral("Hide");
  // Each group has its own list, showAnimatedRows or hideAnimatedRows, so the rows of one can be
  // handled without touching the other.
  const QStringList animated{QStringLiteral("%1AnimatedRows").arg(g)};
  // Builds property names as well as outlets. The result has to match a key of the property tables
  // letter for letter; a pattern with a typing error still compiles, but the clamp then ignores
  // that control.
  const auto name = [&](const char* pattern) { return QString::fromUtf8(pattern).arg(g); };
  const auto action = [&](const char* pattern) { return QString::fromUtf8(pattern).arg(G); };
  const QString when = show ? QStringLiteral("Starting") : QStringLiteral("Ending");
  const auto tip = [&](const char* what) { return QStringLiteral("%1 %2").arg(when, QString::fromUtf8(what)); };

  rows.push_back(header(t, show ? "Show" : "Hide"));
  rows.push_back(row(t, "Unit", {popUp(name("%1UnitPopUpButton"), action("caption%1UnitChanged"), kUnits, name("%1Unit"))}));
  // Hold exists only for hiding, so its names are written out with no prefix. It may reach 2000
  // ms, twice the limit of the durations and fades, and it is the one frames field not marked as a
  // transition.
  if (!show) {
    rows.push_back(row(t, "Target hold", {frames("holdField", "captionHoldChanged", 2000, false, "holdMs",
                                                 "Additional delay before unit is hidden (if possible)")}));
  }
  // Unit, hold and duration stay out of the animated group, while the rows that follow, from the
  // fade on, belong to it.
  rows.push_back(row(t, "Duration", {frames(name("%1DurationField"), action("caption%1DurationChanged"), 1000, true, name("%1DurationMs"))}));
  // The link button comes before its field, as in the colour rows, but unlike a scale pair, where
  // the link follows both fields.
  rows.push_back(row(t, "Fade", {link(name("%1FadeLinkButton"), "captionFadeLinkChanged", 0, "Link fade duration to animation duration",
                                      name("%1FadeLinked")),
                                 frames(name("%1FadeField"), action("caption%1FadeChanged"), 1000, true, name("%1FadeMs"))},
                     animated));
  rows.push_back(row(t, "Curve", {popUp(name("%1CurvePopUpButton"), action("caption%1CurveChanged"), kCurves, name("%1Curve"))}, animated));
  rows.push_back(row(t, "Offset X", {field(name("%1OffsetXField"), action("caption%1OffsetXChanged"), -2, 2, 0.01, "%", 0,
                                           name("%1OffsetX"), tip("X position"))},
                     animated));
  rows.push_back(row(t, "Offset Y", {field(name("%1OffsetYField"), action("caption%1OffsetYChanged"), -2, 2, 0.01, "%", 0,
                                           name("%1OffsetY"), tip("Y position"))},
                     animated));
  // The two fields have no reset value of their own, because the pair brings one reset button for
  // both.
  rows.push_back(pair(t, name("%1ScalePairField"), name("%1ScaleLinkButton"), show ? "Starting scale" : "Ending scale",
                      field(name("%1ScaleXField"), action("caption%1ScaleXChanged"), 0, 2, 0.01, "%", kNoReset, name("%1ScaleX"),
                            tip("X scale")),
                      field(name("%1ScaleYField"), action("caption%1ScaleYChanged"), 0, 2, 0.01, "%", kNoReset, name("%1ScaleY"),
                            tip("Y scale")),
                      animated));
  // Index 2 is the link button that pair() placed after the X and Y fields. This must run before
  // the next push_back, since rows.back() would then be another row.
  rows.back().controls[2].edits = name("%1ScaleLinked");
  rows.push_back(row(t, "Rotation", {field(name("%1RotationField"), action("caption%1RotationChanged"), -180, 180, 1, "°", 0,
                                           name("%1Rotation"))},
                     animated));
  rows.push_back(row(t, "Soft type", {popUp(name("%1SoftTypePopUpButton"), action("caption%1SoftTypeChanged"), kSoftTypes,
                                            name("%1SoftType"))},
                     animated));
  rows.push_back(row(t, "", {field(name("%1SoftField"), action("caption%1SoftChanged"), 0, 0.3, 0.01, "%", 0, name("%1Soft"))}, animated,
                     name("%1SoftRow")));
  // Show and Hide need separate tags, 14 and 15, because both wells send the same colour action.
  rows.push_back(colour(t, "Glow color", {well(name("%1GlowColorWell"), show ? 14 : 15, name("%1GlowColor"))}, animated,
                        name("%1GlowColorRow")));
}

// Builds the tab from top to bottom: highlighting, the Show group, motion, the Hide group,
// emphasis and settings. Motion sits between the two calls of addAnimationGroup, so the order of
// the calls is the order on screen.
void addAnimationTab(std::vector<Row>& rows) {
  const Tab t = Tab::Animation;
  const QStringList inactive{QStringLiteral("inactiveColorRows")};
  // The inactive background and border colours belong to both groups, as they matter only with
  // inactive colours and with a background.
  const QStringList inactiveBackground{QStringLiteral("inactiveColorRows"), QStringLiteral("backgroundRows")};
  const char* const inactiveLink = "Link inactive color to active color";
  // The inactive colour rows differ from other colour rows in that they start out hidden. The link
  // button is placed first and the well second.
  const auto inactiveRow = [&](const char* label, Control linkButton, Control wellControl, const QStringList& lists) {
    Row r = colour(t, label, {std::move(linkButton), std::move(wellControl)}, lists);
    r.hidden = true;
    return r;
  };
  rows.push_back(header(t, "Highlighting"));
  rows.push_back(row(t, "Type", {popUp("highlightingTypePopUpButton", "captionHighlightingTypeChanged",
                                       {{"None", 0}, {"Word", 1}, {"Word (keep active)", 2}}, "highlightingType")}));
  rows.push_back(row(t, "Inactive opacity", {field("inactiveOpacityField", "captionInactiveOpacityChanged", 0, 1, 0.01, "%", 1,
                                                   "inactiveOpacity")},
                     {}, "inactiveOpacityRow"));
  // Edits no template property, so neither the lookup of properties nor the clamp concerns it. Its
  // caption is the title, set separately because make() has no argument for it.
  Control advanced = make(ControlKind::ToggleButton, QStringLiteral("highlightingAdvancedButton"),
                   QStringLiteral("captionHighlightingAdvancedChanged"), QStringLiteral("Set inactive colors individually"));
  advanced.title = QStringLiteral("Advanced");
  rows.push_back(row(t, "", {advanced}));
  // The link carries the tag of the active colour's well, the well its own: text is 0 and 4,
  // outline 1 and 5, background 2 and 6, border 10 and 11.
  rows.push_back(inactiveRow("Inactive text", link("textColorLinkButton", "captionColorLinkChanged", 0, inactiveLink, "inactiveFaceLinked"),
                             well("inactiveTextColorWell", 4, "inactiveFaceColor", "Text color before word is spoken"), inactive));
  rows.push_back(inactiveRow("Inactive outline",
                             link("outlineColorLinkButton", "captionColorLinkChanged", 1, inactiveLink, "inactiveOutlineLinked"),
                             well("inactiveOutlineColorWell", 5, "inactiveOutlineColor", "Outline color before word is spoken"),
                             inactive));
  rows.push_back(inactiveRow("Inactive BG",
                             link("backgroundColorLinkButton", "captionColorLinkChanged", 2, inactiveLink, "inactiveBackgroundLinked"),
                             well("inactiveBackgroundColorWell", 6, "inactiveBackgroundColor",
                                  "Background color before word is spoken (per-word backgrounds)"),
                             inactiveBackground));
  rows.push_back(inactiveRow("Inactive border",
                             link("backgroundBorderColorLinkButton", "captionColorLinkChanged", 10, inactiveLink,
                                  "inactiveBackgroundBorderLinked"),
                             well("inactiveBackgroundBorderColorWell", 11, "inactiveBackgroundBorderColor",
                                  "Background border color before word is spoken (per-word backgrounds)"),
                             inactiveBackground));
  addAnimationGroup(rows, true);
  rows.push_back(header(t, "Motion"));
  rows.push_back(row(t, "Horizontal", {field("motionHorizontalField", "captionMotionHorizontalChanged", -1, 1, 0.01, "%/s", 0,
                                             "motionHorizontal", "Horizontal constant speed while unit is visible")}));
  rows.push_back(row(t, "Vertical", {field("motionVerticalField", "captionMotionVerticalChanged", -1, 1, 0.01, "%/s", 0, "motionVertical",
                                           "Vertical constant speed while unit is visible")}));
  rows.push_back(row(t, "Shrink/Grow", {field("motionScaleField", "captionMotionScaleChanged", -0.25, 0.25, 0.01, "%/s", 0, "motionScale",
                                              "Constant scaling amount while unit is visible")}));
  addAnimationGroup(rows, false);
  rows.push_back(header(t, "Emphasis"));
  // Emphasis links carry the tag of their own emphasis well (7, 8, 9 and 12), not that of the
  // regular colour. The inactive links already use 0, 1, 2 and 10 with the same action, so the
  // regular tags would be ambiguous.
  const char* const emphasisLink = "Link emphasis color to regular color";
  const QStringList background{QStringLiteral("backgroundRows")};
  rows.push_back(colour(t, "Text", {link("emphasisTextColorLinkButton", "captionColorLinkChanged", 7, emphasisLink, "emphasisFaceLinked"),
                                    well("emphasisTextColorWell", 7, "emphasisFaceColor")}));
  rows.push_back(colour(t, "Outline", {link("emphasisOutlineColorLinkButton", "captionColorLinkChanged", 8, emphasisLink,
                                            "emphasisOutlineLinked"),
                                       well("emphasisOutlineColorWell", 8, "emphasisOutlineColor")}));
  rows.push_back(colour(t, "Background", {link("emphasisBackgroundColorLinkButton", "captionColorLinkChanged", 9, emphasisLink,
                                               "emphasisBackgroundLinked"),
                                          well("emphasisBackgroundColorWell", 9, "emphasisBackgroundColor")},
                        background));
  rows.push_back(colour(t, "Border", {link("emphasisBackgroundBorderColorLinkButton", "captionColorLinkChanged", 12, emphasisLink,
                                           "emphasisBackgroundBorderLinked"),
                                      well("emphasisBackgroundBorderColorWell", 12, "emphasisBackgroundBorderColor")},
                        background));
  // Emphasis scales start at 1, so a stored 0.8 is raised to 1, whereas the show and hide scales
  // may go down to 0. The pair passes no tool tip for the linked state and belongs to no group.
  rows.push_back(pair(t, "emphasisScalePairField", "emphasisScaleLinkButton", "",
                      field("emphasisScaleXField", "captionEmphasisScaleXChanged", 1, 2, 0.01, "%", kNoReset, "emphasisScaleX"),
                      field("emphasisScaleYField", "captionEmphasisScaleYChanged", 1, 2, 0.01, "%", kNoReset, "emphasisScaleY")));
  // As in the show and hide groups, this names the property of the link button while the pair is
  // still the last row.
  rows.back().controls[2].edits = QStringLiteral("emphasisScaleLinked");
  rows.push_back(row(t, "", {popUp("emphasisScaleModePopUpButton", "captionEmphasisScaleModeChanged",
                                   {{"Scale Up", 0}, {"Scale Up & Down", 1}}, "emphasisScaleMode")}));
  rows.push_back(row(t, "Curve", {popUp("emphasisCurvePopUpButton", "captionEmphasisCurveChanged", kCurves, "emphasisCurve")}));
  rows.push_back(row(t, "Glow", {field("emphasisGlowField", "captionEmphasisGlowChanged", 0, 0.15, 0.01, "%", 0, "emphasisGlow")}));
  rows.push_back(colour(t, "Glow color", {well("emphasisGlowColorWell", 16, "emphasisGlowColor")}));
  rows.push_back(header(t, "Settings"));
  rows.push_back(row(t, "Offset blur", {field("offsetBlurField", "captionOffsetBlurChanged", 0, 1, 0.01, "%", 0, "offsetBlur")}));
  rows.push_back(row(t, "Glow type", {popUp("glowTypePopUpButton", "captionGlowTypeChanged",
                                            {{"Gaussian", 0}, {"Horizontal", 1}, {"Vertical", 2}}, "glowType")}));
  // The range stops short of both ends: a stored 0 becomes 0.1 and a stored 1 becomes 0.9.
  rows.push_back(row(t, "Glow threshold", {field("glowThresholdField", "captionGlowThresholdChanged", 0.1, 0.9, 0.01, "%", 0.5,
                                                 "glowThreshold")}));
  rows.push_back(row(t, "Offset axis", {popUp("offsetAxisPopUpButton", "captionOffsetAxisChanged", {{"Screen", 0}, {"Unit", 1}}, "offsetAxis")}));
}

// None of these controls names a template property: `edits` is empty throughout. Clamping a
// template therefore never touches area, alignment, line count or vertical offset, although the
// offset field has a range.
void addLayoutTab(std::vector<Row>& rows) {
  const Tab t = Tab::Layout;
  rows.push_back(header(t, "Area"));
  rows.push_back(row(t, "Caption area", {popUp("captionAreaPopUpButton", "captionAreaChanged", {}, "")}));
  // Has neither an action nor items in the table; only the outlet identifies it.
  Row actions = row(t, "", {make(ControlKind::PullDown, QStringLiteral("captionAreaActionsPullDown"))});
  actions.controlLeading = true;
  rows.push_back(actions);
  rows.push_back(row(t, "H alignment", {popUp("horizontalAlignmentPopUpButton", "captionHorizontalAlignmentChanged",
                                              {{"Left", 0}, {"Center", 1}, {"Right", 2}}, "")}));
  rows.push_back(row(t, "V alignment", {popUp("verticalAlignmentPopUpButton", "captionVerticalAlignmentChanged",
                                              {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}}, "")}));
  rows.push_back(row(t, "", {checkbox("showOverlayCheckbox", "captionShowOverlayChanged", "Show overlay", "",
                                      "Show caption area and safe area")}));
  rows.push_back(header(t, "Lines", "linesHeaderRow"));
  rows.push_back(row(t, "Max lines", {popUp("maxLinesPopUpButton", "captionMaxLinesChanged",
                                            {{"1 line", 1}, {"2 lines", 2}, {"3 lines", 3}}, "")},
                     {}, "maxLinesRow"));
  rows.push_back(header(t, "Per-caption adjustment"));
  // Built as a local first, because showsSign has no argument in field(). Its range is -100 to 100
  // in whole steps, unlike the other "%" fields, which hold fractions.
  Control offset = field("verticalOffsetField", "captionVerticalOffsetChanged", -100, 100, 1, "%", 0, "",
                         "Adjust vertical position of current caption");
  offset.showsSign = true;
  rows.push_back(row(t, "V offset", {offset}));
  rows.push_back(row(t, "", {symbol("offsetCopyButton", "doc.on.doc", "buttonPressedCopyCaptionVerticalOffset",
                                    "Copy vertical offset of current caption"),
                             symbol("offsetPasteButton", "doc.on.clipboard", "buttonPressedPasteCaptionVerticalOffset",
                                    "Apply copied vertical offset to current caption")}));
}

// ---- The template properties the clamp reads and writes ----

using IntegerGetter = qint64 (QBOpenCaptionTemplate::*)() const;
using IntegerSetter = void (QBOpenCaptionTemplate::*)(qint64);
using NumberGetter = double (QBOpenCaptionTemplate::*)() const;
using NumberSetter = void (QBOpenCaptionTemplate::*)(double);

// Expands to one table entry: the getter's name as text for the key, then the pointers to getter
// and setter. A misspelt getter or setter fails to compile, but the text is checked against the
// `edits` names of the controls only at run time. The macro is undefined again after the two
// tables.
#define NIVORA_PROPERTY(name, setter) {QStringLiteral(#name), {&QBOpenCaptionTemplate::name, &QBOpenCaptionTemplate::setter}}

// Holds the enumerations set by pop-ups and the millisecond times set by frames fields. A new
// control of either kind needs an entry here, or its value is never clamped. Switches, colours and
// the font name are in neither table. The map is built on the first call and shared afterwards.
const QHash<QString, std::pair<IntegerGetter, IntegerSetter>>& integerProperties() {
  static const QHash<QString, std::pair<IntegerGetter, IntegerSetter>> properties{
      NIVORA_PROPERTY(displayType, setDisplayType),
      NIVORA_PROPERTY(sizeMode, setSizeMode),
      NIVORA_PROPERTY(textCase, setTextCase),
      NIVORA_PROPERTY(faceShading, setFaceShading),
      NIVORA_PROPERTY(backgroundShading, setBackgroundShading),
      NIVORA_PROPERTY(backgroundType, setBackgroundType),
      NIVORA_PROPERTY(backgroundShadowType, setBackgroundShadowType),
      NIVORA_PROPERTY(shadowType, setShadowType),
      NIVORA_PROPERTY(highlightingType, setHighlightingType),
      NIVORA_PROPERTY(showUnit, setShowUnit),
      NIVORA_PROPERTY(hideUnit, setHideUnit),
      NIVORA_PROPERTY(randomizeUnit, setRandomizeUnit),
      NIVORA_PROPERTY(showCurve, setShowCurve),
      NIVORA_PROPERTY(hideCurve, setHideCurve),
      NIVORA_PROPERTY(glowType, setGlowType),
      NIVORA_PROPERTY(offsetAxis, setOffsetAxis),
      NIVORA_PROPERTY(showSoftType, setShowSoftType),
      NIVORA_PROPERTY(hideSoftType, setHideSoftType),
      NIVORA_PROPERTY(emphasisScaleMode, setEmphasisScaleMode),
      NIVORA_PROPERTY(emphasisCurve, setEmphasisCurve),
      NIVORA_PROPERTY(showDurationMs, setShowDurationMs),
      NIVORA_PROPERTY(hideDurationMs, setHideDurationMs),
      NIVORA_PROPERTY(showFadeMs, setShowFadeMs),
      NIVORA_PROPERTY(hideFadeMs, setHideFadeMs),
      NIVORA_PROPERTY(holdMs, setHoldMs),
  };
  return properties;
}

// The counterpart for fractional values, set by the plain fields. The tables must stay apart
// because their pointers have different types, and the clamp looks for fields here and for pop-ups
// and frames fields in the other one.
const QHash<QString, std::pair<NumberGetter, NumberSetter>>& numberProperties() {
  static const QHash<QString, std::pair<NumberGetter, NumberSetter>> properties{
      NIVORA_PROPERTY(textSize, setTextSize),
      NIVORA_PROPERTY(fillFraction, setFillFraction),
      NIVORA_PROPERTY(variationFraction, setVariationFraction),
      NIVORA_PROPERTY(randomizeOffset, setRandomizeOffset),
      NIVORA_PROPERTY(randomizeAngle, setRandomizeAngle),
      NIVORA_PROPERTY(lineHeight, setLineHeight),
      NIVORA_PROPERTY(tracking, setTracking),
      NIVORA_PROPERTY(wordSpacing, setWordSpacing),
      NIVORA_PROPERTY(outlineWidth, setOutlineWidth),
      NIVORA_PROPERTY(backgroundCornerRadius, setBackgroundCornerRadius),
      NIVORA_PROPERTY(backgroundPaddingHorizontal, setBackgroundPaddingHorizontal),
      NIVORA_PROPERTY(backgroundPaddingVertical, setBackgroundPaddingVertical),
      NIVORA_PROPERTY(backgroundBorderWidth, setBackgroundBorderWidth),
      NIVORA_PROPERTY(backgroundShadowSize, setBackgroundShadowSize),
      NIVORA_PROPERTY(backgroundShadowSoftness, setBackgroundShadowSoftness),
      NIVORA_PROPERTY(backgroundShadowDirection, setBackgroundShadowDirection),
      NIVORA_PROPERTY(shadowSize, setShadowSize),
      NIVORA_PROPERTY(shadowSoftness, setShadowSoftness),
      NIVORA_PROPERTY(shadowDirection, setShadowDirection),
      NIVORA_PROPERTY(inactiveOpacity, setInactiveOpacity),
      NIVORA_PROPERTY(showOffsetX, setShowOffsetX),
      NIVORA_PROPERTY(showOffsetY, setShowOffsetY),
      NIVORA_PROPERTY(showScaleX, setShowScaleX),
      NIVORA_PROPERTY(showScaleY, setShowScaleY),
      NIVORA_PROPERTY(showRotation, setShowRotation),
      NIVORA_PROPERTY(hideOffsetX, setHideOffsetX),
      NIVORA_PROPERTY(hideOffsetY, setHideOffsetY),
      NIVORA_PROPERTY(hideScaleX, setHideScaleX),
      NIVORA_PROPERTY(hideScaleY, setHideScaleY),
      NIVORA_PROPERTY(hideRotation, setHideRotation),
      NIVORA_PROPERTY(motionHorizontal, setMotionHorizontal),
      NIVORA_PROPERTY(motionVertical, setMotionVertical),
      NIVORA_PROPERTY(motionScale, setMotionScale),
      NIVORA_PROPERTY(offsetBlur, setOffsetBlur),
      NIVORA_PROPERTY(glowThreshold, setGlowThreshold),
      NIVORA_PROPERTY(showSoft, setShowSoft),
      NIVORA_PROPERTY(hideSoft, setHideSoft),
      NIVORA_PROPERTY(emphasisGlow, setEmphasisGlow),
      NIVORA_PROPERTY(emphasisScaleX, setEmphasisScaleX),
      NIVORA_PROPERTY(emphasisScaleY, setEmphasisScaleY),
  };
  return properties;
}

#undef NIVORA_PROPERTY

// The comparison of the value with itself is true only for NaN, which std::clamp would hand back
// unchanged. NaN becomes the minimum, not the reset value: textSize would turn into 0.02.
// Infinities end at the nearest bound. The minimum must not exceed the maximum, as std::clamp
// requires.
double clamped(double value, const Control& c) { return value != value ? c.minimum : std::clamp(value, c.minimum, c.maximum); }

}  // namespace

// These controls stand outside the tabbed rows: controlNamed finds them, but rowOfControl does
// not, as they have no row. The vector is built once and not changed after that, so pointers to
// its elements stay valid.
const std::vector<Control>& templateRowControls() {
  static const std::vector<Control> controls = [] {
    Control actions = make(ControlKind::PullDown, QStringLiteral("templateActionsPullDown"),
                    QStringLiteral("openCaptionTemplateActionSelected"), QStringLiteral("Template actions"));
    // The tag identifies the chosen action, and the numbers do not follow the menu order: the
    // first item is 4 and the last is 3. Items can be moved between the separators as long as each
    // keeps its tag.
    actions.items = {{"Set as Default", 4},     {"Save as Custom Template…", 5}, {"Update Template", 6},
                     {"Rename Template…", 7},   {"Delete Template…", 8},         kSeparator,
                     {"Export Template…", 1},   {"Import Template…", 2},         kSeparator,
                     {"Clear Snapshots", 3}};
    return std::vector<Control>{
        actions,
        symbol("takeSnapshotButton", "camera", "buttonPressedTakeCaptionSnapshot", "Create snapshot"),
        symbol("previousSnapshotButton", "chevron.backward", "buttonPressedRecallPreviousCaptionSnapshot", "Recall previous snapshot"),
        symbol("nextSnapshotButton", "chevron.forward", "buttonPressedRecallNextCaptionSnapshot", "Recall next snapshot"),
    };
  }();
  return controls;
}

// Built on the first call and constant from then on, which is what lets the lookups below return
// plain pointers. Rows come out tab by tab, style, animation and layout, and rowOfControl searches
// them in that order.
const std::vector<Row>& controlRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> all;
    addStyleTab(all);
    addAnimationTab(all);
    addLayoutTab(all);
    return all;
  }();
  return rows;
}

// Looks in the template row first and then in the tabbed rows, and returns null for an unknown or
// empty outlet. The pointer leads into a static table, so the caller must not delete it.
const Control* controlNamed(const QString& outlet) {
  for (const Control& c : templateRowControls()) {
    if (c.outlet == outlet) return &c;
  }
  // The row search goes first and the control is then picked out of that row, which leaves the
  // rule for empty outlets in one place.
  const Row* row = rowOfControl(outlet);
  if (!row) return nullptr;
  for (const Control& c : row->controls) {
    if (c.outlet == outlet) return &c;
  }
  // Closes the function for the compiler: a row found by this outlet contains a control with it,
  // so the loop above has already returned.
  return nullptr;
}

// A linear search that returns the first row with a control of that outlet, so outlets have to be
// unique. Names of template row controls give null.
const Row* rowOfControl(const QString& outlet) {
  // Without this test an empty name would match the first control that has no outlet, the reset
  // button of the Show scale, and return that row.
  if (outlet.isEmpty()) return nullptr;
  for (const Row& r : controlRows()) {
    for (const Control& c : r.controls) {
      if (c.outlet == outlet) return &r;
    }
  }
  return nullptr;
}

// Tells whether a name is a key of the integer table. The two tables share no key, so a name
// passes at most one of these two tests.
bool isClampableIntegerProperty(const QString& property) { return integerProperties().contains(property); }
bool isClampableNumberProperty(const QString& property) { return numberProperties().contains(property); }

namespace {

// One body serves both tables. The return type is taken from the getter in the map, giving an
// optional qint64 or an optional double; the expression inside decltype is never run, so begin()
// is not evaluated there.
template <class Map>
auto readProperty(const Map& properties, const QBOpenCaptionTemplate& style, const QString& property)
    -> std::optional<std::decay_t<decltype((style.*(properties.begin()->first))())>> {
  // Finds without inserting, and an unknown name gives no value, which callers can tell from a
  // stored 0.
  const auto found = properties.constFind(property);
  if (found == properties.constEnd()) return std::nullopt;
  return (style.*(found->first))();
}

// Returns false for an unknown name and leaves the template as it was. The value goes to the
// setter unchecked against the control's range; bringing values into range is the job of
// clampTemplateToControlRanges.
template <class Map, class Value>
bool writeProperty(const Map& properties, QBOpenCaptionTemplate& style, const QString& property, Value value) {
  const auto found = properties.constFind(property);
  if (found == properties.constEnd()) return false;
  (style.*(found->second))(value);
  return true;
}

}  // namespace

// Empty for a property that exists but is a number: "textSize" gives nothing here and has to be
// read with numberProperty.
std::optional<qint64> integerProperty(const QBOpenCaptionTemplate& style, const QString& property) {
  return readProperty(integerProperties(), style, property);
}
// The result says whether the name was known, not whether the value is one the controls offer.
bool setIntegerProperty(QBOpenCaptionTemplate& style, const QString& property, qint64 value) {
  return writeProperty(integerProperties(), style, property, value);
}
// Reads fractional properties only; the millisecond times are integers and give nothing here.
std::optional<double> numberProperty(const QBOpenCaptionTemplate& style, const QString& property) {
  return readProperty(numberProperties(), style, property);
}
// Like its integer counterpart, accepts values outside the range of the field.
bool setNumberProperty(QBOpenCaptionTemplate& style, const QString& property, double value) {
  return writeProperty(numberProperties(), style, property, value);
}

// Brings a template into what the controls can show, changing it in place. Pop-up values that no
// item carries go back to the default, while fields and frames fields move to the nearest bound: a
// showDurationMs of 1500 becomes 1000, but a randomizeUnit of 1 becomes the default unit.
// Properties without a control of these kinds, or without a table entry, are left alone.
void clampTemplateToControlRanges(QBOpenCaptionTemplate& style) {
  // A default-constructed template supplies the replacement values. The first menu item would not
  // do, since menus are in display order and not sorted by default.
  const QBOpenCaptionTemplate defaults;
  const auto& integers = integerProperties();
  const auto& numbers = numberProperties();
  // Enumerations first: a value keeps its place only when a pop-up item carries it.
  for (const Row& r : controlRows()) {
    for (const Control& c : r.controls) {
      // With an empty item list every value would look absent, so such pop-ups are skipped before
      // the comparison. The last test drops those whose `edits` is empty or names no integer
      // property, such as the alignments.
      if (c.kind != ControlKind::PopUp || c.items.isEmpty() || !integers.contains(c.edits)) continue;
      const auto [get, set] = integers.value(c.edits);
      const qint64 value = (style.*get)();
      // An enumeration is checked by membership, not by range, because the tags may have gaps:
      // randomizeUnit allows 0 and 2 but not 1.
      const bool present = std::any_of(c.items.begin(), c.items.end(), [value](const MenuItem& i) { return i.tag == value; });
      if (!present) (style.*set)((defaults.*get)());
    }
  }
  for (const Row& r : controlRows()) {
    for (const Control& c : r.controls) {
      // The vertical offset is a field too, but its empty `edits` matches no key, so it falls
      // through both branches.
      if (c.kind == ControlKind::Field && numbers.contains(c.edits)) {
        const auto [get, set] = numbers.value(c.edits);
        (style.*set)(clamped((style.*get)(), c));
      } else if (c.kind == ControlKind::FramesField && integers.contains(c.edits)) {
        // The value goes through double because the bounds are doubles, and is rounded back to
        // whole milliseconds: a holdMs of 2500 becomes 2000.0 and is stored as 2000. A value
        // already in range comes back unchanged.
        const auto [get, set] = integers.value(c.edits);
        (style.*set)(static_cast<qint64>(std::round(clamped(static_cast<double>((style.*get)()), c))));
      }
    }
  }
}

}  // namespace openCaptionStyle
