/*
 * Works out how the style panel should look, without touching a widget. inputsFromState() gathers
 * what is needed from AppState and the captions manager, and refresh() turns that into values,
 * colours, labels, enabled and hidden states, keyed by outlet or row name. Order matters in
 * refresh(): controls are first set from the template, and a last pass disables them for a file
 * that may only be viewed. The smaller functions hold the rules for transition sections, timing
 * drags and linked fields.
 */
#include "OpenCaptionStyleRefresh.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "captions/CaptionsModeRules.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreaMenu.h"
#include "opencaptions/OpenCaptionFonts.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "transcript/EditGuards.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"

namespace openCaptionStyleRefresh {

namespace {

// Uses the same translation context as the undo names in the style handlers, so a text found in
// both needs translating once.
QString tr(const char* text) { return QCoreApplication::translate("OpenCaptionStyle", text); }

const QBColor kWhite{1, 1, 1, 1};
const QBColor kBlack{0, 0, 0, 1};

// A pop-up with hidden items below a minimum: the tags hidden, from the table's items.
QList<qint64> tagsBelow(const QString& outlet, qint64 minimum) {
  // Items whose tag equals the minimum stay visible: with tags 0 to 3 and a minimum of 2, tags 0
  // and 1 are hidden. Separators are skipped, and an outlet the table does not know gives an empty
  // list.
  QList<qint64> hidden;
  if (const openCaptionStyle::Control* c = openCaptionStyle::controlNamed(outlet)) {
    for (const openCaptionStyle::MenuItem& item : c->items) {
      if (!item.isSeparator() && item.tag < minimum) hidden.append(item.tag);
    }
  }
  return hidden;
}

}  // namespace

// Decides what can be used in a show or hide section. A transition counts as present when it lasts
// at least one frame, so a short duration above 0 ms that converts to 0 frames disables the
// section just as 0 ms does.
ShowGroupStates showGroupStates(double durationMs, bool fadeLinked, bool scaleLinked,
                                const std::function<qint64(qint64)>& millisecondsToFrames) {
  const qint64 ms = static_cast<qint64>(std::round(durationMs));
  // Without a converter the frame count is taken as endless, so the section stays enabled even for
  // a duration of 0.
  const qint64 frames = millisecondsToFrames ? millisecondsToFrames(ms) : std::numeric_limits<qint64>::max();
  ShowGroupStates s;
  s.present = frames > 0;
  s.rowsEnabled = s.present;
  // A linked Y scale follows X, so its field takes no input of its own, while the reset stays
  // usable for the pair.
  s.scaleYEnabled = s.present && !scaleLinked;
  s.scaleResetEnabled = s.present;
  s.fadeEnabled = s.present && !fadeLinked;
  // Passed through even when there is no transition, so the link button keeps showing the
  // template's state while its section is disabled.
  s.fadeLinked = fadeLinked;
  return s;
}

// Gives the fade and link to show while a duration or fade field is dragged, without storing
// either. The fade is cut to the duration, and reaching it counts as linked, the rule the duration
// and fade handlers apply on release.
TimingDrag timingDrag(bool draggingDuration, double durationMs, double fadeFieldMs, qint64 templateFadeMs,
                      bool templateFadeLinked) {
  TimingDrag d;
  if (!draggingDuration || templateFadeLinked) {
    // The fade itself is being dragged, or it is linked, so the field's own value counts. A field
    // at 400 ms under a duration of 300 gives 300 and linked.
    d.fade = std::min(fadeFieldMs, durationMs);
    d.linked = templateFadeLinked || d.fade >= durationMs;
  } else {
    // Starts from the template's fade and not from the field, which earlier drag steps may have
    // cut. With a stored fade of 300 ms, dragging the duration to 200 shows 200 and linked, and
    // dragging on to 500 brings back 300 and unlinked.
    d.fade = std::min(static_cast<double>(templateFadeMs), durationMs);
    d.linked = d.fade >= durationMs;
  }
  return d;
}

// Each entry names a link button, the field that leads and the field that follows it while linked.
// The order within an entry matters: refresh() likewise shows the duration in a linked fade and X
// in a linked Y.
const std::vector<LinkedFields>& linkedFields() {
  static const std::vector<LinkedFields> pairs{
      {"showFadeLinkButton", "showDurationField", "showFadeField"},
      {"hideFadeLinkButton", "hideDurationField", "hideFadeField"},
      {"showScaleLinkButton", "showScaleXField", "showScaleYField"},
      {"hideScaleLinkButton", "hideScaleXField", "hideScaleYField"},
      {"emphasisScaleLinkButton", "emphasisScaleXField", "emphasisScaleYField"},
  };
  return pairs;
}

Inputs inputsFromState(const AppState& ad) {
  Inputs in;
  QBCaptionsManager* manager = ad.captionsManager();
  // Without a manager the inputs keep their defaults, and their missing style makes refresh()
  // return an empty result.
  if (!manager) return in;
  in.style = manager->openCaptionTemplate();
  in.modified = manager->isOpenCaptionTemplateModified();
  const QList<QBOpenCaptionTemplatePtr> saved(ad.openCaptionTemplatesUser().begin(), ad.openCaptionTemplatesUser().end());
  // A template counts as saved when its UUID is among the user's own templates. It can be saved
  // and modified at once, which is the case the template actions in refresh() look for.
  in.saved = in.style && opencaptions::savedOpenCaptionTemplateWithUUID(in.style->uuid(), saved) != nullptr;
  const QVariant stored = manager->defaults().objectForKey(QString::fromLatin1(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID));
  // With no stored default this is an empty string, which a template with a UUID can never equal.
  in.defaultTemplateUUID = stored.isValid() ? stored.toString() : QString();
  if (const QBOpenCaptionAreaPtr area = manager->captionArea()) in.areaPresetUUID = area->presetUUID();
  for (const openCaptionAreaMenu::Item& item : openCaptionAreaMenu::popUpItems(ad.viewerAspectMultiplier(), ad.captionAreasUser())) {
    // Leaving separators out means that the last entry, which refresh() falls back on, is an area
    // that can be selected.
    if (!item.isSeparator()) in.offeredAreaUUIDs.append(item.uuid);
  }
  in.horizontalAlignment = manager->openCaptionHorizontalAlignment();
  in.verticalAlignment = manager->openCaptionVerticalAlignment();
  in.maxLinesPerPage = manager->maxLinesPerPage();
  in.showOverlay = manager->defaults().boolForKey(QString::fromLatin1(captionsmode::kOpenCaptionShowOverlayKey));
  in.snapshotCount = static_cast<qint64>(manager->openCaptionSnapshots().size());
  // Translates the manager's mark for "no snapshot" into the one used here, so refresh() need not
  // know the manager's constant.
  const auto index = [](qint64 i) { return i == QBCaptionsManager::kNoSnapshotIndex ? kNoSnapshot : i; };
  // Asks for the neighbour one step back; the next line asks for the one ahead.
  in.previousSnapshot = index(manager->openCaptionSnapshotIndexForStep(-1));
  in.nextSnapshot = index(manager->openCaptionSnapshotIndexForStep(1));
  // The closure is kept in the inputs and may outlive the state. The guarded pointer turns null
  // then, and the largest frame count is returned, so the transition counts as present.
  const QPointer<const AppState> state(&ad);
  in.millisecondsToFrames = [state](qint64 ms) {
    return state ? state->convertMillisecondsToFrames(ms) : std::numeric_limits<qint64>::max();
  };
  in.fileIsEditable = EditGuards::fileIsEditable(ad);
  return in;
}

Result refresh(const Inputs& in) {
  Result r;
  // Without a template the result stays empty, so callers must not expect an entry for a given
  // control.
  if (!in.style) return r;
  const QBOpenCaptionTemplate& t = *in.style;
  const bool words = t.displayType() == 1;
  // The minimum size mode counts for the word display alone. A stored size mode of 1 has no effect
  // on the panel under another display type.
  const bool minimumSize = words && t.sizeMode() == 1;
  // These two flags gate many controls below: a type of 0 means there is no background, or no
  // highlighting, to style.
  const bool bg = t.backgroundType() != 0;
  const bool hl = t.highlightingType() != 0;

  auto& c = r.controls;
  // Each helper fills one part of a control's entry and creates the entry when needed, so value,
  // colour and enabled state can be set in separate calls without losing each other.
  const auto value = [&](const char* outlet, double v) { c[QString::fromLatin1(outlet)].value = v; };
  const auto flag = [&](const char* outlet, bool on) { c[QString::fromLatin1(outlet)].value = on ? 1 : 0; };
  const auto enable = [&](const char* outlet, bool on) { c[QString::fromLatin1(outlet)].enabled = on; };
  const auto colour = [&](const char* outlet, const QBColor& color) { c[QString::fromLatin1(outlet)].color = color; };
  // Records false as well as true, so a row hidden by an earlier refresh is shown again.
  const auto hideRow = [&](const char* row, bool hidden) { r.rowsHidden[QString::fromLatin1(row)] = hidden; };

  // 2. The template row.
  const QString name = t.name();
  // A modified template no longer looks like its saved thumbnail, so a new one is called for.
  r.freshThumbnail = in.modified;
  r.templateToolTip = in.modified ? tr("%1 [Modified]").arg(name) : name;

  // 3-7. Display, area, overlay, alignments, lines.
  value("displayPopUpButton", static_cast<double>(t.displayType()));
  // An area that is not offered selects the last item: with A, B and C offered, a preset D or an
  // empty one gives C. With nothing offered the selection is empty.
  r.areaSelection = in.offeredAreaUUIDs.contains(in.areaPresetUUID) && !in.areaPresetUUID.isEmpty()
                        ? in.areaPresetUUID
                        : (in.offeredAreaUUIDs.isEmpty() ? QString() : in.offeredAreaUUIDs.last());
  flag("showOverlayCheckbox", in.showOverlay);
  value("horizontalAlignmentPopUpButton", static_cast<double>(in.horizontalAlignment));
  value("verticalAlignmentPopUpButton", static_cast<double>(in.verticalAlignment));
  // The pop-up is kept within 1 to 3, so a stored 0 shows as 1 and a stored 7 as 3. The stored
  // value itself is not changed.
  value("maxLinesPopUpButton", static_cast<double>(std::clamp<qint64>(in.maxLinesPerPage, 1, 3)));
  // The line limit has no place in the word display, so its row and the header go together.
  hideRow("maxLinesRow", words);
  hideRow("linesHeaderRow", words);

  // 8. Size.
  value("textSizeField", t.textSize());
  // The label is set in both cases, because the same field is a fixed size in one mode and a lower
  // limit in the other.
  r.labels[QStringLiteral("textSizeCaptionLabel")] = minimumSize ? tr("Min size") : tr("Size");
  value("sizeModePopUpButton", static_cast<double>(t.sizeMode()));
  hideRow("sizeModeRow", !words);
  flag("shrinkToFitCheckbox", t.shrinkToFit());
  value("fillField", t.fillFraction());
  // Needs the word display as well as size mode 1, so it also hides when the display type changes
  // and the size mode does not.
  hideRow("fillRow", !minimumSize);
  value("variationField", t.variationFraction());
  flag("hidePunctuationCheckbox", t.hidePunctuation());
  value("textCasePopUpButton", static_cast<double>(t.textCase()));

  // 9. Font: a name with an installed face or stand-in shows that face's family and members; only
  // a name with neither gets the missing item.
  const QString fontName = t.fontName().isEmpty() ? openCaptionFonts::defaultFontName() : t.fontName();
  const OpenCaptionFace face = openCaptionFonts::resolvedFace(fontName);
  if (face.isValid()) {
    r.fontFamily = face.family;
    for (const OpenCaptionFace& member : openCaptionFonts::familyMembers(face.family)) {
      r.fontFaces.push_back({member.styleName, member.postScriptName});
    }
    r.fontFace = face.postScriptName;
  } else {
    // The family and the list of faces stay empty here, and the title carries the name the file
    // asks for.
    r.missingFontItemTitle = tr("[MISSING] %1").arg(fontName);
  }

  // 10-11. Colours, shading and the background.
  colour("textColorWell", t.faceColor());
  colour("outlineColorWell", t.outlineColor());
  colour("backgroundColorWell", t.backgroundColor());
  colour("backgroundBorderColorWell", t.backgroundBorderColor());
  colour("shadowColorWell", t.shadowColor());
  colour("backgroundShadowColorWell", t.backgroundShadowColor());
  // A linked well shows the colour it follows, not the one stored for it. Unlinking in the style
  // handlers copies that same colour, so the well does not change when its link goes off.
  colour("inactiveTextColorWell", t.inactiveFaceLinked() ? t.faceColor() : t.inactiveFaceColor());
  colour("inactiveOutlineColorWell", t.inactiveOutlineLinked() ? t.outlineColor() : t.inactiveOutlineColor());
  colour("inactiveBackgroundColorWell", t.inactiveBackgroundLinked() ? t.backgroundColor() : t.inactiveBackgroundColor());
  colour("inactiveBackgroundBorderColorWell",
         t.inactiveBackgroundBorderLinked() ? t.backgroundBorderColor() : t.inactiveBackgroundBorderColor());
  // The emphasis colours fall back on the active colours, not on the inactive ones.
  colour("emphasisTextColorWell", t.emphasisFaceLinked() ? t.faceColor() : t.emphasisFaceColor());
  colour("emphasisOutlineColorWell", t.emphasisOutlineLinked() ? t.outlineColor() : t.emphasisOutlineColor());
  colour("emphasisBackgroundColorWell", t.emphasisBackgroundLinked() ? t.backgroundColor() : t.emphasisBackgroundColor());
  colour("emphasisBackgroundBorderColorWell",
         t.emphasisBackgroundBorderLinked() ? t.backgroundBorderColor() : t.emphasisBackgroundBorderColor());
  colour("showGlowColorWell", t.showGlowColor());
  colour("hideGlowColorWell", t.hideGlowColor());
  colour("emphasisGlowColorWell", t.emphasisGlowColor());
  value("textShadingPopUpButton", static_cast<double>(t.faceShading()));
  value("backgroundShadingPopUpButton", static_cast<double>(t.backgroundShading()));
  value("backgroundTypePopUpButton", static_cast<double>(t.backgroundType()));
  value("backgroundCornerRadiusField", t.backgroundCornerRadius());
  value("backgroundPaddingHorizontalField", t.backgroundPaddingHorizontal());
  value("backgroundPaddingVerticalField", t.backgroundPaddingVertical());
  value("backgroundBorderWidthField", t.backgroundBorderWidth());
  // Entries of this list keep their order, which matters for the background shadow's rows further
  // down.
  r.rowListsEnabled.emplace_back(QStringLiteral("backgroundRows"), bg);

  // 12. Highlighting.
  value("highlightingTypePopUpButton", static_cast<double>(t.highlightingType()));
  flag("textColorLinkButton", t.inactiveFaceLinked());
  flag("outlineColorLinkButton", t.inactiveOutlineLinked());
  flag("backgroundColorLinkButton", t.inactiveBackgroundLinked());
  flag("backgroundBorderColorLinkButton", t.inactiveBackgroundBorderLinked());
  enable("textColorLinkButton", hl);
  enable("outlineColorLinkButton", hl);
  // The background pair needs a background as well as highlighting, where the text and outline
  // pair needs highlighting alone.
  enable("backgroundColorLinkButton", hl && bg);
  enable("backgroundBorderColorLinkButton", hl && bg);
  // A well opens for input when highlighting is on and its link is off; while linked it merely
  // mirrors another colour.
  enable("inactiveTextColorWell", hl && !t.inactiveFaceLinked());
  enable("inactiveOutlineColorWell", hl && !t.inactiveOutlineLinked());
  enable("inactiveBackgroundColorWell", hl && bg && !t.inactiveBackgroundLinked());
  enable("inactiveBackgroundBorderColorWell", hl && bg && !t.inactiveBackgroundBorderLinked());
  // The advanced state is not stored but follows from the links: one unlinked colour is enough.
  // The handler that switches it off must therefore relink all four.
  r.advanced = !t.inactiveFaceLinked() || !t.inactiveOutlineLinked() || !t.inactiveBackgroundLinked() ||
               !t.inactiveBackgroundBorderLinked();
  value("inactiveOpacityField", t.inactiveOpacity());
  enable("inactiveOpacityField", hl);
  flag("highlightingAdvancedButton", r.advanced);
  enable("highlightingAdvancedButton", hl);
  // The opacity row and the separate colour rows take turns, so one of the two is visible at any
  // time.
  hideRow("inactiveOpacityRow", r.advanced);
  r.rowListsHidden[QStringLiteral("inactiveColorRows")] = !r.advanced;
  // The opacity row is hidden exactly in the advanced state, so its earlier state tells what was
  // shown before. Advanced now with the row already hidden means no change and no animation, and a
  // hidden panel changes without one.
  r.animateAdvancedRows = r.advanced != in.inactiveOpacityRowWasHidden && in.panelVisible;

  // 13. Units.
  const qint64 m = t.minimumAnimationUnit();
  // The template decides the smallest unit it can animate, and smaller ones are hidden instead of
  // being offered and then raised.
  r.hiddenItemTags[QStringLiteral("showUnitPopUpButton")] = tagsBelow(QStringLiteral("showUnitPopUpButton"), m);
  r.hiddenItemTags[QStringLiteral("hideUnitPopUpButton")] = tagsBelow(QStringLiteral("hideUnitPopUpButton"), m);
  // Raised to the minimum so that the pop-up never selects one of the hidden items: a stored 0
  // with a minimum of 2 shows 2. The template keeps its own value here.
  value("showUnitPopUpButton", static_cast<double>(std::max(t.showUnit(), m)));
  value("hideUnitPopUpButton", static_cast<double>(std::max(t.hideUnit(), m)));
  const qint64 rm = t.minimumRandomizeUnit();
  r.hiddenItemTags[QStringLiteral("randomizeUnitPopUpButton")] = tagsBelow(QStringLiteral("randomizeUnitPopUpButton"), rm);
  const qint64 shownRandomize = std::max(t.randomizeUnit(), rm);
  value("randomizeUnitPopUpButton", static_cast<double>(shownRandomize));
  value("randomizeOffsetField", t.randomizeOffset());
  // Tests the unit as shown, not as stored. A stored 0 that is raised to 1 disables the offset.
  enable("randomizeOffsetField", shownRandomize == 0);
  value("randomizeAngleField", t.randomizeAngle());

  // 14. Show and hide values, motion.
  value("showCurvePopUpButton", static_cast<double>(t.showCurve()));
  value("hideCurvePopUpButton", static_cast<double>(t.hideCurve()));
  value("showOffsetXField", t.showOffsetX());
  value("showOffsetYField", t.showOffsetY());
  value("showScaleXField", t.showScaleX());
  value("showRotationField", t.showRotation());
  flag("showScaleLinkButton", t.showScaleLinked());
  // The linked Y field shows X, whatever Y value is still stored. The hide and emphasis scales
  // follow the same rule.
  value("showScaleYField", t.showScaleLinked() ? t.showScaleX() : t.showScaleY());
  value("hideOffsetXField", t.hideOffsetX());
  value("hideOffsetYField", t.hideOffsetY());
  value("hideScaleXField", t.hideScaleX());
  value("hideRotationField", t.hideRotation());
  flag("hideScaleLinkButton", t.hideScaleLinked());
  value("hideScaleYField", t.hideScaleLinked() ? t.hideScaleX() : t.hideScaleY());
  value("motionHorizontalField", t.motionHorizontal());
  value("motionVerticalField", t.motionVertical());
  value("motionScaleField", t.motionScale());
  value("offsetBlurField", t.offsetBlur());
  value("offsetAxisPopUpButton", static_cast<double>(t.offsetAxis()));

  // 15. Glow and softening.
  value("glowTypePopUpButton", static_cast<double>(t.glowType()));
  value("glowThresholdField", t.glowThreshold());
  value("showSoftTypePopUpButton", static_cast<double>(t.showSoftType()));
  // The same field serves both types, so its label is set for either case and changes back when
  // the type does.
  r.labels[QStringLiteral("showSoftRow")] = t.showSoftType() == 1 ? tr("Glow") : tr("Blur");
  value("showSoftField", t.showSoft());
  // The colour is of use to the glow alone, so its row hides for the other types.
  hideRow("showGlowColorRow", t.showSoftType() != 1);
  value("hideSoftTypePopUpButton", static_cast<double>(t.hideSoftType()));
  r.labels[QStringLiteral("hideSoftRow")] = t.hideSoftType() == 1 ? tr("Glow") : tr("Blur");
  value("hideSoftField", t.hideSoft());
  hideRow("hideGlowColorRow", t.hideSoftType() != 1);

  // 16. Emphasis.
  value("emphasisGlowField", t.emphasisGlow());
  flag("emphasisTextColorLinkButton", t.emphasisFaceLinked());
  flag("emphasisOutlineColorLinkButton", t.emphasisOutlineLinked());
  flag("emphasisBackgroundColorLinkButton", t.emphasisBackgroundLinked());
  flag("emphasisBackgroundBorderColorLinkButton", t.emphasisBackgroundBorderLinked());
  // The emphasis wells do not depend on highlighting, unlike the inactive ones; their link
  // decides, and for the background pair the background too.
  enable("emphasisTextColorWell", !t.emphasisFaceLinked());
  enable("emphasisOutlineColorWell", !t.emphasisOutlineLinked());
  enable("emphasisBackgroundColorWell", bg && !t.emphasisBackgroundLinked());
  enable("emphasisBackgroundBorderColorWell", bg && !t.emphasisBackgroundBorderLinked());
  value("emphasisScaleXField", t.emphasisScaleX());
  flag("emphasisScaleLinkButton", t.emphasisScaleLinked());
  enable("emphasisScaleYField", !t.emphasisScaleLinked());
  value("emphasisScaleYField", t.emphasisScaleLinked() ? t.emphasisScaleX() : t.emphasisScaleY());
  // A reset button is addressed by its pair's name with ".reset" added, and the pass for viewed
  // files uses the same key. Nothing in the template disables this one.
  enable("emphasisScalePairField.reset", true);
  value("emphasisScaleModePopUpButton", static_cast<double>(t.emphasisScaleMode()));
  value("emphasisCurvePopUpButton", static_cast<double>(t.emphasisCurve()));

  // 17. Durations and the two sections' states.
  value("showDurationField", static_cast<double>(t.showDurationMs()));
  value("hideDurationField", static_cast<double>(t.hideDurationMs()));
  // Both sections follow one rule, so the outlet names are put together from the prefix: "show"
  // gives "showScaleYField", "showFadeField" and so on. Renaming an outlet in the table has to
  // keep to this pattern.
  for (const bool show : {true, false}) {
    const QString g = show ? QStringLiteral("show") : QStringLiteral("hide");
    const ShowGroupStates s =
        showGroupStates(static_cast<double>(show ? t.showDurationMs() : t.hideDurationMs()),
                        show ? t.showFadeLinked() : t.hideFadeLinked(), show ? t.showScaleLinked() : t.hideScaleLinked(),
                        in.millisecondsToFrames);
    // Enables the section's rows as a whole; the lines after it set the controls that have a
    // condition of their own.
    r.rowListsEnabled.emplace_back(g + QStringLiteral("AnimatedRows"), s.rowsEnabled);
    c[g + QStringLiteral("ScaleYField")].enabled = s.scaleYEnabled;
    c[g + QStringLiteral("ScalePairField.reset")].enabled = s.scaleResetEnabled;
    c[g + QStringLiteral("FadeField")].enabled = s.fadeEnabled;
    c[g + QStringLiteral("FadeLinkButton")].value = s.fadeLinked ? 1 : 0;
  }
  // A linked fade shows the duration: 500 ms with a stored fade of 200 shows 500 until the link is
  // taken off.
  value("showFadeField", static_cast<double>(t.showFadeLinked() ? t.showDurationMs() : t.showFadeMs()));
  value("hideFadeField", static_cast<double>(t.hideFadeLinked() ? t.hideDurationMs() : t.hideFadeMs()));
  value("holdField", static_cast<double>(t.holdMs()));

  // 18. Text metrics.
  value("lineSpacingField", t.lineHeight());
  value("trackingField", t.tracking());
  value("wordSpacingField", t.wordSpacing());
  value("outlineWidthField", t.outlineWidth());

  // 19-20. Shadows; the background shadow's rows lie inside the background's, so they come after.
  value("shadowTypePopUpButton", static_cast<double>(t.shadowType()));
  // Type 2 has no use for softness, so the row is hidden while its value stays in the template.
  hideRow("shadowSoftnessRow", t.shadowType() == 2);
  r.rowListsEnabled.emplace_back(QStringLiteral("shadowRows"), t.shadowType() != 0);
  value("shadowSizeField", t.shadowSize());
  value("shadowSoftnessField", t.shadowSoftness());
  value("shadowDirectionField", t.shadowDirection());
  value("backgroundShadowTypePopUpButton", static_cast<double>(t.backgroundShadowType()));
  hideRow("backgroundShadowSoftnessRow", t.backgroundShadowType() == 2);
  // The background has to be tested again here. With the shadow type alone, this later entry would
  // enable rows that the background's entry has just disabled.
  r.rowListsEnabled.emplace_back(QStringLiteral("backgroundShadowRows"), bg && t.backgroundShadowType() != 0);
  value("backgroundShadowSizeField", t.backgroundShadowSize());
  value("backgroundShadowSoftnessField", t.backgroundShadowSoftness());
  value("backgroundShadowDirectionField", t.backgroundShadowDirection());

  // 21. Snapshots.
  const bool hasPrevious = in.previousSnapshot != kNoSnapshot;
  const bool hasNext = in.nextSnapshot != kNoSnapshot;
  // Snapshot indexes count from 0 and the tooltip from 1: index 2 of 5 snapshots reads "Recall
  // snapshot 3 of 5".
  const QString stepTip = tr("Recall snapshot %1 of %2");
  // Replaces the whole entry, with no value and no colour, so anything set for this button earlier
  // would be lost.
  c[QStringLiteral("previousSnapshotButton")] = {
      std::nullopt, std::nullopt, hasPrevious,
      hasPrevious ? stepTip.arg(in.previousSnapshot + 1).arg(in.snapshotCount) : tr("Recall previous snapshot")};
  c[QStringLiteral("nextSnapshotButton")] = {
      std::nullopt, std::nullopt, hasNext,
      hasNext ? stepTip.arg(in.nextSnapshot + 1).arg(in.snapshotCount) : tr("Recall next snapshot")};

  // 22. The template actions: Export, Import and Save as Custom always shown.
  for (qint64 tag = 1; tag <= 8; ++tag) r.templateActions[tag] = {};
  // Needs at least one snapshot to work on.
  r.templateActions[3].enabled = in.snapshotCount > 0;
  // Offered for a template that has a UUID and is not the default already.
  r.templateActions[4].enabled = !t.uuid().isEmpty() && t.uuid() != in.defaultTemplateUUID;
  // Shown when the template is one of the user's own and has been changed since; either condition
  // alone leaves it hidden.
  r.templateActions[6].hidden = !(in.modified && in.saved);
  r.templateActions[7].hidden = !in.saved;
  r.templateActions[8].hidden = !in.saved;
  // The marker goes with the same condition as the two actions above, so it shows for the user's
  // own templates.
  r.templateMarkerHidden = !in.saved;

  // A computer that only views the file is offered nothing that changes it: every control of the
  // tabs but the overlay's (a setting of this computer), the recalls, Import and Save as Custom
  // (which binds the file to the new template). The account's own actions and Export stay.
  if (!in.fileIsEditable) {
    // Has to stay after the steps above, since it overrides what they enabled. Values and colours
    // are left alone, so the panel still shows the style.
    for (const openCaptionStyle::Row& row : openCaptionStyle::controlRows()) {
      for (const openCaptionStyle::Control& control : row.controls) {
        // A control without a name is skipped, as it would otherwise create an entry under an
        // empty key.
        if (control.outlet.isEmpty() || control.outlet == QLatin1String("showOverlayCheckbox")) continue;
        c[control.outlet].enabled = false;
      }
      // A pair's link and reset buttons are named on the row itself, so the loop over the row's
      // controls is not relied on to reach them.
      if (!row.pairLinkOutlet.isEmpty()) c[row.pairLinkOutlet].enabled = false;
      if (!row.pairOutlet.isEmpty()) c[row.pairOutlet + QStringLiteral(".reset")].enabled = false;
    }
    c[QStringLiteral("previousSnapshotButton")].enabled = false;
    c[QStringLiteral("nextSnapshotButton")].enabled = false;
    // Actions are disabled here and not hidden, so the menu keeps its shape for a file that is
    // only viewed.
    r.templateActions[2].enabled = false;
    r.templateActions[5].enabled = false;
  }
  return r;
}

}  // namespace openCaptionStyleRefresh
