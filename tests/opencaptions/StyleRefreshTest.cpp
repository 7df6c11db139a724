// What the style panel shows for a template and the file's settings, as data: rows shown and
// hidden, controls enabled, values clamped, the font items, snapshot tool tips, the template
// actions, and what a computer that only views the file is offered; the timing drag's fade.
#include <gtest/gtest.h>

#include <functional>

#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionStyleRefresh.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace {

using namespace openCaptionStyleRefresh;
using Change = std::function<void(QBOpenCaptionTemplate&)>;

// 25 frames a second.
qint64 framesAt25(qint64 ms) { return ms / 40; }

// Builds the baseline that each test starts from: a newly made template, three offered areas with
// the first one chosen, and a frame converter. Tests then overwrite single fields of the returned
// Inputs, so a result can be traced to what the test itself set.
Inputs inputsFor(const Change& change = {}) {
  Inputs in;
  in.style = std::make_shared<QBOpenCaptionTemplate>();
  // An empty std::function throws when called, so the default argument has to be tested before
  // use.
  if (change) change(*in.style);
  in.offeredAreaUUIDs = {"landscape", "lower", "custom"};
  in.areaPresetUUID = "landscape";
  // Setting the converter is what makes these inputs count as having video; the zero duration test
  // clears it to stand for no file.
  in.millisecondsToFrames = framesAt25;
  return in;
}

// Gives nullopt both when refresh has no entry for the outlet and when the entry leaves enabled
// unset. An empty optional is not equal to false, so a check against false fails unless refresh
// turned the control off explicitly.
std::optional<bool> enabled(const Result& r, const char* outlet) {
  auto it = r.controls.find(QString::fromLatin1(outlet));
  return it == r.controls.end() ? std::nullopt : it->second.enabled;
}
std::optional<double> value(const Result& r, const char* outlet) {
  auto it = r.controls.find(QString::fromLatin1(outlet));
  return it == r.controls.end() ? std::nullopt : it->second.value;
}
// at() throws for a row that refresh did not report, so a misspelt or dropped row fails the test
// instead of reading as shown.
bool rowHidden(const Result& r, const char* row) { return r.rowsHidden.at(QString::fromLatin1(row)); }
// The entries are a sequence in which a list may be named more than once, and the last one wins,
// as if they were applied in order: true followed by false for the same list gives false. A list
// that is never named gives nullopt.
std::optional<bool> listEnabled(const Result& r, const char* list) {
  std::optional<bool> last;
  for (const auto& [name, on] : r.rowListsEnabled) {
    if (name == QLatin1String(list)) last = on;
  }
  return last;
}

TEST(StyleRefresh, DisplayTypeAndSizeModeDecideTheSizeAndLinesRows) {
  struct Case {
    const char* name;
    qint64 display, sizeMode;
    const char* label;
    bool sizeModeHidden, fillHidden, linesHidden;
  };
  // The third case stores size mode 1 together with display type 0. The label stays "Size" and the
  // fill row stays hidden, so the stored mode counts only while the display type is Words.
  const Case cases[] = {
      {"Words, Fixed", 1, 0, "Size", false, true, true},
      {"Words, Minimum", 1, 1, "Min size", false, false, true},
      {"Lines, Minimum stored", 0, 1, "Size", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = refresh(inputsFor([&](QBOpenCaptionTemplate& t) {
      t.setDisplayType(c.display);
      t.setSizeMode(c.sizeMode);
    }));
    // The label tells a fixed size from a minimum one, while the row checks below cover which
    // settings are offered at all.
    EXPECT_EQ(r.labels.at("textSizeCaptionLabel"), c.label);
    EXPECT_EQ(rowHidden(r, "sizeModeRow"), c.sizeModeHidden);
    EXPECT_EQ(rowHidden(r, "fillRow"), c.fillHidden);
    EXPECT_EQ(rowHidden(r, "maxLinesRow"), c.linesHidden);
    EXPECT_EQ(rowHidden(r, "linesHeaderRow"), c.linesHidden);
  }
}

TEST(StyleRefresh, BackgroundAndHighlightingEnableTheirRowsAndLinks) {
  // Background None: every background row off, the background shadow's whatever its type; the
  // text and outline emphasis links stay as refresh leaves them (untouched, so enabled).
  Result none = refresh(inputsFor([](QBOpenCaptionTemplate& t) {
    t.setBackgroundType(0);
    // The shadow type, the highlighting type and the unlinked emphasis background are set so that
    // each would give its controls a reason to be on. Finding them off then shows that background
    // None overrides them.
    t.setBackgroundShadowType(1);
    t.setHighlightingType(1);
    t.setEmphasisBackgroundLinked(false);
  }));
  EXPECT_EQ(listEnabled(none, "backgroundRows"), false);
  EXPECT_EQ(listEnabled(none, "backgroundShadowRows"), false);
  EXPECT_EQ(enabled(none, "backgroundColorLinkButton"), false);
  EXPECT_EQ(enabled(none, "inactiveBackgroundColorWell"), false);
  EXPECT_EQ(enabled(none, "emphasisBackgroundColorWell"), false);
  EXPECT_EQ(enabled(none, "emphasisTextColorLinkButton"), std::nullopt);
  EXPECT_EQ(enabled(none, "textColorLinkButton"), true);

  // Highlighting None with one inactive link off: the advanced rows are shown, but their wells,
  // links, the opacity field and the Advanced button are off.
  Result plain = refresh(inputsFor([](QBOpenCaptionTemplate& t) {
    // A background other than None is needed here, or the background link would be off for that
    // reason and not because of the highlighting.
    t.setBackgroundType(3);
    t.setHighlightingType(0);
    t.setInactiveOutlineLinked(false);
  }));
  // One unlinked inactive colour is enough to make the panel advanced. The separate colour rows
  // then take the place of the single opacity row, which is why one is shown and the other hidden.
  EXPECT_TRUE(plain.advanced);
  EXPECT_FALSE(plain.rowListsHidden.at("inactiveColorRows"));
  EXPECT_TRUE(rowHidden(plain, "inactiveOpacityRow"));
  for (const char* outlet : {"textColorLinkButton", "outlineColorLinkButton", "backgroundColorLinkButton",
                             "inactiveOutlineColorWell", "inactiveOpacityField", "highlightingAdvancedButton"}) {
    EXPECT_EQ(enabled(plain, outlet), false) << outlet;
  }
  // State and enablement are separate: the Advanced button still reads as on, and the outline link
  // as off, although both are disabled.
  EXPECT_EQ(value(plain, "highlightingAdvancedButton"), 1);
  EXPECT_EQ(value(plain, "outlineColorLinkButton"), 0);

  // Linked emphasis colour: the well shows the face colour and is off, its link on.
  const Result linked = refresh(inputsFor([](QBOpenCaptionTemplate& t) {
    // The two colours differ so that the check can tell the face colour, red, from the stored
    // emphasis colour, blue.
    t.setFaceColor({1, 0, 0, 1});
    t.setEmphasisFaceColor({0, 0, 1, 1});
    t.setEmphasisFaceLinked(true);
  }));
  EXPECT_EQ(linked.controls.at("emphasisTextColorWell").color, (QBColor{1, 0, 0, 1}));
  EXPECT_EQ(enabled(linked, "emphasisTextColorWell"), false);
  EXPECT_EQ(value(linked, "emphasisTextColorLinkButton"), 1);
}

TEST(StyleRefresh, AdvancedRowsFadeInOnlyInAVisiblePanelThatChanges) {
  // Unlinking a single inactive colour is what brings up the advanced rows in all three cases.
  const Change advanced = [](QBOpenCaptionTemplate& t) { t.setInactiveFaceLinked(false); };
  struct Case {
    bool visible, wasHidden;
    bool animate;
  };
  // A hidden opacity row means the advanced rows were already showing, so the third case has no
  // change to animate. The second case does change, but in a panel that nobody sees.
  for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    Inputs in = inputsFor(advanced);
    in.panelVisible = c.visible;
    in.inactiveOpacityRowWasHidden = c.wasHidden;
    EXPECT_EQ(refresh(in).animateAdvancedRows, c.animate) << c.visible << c.wasHidden;
  }
}

TEST(StyleRefresh, UnitsBelowTheBackgroundsMinimumAreHidden) {
  // Background Line: the Word item of both unit pop-ups is hidden and a stored Word shows as
  // Line; randomize offers Caption only and the random offset is off.
  const Result line = refresh(inputsFor([](QBOpenCaptionTemplate& t) {
    // All three units are stored as 0, the Word item, which is smaller than a Line background can
    // use. Show and hide move up to 1, while randomize moves to 2.
    t.setBackgroundType(2);
    t.setShowUnit(0);
    t.setHideUnit(0);
    t.setRandomizeUnit(0);
  }));
  EXPECT_EQ(line.hiddenItemTags.at("showUnitPopUpButton"), QList<qint64>{0});
  EXPECT_EQ(line.hiddenItemTags.at("hideUnitPopUpButton"), QList<qint64>{0});
  EXPECT_EQ(value(line, "showUnitPopUpButton"), 1);
  EXPECT_EQ(line.hiddenItemTags.at("randomizeUnitPopUpButton"), QList<qint64>{0});
  EXPECT_EQ(value(line, "randomizeUnitPopUpButton"), 2);
  EXPECT_EQ(enabled(line, "randomizeOffsetField"), false);

  // With a Word background no unit is too small, so nothing is hidden, and the same stored
  // randomize unit 0 now leaves the offset field on.
  const Result word = refresh(inputsFor([](QBOpenCaptionTemplate& t) {
    t.setBackgroundType(1);
    t.setRandomizeUnit(0);
  }));
  EXPECT_TRUE(word.hiddenItemTags.at("showUnitPopUpButton").isEmpty());
  EXPECT_EQ(enabled(word, "randomizeOffsetField"), true);
}

TEST(StyleRefresh, AZeroDurationDisablesItsSectionOnlyWithVideo) {
  // The show half has a zero duration with its scale and fade unlinked, so only the duration can
  // turn those fields off. The hide half has 400 ms, which is 10 frames, and serves as the
  // contrast.
  const Change zero = [](QBOpenCaptionTemplate& t) {
    t.setShowDurationMs(0);
    t.setShowScaleLinked(false);
    t.setShowFadeLinked(false);
    t.setHideDurationMs(400);
    t.setHideFadeLinked(true);
  };
  Inputs video = inputsFor(zero);
  const Result r = refresh(video);
  EXPECT_EQ(listEnabled(r, "showAnimatedRows"), false);
  EXPECT_EQ(enabled(r, "showScaleYField"), false);
  EXPECT_EQ(enabled(r, "showScalePairField.reset"), false);
  EXPECT_EQ(enabled(r, "showFadeField"), false);
  // The linked hide fade shows the duration, is off, and its link is on.
  EXPECT_EQ(listEnabled(r, "hideAnimatedRows"), true);
  // The field shows milliseconds, not the 10 frames that the converter gives for this duration.
  EXPECT_EQ(value(r, "hideFadeField"), 400);
  EXPECT_EQ(enabled(r, "hideFadeField"), false);
  EXPECT_EQ(value(r, "hideFadeLinkButton"), 1);

  Inputs noFile = inputsFor(zero);
  // Without a converter the same zero duration no longer turns the section off, so the show fields
  // stay editable.
  noFile.millisecondsToFrames = nullptr;
  const Result without = refresh(noFile);
  EXPECT_EQ(listEnabled(without, "showAnimatedRows"), true);
  EXPECT_EQ(enabled(without, "showScaleYField"), true);
  EXPECT_EQ(enabled(without, "showFadeField"), true);
}

TEST(StyleRefresh, LinesAreaAndFontShowWhatTheControlsCanShow) {
  struct Case {
    qint64 stored, shown;
  };
  // The pop-up covers 1 to 3 lines: a stored 0 shows as 1, a stored 5 as 3, and 2 passes
  // unchanged.
  for (const Case c : {Case{0, 1}, Case{2, 2}, Case{5, 3}}) {
    Inputs in = inputsFor();
    in.maxLinesPerPage = c.stored;
    EXPECT_EQ(value(refresh(in), "maxLinesPopUpButton"), c.shown) << c.stored;
  }

  // An area the pop-up does not offer (a missing user area, another aspect's built-in) selects
  // the custom item.
  Inputs area = inputsFor();
  // This id is not among the three that inputsFor offers, whereas "lower" below is and so selects
  // itself.
  area.areaPresetUUID = "portrait";
  EXPECT_EQ(refresh(area).areaSelection, "custom");
  area.areaPresetUUID = "lower";
  EXPECT_EQ(refresh(area).areaSelection, "lower");

  // A font with neither a face nor a stand-in gets the missing item and no faces; an installed
  // one (or one with a stand-in) selects its family and face.
  const Result missing = refresh(inputsFor([](QBOpenCaptionTemplate& t) { t.setFontName("NoSuchFont-Heavy"); }));
  EXPECT_EQ(missing.missingFontItemTitle, "[MISSING] NoSuchFont-Heavy");
  EXPECT_TRUE(missing.fontFaces.empty());
  EXPECT_TRUE(missing.fontFamily.isEmpty());
  const Result standIn = refresh(inputsFor([](QBOpenCaptionTemplate& t) { t.setFontName("Helvetica-Bold"); }));
  EXPECT_TRUE(standIn.missingFontItemTitle.isEmpty());
  EXPECT_FALSE(standIn.fontFamily.isEmpty());
  EXPECT_FALSE(standIn.fontFaces.empty());
  EXPECT_TRUE(std::any_of(standIn.fontFaces.begin(), standIn.fontFaces.end(),
                          [&](const FaceItem& f) { return f.postScriptName == standIn.fontFace; }));
}

TEST(StyleRefresh, SnapshotToolTipsNameTheStepsIndexes) {
  struct Case {
    const char* name;
    qint64 count, previous, next;
    const char* previousTip;
    const char* nextTip;
    bool clearEnabled;
  };
  const qint64 none = kNoSnapshot;
  // Stored indexes count from 0 and the tips from 1, so previous 0 reads "snapshot 1 of 3". On the
  // second snapshot the steps are 0 and 2, passing over the current 1; once the settings have
  // changed, previous becomes 1 itself, so that stepping back recalls it.
  const Case cases[] = {
      {"none", 0, none, none, "Recall previous snapshot", "Recall next snapshot", false},
      {"on the second of three", 3, 0, 2, "Recall snapshot 1 of 3", "Recall snapshot 3 of 3", true},
      {"changed since the second", 3, 1, 2, "Recall snapshot 2 of 3", "Recall snapshot 3 of 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in = inputsFor();
    in.snapshotCount = c.count;
    in.previousSnapshot = c.previous;
    in.nextSnapshot = c.next;
    const Result r = refresh(in);
    EXPECT_EQ(r.controls.at("previousSnapshotButton").toolTip, c.previousTip);
    EXPECT_EQ(r.controls.at("nextSnapshotButton").toolTip, c.nextTip);
    EXPECT_EQ(enabled(r, "previousSnapshotButton"), c.previous != none);
    EXPECT_EQ(enabled(r, "nextSnapshotButton"), c.next != none);
    // Tag 3 is the Clear action, which needs at least one snapshot.
    EXPECT_EQ(r.templateActions.at(3).enabled, c.clearEnabled);
  }
}

TEST(StyleRefresh, TemplateActionsFollowTheTemplatesReference) {
  struct Case {
    const char* name;
    const char* uuid;
    bool modified, saved;
    const char* defaultUUID;
    bool defaultEnabled, updateHidden, renameHidden, markerHidden, fresh;
    const char* toolTip;
  };
  // Making a template the default is off when it already is the default or has no uuid. Update
  // needs a template that is both saved and modified: the last case is modified but not saved, so
  // it stays hidden. The modified flag alone decides the tool tip suffix and the fresh thumbnail.
  const Case cases[] = {
      {"a built-in", "open-reportage", false, false, "open-social-bro", true, true, true, true, false, "Reportage"},
      {"the default built-in", "open-reportage", false, false, "open-reportage", false, true, true, true, false, "Reportage"},
      {"no default stored", "open-reportage", false, false, nullptr, true, true, true, true, false, "Reportage"},
      {"a saved template", "A1", false, true, "open-social-bro", true, true, false, false, false, "Reportage"},
      {"a modified saved template", "A1", true, true, "open-social-bro", true, false, false, false, true,
       "Reportage [Modified]"},
      {"no uuid", "", true, false, "open-social-bro", false, true, true, true, true, "Reportage [Modified]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in = inputsFor([&](QBOpenCaptionTemplate& t) {
      t.setUuid(c.uuid);
      t.setName("Reportage");
    });
    in.modified = c.modified;
    in.saved = c.saved;
    // A null entry in the table becomes a null QString, which stands for no default being stored.
    in.defaultTemplateUUID = c.defaultUUID ? QString::fromLatin1(c.defaultUUID) : QString();
    const Result r = refresh(in);
    EXPECT_EQ(r.templateActions.at(4).enabled, c.defaultEnabled);
    EXPECT_EQ(r.templateActions.at(6).hidden, c.updateHidden);
    EXPECT_EQ(r.templateActions.at(7).hidden, c.renameHidden);
    // Tags 7 and 8 share one expectation because both appear for saved templates only.
    EXPECT_EQ(r.templateActions.at(8).hidden, c.renameHidden);
    EXPECT_EQ(r.templateMarkerHidden, c.markerHidden);
    EXPECT_EQ(r.freshThumbnail, c.fresh);
    EXPECT_EQ(r.templateToolTip, c.toolTip);
    // These three actions do not depend on the template's reference, so they must be visible and
    // enabled in every case.
    for (qint64 tag : {1, 2, 5}) EXPECT_FALSE(r.templateActions.at(tag).hidden || !r.templateActions.at(tag).enabled);
  }
}

TEST(StyleRefresh, AViewingComputerIsOfferedNothingThatChangesTheFile) {
  Inputs in = inputsFor([](QBOpenCaptionTemplate& t) {
    t.setBackgroundType(3);
    t.setUuid("A1");
  });
  in.fileIsEditable = false;
  // Saved, modified and the snapshots give the actions and the previous button every other reason
  // to be offered, so whatever is off below is off because the file can't be edited.
  in.saved = true;
  in.modified = true;
  in.snapshotCount = 2;
  in.previousSnapshot = 0;
  const Result r = refresh(in);
  // Walking the control table instead of a fixed list means that a control added to the table
  // later is checked here too.
  for (const openCaptionStyle::Row& row : openCaptionStyle::controlRows()) {
    for (const openCaptionStyle::Control& c : row.controls) {
      if (c.outlet.isEmpty()) continue;
      const bool overlay = c.outlet == "showOverlayCheckbox";
      // A control that refresh says nothing about counts as enabled, so leaving one out fails the
      // test. The overlay checkbox is the single exception and must stay on.
      EXPECT_EQ(enabled(r, c.outlet.toLatin1().constData()).value_or(true), overlay) << c.outlet.toStdString();
    }
  }
  EXPECT_EQ(enabled(r, "previousSnapshotButton"), false);
  // Import and Save as Custom write the file; the account's actions, Export and Clear stay.
  EXPECT_FALSE(r.templateActions.at(2).enabled);
  EXPECT_FALSE(r.templateActions.at(5).enabled);
  for (qint64 tag : {1, 3, 4}) EXPECT_TRUE(r.templateActions.at(tag).enabled) << tag;
  // The template actions for a saved, modified template stay visible, since they are not among
  // those that write the file.
  for (qint64 tag : {6, 7, 8}) EXPECT_FALSE(r.templateActions.at(tag).hidden) << tag;
}

TEST(StyleRefresh, ATimingDragLinksTheFadeAtTheDuration) {
  struct Case {
    const char* name;
    bool draggingDuration;
    double duration, fadeField;
    qint64 templateFade;
    bool templateLinked;
    double fade;
    bool linked;
  };
  // Dragging the duration works from the template's fade, not from the field: at 450 the field
  // still holds 200, yet the result is the smaller of 450 and 300. Reaching the fade exactly
  // already links, as 300 against 300 shows. A fade linked in the template follows the duration
  // whatever the other two values are, so 250 gives 250.
  const Case cases[] = {
      {"duration above the fade", true, 500, 300, 300, false, 300, false},
      {"duration down to the fade", true, 300, 300, 300, false, 300, true},
      {"duration below the fade", true, 200, 200, 300, false, 200, true},
      {"duration back above restores the fade", true, 450, 200, 300, false, 300, false},
      {"fade dragged past the duration stops there", false, 400, 520, 300, false, 400, true},
      {"fade below the duration", false, 400, 120, 300, false, 120, false},
      {"duration of a linked fade", true, 250, 400, 100, true, 250, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Duration and fade field are neighbouring doubles, so swapping them would still compile; the
    // order has to match the table's columns.
    const TimingDrag d = timingDrag(c.draggingDuration, c.duration, c.fadeField, c.templateFade, c.templateLinked);
    EXPECT_EQ(d.fade, c.fade);
    EXPECT_EQ(d.linked, c.linked);
  }
}

}  // namespace
