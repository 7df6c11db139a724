/*
 * Checks which word the controller makes current at a given time, how it draws that word and where
 * it scrolls the table. Most tests set a scene with a forced highlight, change the rate, mode or
 * offset, highlight again and compare the state with what the fake table and player recorded.
 * Jumps and cell requests are put off to the next turn, so clock.advance(0) has to come between
 * the call and the check. Further groups cover the scroll animation by itself, the mouse and wheel
 * rules, and what happens when a words row gets its cell or the text size changes.
 */
#include "TranscriptFixture.h"
#include "transcript/QBRowText.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "support/LogCapture.h"
#include "transcript/QBScrollAnimation.h"

#include <cmath>

namespace {

class TranscriptHighlightTest : public TranscriptFixture {};

TEST_F(TranscriptHighlightTest, PlayingStepsOneWordPerCallAndCatchesUp) {
  makeTranscript(2, 6);
  highlight(0, true);
  ASSERT_EQ(state.currentWord(), word(0));
  n.rate = 1;
  // Three words passed within one refresh period: one word a call, each passed word marked heard
  // (the first of them was heard already).
  word(0)->setStatus(QBWordStatusHeard);
  // 1600 ms lies in word 3 (1500 to 1900), three words on from word 0. The fourth call finds the
  // time inside the current word and stays there.
  const std::vector<int> expected = {1, 2, 3, 3};
  for (size_t call = 0; call < expected.size(); ++call) {
    highlight(1600);
    EXPECT_EQ(state.currentWordIndex(), expected[call]) << call;
    EXPECT_EQ(state.currentWord(), word(expected[call])) << call;
    EXPECT_EQ(drawn(0), runOf(expected[call])) << call;
  }
  // Word 0 is missing because it was heard before it was passed, and word 3 because it is still
  // current.
  EXPECT_EQ(n.played, (WordList{word(1), word(2)}));
  // Crossing into the next range (its cell on screen) moves the range by one as well.
  table.textViewAtRow(3, true);
  // 10100 ms lies in word 6. Three calls step through words 4, 5 and 6; the fourth must change
  // nothing.
  for (int call = 0; call < 4; ++call) highlight(10100);
  EXPECT_EQ(state.currentSpeakerRangeIndex(), 1);
  EXPECT_EQ(state.currentWord(), word(6));
  EXPECT_EQ(drawn(1), runOf(6));
  // The row that was left must lose its highlight, or two words would look current.
  EXPECT_EQ(drawn(0), (QBTextRun{-1, 0}));
}

// A word passed while playing is drawn as heard at once: its characters leave the row's not-heard
// style (the words around it keep theirs) and its line is painted again; the row is not built again.
// Past twice the speed nothing changes.
TEST_F(TranscriptHighlightTest, AWordPassedWhilePlayingIsDrawnHeardAtOnce) {
  makeTranscript(1, 6);
  // Without this the fake player leaves the status alone and no word could turn heard.
  n.marksHeard = true;
  // Held to the end so that the pointer can show whether the row text was replaced or restyled.
  const QBRowTextPtr row = state.speakerRanges()->at(0)->text();
  ASSERT_TRUE(row);
  // Tests for containment, not equality, because one style run can cover several neighbouring
  // words.
  const auto dimmed = [&](int index) {
    const QBTextRun r = runOf(index);
    for (const QBTextRun& run : row->runs(QBRowStyle::NotHeard))
      if (run.location <= r.location && r.end() <= run.end()) return true;
    return false;
  };
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(dimmed(i)) << i;
  table.textViewAtRow(1, true);
  highlight(0, true);
  n.rate = 1;
  highlight(600);  // word 0 left for word 1
  EXPECT_EQ(word(0)->status(), QBWordStatusHeard);
  EXPECT_FALSE(dimmed(0));
  EXPECT_TRUE(dimmed(1));
  EXPECT_TRUE(dimmed(5));
  EXPECT_EQ(state.speakerRanges()->at(0)->text(), row) << "restyled in place, not built again";
  ASSERT_TRUE(table.viewOfRow(1));
  // Exactly one repaint, of word 0's run: word 1 became current but its style did not change.
  EXPECT_EQ(table.viewOfRow(1)->repainted, (std::vector<QBTextRun>{runOf(0)}));

  // The fake player marks words heard up to rate 2, so at 2.5 the status stays and there is
  // nothing to restyle.
  n.rate = 2.5;
  highlight(1100);  // word 1 left at more than twice the speed: still not heard
  EXPECT_EQ(word(1)->status(), QBWordStatusNotHeard);
  EXPECT_TRUE(dimmed(1));
  // Still the one repaint from word 0.
  EXPECT_EQ(table.viewOfRow(1)->repainted.size(), 1u);
}

TEST_F(TranscriptHighlightTest, CurrentWordGapAndSpanCases) {
  struct Case {
    const char* name;
    qint64 first;   // forced highlight that sets the scene
    qint64 then;    // the call under test
    bool forced;
    double rate;
    int word;       // expected current word
    bool after;     // in the gap after it
  };
  // A word holds its start but not its end: word 1 runs from 500 to 900, so 620 is inside it and
  // 900 is already the gap, which lasts until word 2 starts at 1000. Going back from 750 to 600
  // stays in word 1, while going back from 1200 to 600 with the rate at 0 has to find word 1
  // again. Index 11 is the last of the 2 × 6 words.
  const std::vector<Case> cases = {
      {"inside a word", 0, 620, true, 0, 1, false},
      {"at a word's end: the gap after it", 0, 900, true, 0, 1, true},
      {"in the gap while playing", 520, 950, false, 1, 1, true},
      {"the next word's start while playing", 950, 1000, false, 1, 2, false},
      {"backwards inside the span changes nothing", 750, 600, false, 1, 1, false},
      {"backwards while paused searches", 1200, 600, false, 0, 1, false},
      {"past the last word: the last word, after it", 0, 99000, true, 0, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeTranscript(2, 6);
    highlight(c.first, true);
    // Set after the scene: makeTranscript put the rate back to 0, so the first highlight runs
    // paused.
    n.rate = c.rate;
    highlight(c.then, c.forced);
    EXPECT_EQ(state.currentWord(), word(c.word));
    EXPECT_EQ(state.isAfterCurrentWord(), c.after);
    // Six words a range: word 11 gives 11 / 6 = 1, so row 3.
    const FakeTable::View* view = table.viewOfRow(2 * (c.word / 6) + 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->highlighted, runOf(c.word));
    // In the gap after a word its highlight stays, at half strength.
    EXPECT_NEAR(view->highlightColour.alphaF(), c.after ? 0.5 : 1.0, 1e-3);
  }
}

TEST_F(TranscriptHighlightTest, UnchangedSpanEndsTheCallWithoutDrawing) {
  makeTranscript(1, 4);
  highlight(520, true);
  n.rate = 1;
  // Counted after the scene is drawn, so that removals caused by the three calls below would show.
  const int removals = table.viewOfRow(1)->removals;
  // 899 is the last millisecond of word 1, which ends at 900.
  for (const qint64 t : {520, 600, 899}) highlight(t);
  EXPECT_EQ(table.viewOfRow(1)->removals, removals);
  // A reset span searches again even while playing.
  state.resetWordFastHighlightTiming();
  // Playing would otherwise move one word a call, from word 1 to word 2. With the span reset, one
  // call goes straight to word 3.
  highlight(1600);
  EXPECT_EQ(state.currentWord(), word(3));
}

TEST_F(TranscriptHighlightTest, BeforeTheFirstRangeShowsTheIndicatorAndScrollsToTheTop) {
  makeTranscript(3, 4, 5000);
  table.textViewAtRow(1, true);
  // Scrolled down on purpose, so that a return to the top is a real move.
  table.offset = 400;
  // The first range starts at 5000 ms, so at 1000 there is no word to make current.
  highlight(1000, true);
  EXPECT_TRUE(state.isBeforeFirstWord());
  EXPECT_EQ(state.currentWord(), nullptr);
  EXPECT_EQ(state.currentWordIndex(), -1);
  EXPECT_TRUE(table.indicatorShown[1]);
  EXPECT_EQ(drawn(0), (QBTextRun{-1, 0}));
  // The span reaches up to the first word.
  EXPECT_EQ(state.currentWordStartTime(), 0);
  EXPECT_EQ(state.currentWordEndTime(), 5000);
  // The jump to the top waits for the next turn.
  EXPECT_TRUE(table.scrolls.empty());
  // Runs what was queued for the next turn without moving the time.
  clock.advance(0);
  EXPECT_EQ(table.scrolls, std::vector<double>{0});
  // Reaching the first word hides the indicator, even on an unforced call.
  highlight(5100);
  EXPECT_FALSE(state.isBeforeFirstWord());
  EXPECT_FALSE(table.indicatorShown[1]);
  EXPECT_EQ(state.currentWord(), word(0));
}

TEST_F(TranscriptHighlightTest, ShownCaptionMakesItsFirstWordCurrentEarly) {
  makeTranscript(1, 6);
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  auto line = std::make_shared<QBCaptionLine>();
  line->setWords({word(3), word(4)});
  auto page = std::make_shared<QBCaptionPage>();
  // Frames last 1/25 s, so frame 30 is at 1.2 s and frame 60 at 2.4 s: the page is showing at the
  // 1.45 s tested below.
  page->setStartFrame(30);  // 1.2 s
  page->setEndFrame(60);
  page->setCaptionLines({line});
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{page});
  struct Case {
    const char* name;
    QBViewingMode mode;
    bool custom;
    int word;
    bool after;
  };
  // Word 3 starts 50 ms after the tested time. It is current that early only in captions mode on a
  // page that is not custom; the other cases stay on word 2, drawn as a gap.
  const std::vector<Case> cases = {
      {"captions mode: the caption's first word, full colour", QBViewingModeCaptions, false, 3, false},
      {"transcript mode: the word that ended", QBViewingModeTranscript, false, 2, true},
      {"a custom caption page gives nothing early", QBViewingModeCaptions, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.setCurrentMode(c.mode);
    n.customPages = c.custom;
    // Forced, because the time is the same in each case and only the mode and the page kind
    // differ.
    highlight(1450, true);  // the gap between word 2 (ends 1.4 s) and word 3 (starts 1.5 s)
    EXPECT_EQ(state.currentWord(), word(c.word));
    EXPECT_EQ(state.isAfterCurrentWord(), c.after);
    EXPECT_NEAR(table.viewOfRow(1)->highlightColour.alphaF(), c.after ? 0.5 : 1.0, 1e-3);
  }
}

TEST_F(TranscriptHighlightTest, SelectionBlocksUnforcedCallsOnly) {
  makeTranscript(1, 8);
  highlight(0, true);
  state.setSelectionWordStart(word(2));
  state.setSelectionWordEnd(word(4));
  n.rate = 1;
  // 3100 ms lies in word 6 (3000 to 3400). The same time is used twice, so forcing is the one
  // difference between the calls.
  highlight(3100);
  EXPECT_EQ(state.currentWord(), word(0));
  highlight(3100, true);
  EXPECT_EQ(state.currentWord(), word(6));
}

TEST_F(TranscriptHighlightTest, NothingHappensWithoutALoadedTranscript) {
  makeTranscript(1, 4);
  // Each entry takes away one condition and leaves the others met, so a failure names the
  // condition that is no longer checked.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"transcript not loaded", [&] { file->setHasLoadedTranscript(false); }},
      {"no transcript", [&] { file->setHasTranscript(false); }},
      {"timecode not read", [&] { file->setHasLoadedTimecode(false); }},
      {"no speaker ranges", [&] { state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{}); }},
  };
  for (const auto& [name, breakIt] : cases) {
    SCOPED_TRACE(name);
    // Makes a new QBFile with its flags set again; otherwise the flag cleared by one case would
    // also stop the next.
    SetUp();
    makeTranscript(1, 4);
    table.textViews.clear();
    breakIt();
    highlight(520, true);
    EXPECT_EQ(state.currentWord(), nullptr);
    // No cell may be made either: the call has to end before it asks the table for a view.
    EXPECT_TRUE(table.textViews.empty());
  }
}

TEST_F(TranscriptHighlightTest, EmptyWordIsNeverDrawnAndOutOfRangeRunIsSkipped) {
  makeTranscript(1, 4);
  highlight(0, true);
  // The name is emptied after the row was laid out; 620 ms below falls in this word.
  word(1)->setName(QString());
  highlight(620, true);
  // Nothing drawn for it: word 0's highlight and span stay.
  EXPECT_EQ(drawn(0), runOf(0));
  // The span is still word 0's, which starts at 0; word 1's would start at 500.
  EXPECT_EQ(state.currentWordStartTime(), 0);
  // A word whose offsets no longer fit its row text (changed since it was laid out).
  word(2)->setCharacterStart(500);
  // Has to exist before the call whose message it is to catch.
  testsupport::LogCapture log;
  highlight(1100, true);
  // The word still becomes current; it is the drawing that is skipped, after the old highlight was
  // removed. The 4 in the logged run is the length of "w0x2".
  EXPECT_EQ(state.currentWord(), word(2));
  EXPECT_EQ(drawn(0), (QBTextRun{-1, 0}));
  EXPECT_TRUE(log.contains(QStringLiteral("highlightWordAtTime: run (500, 4)")));
}

TEST_F(TranscriptHighlightTest, GroupIndicatorUnderlinesEachTouchedGroupInTheRange) {
  makeTranscript(2, 6);
  // Group "g" holds words 1 and 2 in the first range and word 7 in the second, so a lookup by
  // group alone would reach into the wrong row.
  for (const auto& [index, group] : std::vector<std::pair<int, const char*>>{{1, "g"}, {2, "g"}, {4, "h"}, {7, "g"}})
    word(index)->setGroupId(QString::fromLatin1(group));
  // The rows were laid out before the words had groups, so they are built again, and the heights
  // are asked for again before offsets are read.
  transcript.reloadAllTranscriptWordRows();
  for (qint64 row = 0; row < 4; ++row) transcript.heightOfRow(row);
  // characterEnd is the index of the last character, hence the + 1. span(1, 2) also covers what
  // stands between the two words.
  const auto span = [&](int a, int b) { return QBTextRun{word(a)->characterStart(), word(b)->characterEnd() - word(a)->characterStart() + 1}; };
  struct Case {
    const char* name;
    int from, to;
    std::vector<QBTextRun> groups;
  };
  const std::vector<Case> cases = {
      {"one word of a group: the whole group, not its word in the next range", 2, 2, {span(1, 2)}},
      {"a run touching two groups", 2, 4, {span(1, 2), span(4, 4)}},
      {"no group", 0, 0, {}},
  };
  QBTextView* view = table.textViewAtRow(1, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a clean row, so that underlines from the case before cannot be taken for this
    // one's.
    table.removeHighlight(view);
    transcript.applyGroupIndicatorForSelectionFromWord(word(c.from), word(c.to), view);
    EXPECT_EQ(table.viewOfRow(1)->groups, c.groups);
  }
  // Without a caption type no group is drawn.
  file->setCaptionType(QString());
  table.removeHighlight(view);
  transcript.applyGroupIndicatorForSelectionFromWord(word(1), word(2), view);
  EXPECT_TRUE(table.viewOfRow(1)->groups.empty());
}

TEST_F(TranscriptHighlightTest, TimeDisplayFollowsTheMode) {
  makeTranscript(1, 2);
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  highlight(61500, true);
  // Transcript mode shows whole seconds: 61.5 s is 1 min 1 s, and the half second is dropped.
  EXPECT_EQ(n.timeDisplay, QStringLiteral("00:01:01"));
  state.setCurrentMode(QBViewingModeCaptions);
  highlight(61520, true);
  // Captions mode adds the frame: 0.52 s × 25 frames = 13.
  EXPECT_EQ(n.timeDisplay, QStringLiteral("00:01:01:13"));
}

// The scroll rules, with the current word's line at a known place.
class TranscriptScrollTest : public TranscriptFixture {
 protected:
  void SetUp() override {
    TranscriptFixture::SetUp();
    makeTranscript(40, 12);
    // The visible area is 20 lines high, far less than the 40 ranges need, so there is room to
    // scroll both ways.
    table.screen = 20 * grid;
  }
  // The top of the line of the word at t, after a forced highlight that does not scroll.
  double lineTopAt(qint64 t) {
    // Scrolling is off here, so finding the line leaves the offset and the recorded scrolls to the
    // test.
    highlight(t, true, false, false);
    const auto y = transcript.currentWordLineY(2 * state.currentSpeakerRangeIndex() + 1);
    return std::floor(*y / grid) * grid;
  }
};

TEST_F(TranscriptScrollTest, WordLineKeepsThreeLinesFromTheEdges) {
  const double top = lineTopAt(200000);
  ASSERT_GT(top, 10 * grid);
  // 20 − 3 = 17 lines under the visible top.
  const double below = table.screen - 3 * grid;  // the lowest line top allowed, from the visible top
  struct Case {
    const char* name;
    double offset;
    std::optional<double> target;
  };
  const std::vector<Case> cases = {
      {"three lines below the top: stays", top - 3 * grid, std::nullopt},
      {"two lines below the top: three", top - 2 * grid, top - 3 * grid},
      {"above the visible area", top + 5 * grid, top - 3 * grid},
      {"three lines above the bottom: stays", top - below, std::nullopt},
      {"two lines above the bottom: three", top - below - grid, top - below},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.offset = c.offset;
    table.scrolls.clear();
    // Forced because the word is current already from lineTopAt.
    highlight(200000, true);
    clock.advance(0);
    if (c.target) {
      ASSERT_EQ(table.scrolls.size(), 1u);
      EXPECT_DOUBLE_EQ(table.scrolls.front(), *c.target);
    } else {
      EXPECT_TRUE(table.scrolls.empty());
    }
  }
}

TEST_F(TranscriptScrollTest, SmallMovesGlideAndJumpsAreImmediate) {
  const double top = lineTopAt(200000);
  // Visible and playing: the move is animated over 0.4 s and lands on the target.
  table.offset = top - 2 * grid;
  table.scrolls.clear();
  n.rate = 1;
  // The word is already current; with its span kept, an unforced call while playing would end
  // before it came to scrolling.
  state.resetWordFastHighlightTiming();
  highlight(200000);
  QBScrollAnimation* animation = state.currentScrollAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->isAnimating());
  // Half of the 0.4 s, so the offset has to lie strictly between start and target.
  clock.advance(200);
  EXPECT_GT(table.offset, top - 3 * grid);
  EXPECT_LT(table.offset, top - 2 * grid);
  // 450 ms in total, past the end of the animation.
  clock.advance(250);
  EXPECT_FALSE(animation->isAnimating());
  EXPECT_DOUBLE_EQ(table.offset, top - 3 * grid);
  // Far outside the visible rows the same rule jumps on the next turn: the line comes up from
  // below to three lines above the bottom.
  table.offset = 0;
  table.scrolls.clear();
  state.resetWordFastHighlightTiming();
  highlight(200000);
  EXPECT_TRUE(table.scrolls.empty());
  clock.advance(0);
  EXPECT_EQ(table.scrolls, std::vector<double>{top - (table.screen - 3 * grid)});
}

TEST_F(TranscriptScrollTest, CentreAndRelativePosition) {
  const auto y = [&] { return *transcript.currentWordLineY(2 * state.currentSpeakerRangeIndex() + 1); };
  // Called to make the word current so that y() has a line to measure; the result is not needed.
  lineTopAt(200000);
  table.scrolls.clear();
  highlight(200000, true, true);
  clock.advance(0);
  ASSERT_EQ(table.scrolls.size(), 1u);
  // Half of the centring height is taken from the word's y and the result is put on the line grid.
  EXPECT_DOUBLE_EQ(table.scrolls.front(), transcript.rowHeightToGrid(y() - std::round(table.centring * 0.5)));
  // Near the top the centred target stops at 0.
  highlight(100, true, true);
  clock.advance(0);
  EXPECT_DOUBLE_EQ(table.scrolls.back(), 0);
  // A merge asked for the word to stay 50 points below the top, once.
  state.setRelativePositionOfNextHighlightWord(50);
  highlight(200000, true);
  clock.advance(0);
  EXPECT_DOUBLE_EQ(table.scrolls.back(), y() - 50);
  EXPECT_EQ(state.relativePositionOfNextHighlightWord(), -1);
  // The speaker-range controls follow the word's line.
  EXPECT_DOUBLE_EQ(table.controlsY, y());
}

TEST_F(TranscriptScrollTest, AutoScrollOffOnlyMovesNothing) {
  table.offset = 0;
  // Range 30 is far below the visible area, so with scrolling on this call would have to move the
  // table.
  highlight(300000, true, false, false);
  clock.advance(0);
  EXPECT_TRUE(table.scrolls.empty());
}

TEST(ScrollAnimationTest, CubicEaseInAndOut) {
  const QPointF origin(0, 100);
  const QPointF target(0, 300);
  // The first half follows 4p³ and the second mirrors it: at 0.25 that is 4 × 0.015625 = 0.0625 of
  // the 200 points, or 12.5, giving 112.5; at 0.75 the curve is 12.5 short of 300.
  const std::vector<std::pair<double, double>> cases = {{0, 100}, {0.25, 112.5}, {0.5, 200}, {0.75, 287.5}, {1, 300}};
  for (const auto& [p, y] : cases) EXPECT_DOUBLE_EQ(QBScrollAnimation::pointAtProgress(origin, target, p).y(), y) << p;
}

TEST(ScrollAnimationTest, RunsOnTheClockFromTheNextTurnAndStops) {
  VirtualClock clock(0);
  std::vector<double> ys;
  // The target comes first here and the origin second, the reverse of pointAtProgress: the scroll
  // runs from 0 to 400.
  auto animation = QBScrollAnimation::animatedScrollToPoint(QPointF(0, 400), QPointF(0, 0),
                                                            [&](const QPointF& p) { ys.push_back(p.y()); });
  EXPECT_TRUE(ys.empty());
  clock.advance(0);
  ASSERT_EQ(ys.size(), 1u);
  EXPECT_DOUBLE_EQ(ys.front(), 0);
  clock.advance(400);
  EXPECT_DOUBLE_EQ(ys.back(), 400);
  EXPECT_FALSE(animation->isAnimating());
  // The scroll must not step back on its way.
  EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));

  auto stopped = QBScrollAnimation::animatedScrollToPoint(QPointF(0, 400), QPointF(0, 0),
                                                          [&](const QPointF& p) { ys.push_back(p.y()); });
  // Both callbacks write to the same list, so the first animation's values go before the second
  // one's are counted.
  ys.clear();
  clock.advance(100);
  const size_t frames = ys.size();
  stopped->stop();
  clock.advance(400);
  EXPECT_EQ(ys.size(), frames);
  // Stopped a quarter of the way through its time, it stays where it was and does not jump to the
  // target.
  EXPECT_LT(ys.back(), 400);
}

TEST_F(TranscriptScrollTest, ScrollToGridSnapsToTheNearestLine) {
  // 10.4 lines: the nearest line is the tenth, so the table moves back by 0.4 of a line.
  table.offset = 10 * grid + 0.4 * grid;
  transcript.scrollToGrid();
  // Longer than the 0.4 s a glide takes, so the offset has settled.
  clock.advance(500);
  EXPECT_NEAR(table.offset, transcript.rowHeightToGrid(10 * grid), 1e-3);
}

TEST_F(TranscriptScrollTest, DeleteButtonBandWheelAndScrollFadeOut) {
  const QRectF bounds(0, 0, 1000, 5000);
  const double speakerRowMiddle = table.rectOfRow(4).center().y();
  const double wordsRowMiddle = table.rectOfRow(5).center().y();
  // In a table 1000 wide, x = 260 is still in the band while 259 and 741 are out. Rows 4 and 5
  // belong to range 2, and both must give its speaker row, 4. A result of -1 means no button.
  const std::vector<std::tuple<const char*, QPointF, qint64>> cases = {
      {"speaker row in the band", {500, speakerRowMiddle}, 4},
      {"its words row gives the speaker row", {500, wordsRowMiddle}, 4},
      {"band's left edge", {260, wordsRowMiddle}, 4},
      {"left of the band", {259, wordsRowMiddle}, -1},
      {"right of the band", {741, wordsRowMiddle}, -1},
      {"below the rows", {500, 1e7}, -1},
  };
  for (const auto& [name, point, row] : cases) {
    SCOPED_TRACE(name);
    transcript.mouseMovedInTable(point, bounds);
    EXPECT_EQ(n.deleteButtonRows.back(), row);
  }
  transcript.mouseExitedTable();
  EXPECT_EQ(n.deleteButtonRows.back(), -1);

  // While playing, the wheel must not scroll the transcript; a paused player lets it.
  n.rate = 1;
  EXPECT_FALSE(transcript.acceptsWheelScroll());
  n.rate = 0;
  EXPECT_TRUE(transcript.acceptsWheelScroll());

  n.deleteButtonRows.clear();
  transcript.verticalScrollChanged();
  EXPECT_TRUE(n.deleteButtonRows.empty());
  // Scrolling hides the buttons when one is fading in; with none, as just above, the player's
  // controls are not called.
  state.setDeleteSpeakerRangeButtonsFadingIn({2});
  transcript.verticalScrollChanged();
  EXPECT_EQ(n.deleteButtonRows, std::vector<qint64>{-1});
}

}  // namespace

namespace {

class TranscriptCellsTest : public TranscriptFixture {
 protected:
  void SetUp() override {
    TranscriptFixture::SetUp();
    // The first range starts at 1000 ms, which leaves a second before the first word for the cases
    // that need it.
    makeTranscript(3, 4, 1000);
    state.setHasPreloadedRowsToLastMediaTime(true);
  }
};

TEST_F(TranscriptCellsTest, MadeRowHoldingTheLastMediaTimeAsksForAHighlight) {
  struct Case {
    const char* name;
    qint64 row;
    qint64 timeMs;
    bool located;  // the file has located to its last media time: the player's time counts
    bool highlights;
    int word;
  };
  // Range 1 starts at 11000 and range 2 at 21000, so 11600 lies in word 5 on row 3 and 21100 in
  // word 8 on row 5.
  const std::vector<Case> cases = {
      {"the row holding the player's time", 3, 11600, true, true, 5},
      {"a row before it", 1, 11600, true, false, -1},
      {"a row after it", 5, 11600, true, false, -1},
      {"before the first word, row 1", 1, 200, true, true, -1},
      {"the file's last media time before locating", 5, 21100, false, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeTranscript(3, 4, 1000);
    file->setHasLocatedToLastMediaTime(c.located);
    // The source that must not count is set to 0, so reading the wrong one would give a time
    // before the first word and miss the expected row.
    n.timeMs = c.located ? c.timeMs : 0;
    file->setLastMediaTime(c.located ? 0 : c.timeMs);
    // False, as there is no pending mouse press for the row to take up.
    EXPECT_FALSE(transcript.wordsRowCellMade(c.row));
    EXPECT_TRUE(table.textViews.empty()) << "asked for on the next turn";
    clock.advance(0);
    EXPECT_EQ(!table.textViews.empty(), c.highlights);
    if (c.word >= 0) EXPECT_EQ(state.currentWord(), word(c.word));
    if (c.highlights && c.word < 0) EXPECT_TRUE(state.isBeforeFirstWord());
  }
}

TEST_F(TranscriptCellsTest, PendingMouseDownIsReplayedAndEditingAsksNothing) {
  table.textViewAtRow(3, true);
  // Inside word 5, while the press falls on word 4: the check after the next turn shows that the
  // press wins over the player's time.
  n.timeMs = 11500;
  state.setMouseDownPendingPoint(QPointF(1, 1));
  state.setMouseDownPendingSpeakerRangeIndex(1);
  EXPECT_TRUE(transcript.wordsRowCellMade(3));
  // Index and point are cleared within the call, before the next turn, so a second cell for the
  // row cannot replay the press.
  EXPECT_EQ(state.mouseDownPendingSpeakerRangeIndex(), -1);
  EXPECT_FALSE(state.mouseDownPendingPoint());
  clock.advance(0);
  EXPECT_EQ(state.currentWord(), word(4));  // the range's first word, under the point
  // Changing the current word during an edit must not happen, so a newly made cell asks for
  // nothing, even on the next turn.
  state.setIsEditing(true);
  state.setCurrentWord(nullptr);
  EXPECT_FALSE(transcript.wordsRowCellMade(3));
  clock.advance(0);
  EXPECT_EQ(state.currentWord(), nullptr);
}

TEST_F(TranscriptCellsTest, TextSizeChangeHighlightsATenthOfASecondAfterTheReload) {
  n.timeMs = 11600;
  transcript.updateTextSizeDisplay();
  // Lets the reload run; the 100 ms are counted from here, which is why the word is still missing
  // after 99.
  clock.advance(0);
  EXPECT_EQ(state.currentWord(), nullptr);
  clock.advance(99);
  EXPECT_EQ(state.currentWord(), nullptr);
  clock.advance(1);
  EXPECT_EQ(state.currentWord(), word(5));
}

TEST_F(TranscriptCellsTest, CaptionsModeReloadShowsTheCaptionAndTimeline) {
  transcript.reloadRowsForWords({word(1), word(2)});
  EXPECT_EQ(n.captionPagesShown, 0);
  state.setCurrentMode(QBViewingModeCaptions);
  transcript.reloadRowsForWords({word(1), word(2)});
  EXPECT_EQ(n.captionPagesShown, 1);
  // Two words from one call: the first call, in transcript mode, added nothing.
  EXPECT_EQ(n.timelineReloads, 2);
}

TEST_F(TranscriptCellsTest, EditingDiagnosticLogKeepsItsLastQuarterMegabyte) {
  const QString line = QStringLiteral("0123456789abcdef\n");
  // 20000 lines of 17 characters make 340,000, well over the limit.
  for (int i = 0; i < 20000; ++i) state.appendDebugCharacterEditing(line);
  state.appendDebugCharacterEditing(QStringLiteral("newest"));
  // The size must match the limit to the character, so old text is dropped from the front while
  // the newest entry stays whole.
  EXPECT_EQ(state.debugCharacterEditing().size(), AppState::kDebugCharacterEditingLimit);
  EXPECT_TRUE(state.debugCharacterEditing().endsWith(QStringLiteral("\nnewest")));
}

}  // namespace
