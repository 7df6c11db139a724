// The hand edits of caption pages with the real engine on the in-memory store: what each edit does
// to the pages, what it saves, its undo step's name, and undo and redo restoring the stored
// pages record for record; the refusals change and save nothing.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CaptionPageEditsFixture.h"
#include "platform/system/MainQueue.h"

namespace {

using clouddb::Value;

// Runs the controller's page edits on the fixture's four pages and compares two results: the live
// lines, through picture(), and the saved records, through storedPages(). The table-driven tests
// call SetUp and TearDown themselves around each case, so a case starts from fresh pages, a fresh
// store and an empty undo stack. The framework's own SetUp and TearDown still run around the whole
// test; the extra TearDown finds its pointers already reset. Player, selection and popover state
// is not rebuilt by that SetUp, so tests that change it set or clear it per case.
class CaptionPageEditsTest : public CaptionPageEditsFixture {};

TEST_F(CaptionPageEditsTest, EachEditIsOneNamedUndoStepRestoringTheStoreRecordForRecord) {
  struct Case {
    const char* name;
    // Takes the fixture instead of capturing pages, because SetUp builds new page and word objects
    // for each case; a page or word looked up earlier would belong to the previous case.
    std::function<void(CaptionPageEditsTest&)> edit;
    const char* after;
    QStringList pagesAfter;  // the stored page uuids after the edit
    const char* actionName;
  };
  // A merge keeps the page merged into: p0 with its next leaves p1, while p1 with its previous
  // leaves p0. A line moves from the touching edge: p2 gives its first line "w4 w5" to the end of
  // p1, and p1 gives its last line "w3" to the front of p2.
  const Case cases[] = {
      {"merge with next", [](auto& t) { t.editing->mergeCaptionPageWithNext(t.page("p0")); },
       "w0 w1|w2|w3 / w4 w5|w6 / w7", {"p1", "p2", "p3"}, "Merge Caption Pages"},
      {"merge two two-line pages past a maximum of two lines",
       [](auto& t) { t.editing->mergeCaptionPageWithNext(t.page("p1")); }, "w0 w1 / w2|w3|w4 w5|w6 / w7",
       {"p0", "p2", "p3"}, "Merge Caption Pages"},
      {"merge with previous", [](auto& t) { t.editing->mergeCaptionPageWithPrevious(t.page("p1")); },
       "w0 w1|w2|w3 / w4 w5|w6 / w7", {"p0", "p2", "p3"}, "Merge Caption Pages"},
      {"split page at a line", [](auto& t) { t.editing->splitCaptionPageAtLineForWord(t.word(3), t.page("p1")); },
       "w0 w1 / w2 / w3 / w4 w5|w6 / w7", {}, "Split Caption Page"},
      {"split line", [](auto& t) { t.editing->splitCaptionLineAtWord(t.word(5), t.page("p2")); },
       "w0 w1 / w2|w3 / w4|w5|w6 / w7", {"p0", "p1", "p2", "p3"}, "Split Caption Line"},
      {"move line to previous page", [](auto& t) { t.editing->moveLineToPreviousPageFromPage(t.page("p2")); },
       "w0 w1 / w2|w3|w4 w5 / w6 / w7", {"p0", "p1", "p2", "p3"}, "Move Line to Previous Page"},
      {"move line to next page", [](auto& t) { t.editing->moveLineToNextPageFromPage(t.page("p1")); },
       "w0 w1 / w2 / w3|w4 w5|w6 / w7", {"p0", "p1", "p2", "p3"}, "Move Line to Next Page"},
      {"move a page's only line away removes the page",
       [](auto& t) { t.editing->moveLineToNextPageFromPage(t.page("p0")); }, "w0 w1|w2|w3 / w4 w5|w6 / w7",
       {"p1", "p2", "p3"}, "Move Line to Next Page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Read before the edit as the reference for undo. storedPages() runs the clock first, so work
    // already due has reached the store.
    const Value before = storedPages();
    const QString pictureBefore = picture();
    c.edit(*this);
    EXPECT_EQ(picture(), c.after);
    const Value after = storedPages();
    QStringList stored;
    for (const auto& [uuid, record] : after.toObject()) stored << uuid;
    // The page split creates a page whose uuid the table cannot name, so its list is empty and the
    // count is checked instead: four pages plus one make 5. The other cases compare the uuids in
    // order.
    if (!c.pagesAfter.isEmpty()) EXPECT_EQ(stored, c.pagesAfter);
    else EXPECT_EQ(stored.size(), 5);
    EXPECT_EQ(undo.undoActionName(), c.actionName);

    undo.undo();
    EXPECT_EQ(picture(), pictureBefore);
    // Compares whole records under their uuids, so frames, lines and hand-set marks must come back
    // too, which the picture alone would not show.
    EXPECT_EQ(storedPages(), before);
    EXPECT_EQ(undo.redoActionName(), c.actionName);
    undo.redo();
    EXPECT_EQ(picture(), c.after);
    // For the page split this also means that redo brings the new page back under the uuid it got
    // the first time, since the uuid is the record's key.
    EXPECT_EQ(storedPages(), after);
    TearDown();
  }
}

// Refused edits change, save and register nothing.
TEST_F(CaptionPageEditsTest, RefusedEditsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(CaptionPageEditsTest&)> edit;
  };
  // The speaker changes at 7000 ms, where w7 starts, so the seam between p2 and p3 is the one that
  // refuses merges and line moves. The split at w4 is refused because w4 already begins its line.
  const Case cases[] = {
      {"merge across a change of speaker", [](auto& t) { t.editing->mergeCaptionPageWithNext(t.page("p2")); }},
      {"merge back across a change of speaker", [](auto& t) { t.editing->mergeCaptionPageWithPrevious(t.page("p3")); }},
      {"merge the last page with the next", [](auto& t) { t.editing->mergeCaptionPageWithNext(t.page("p3")); }},
      {"merge the first page with the previous", [](auto& t) { t.editing->mergeCaptionPageWithPrevious(t.page("p0")); }},
      {"move a line across a change of speaker", [](auto& t) { t.editing->moveLineToNextPageFromPage(t.page("p2")); }},
      {"move the first page's line back", [](auto& t) { t.editing->moveLineToPreviousPageFromPage(t.page("p0")); }},
      {"split a line at its first word", [](auto& t) { t.editing->splitCaptionLineAtWord(t.word(4), t.page("p2")); }},
      {"a page no longer in the file", [](auto& t) {
         // Built with the same context but never added to the state's page list, so it has no
         // neighbour to merge with.
         auto stray = std::make_shared<QBCaptionPage>(t.manager->captionContext());
         t.editing->mergeCaptionPageWithNext(stray);
       }},
      {"merge on a view-only file", [](auto& t) {
         // The flag needs no clean-up here: SetUp sets it to false again before the next case.
         t.state.setIsViewingOnly(true);
         t.editing->mergeCaptionPageWithNext(t.page("p0"));
       }},
      {"split on a view-only file", [](auto& t) {
         t.state.setIsViewingOnly(true);
         t.editing->splitCaptionLineAtWord(t.word(5), t.page("p2"));
       }},
      {"move a line on a view-only file", [](auto& t) {
         t.state.setIsViewingOnly(true);
         t.editing->moveLineToNextPageFromPage(t.page("p1"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const Value before = storedPages();
    const QString pictureBefore = picture();
    c.edit(*this);
    EXPECT_EQ(picture(), pictureBefore);
    EXPECT_EQ(storedPages(), before);
    // SetUp empties the undo stack, so any step found here would come from the refused edit.
    EXPECT_FALSE(undo.canUndo());
    TearDown();
  }
}

// Moving a page's only line back hands the removed page's end, and its hand-set end, to the
// previous page; undo brings the page back under its uuid.
TEST_F(CaptionPageEditsTest, AnEmptiedPageHandsOnItsEdge) {
  // Held by pointer because p1 leaves the page list below, after which a lookup by its uuid gives
  // null.
  const QBCaptionPagePtr p0 = page("p0");
  const QBCaptionPagePtr p1 = page("p1");
  // p1 gives its first line to p0, then its second: it is gone.
  p1->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
  // p1's words end at frame 95 (3800 / 40) and p2 starts at 100, so a 98 found on p0 later can
  // only be this hand-set end.
  p1->setEndFrame(98);
  editing->moveLineToPreviousPageFromPage(p1);
  editing->moveLineToPreviousPageFromPage(p1);
  EXPECT_EQ(picture(), "w0 w1|w2|w3 / w4 w5|w6 / w7");
  EXPECT_EQ(p0->endFrame(), 98);
  EXPECT_TRUE(p0->manualTimingAdjustments() & QBManualTimingAdjustmentEnd);
  EXPECT_FALSE(page("p1"));
  // The two moves are separate undo steps. One undo takes back only the second, so p1 returns with
  // "w3" while "w2" stays on p0.
  undo.undo();
  ASSERT_TRUE(page("p1"));
  EXPECT_EQ(picture(), "w0 w1|w2 / w3 / w4 w5|w6 / w7");
}

// Moving the last line to the next page makes the next page's former first word a hand-set line
// start there; the split makes a new page that starts with the line.
TEST_F(CaptionPageEditsTest, LineStartsAfterLineMovesAndSplits) {
  // p1's last line "w3" goes to the front of p2, giving "w3|w4 w5|w6". Both w3 and w4 must then be
  // recorded as line starts.
  editing->moveLineToNextPageFromPage(page("p1"));
  EXPECT_TRUE(page("p2")->manualLineStartUUIDs().contains("w4"));
  EXPECT_TRUE(page("p2")->manualLineStartUUIDs().contains("w3"));

  // w6 begins a line of p2, so the split at the current word cuts the page there and not the line.
  state.setCurrentWord(word(6));
  editing->splitCaptionPage();
  EXPECT_EQ(picture(), "w0 w1 / w2 / w3|w4 w5 / w6 / w7");
  state.setCurrentWord(word(5));
  // Taken before the line split and compared after the last call, so the check covers both the
  // line split and the split that does nothing.
  const int64_t start = page("p2")->startFrame(), end = page("p2")->endFrame();
  editing->splitCaptionPage();  // in the middle of its line: a new line, frames unchanged
  EXPECT_EQ(picture(), "w0 w1 / w2 / w3|w4|w5 / w6 / w7");
  EXPECT_TRUE(page("p2")->manualLineStartUUIDs().contains("w5"));
  const QBCaptionPagePtr p2 = page("p2");
  state.setCurrentWord(word(3));
  editing->splitCaptionPage();  // the page's first word: nothing
  EXPECT_EQ(picture(), "w0 w1 / w2 / w3|w4|w5 / w6 / w7");
  EXPECT_EQ(p2->startFrame(), start);
  EXPECT_EQ(p2->endFrame(), end);
}

// After a split the paused playhead moves forward onto the current word's new page when that page
// now begins inside the word; never while playing, never back, never for a hand-set start.
TEST_F(CaptionPageEditsTest, TheNudgeAfterASplitOnlyMovesForward) {
  struct Case {
    const char* name;
    int64_t playerMs;
    double rate;
    bool handSetStart;
    bool nudged;
  };
  // w6 starts at 6000 ms, frame 150, and becomes the first word of the new page. 5960 ms is frame
  // 149, one frame short of it, so a nudge shows up as "navigate 6000".
  const Case cases[] = {
      {"paused just before the new page", 5960, 0, false, true},
      {"playing", 5960, 1, false, false},
      {"already at the new page", 6000, 0, false, false},
      {"the new page's start set by hand", 5960, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    player.time = MediaTime::make(c.playerMs, 1000);
    player.playRate = c.rate;
    state.setCurrentWord(word(6));
    window.calls.clear();
    editing->splitCaptionPage();
    ASSERT_EQ(picture(), "w0 w1 / w2|w3 / w4 w5 / w6 / w7");
    if (c.handSetStart) {  // a split never hands a start bit to its new page: ask the nudge again
      // The split above has already nudged, as in the first case. The recorded calls are cleared
      // so that only the direct request, made with the start bit set, is judged.
      word(6)->captionPage()->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
      window.calls.clear();
      editing->nudgePlayheadToCurrentWordPageAfterCaptionEdit();
    }
    EXPECT_EQ(window.calls.contains("navigate 6000"), c.nudged) << window.calls.join(", ").toStdString();
    TearDown();
  }
}

// Word moves between lines and the resets of hand-set line starts and edges: each is one undo step
// with its name, and undo and redo restore the stored pages record for record.
TEST_F(CaptionPageEditsTest, WordMovesAndResetsAreOneNamedUndoStepEach) {
  using Prep = std::function<void(CaptionPageEditsTest&)>;
  struct Case {
    const char* name;
    Prep prep;  // before the pages are stored
    std::function<void(CaptionPageEditsTest&)> edit;
    const char* after;
    const char* actionName;
  };
  const Prep none = [](auto&) {};
  // Builds a preparation step that sets the bits and edges of one page. A negative frame leaves
  // that edge alone, and the page is looked up only when the step runs, after SetUp has made it.
  const auto handSet = [](const char* uuid, uint64_t bits, int64_t start, int64_t end) -> Prep {
    return [=](CaptionPageEditsTest& t) {
      const QBCaptionPagePtr p = t.page(uuid);
      p->setManualTimingAdjustments(bits);
      if (start >= 0) p->setStartFrame(start);
      if (end >= 0) p->setEndFrame(end);
    };
  };
  // A move onward takes the word and those after it on its line: from w0 both w0 and w1 go, which
  // empties p0. A move back takes the word and those before it: w5 brings w4 along to p1's last
  // line.
  const Case cases[] = {
      {"word to the next line on its page", none, [](auto& t) { t.editing->moveWordToNextLine(t.word(5)); },
       "w0 w1 / w2|w3 / w4|w5 w6 / w7", "Move Words Between Lines"},
      {"word to the previous line on its page", none, [](auto& t) { t.editing->moveWordToPreviousLine(t.word(3)); },
       "w0 w1 / w2 w3 / w4 w5|w6 / w7", "Move Words Between Lines"},
      {"words to the next page", none, [](auto& t) { t.editing->moveWordToNextLine(t.word(3)); },
       "w0 w1 / w2 / w3 w4 w5|w6 / w7", "Move Words Between Lines"},
      {"words to the previous page", none, [](auto& t) { t.editing->moveWordToPreviousLine(t.word(5)); },
       "w0 w1 / w2|w3 w4 w5 / w6 / w7", "Move Words Between Lines"},
      {"every word of a page moves on and the page goes", none,
       [](auto& t) { t.editing->moveWordToNextLine(t.word(0)); }, "w0 w1 w2|w3 / w4 w5|w6 / w7",
       "Move Words Between Lines"},
      {"a hand-set line start forgotten", [](auto& t) { t.page("p2")->manualLineStartUUIDs() = {"w6"}; },
       [](auto& t) { t.editing->releaseManualLineStartForWord(t.word(6)); }, "w0 w1 / w2|w3 / w4 w5 w6 / w7",
       "Reset Custom Start Word"},
      {"a hand-set end", handSet("p1", QBManualTimingAdjustmentEnd, -1, 98),
       [](auto& t) { t.editing->releaseManualTimingAdjustmentForPage(t.page("p1"), true, true); },
       "w0 w1 / w2|w3 / w4 w5|w6 / w7", "Reset Custom End Time"},
      {"both edges, named for the start",
       handSet("p1", QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd, 48, 98),
       [](auto& t) { t.editing->releaseManualTimingAdjustmentForPage(t.page("p1"), true, true); },
       "w0 w1 / w2|w3 / w4 w5|w6 / w7", "Reset Custom Start Time"},
      {"a seam with both edges hand-set",
       [](auto& t) {
         // The seam after p1 consists of p1's end and p2's start. Both get frames other than their
         // words give, 98 instead of 95 and 103 instead of 100, so that releasing them has
         // something to change.
         t.page("p1")->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
         t.page("p1")->setEndFrame(98);
         t.page("p2")->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
         t.page("p2")->setStartFrame(103);
       },
       [](auto& t) { t.editing->releaseManualTimingAdjustmentsAtSeamAfterPage(t.page("p1")); },
       "w0 w1 / w2|w3 / w4 w5|w6 / w7", "Reset Custom Seam Times"},
      {"a seam with only the earlier end hand-set", handSet("p1", QBManualTimingAdjustmentEnd, -1, 98),
       [](auto& t) { t.editing->releaseManualTimingAdjustmentsAtSeamAfterPage(t.page("p1")); },
       "w0 w1 / w2|w3 / w4 w5|w6 / w7", "Reset Custom End Time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.prep(*this);
    // SetUp saved the pages before the preparation changed them. Without this second save the
    // reference records would lack the hand-set marks, and undo could not match them.
    editing->saveAllCaptionPages();
    // Word moves are refused unless the word's flag allows the direction, so both flags are opened
    // on all words.
    for (const QBWordPtr& w : *state.words()) {
      w->setCanMoveToNextLine(true);
      w->setCanMoveToPreviousLine(true);
    }
    const Value before = storedPages();
    const QString pictureBefore = picture();
    c.edit(*this);
    EXPECT_EQ(picture(), c.after);
    const Value after = storedPages();
    // The edge resets leave the picture as it was, so this is what shows that they saved
    // something.
    EXPECT_NE(after, before);
    EXPECT_EQ(undo.undoActionName(), c.actionName);
    for (const QBCaptionPagePtr& p : *state.captionPages()) {
      if (QString(c.actionName).startsWith("Reset Custom") && QString(c.actionName).endsWith("Time")) {
        // The case with both edges is named for the start alone, yet its end bit must be gone as
        // well.
        EXPECT_EQ(p->manualTimingAdjustments(), 0u) << p->uuid().toStdString();
      }
    }

    undo.undo();
    // The stack was empty before the edit, so nothing may be left after a single undo.
    EXPECT_FALSE(undo.canUndo());  // one step
    EXPECT_EQ(picture(), pictureBefore);
    EXPECT_EQ(storedPages(), before);
    undo.redo();
    EXPECT_EQ(picture(), c.after);
    EXPECT_EQ(storedPages(), after);
    TearDown();
  }
}

// Words move only where their flag allows, and an edge that is not hand-set is not reset.
TEST_F(CaptionPageEditsTest, MovesAndResetsWithoutTheirMarkDoNothing) {
  // Closes both directions on all words, so the two moves below can only be refused.
  for (const QBWordPtr& w : *state.words()) {
    w->setCanMoveToNextLine(false);
    w->setCanMoveToPreviousLine(false);
  }
  const Value before = storedPages();
  editing->moveWordToNextLine(word(5));
  editing->moveWordToPreviousLine(word(3));
  editing->releaseManualTimingAdjustmentForPage(page("p1"), true, true);
  editing->releaseManualTimingAdjustmentsAtSeamAfterPage(page("p1"));
  // p3 is the last page, so there is no following page to form a seam with.
  editing->releaseManualTimingAdjustmentsAtSeamAfterPage(page("p3"));
  editing->releaseManualLineStartForWord(word(6));
  // With the flag open again, the view-only state is the only thing left to refuse this move.
  word(5)->setCanMoveToNextLine(true);
  state.setIsViewingOnly(true);
  editing->moveWordToNextLine(word(5));
  EXPECT_EQ(picture(), "w0 w1 / w2|w3 / w4 w5|w6 / w7");
  EXPECT_EQ(storedPages(), before);
  EXPECT_FALSE(undo.canUndo());
}

// The toolbar's actions act on the current word's page, or the one page of a selection of several
// words, only while the toolbar may edit it.
TEST_F(CaptionPageEditsTest, ToolbarActionsActOnTheContextPage) {
  struct Case {
    const char* name;
    std::function<void(CaptionPageEditsTest&)> prep;
    bool acts;
  };
  const Case cases[] = {
      {"paused on a word", [](auto&) {}, true},
      {"playing", [](auto& t) { t.player.playRate = 1; }, false},
      {"an editor popover open", [](auto& t) { t.state.setCaptionEditorPopoverOpen(true); }, false},
      {"view-only", [](auto& t) { t.state.setIsViewingOnly(true); }, false},
      {"several words selected on the page",
       [](auto& t) {
         // w2 and w3 are both on p1, so the selection points to one page. In the next case w3 is
         // on p1 but w4 is on p2, and the action has no single page to act on.
         t.state.setSelectionWordStart(t.word(2));
         t.state.setSelectionWordEnd(t.word(3));
       },
       true},
      {"several words selected across two pages",
       [](auto& t) {
         t.state.setSelectionWordStart(t.word(3));
         t.state.setSelectionWordEnd(t.word(4));
       },
       false},
      {"after the word, its page still shown", [](auto& t) { t.state.setIsAfterCurrentWord(true); }, true},
      {"after the word, in a gap",
       [](auto& t) {
         // 4850 ms is frame 121, within p2's frames 100 to 170 and past p1's end at 95. The page
         // of the current word w3 is therefore no longer the one shown.
         t.state.setIsAfterCurrentWord(true);
         t.player.time = MediaTime::make(4850, 1000);
         t.manager->displayCaptionPageAtTime(t.player.time, true);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The common start is w3 as current word, paused at 3100 ms inside it with p1 displayed. The
    // display call comes before the preparation, so each case departs from a shown page.
    state.setCurrentWord(word(3));
    player.playRate = 0;
    player.time = MediaTime::make(3100, 1000);
    manager->displayCaptionPageAtTime(player.time, true);
    c.prep(*this);
    // This variant takes no page and finds p1 from the context itself. When it acts, p1 and p2
    // become one page of four lines.
    editing->mergeCaptionPageNext();
    EXPECT_EQ(picture(), c.acts ? "w0 w1 / w2|w3|w4 w5|w6 / w7" : "w0 w1 / w2|w3 / w4 w5|w6 / w7");
    // SetUp does not reset these, so a leftover popover, selection or after-word flag would carry
    // over and decide the next case.
    state.setCaptionEditorPopoverOpen(false);
    state.setSelectionWordStart(nullptr);
    state.setSelectionWordEnd(nullptr);
    state.setIsAfterCurrentWord(false);
    TearDown();
  }
}

}  // namespace
