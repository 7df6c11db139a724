// The caption position button's image and enabling, the issue labels of a page, the issues button
// and the issues popover's rows and geometry.
#include <gtest/gtest.h>

#include "captions/CaptionIssuesRules.h"
#include "model/QBCaptionPage.h"

namespace {

using namespace captionissues;

// The tens digit picks the row, counted from the bottom, and the ones digit the column from the
// left, so 12 is middle right. Numbers off that grid, such as 3 and 30, get the same "none" image
// as a missing position.
TEST(CaptionIssuesRules, PositionImages) {
  const std::pair<std::optional<int32_t>, const char*> cases[] = {
      {0, "caption-small-bottom-left"},   {1, "caption-small-bottom-center"}, {2, "caption-small-bottom-right"},
      {10, "caption-small-middle-left"},  {11, "caption-small-middle-center"}, {12, "caption-small-middle-right"},
      {20, "caption-small-top-left"},     {21, "caption-small-top-center"},    {22, "caption-small-top-right"},
      {3, "caption-small-none"},          {30, "caption-small-none"},          {-1, "caption-small-none"},
      {std::nullopt, "caption-small-none"},
  };
  // -99 stands for a missing position in the failure message only, which keeps it apart from the
  // -1 case.
  for (const auto& [position, image] : cases) EXPECT_EQ(positionImageName(position), image) << position.value_or(-99);
}

TEST(CaptionIssuesRules, PositionButtonIsEnabledOnlyForAPausedEditableClosedCaptionPage) {
  struct Case {
    const char* name;
    PositionButtonInput input;
    PositionButtonState expected;
  };
  // Each case after the first changes one input of the enabled case, so a failure points at a
  // single condition. The initialisers are positional: swapping two bool fields in the struct
  // would still compile but test something else.
  const Case cases[] = {
      {"paused on a page", {false, true, 0, false, false}, {false, true}},
      {"playing", {false, true, 1, false, false}, {false, false}},
      {"an editor popover open", {false, true, 0, true, false}, {false, false}},
      {"view-only", {false, true, 0, false, true}, {false, false}},
      {"no page shown", {false, false, 0, false, false}, {false, false}},
      {"open captions", {true, true, 0, false, false}, {true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(positionButtonState(c.input), c.expected) << c.name;
}

TEST(CaptionIssuesRules, TokenLabels) {
  QBCaptionPage page;
  page.setCps(15.2);
  page.setWpm(180.1);
  page.setIssueCategories(QBCaptionIssueCategoryShotChange | QBCaptionIssueCategoryReadingSpeed);
  // Speeds round up, 15.2 to 16 and 180.1 to 181. The label order is fixed, not the order in which
  // the categories were combined.
  EXPECT_EQ(tokenLabelsForCaptionPage(page, 15), QStringList({"16 CPS", "Shot change"}));
  // A second argument of 0 switches the speed label from CPS to WPM.
  EXPECT_EQ(tokenLabelsForCaptionPage(page, 0), QStringList({"181 WPM", "Shot change"}));
  page.setIssueCategories(127);
  // 127 sets the seven lowest bits, one for each label. The speed label follows its category bit
  // alone: it appears although 15.2 is below 17.
  EXPECT_EQ(tokenLabelsForCaptionPage(page, 17),
            QStringList({"16 CPS", "Duration too short", "Duration too long", "Shot change", "Line length",
                         "Too many lines", "Gap too short"}));
  page.setIssueCategories(0);
  EXPECT_TRUE(tokenLabelsForCaptionPage(page, 17).isEmpty());
}

TEST(CaptionIssuesRules, PopoverGeometry) {
  struct Case {
    const char* name;
    int pages;
    double room;
    IssuesPopoverGeometry expected;
  };
  // Rows repeat every 52 with no gap after the last, so n rows take 52n - 4: 3 give 152, 30 give
  // 1556. The last number is the visible height plus 28. Room loses 52 before rows are counted,
  // and the result stays between 2 and 10 unless there are fewer rows.
  const Case cases[] = {
      {"one page, any room", 1, 2000, {1, 1, 48, 48, 76}},
      {"one page, no room", 1, 0, {1, 1, 48, 48, 76}},
      {"no pages: one row for the message", 0, 2000, {1, 1, 48, 48, 76}},
      {"thirty pages on a tall screen", 30, 2000, {30, 10, 516, 1556, 544}},
      {"little room shows two rows", 30, 52 + 2 * 52, {30, 2, 100, 1556, 128}},
      {"room for exactly three", 30, 52 + 3 * 52, {30, 3, 152, 1556, 180}},
      {"no screen", 5, 0, {5, 2, 100, 256, 128}},
  };
  for (const Case& c : cases) EXPECT_EQ(issuesPopoverGeometry(c.pages, c.room), c.expected) << c.name;
}

TEST(CaptionIssuesRules, IssuesButtonShowsTheCountOrACheckmark) {
  EXPECT_EQ(issuesButtonLook(3), (IssuesButtonLook{true, "3", "", "", "View caption issues"}));
  // Large counts carry no thousands separator.
  EXPECT_EQ(issuesButtonLook(1250).title, "1250");
  EXPECT_EQ(issuesButtonLook(0), (IssuesButtonLook{false, "", "checkmark", "No caption issues", "View caption issues"}));
}

// The row's time: the file's own timecode, else a timecode from zero at the video's rate, else a
// clock text.
TEST(CaptionIssuesRules, RowTimes) {
  const MediaTime fps25 = MediaTime::make(1, 25);
  QBTimecodeFields none;
  // 25 * 61 + 12 is 61 seconds and 12 frames.
  EXPECT_EQ(issueRowTimeText(25 * 61 + 12, fps25, none), "00:01:01:12");
  // 29.97 frames a second count 30 frames a second, without dropping frames.
  EXPECT_EQ(issueRowTimeText(30 * 60, MediaTime::make(1001, 30000), none), "00:01:00:00");
  QBTimecodeFields timecode;
  // A start of 3600 seconds moves the same frame one hour on.
  timecode.start = MediaTime::make(3600, 1);
  timecode.frameDuration = fps25;
  timecode.frameQuanta = 25;
  EXPECT_EQ(issueRowTimeText(25 * 61 + 12, fps25, timecode), "01:01:01:12");
  // Without a valid frame duration the frame number can't become a time, so the text stays at zero
  // and has no frames field.
  EXPECT_EQ(issueRowTimeText(25 * 61, MediaTime::invalid(), none), "00:00:00");
}

}  // namespace
