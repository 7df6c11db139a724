/*
 * Checks how a span of frames is divided among text cards. Each case fills a plan input, runs the
 * planner and compares the resulting pages as "start-end" text, so a whole plan reads as one
 * string. The expected numbers follow one path: share the frames left after the gaps by character
 * count, move starts onto near shot changes, then keep a frame for each page. Separate tests cover
 * the splitting of a card into styled lines and the search for the nearest shot change.
 */
#include <gtest/gtest.h>

#include "captions/CustomCaptionPages.h"

#include <QStringList>

namespace {

using customcaptions::kNotFound;
using customcaptions::PlanInput;
using customcaptions::planPages;

QList<QBStyledText> texts(const QStringList& plain) {
  QList<QBStyledText> out;
  for (const QString& text : plain) out.append(QBStyledText(text));
  return out;
}
QString characters(int n) { return QString(n, QLatin1Char('x')); }

// "start-end" for every planned page.
QString spans(const PlanInput& input) {
  // No pages give an empty string, which is how the table expresses a refused plan.
  QStringList out;
  for (const customcaptions::PlannedPage& page : planPages(input))
    out << QStringLiteral("%1-%2").arg(page.startFrame).arg(page.endFrame);
  return out.join(QLatin1Char(' '));
}

TEST(CustomCaptionPlan, SharesTheSpanByCharactersAndKeepsPagesApart) {
  struct Case {
    const char* name;
    QStringList cards;
    // The end is where the last page stops, so 7 to 8 is a single frame. A boundary of 0 switches
    // the shot changes off.
    int64_t start, end, gap, boundary;
    std::vector<int64_t> shotChanges;
    qsizetype prefix;
    const char* expected;
  };
  // In the first case 96 frames remain after two gaps and are split 24, 48, 24. Where a shot
  // change is past the next start, the starts are first 48 and 54; the second page may go no later
  // than 51, leaving it one frame and the gap, and the third then moves to 60. Where one pulls
  // back, the start at 31 would go to 1 but stops at 3, after one frame and the gap.
  const std::vector<Case> cases = {
      {"three cards by their characters", {characters(10), characters(20), characters(10)}, 100, 200, 2, 0, {}, 0,
       "100-124 126-174 176-200"},
      {"the prefix counts in the first page", {characters(8), characters(10)}, 0, 100, 0, 0, {}, 2, "0-50 50-100"},
      {"too short for the gaps: the gap is dropped", {"a", "b", "c"}, 0, 4, 2, 0, {}, 0, "0-1 1-3 3-4"},
      {"a card of only newlines makes no page", {"\n\n", characters(10), characters(10)}, 0, 100, 0, 0, {}, 0,
       "0-50 50-100"},
      {"one frame with one card", {"a"}, 7, 8, 2, 0, {}, 0, "7-8"},
      {"fewer frames than pages: nothing", {"a", "b", "c"}, 0, 2, 0, 0, {}, 0, ""},
      {"no line at all: nothing", {"", "\n"}, 0, 100, 0, 0, {}, 0, ""},
      {"an empty span: nothing", {"a"}, 10, 10, 0, 0, {}, 0, ""},
      {"a start moves onto a near shot change", {characters(10), characters(10)}, 0, 100, 2, 5, {53}, 0,
       "0-51 53-100"},
      {"of two equally near shot changes the earlier", {characters(10), characters(10)}, 0, 100, 0, 5, {48, 52}, 0,
       "0-48 48-100"},
      {"a shot change near the previous end only", {characters(10), characters(10)}, 0, 100, 4, 3, {47}, 0,
       "0-43 47-100"},
      {"a shot change past the next start is held before it", {characters(10), "x", characters(10)}, 0, 100, 2, 30,
       {60}, 0, "0-49 51-58 60-100"},
      // Without a gap, a card of one character before a hundred would start where the first does.
      {"no gap: a tiny first page still gets a frame", {"x", characters(100)}, 0, 10, 0, 0, {}, 0, "0-1 1-10"},
      {"a gap too wide for the span: still apart", {"x", characters(100)}, 0, 10, 20, 0, {}, 0, "0-1 1-10"},
      {"a shot change pulls a start back onto the previous one", {characters(10), characters(10), characters(10)}, 0,
       90, 2, 40, {1}, 0, "0-1 3-59 61-90"},
      {"the last start stays before the end", {characters(100), "x"}, 0, 10, 0, 5, {10}, 0, "0-9 9-10"},
  };
  for (const Case& c : cases) {
    PlanInput input;
    input.texts = texts(c.cards);
    input.startFrame = c.start;
    input.endFrame = c.end;
    input.minGapFrames = c.gap;
    input.shotChangeBoundaryFrames = c.boundary;
    input.shotChanges = c.shotChanges;
    input.prefixLength = c.prefix;
    EXPECT_EQ(spans(input), QString::fromUtf8(c.expected)) << c.name;
    // Whatever the input, pages follow one another with the gap and each has a frame.
    const auto pages = planPages(input);
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_LT(pages[i].startFrame, pages[i].endFrame) << c.name;
      if (i + 1 < pages.size()) {
        // Only overlap is ruled out here; the exact gap is covered by the expected strings, since
        // a gap that does not fit is dropped.
        EXPECT_LE(pages[i].endFrame, pages[i + 1].startFrame) << c.name;
      }
    }
  }
}

TEST(CustomCaptionPlan, LinesSplitAtNewlinesOnlyAndKeepTheirStyle) {
  PlanInput input;
  // The first line has 44 characters and two newlines follow, so "bold" begins at 46. After the
  // split its run has to count from the start of its own line and becomes 0.
  QBStyledText styled(QStringLiteral("Hello there, a long line that is not wrapped\n\nbold"),
                      {{0, 5, true, false}, {46, 4, true, true}});
  input.texts = {styled};
  input.startFrame = 0;
  input.endFrame = 10;
  const auto pages = planPages(input);
  ASSERT_EQ(pages.size(), 1u);
  // The empty line between the two newlines makes no line of its own.
  ASSERT_EQ(pages[0].lines.size(), 2);
  EXPECT_EQ(pages[0].lines[0].text, QStringLiteral("Hello there, a long line that is not wrapped"));
  EXPECT_EQ(pages[0].lines[0].runs, (QList<QBStyledTextRun>{{0, 5, true, false}}));
  EXPECT_EQ(pages[0].lines[1], QBStyledText(QStringLiteral("bold"), {{0, 4, true, true}}));
}

TEST(CustomCaptionPlan, NearestShotChange) {
  const std::vector<int64_t> cuts = {10, 20, 30};
  // 10 and 20 are both 5 away, which also shows that a distance equal to the boundary still
  // counts.
  EXPECT_EQ(customcaptions::nearestShotChange(cuts, 15, 5), 10);  // a tie: the earlier
  EXPECT_EQ(customcaptions::nearestShotChange(cuts, 16, 5), 20);
  // 30 is 6 frames away, one more than allowed.
  EXPECT_EQ(customcaptions::nearestShotChange(cuts, 36, 5), kNotFound);
  // With a boundary of 0 even a shot change on the very frame is not taken.
  EXPECT_EQ(customcaptions::nearestShotChange(cuts, 30, 0), kNotFound);
  EXPECT_EQ(customcaptions::nearestShotChange({}, 30, 5), kNotFound);
}

}  // namespace
