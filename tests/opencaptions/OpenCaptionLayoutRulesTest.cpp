// The layout controls' decisions without state: the position popover's nine buttons, the enabling
// of the vertical offset controls, the offset a page record holds and the area a pop-up choice
// applies.
#include <gtest/gtest.h>

#include <set>

#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/OpenCaptionLayoutControls.h"

using namespace openCaptionLayout;

// Feeds plain values to the layout functions and compares what they return, without building a
// view or opening a file. The button and offset tests compare whole structs against tables, so one
// changed field fails its row. The area test works on one current area and one saved list, and
// tells a choice that changes nothing, which comes back with a null area, from one that applies.
TEST(OpenCaptionLayoutRules, ThePositionButtonsLieInTheirGridWithThePagesPositionOn) {
  const std::vector<PositionButton> buttons = positionButtons(12);
  ASSERT_EQ(buttons.size(), 9u);
  // Top row first; rows 80, 45 and 10 points from the bottom of the 115-point view.
  const std::vector<PositionButton> expected = {
      {20, QRect(10, 10, 50, 25), "caption-large-top-left-off"},
      {21, QRect(70, 10, 50, 25), "caption-large-top-center-off"},
      {22, QRect(130, 10, 50, 25), "caption-large-top-right-off"},
      {10, QRect(10, 45, 50, 25), "caption-large-middle-left-off"},
      {11, QRect(70, 45, 50, 25), "caption-large-middle-center-off"},
      {12, QRect(130, 45, 50, 25), "caption-large-middle-right-on"},
      {0, QRect(10, 80, 50, 25), "caption-large-bottom-left-off"},
      {1, QRect(70, 80, 50, 25), "caption-large-bottom-center-off"},
      {2, QRect(130, 80, 50, 25), "caption-large-bottom-right-off"},
  };
  EXPECT_EQ(buttons, expected);
  // No button has the tag -1, so none may be lit.
  for (const PositionButton& b : positionButtons(-1)) EXPECT_TRUE(b.image.endsWith("-off")) << b.tag;
}

TEST(OpenCaptionLayoutRules, TheOffsetControlsNeedAPausedEditableFileWithoutAPopover) {
  struct Case {
    const char* name;
    VerticalOffsetInputs in;
    VerticalOffsetControls expected;
  };
  // The offset itself is still reported in the disabled rows and falls to 0 only without a page.
  // The last flag follows the copied state, but only where the other controls are enabled:
  // "playing" has a copied value and still expects false.
  const Case cases[] = {
      {"paused, nothing copied", {-25, 0, false, true, false}, {-25, true, true, false}},
      {"paused, copied", {40, 0, false, true, true}, {40, true, true, true}},
      {"no page", {std::nullopt, 0, false, true, true}, {0, false, false, false}},
      {"playing", {10, 1, false, true, true}, {10, false, false, false}},
      {"playing backwards", {10, -2, false, true, true}, {10, false, false, false}},
      {"caption editor popover open", {10, 0, true, true, true}, {10, false, false, false}},
      {"viewing only", {10, 0, false, false, true}, {10, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(verticalOffsetControls(c.in), c.expected) << c.name;
}

TEST(OpenCaptionLayoutRules, ARecordsOffsetIsZeroWhenLeftOut) {
  EXPECT_EQ(verticalOffsetOfRecord(clouddb::Value::fromVariant(QVariantMap{{"vertical_offset", -40}})), -40);
  EXPECT_EQ(verticalOffsetOfRecord(clouddb::Value::fromVariant(QVariantMap{{"position", 1}})), 0);
  // Text in place of a number counts as left out, and so does the empty value below, which is no
  // map at all.
  EXPECT_EQ(verticalOffsetOfRecord(clouddb::Value::fromVariant(QVariantMap{{"vertical_offset", "x"}})), 0);
  EXPECT_EQ(verticalOffsetOfRecord(clouddb::Value()), 0);
}

TEST(OpenCaptionLayoutRules, AnAreaChoiceAppliesABuiltInACustomCopyOrASavedCopy) {
  const QBOpenCaptionAreaPtr current = openCaptionArea::builtInAreaWithUUID(openCaptionArea::kLandscapeUUID);
  // The custom copy is recognised by this inset further down: 0.15 has to come from the current
  // area.
  current->setBottomInset(0.15);
  const auto saved = openCaptionArea::builtInAreaWithUUID("S1", "Mine", 0.5, 0.2, 0.3, 0.2);
  const std::vector<QBOpenCaptionAreaPtr> savedAreas{saved};

  EXPECT_FALSE(areaForChoice(openCaptionArea::kLandscapeUUID, current, savedAreas).area) << "the area it has";
  EXPECT_FALSE(areaForChoice("", current, savedAreas).area);
  EXPECT_FALSE(areaForChoice("S9", current, savedAreas).area) << "a saved area that went";

  const AreaChoice square = areaForChoice(openCaptionArea::kSquareUUID, current, savedAreas);
  ASSERT_TRUE(square.area);
  EXPECT_EQ(square.area->presetUUID(), openCaptionArea::kSquareUUID);
  EXPECT_FALSE(square.turnsOverlayOn);

  const AreaChoice custom = areaForChoice(QBOpenCaptionArea::customUUID(), current, savedAreas);
  ASSERT_TRUE(custom.area);
  EXPECT_TRUE(custom.area->isCustom());
  EXPECT_EQ(custom.area->name(), "Custom");
  EXPECT_DOUBLE_EQ(custom.area->bottomInset(), 0.15);
  // Custom turns the overlay on, while the built-in square above leaves that flag off.
  EXPECT_TRUE(custom.turnsOverlayOn);

  const AreaChoice mine = areaForChoice("S1", current, savedAreas);
  ASSERT_TRUE(mine.area);
  EXPECT_NE(mine.area, saved) << "a copy, so the saved area is not the file's";
  EXPECT_EQ(mine.area->presetUUID(), "S1");
  EXPECT_DOUBLE_EQ(mine.area->bottomInset(), 0.3);
  // The lookup hands back the very object in the list, unlike areaForChoice, which copies it.
  EXPECT_EQ(savedCaptionAreaWithUUID("S1", savedAreas), saved);
}
