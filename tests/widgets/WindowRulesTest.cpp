/*
 * Pins down window rules by passing plain values to functions and comparing the strings, numbers
 * and frames that come back, without building a widget. The tool tip part turns text, modifier
 * flags and a key code into one caption; the rest is arithmetic on pane sizes. The parts meet in
 * the right panel: a click yields a new stored tab index, a negative or too large index hides the
 * tab view, and that hidden state changes both the height rule and where the divider may stop.
 * Aspect ratios here are height over width, so 16.0 / 9.0 is a portrait video. No state passes
 * between tests, so they can run in any order.
 */
#include "widgets/ToolTips.h"
#include "widgets/WindowGeometry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace shortcut;
using namespace window;

namespace {

// ---- Tool tips -------------------------------------------------------------------------------

struct ToolTipCase {
  const char* text;
  // The flags are or-ed together, with 0 for a key pressed alone.
  std::uint64_t modifiers;
  // Holds a character code (66 is B, 115 is s) or one of the named key constants; 0 means there is
  // no shortcut.
  char16_t key;
  const char* expected;
};

// The expected strings fix the mapping: kCommand reads Ctrl, kControl reads Meta and kOption reads
// Alt. The row with all four flags also fixes the order Meta, Ctrl, Alt, Shift, though it names
// them in another order.
TEST(ToolTipWithText, ShowsTheShortcutAsALinuxUserPressesIt) {
  const ToolTipCase cases[] = {
      {"Bold", kCommand, 66, "Bold   Ctrl+B"},
      {"Save", kCommand, 115, "Save   Ctrl+S"},  // lower-case s shows as S
      {"Play/Pause", 0, kSpace, "Play/Pause   Space"},
      {"Stop preview", 0, kEscape, "Stop preview   Esc"},
      {"Previous word", 0, kLeftArrow, "Previous word   Left"},
      {"Next sentence", 0, kDownArrow, "Next sentence   Down"},
      {"Previous speaker range", kOption, kUpArrow, "Previous speaker range   Alt+Up"},
      {"Merge with previous caption", kCommand | kShift, kLeftArrow, "Merge with previous caption   Ctrl+Shift+Left"},
      {"Next frame", kCommand | kOption, kRightArrow, "Next frame   Ctrl+Alt+Right"},
      {"Everything", kControl | kOption | kShift | kCommand, kRightArrow, "Everything   Meta+Ctrl+Alt+Shift+Right"},
      {"Indent", 0, kTab, "Indent   Tab"},
      {"Confirm", 0, kReturn, "Confirm   Return"},
      {"Erase", 0, kDelete, "Erase   Backspace"},
      {"Erase forward", 0, kForwardDelete, "Erase forward   Del"},
      {"Period", kOption, u'.', "Period   Alt+."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolTipWithText(QString::fromUtf8(c.text), c.modifiers, c.key), QString::fromUtf8(c.expected))
        << c.text;
  }
}

TEST(ToolTipWithText, ModifierOrderDoesNotDependOnHowTheFlagsAreCombined) {
  // Whatever order the caller names them in, the shown order is the platform's.
  EXPECT_EQ(toolTipWithText("X", kShift | kCommand, u'x'), toolTipWithText("X", kCommand | kShift, u'X'));
  // Three spaces separate the text from the shortcut, and nothing follows when there is no key.
  EXPECT_TRUE(toolTipWithText("Bold", kCommand, u'B').startsWith("Bold   C"));
  EXPECT_EQ(toolTipWithText("Captions settings", 0, 0), "Captions settings");
  // A key code other than 0 can also give the bare text: for 0xF7FF no separator or half-built
  // shortcut is left behind.
  EXPECT_EQ(toolTipWithText("Unnamed", 0, 0xF7FF), "Unnamed");
}

TEST(WindowToolTips, TableHoldsEveryButtonWithItsShortcut) {
  const auto& table = windowToolTips();
  // The exact count makes a button added to or dropped from the table fail here, even when it is
  // not among those looked up below.
  ASSERT_EQ(table.size(), 22u);
  // Goes from an outlet name to the finished caption, so one comparison covers the entry's text,
  // modifiers and key together. An unknown outlet gives a marker string that equals no expected
  // caption, so a renamed entry shows up as a plain mismatch.
  auto find = [&](const char* outlet) {
    for (const auto& e : table)
      if (QByteArray(e.outlet) == outlet) return toolTipWithText(e.text, e.modifiers, e.key);
    return QString("<missing>");
  };
  EXPECT_EQ(find("captionSettingsButton"), "Captions settings");
  EXPECT_EQ(find("playPauseButton"), "Play/Pause   Space");
  EXPECT_EQ(find("favoriteButton"), "Toggle favorite range   Alt+F");
  EXPECT_EQ(find("italicButton"), "Italic   Ctrl+I");
  EXPECT_EQ(find("moveLineToNextPageButton"), "Move line to next caption   Alt+Shift+Right");
  EXPECT_EQ(find("moveWordPreviousLineButton"), "Move word to previous line   Shift+Left");
  EXPECT_EQ(find("previousVideoFrameButton"), "Previous frame   Ctrl+Alt+Left");
  // The preview pill has its own function, so it is checked apart from the table lookup.
  const ToolTipEntry pill = previewPillToolTip();
  EXPECT_EQ(toolTipWithText(pill.text, pill.modifiers, pill.key), "Stop preview   Esc");
}

// ---- Toolbar -----------------------------------------------------------------------------------

TEST(ToolbarPositions, WorkedExampleWithoutOpenCaptionControls) {
  // With the pane hidden the side panels take 201 and 401, so the margin is (1440 - 602) / 2 =
  // 419. The transcript offset is then 201 + 419 - 240 = 380, and the file display sits at -(401 -
  // 17 + 419 + 230) = -1033.
  const ToolbarPositions p = toolbarPositions({1440, 200, 400, false, std::nullopt});
  EXPECT_DOUBLE_EQ(p.toolbarMiddleRightPanelWidth, 401);
  EXPECT_FLOAT_EQ(p.toolbarMiddleTranscriptOffset, 380);
  EXPECT_DOUBLE_EQ(p.currentFileDisplayPosition, -1033);
  EXPECT_DOUBLE_EQ(p.captionsButtonPosition, -363);
}

TEST(ToolbarPositions, OpenCaptionControlsTakeTheirWidthPlusOne) {
  // O = 300 + 1: margin (1440 - (301 + 201 + 401)) / 2 = 268.5.
  const ToolbarPositions p = toolbarPositions({1440, 200, 400, true, 300.0});
  EXPECT_FLOAT_EQ(p.toolbarMiddleTranscriptOffset, 229);  // floor(201 + 268.5 - 240)
  EXPECT_DOUBLE_EQ(p.currentFileDisplayPosition, -(401 + 301 - 17 + 268.5 + 230));
  EXPECT_DOUBLE_EQ(p.captionsButtonPosition, -(301 + 400 - 30 + 3));
  // A shown pane whose frame cannot be read counts as 1; a hidden pane as 0.
  EXPECT_DOUBLE_EQ(toolbarPositions({1440, 200, 400, true, std::nullopt}).captionsButtonPosition, -(1 + 400 - 30 + 3));
  // The hidden flag wins over a width that is still supplied, so 300 has no effect. The result is
  // not the shown formula with a width of 0, which would give -373; keep the two cases apart when
  // changing either.
  EXPECT_DOUBLE_EQ(toolbarPositions({1440, 200, 400, false, 300.0}).captionsButtonPosition, -363);
  EXPECT_EQ(toolbarDefaultItemIdentifiers(), QStringList{"SingleContainer"});
}

TEST(TranscriptToolbar, EditingAndNavigationRows) {
  EXPECT_EQ(toolbarTranscriptHeight(true), 150);
  EXPECT_EQ(toolbarTranscriptHeight(false), 75);
  EXPECT_EQ(toolbarTranscriptBottomPosition(true), 0);
  EXPECT_EQ(toolbarTranscriptBottomPosition(false), -35);
  // The negative bottom position is added to the height: 75 - 35 leaves 40 visible.
  EXPECT_EQ(toolbarTranscriptVisibleHeight(75, -35), 40);
}

TEST(FilesArea, LargeAndSmallLayouts) {
  // Two columns with 20 at the sides and 20 between them: (1440 - 60) / 2 = 690, and the second
  // starts at 20 + 690 + 20 = 730. The height loses 10 at the top and bottom.
  const FilesAreaFrames small = filesAreaFrames({1440, 800}, false);
  EXPECT_EQ(small.pending, QRectF(20, 10, 690, 780));
  EXPECT_EQ(small.files, QRectF(730, 10, 690, 780));
  // In the large layout two columns of 800 and the gap of 20 leave 150 on either side of 1920.
  const FilesAreaFrames large = filesAreaFrames({1920, 1000}, true);
  EXPECT_EQ(large.pending, QRectF(150, 10, 800, 980));
  EXPECT_EQ(large.files, QRectF(970, 10, 800, 980));
}

TEST(LogInPose, StartAndFinal) {
  // Both poses rest on a quarter of the width, 360 here: the form starts at 360 - 20 = 340 and
  // ends at -20, while the logo moves from 0 to -360.
  const LogInPose start = logInStartPose(1440);
  EXPECT_DOUBLE_EQ(start.logoSceneCenterX, 0);
  EXPECT_DOUBLE_EQ(start.authViewLeading, 340);
  EXPECT_DOUBLE_EQ(start.formAlpha, 0);
  const LogInPose end = logInFinalPose(1440);
  EXPECT_DOUBLE_EQ(end.logoSceneCenterX, -360);
  EXPECT_DOUBLE_EQ(end.authViewLeading, -20);
  EXPECT_DOUBLE_EQ(end.formAlpha, 1);
  // A width of 0 gives a quarter of 0, so the starting offset is already the final -20.
  EXPECT_DOUBLE_EQ(logInStartPose(0).authViewLeading, -20);
}

// ---- Right panel tabs ------------------------------------------------------------------------

TEST(RightPanelTabs, StoredIndexDecidesTheTabOrHidesTheView) {
  struct Case { qint64 stored; bool hidden; int selected; };
  // Only 0 to 2 name a tab. Values on both sides of that range hide the view and report -1 as the
  // selection, so a stale stored index selects nothing.
  const Case cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {-1, true, -1}, {3, true, -1}, {7, true, -1}};
  for (const auto& c : cases) {
    const RightPanelTabState s = rightPanelTabState(c.stored);
    EXPECT_EQ(s.tabViewHidden, c.hidden) << c.stored;
    EXPECT_EQ(s.selectedIndex, c.selected) << c.stored;
  }
}

TEST(RightPanelTabs, ClickingTheOpenTabCollapsesAndAgainReopens) {
  qint64 stored = 1;
  // The function only returns the new index; the caller has to store it, since the next click is
  // judged against it.
  stored = rightPanelTabAfterClick(1, stored);
  EXPECT_EQ(stored, -1);
  EXPECT_TRUE(rightPanelTabState(stored).tabViewHidden);
  stored = rightPanelTabAfterClick(1, stored);
  EXPECT_EQ(stored, 1);
  EXPECT_FALSE(rightPanelTabState(stored).tabViewHidden);
  EXPECT_EQ(rightPanelTabAfterClick(2, stored), 2);
}

TEST(EditingRow, ThePanelGivesWaySoTheAttributeRowStaysWhole) {
  struct Case {
    int width, attributes;
    int editingX, attributesX;
  };
  // The panel is 480 wide. At 1000 it is centred at (1000 - 480) / 2 = 260 and the row starts at
  // 260 - 16 - 150 = 94. At 700 the centred place would push the row past the left margin, so the
  // row stops at 8 and the panel moves to 8 + 150 + 16 = 174.
  const Case cases[] = {
      {1000, 150, 260, 94},  // room: centred, the row 16 to its left
      {830, 150, 175, 9},    // just room
      {700, 150, 174, 8},    // narrow: the row at 8, the panel right of it
      {660, 150, 172, 8},    // narrower: the panel as far as 8 from the right edge
      {600, 150, 112, 8},    // too narrow for both: they meet, the panel 8 from the right edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const EditingRowPlaces p = editingRowPlaces(c.width, c.attributes);
    EXPECT_EQ(p.editingX, c.editingX);
    EXPECT_EQ(p.attributesX, c.attributesX);
    // The full spacing needs 8 + 150 + 16 + 480 + 8 = 662, so for 660 and 600 only the exact
    // positions are checked.
    if (c.width >= 8 + c.attributes + 16 + 480 + 8) {
      EXPECT_GE(p.editingX, p.attributesX + c.attributes + 16) << "the panel covers the row";
      EXPECT_LE(p.editingX + 480, c.width - 8);
    }
  }
}

TEST(RightPanelTabs, OpeningTheSearchTabFocusesItsField) {
  // The stored index is the one from before the click, which is how opening the Search tab is told
  // from collapsing it.
  struct Case {
    int segment;
    qint64 stored;
    bool focuses;
  };
  const Case cases[] = {
      {2, 0, true},  {2, 1, true},   {2, -1, true},  // opened from another tab or from collapsed
      {2, 2, false},                                  // a click on the open Search tab collapses it
      {0, 2, false}, {1, 2, false}, {1, -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clickFocusesSearchField(c.segment, c.stored), c.focuses) << c.segment << " from " << c.stored;
}

// ---- Tab view height -------------------------------------------------------------------------

TEST(TabViewHeight, Rules) {
  // W 400, H 900, C 0, M 250, P 180.4 -> P rounds up to 181.
  TabViewHeightInputs portrait{false, 16.0 / 9.0, 180.4, 400, 900, 0, 250};
  // Portrait video 711 high at width 400 does not fit above max(P, M) = 250 in 900: autofit.
  TabViewHeight h = tabViewHeight(portrait);
  EXPECT_EQ(h.rule, TabViewHeightRule::Autofit);
  // The autofit height is the media panel's 180.4 rounded up, and it may be below the minimum of
  // 250.
  EXPECT_DOUBLE_EQ(h.autofitHeight, 181);

  // Every variation restarts from the portrait inputs, so a changed rule can be traced to the
  // fields set just before it.
  TabViewHeightInputs c = portrait;
  c.aspectRatio = 9.0 / 16.0;  // landscape
  EXPECT_EQ(tabViewHeight(c).rule, TabViewHeightRule::Minimum);
  c = portrait;
  c.rightPanelHeight = 2000;  // the video fits
  EXPECT_EQ(tabViewHeight(c).rule, TabViewHeightRule::Minimum);
  c = portrait;
  c.mediaPanelHeight = 0;  // no media panel height
  EXPECT_EQ(tabViewHeight(c).rule, TabViewHeightRule::Minimum);
  c = portrait;
  c.mediaPanelHeight = 260;  // the media panel is not smaller than the minimum
  EXPECT_EQ(tabViewHeight(c).rule, TabViewHeightRule::Minimum);
  c = portrait;
  c.captionControlsHeight = 200;  // caption controls count against the panel height
  // 1100 less the 200 for the controls is the original 900, so the video still does not fit.
  // Without the controls, 711 + 250 would fit in 1100.
  c.rightPanelHeight = 1100;
  EXPECT_EQ(tabViewHeight(c).rule, TabViewHeightRule::Autofit);
  c = portrait;
  // All the other inputs still ask for autofit, which shows that a hidden tab view is decided
  // first.
  c.tabViewHidden = true;
  EXPECT_EQ(tabViewHeight(c).rule, TabViewHeightRule::Hidden);
}

TEST(TabViewHeight, RightPanelFramesShareTheHeight) {
  // Landscape 16:9 at width 400 is 225 high; with 900 - 32 free the tab view takes the rest.
  RightPanelFrames f = rightPanelFrames({400, 900}, 9.0 / 16.0, 0, {TabViewHeightRule::Minimum, 0}, 250);
  EXPECT_DOUBLE_EQ(f.viewer.height(), 225);
  EXPECT_DOUBLE_EQ(f.tabView.height(), 900 - 32 - 225);
  EXPECT_DOUBLE_EQ(f.tabView.bottom(), 900);
  // A tall video keeps the minimum for the tab view.
  f = rightPanelFrames({400, 900}, 16.0 / 9.0, 100, {TabViewHeightRule::Minimum, 0}, 250);
  // The video would be 711 high, but the minimum is kept for the tab view and the viewer shrinks
  // to 900 - 32 - 100 - 250 = 518.
  EXPECT_DOUBLE_EQ(f.tabView.height(), 250);
  EXPECT_DOUBLE_EQ(f.viewer.height(), 900 - 32 - 100 - 250);
  EXPECT_DOUBLE_EQ(f.captionControls.top(), f.viewer.bottom());
  // Collapsed: the viewer gets everything but the tab buttons.
  f = rightPanelFrames({400, 900}, 16.0 / 9.0, 0, {TabViewHeightRule::Hidden, 0}, 250);
  EXPECT_DOUBLE_EQ(f.viewer.height(), 868);
  EXPECT_DOUBLE_EQ(f.tabView.height(), 0);
  f = rightPanelFrames({400, 900}, 16.0 / 9.0, 0, {TabViewHeightRule::Autofit, 181}, 250);
  // An autofit height is used as given; the minimum of 250 does not raise it.
  EXPECT_DOUBLE_EQ(f.tabView.height(), 181);
}

// ---- Split snapping --------------------------------------------------------------------------

SplitSnapInputs portraitSplit() {
  SplitSnapInputs in;
  in.speakersIndex = 0;
  in.rightPanelIndex = 2;
  in.aspectRatio = 16.0 / 9.0;
  in.backingScaleFactor = 2;
  in.viewerHeight = 640;  // video width floor(640 / (16/9) * 2) / 2 = 360
  in.splitWidth = 1440;
  in.dividerThickness = 1;
  // The widths and the two dividers add up to the split: 200 + 838 + 400 + 2 = 1440. Keep that sum
  // when changing a pane.
  in.subviewWidths = {200, 838, 400};
  return in;
}

TEST(SplitSnapping, PortraitDividerSnapsWithinFiftyPoints) {
  const SplitSnapInputs in = portraitSplit();
  const double x = 1440 - 360 - 1;  // 1079
  struct Case { double proposed; double expected; };
  // The limit of 50 is inclusive on both sides: 1029 and 1129 snap to 1079, while 1028 and 1129.5
  // stay as proposed.
  const Case cases[] = {{x, x}, {x - 50, x}, {x + 50, x}, {x - 51, x - 51}, {x + 50.5, x + 50.5}, {900, 900}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(constrainSplitPosition(c.proposed, 1, in), c.expected) << c.proposed;
  // The speakers divider is not constrained.
  EXPECT_DOUBLE_EQ(constrainSplitPosition(1050, 0, in), 1050);
}

TEST(SplitSnapping, LandscapeMovesFreelyAndCollapsedTabsStopAtTheVideoWidth) {
  SplitSnapInputs in = portraitSplit();
  in.aspectRatio = 9.0 / 16.0;
  EXPECT_DOUBLE_EQ(constrainSplitPosition(1070, 1, in), 1070);
  in.aspectRatio = 1;  // square counts as not portrait
  EXPECT_DOUBLE_EQ(constrainSplitPosition(1070, 1, in), 1070);

  in = portraitSplit();
  in.tabViewHidden = true;
  // With the tabs collapsed the video width is a one-sided stop, not a snap: 1300 is 221 away and
  // is still pulled back to 1079.
  EXPECT_DOUBLE_EQ(constrainSplitPosition(1300, 1, in), 1079);  // may not make the panel narrower
  EXPECT_DOUBLE_EQ(constrainSplitPosition(900, 1, in), 900);    // wider is fine
}

TEST(SplitSnapping, PanesBetweenTheDividerAndTheRightPanelCount) {
  SplitSnapInputs in = portraitSplit();
  in.rightPanelIndex = 3;
  in.subviewWidths = {200, 538, 299, 400};  // the open-caption pane sits at index 2
  // The pane at index 2 and its divider lie between divider 1 and the right panel, so the snap
  // point moves left by 300, from 1079 to 779.
  const double x = 1440 - 360 - 1 - (299 + 1);
  EXPECT_DOUBLE_EQ(constrainSplitPosition(x + 30, 1, in), x);
  in.rightPanelIndex = kNotFound;
  // With no right panel to measure from, the proposed position comes back unchanged.
  EXPECT_DOUBLE_EQ(constrainSplitPosition(x + 30, 1, in), x + 30);
}

TEST(SplitSnapping, SnapAfterAChange) {
  SplitSnapInputs in = portraitSplit();
  // A result means the divider should move: 1060 is 19 from 1079. No result covers both a divider
  // already in place and one too far off, such as 900.
  EXPECT_EQ(snapRightPanelToFitVideo(1060, in), std::optional<double>(1079));
  EXPECT_EQ(snapRightPanelToFitVideo(1079, in), std::nullopt);
  EXPECT_EQ(snapRightPanelToFitVideo(900, in), std::nullopt);
  // As the first pane, the right panel has no divider on its left to move.
  in.rightPanelIndex = 0;
  EXPECT_EQ(snapRightPanelToFitVideo(1060, in), std::nullopt);
}

}  // namespace
