// The caption toolbar: when it may act at all, which page, line and words it acts on, each button's
// enabling and tint, the counts beside the word moves and the split button's image; and the
// toolbar's actions on a selection of several words.
#include <gtest/gtest.h>

#include "CaptionPageEditsFixture.h"
#include "captions/CaptionToolbarRules.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"

#include <QSignalSpy>

namespace {

using captiontoolbar::ButtonState;
using captiontoolbar::CaptionToolbarState;
using captiontoolbar::Tint;

constexpr ButtonState kOff{false, Tint::Normal};
constexpr ButtonState kOn{true, Tint::Normal};
constexpr ButtonState kWarn{true, Tint::Warning};

class CaptionToolbarTest : public CaptionPageEditsFixture {
 public:
  // Paused on the word at 0.1 s into it, its page shown, nothing selected.
  void pauseOn(int index) {
    state.setSelectionWordStart(nullptr);
    state.setSelectionWordEnd(nullptr);
    state.setCurrentWord(word(index));
    player.playRate = 0;
    player.time = MediaTime::make(index * 1000 + 100, 1000);
    manager->displayCaptionPageAtTime(player.time, true);
  }
  void select(int first, int last) {
    state.setSelectionWordStart(word(first));
    state.setSelectionWordEnd(word(last));
  }
  const CaptionToolbarState& refreshed() {
    editing->refreshCaptionButtons();
    return editing->captionToolbarState();
  }
};

// Playing, an editor popover, a view-only file, the gap after the word once another page shows, and
// a selection over two pages: every button is off, with the normal tint and no counts.
TEST_F(CaptionToolbarTest, NothingIsOfferedWhereTheToolbarMayNotEdit) {
  struct Case {
    const char* name;
    std::function<void(CaptionToolbarTest&)> prep;
  };
  const Case cases[] = {
      {"playing", [](auto& t) { t.player.playRate = 1; }},
      {"playing backwards", [](auto& t) { t.player.playRate = -0.5; }},
      {"an editor popover open", [](auto& t) { t.state.setCaptionEditorPopoverOpen(true); }},
      {"view-only", [](auto& t) { t.state.setIsViewingOnly(true); }},
      {"in the gap after the word, the next page shown",
       [](auto& t) {
         t.state.setIsAfterCurrentWord(true);
         t.player.time = MediaTime::make(4850, 1000);
         t.manager->displayCaptionPageAtTime(t.player.time, true);
       }},
      {"a selection over two pages", [](auto& t) { t.select(3, 4); }},
      {"no current word", [](auto& t) { t.state.setCurrentWord(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    pauseOn(3);
    ASSERT_NE(refreshed(), CaptionToolbarState{});
    c.prep(*this);
    EXPECT_EQ(refreshed(), CaptionToolbarState{});
    EXPECT_EQ(editing->captionToolbarWordMoveAnchorPrevious(), nullptr);
    EXPECT_EQ(editing->captionToolbarWordMoveAnchorNext(), nullptr);
    state.setCaptionEditorPopoverOpen(false);
    state.setIsAfterCurrentWord(false);
    TearDown();
  }
}

// With at most two lines a page: p0 "w0 w1", p1 "w2|w3", p2 "w4 w5|w6", p3 "w7" (another speaker).
TEST_F(CaptionToolbarTest, EachButtonFollowsItsRuleAndWarnsPastTheLineLimit) {
  struct Case {
    const char* name;
    int word;
    ButtonState mergePrevious, mergeNext, linePrevious, lineNext, split;
    const char* splitImage;
    const char* splitToolTip;
  };
  const Case cases[] = {
      // p1 + p0 make three lines, p1 + p2 four; the line moves onto a page with two lines warn.
      {"the word beginning the page's second line", 3, kWarn, kWarn, kOff, kWarn, kOn, "cpn-tb-split-page",
       "Split caption   Alt+S"},
      {"the page's first word", 2, kWarn, kWarn, kOn, kOff, kOff, "", ""},
      {"a word inside a line, the next page another speaker's", 5, kWarn, kOff, kWarn, kOff, kOn,
       "cpn-tb-split-line", "Split line   Alt+S"},
      {"the first page's one line", 1, kOff, kWarn, kOff, kWarn, kOn, "cpn-tb-split-line", "Split line   Alt+S"},
      {"the last page, another speaker's", 7, kOff, kOff, kOff, kOff, kOff, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pauseOn(c.word);
    const CaptionToolbarState& s = refreshed();
    EXPECT_EQ(s.mergePagePrevious, c.mergePrevious);
    EXPECT_EQ(s.mergePageNext, c.mergeNext);
    EXPECT_EQ(s.moveLineToPreviousPage, c.linePrevious);
    EXPECT_EQ(s.moveLineToNextPage, c.lineNext);
    EXPECT_EQ(s.splitPage, c.split);
    EXPECT_EQ(s.splitImage, c.splitImage);
    EXPECT_EQ(s.splitToolTip, c.splitToolTip);
    // The word moves follow the engine's move flags for the word.
    EXPECT_EQ(s.moveWordPreviousLine.enabled, word(c.word)->canMoveToPreviousLine());
    EXPECT_EQ(s.moveWordNextLine.enabled, word(c.word)->canMoveToNextLine());
  }

  // At three lines a page: a merge to three lines and a line moved onto two lines are in bounds.
  settings->setMaxLinesPerPage(3);
  pauseOn(3);
  EXPECT_EQ(refreshed().mergePagePrevious, kOn);
  EXPECT_EQ(refreshed().mergePageNext, kWarn);
  EXPECT_EQ(refreshed().moveLineToNextPage, kOn);
}

// The counts say how many words move: from the line's start through the anchor, or from the anchor
// to the line's end; a move that overflows the receiving line warns.
TEST_F(CaptionToolbarTest, CountsAndTintsOfTheWordMoves) {
  // p2 laid out by hand as "w2 w3 w4 w5 w6|w7" on one speaker.
  auto p = std::make_shared<QBCaptionPage>(manager->captionContext());
  auto first = std::make_shared<QBCaptionLine>(manager->captionContext());
  auto second = std::make_shared<QBCaptionLine>(manager->captionContext());
  first->words() = {word(2), word(3), word(4), word(5), word(6)};
  second->words() = {word(7)};
  p->captionLines() = {first, second};
  for (const QBWordPtr& w : p->words()) {
    w->setCaptionPage(p);
    w->setCanMoveToNextLine(true);
    w->setCanMoveToPreviousLine(true);
  }
  captiontoolbar::CaptionToolbarInput in;
  in.pages = {p};
  in.page = p;
  in.maxLinesPerPage = 2;
  in.currentWord = word(4);
  in.previousAnchor = word(4);
  in.nextAnchor = word(4);
  CaptionToolbarState s = captiontoolbar::captionToolbarState(in);
  EXPECT_EQ(s.moveWordPreviousLineCount, "3");
  EXPECT_EQ(s.moveWordNextLineCount, "3");
  EXPECT_EQ(s.moveWordPreviousLine, kOn);
  EXPECT_EQ(s.moveWordNextLine, kOn);

  word(4)->setMoveToNextLineOverflowsDestination(true);
  s = captiontoolbar::captionToolbarState(in);
  EXPECT_EQ(s.moveWordNextLine, kWarn);
  EXPECT_EQ(s.moveWordPreviousLine, kOn);
  in.previousAnchor = nullptr;
  s = captiontoolbar::captionToolbarState(in);
  EXPECT_EQ(s.moveWordPreviousLine, kOff);
  EXPECT_EQ(s.moveWordPreviousLineCount, "");

  // Several words: the selection must begin the line to move back, and reach its end to move on.
  struct Selection {
    const char* name;
    WordList selected;
    QBWordPtr previous, next;
  };
  const Selection selections[] = {
      {"from the line's start", {word(2), word(3)}, word(3), nullptr},
      {"to the line's end", {word(4), word(5), word(6)}, nullptr, word(4)},
      {"the whole line", {word(2), word(3), word(4), word(5), word(6)}, word(6), word(2)},
      {"inside the line", {word(3), word(4)}, nullptr, nullptr},
  };
  for (const Selection& c : selections) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(captiontoolbar::selectionLine(p, c.selected), first);
    EXPECT_EQ(captiontoolbar::wordMoveAnchorPrevious(true, c.selected, first, word(4), false), c.previous);
    EXPECT_EQ(captiontoolbar::wordMoveAnchorNext(true, c.selected, first, word(4), false), c.next);
  }
  EXPECT_EQ(captiontoolbar::selectionLine(p, {word(6), word(7)}), nullptr);
  // A word that may not move is no anchor.
  word(6)->setCanMoveToPreviousLine(false);
  EXPECT_EQ(captiontoolbar::wordMoveAnchorPrevious(true, selections[2].selected, first, nullptr, false), nullptr);
}

// A selection within one page across two lines keeps the merges but offers no line or word moves
// and no split; within one line the line moves follow that line.
TEST_F(CaptionToolbarTest, ASelectionActsOnItsPageAndLine) {
  pauseOn(4);
  select(4, 6);  // "w4 w5|w6"
  EXPECT_EQ(editing->captionToolbarSelectionPage(), page("p2"));
  EXPECT_EQ(editing->captionToolbarSelectionLine(), nullptr);
  CaptionToolbarState s = refreshed();
  EXPECT_EQ(s.mergePagePrevious, kWarn);
  EXPECT_EQ(s.mergePageNext, kOff);
  EXPECT_EQ(s.moveLineToPreviousPage, kOff);
  EXPECT_EQ(s.moveLineToNextPage, kOff);
  EXPECT_EQ(s.moveWordPreviousLine, kOff);
  EXPECT_EQ(s.moveWordNextLine, kOff);
  EXPECT_EQ(s.splitPage, kOff);

  select(4, 5);  // the first line, whole
  EXPECT_EQ(editing->captionToolbarSelectionLine(), page("p2")->captionLines().first());
  s = refreshed();
  EXPECT_EQ(s.moveLineToPreviousPage, kWarn);
  EXPECT_EQ(s.splitPage, kOff);
  EXPECT_EQ(s.moveWordNextLine.enabled, word(4)->canMoveToNextLine());

  // The toolbar's line move takes the selection's page.
  editing->moveLineToPreviousPage();
  EXPECT_EQ(picture(), "w0 w1 / w2|w3|w4 w5 / w6 / w7");
  EXPECT_EQ(undo.undoActionName(), "Move Line to Previous Page");
}

// The toolbar's word moves hand on the selection's anchor: the selected words at the line's end go
// to the next line, one undo step.
TEST_F(CaptionToolbarTest, TheWordMovesOfASelectionMoveTheSelectedWords) {
  pauseOn(5);
  select(5, 5);
  state.setSelectionWordStart(word(4));  // "w4 w5" selected: the whole first line of p2
  editing->refreshCaptionButtons();
  const QBWordPtr anchor = editing->captionToolbarWordMoveAnchorNext();
  ASSERT_EQ(anchor, word(4)) << "the engine lets w4 move to the next line";
  EXPECT_EQ(editing->captionToolbarState().moveWordNextLineCount, "2");
  editing->moveWordToNextCaptionLine();
  EXPECT_EQ(picture(), "w0 w1 / w2|w3 / w4 w5 w6 / w7");
  EXPECT_EQ(undo.undoActionName(), "Move Words Between Lines");
}

// The refresh makes sure of the move flags, shows the position of the page shown, and asks the
// timeline to mark the toolbar's page before the toolbar view follows.
TEST_F(CaptionToolbarTest, TheRefreshUpdatesThePositionButtonAndTheTimelineFirst) {
  pauseOn(3);
  for (const QBWordPtr& w : *state.words()) w->setCanMoveToPreviousLine(false);
  view.positions.clear();
  window.calls.clear();
  QSignalSpy refreshes(editing.get(), &CaptionEditingController::captionButtonsRefreshRequested);
  editing->refreshCaptionButtons();
  EXPECT_EQ(refreshes.count(), 1);
  EXPECT_EQ(view.positions, QStringList{"w2"});
  EXPECT_EQ(window.calls, QStringList{"contextHighlight"});
  EXPECT_TRUE(word(3)->canMoveToPreviousLine()) << "the flags of the word's page were computed again";
}

// The timeline's boundary mouse-down is the timeline's answer, and a view-only file takes no drag.
TEST_F(CaptionToolbarTest, TheBoundaryMouseDownOnlyForwards) {
  window.takesBoundaryDrag = true;
  EXPECT_TRUE(editing->handleTimelineCaptionBoundaryMouseDown(nullptr, nullptr));
  window.takesBoundaryDrag = false;
  EXPECT_FALSE(editing->handleTimelineCaptionBoundaryMouseDown(nullptr, nullptr));
  EXPECT_EQ(window.count("boundaryMouseDown"), 2);
  state.setIsViewingOnly(true);
  window.takesBoundaryDrag = true;
  EXPECT_FALSE(editing->handleTimelineCaptionBoundaryMouseDown(nullptr, nullptr));
  EXPECT_EQ(window.count("boundaryMouseDown"), 2);
}

// The settings button opens the sheet over the file's pages as a later pass; a viewing computer
// gets nothing.
TEST_F(CaptionToolbarTest, TheSettingsButtonOpensTheLaterPassSheet) {
  state.setIsViewingOnly(true);
  editing->buttonPressedCaptionSettings();
  EXPECT_EQ(window.count("openSheet"), 0);
  state.setIsViewingOnly(false);
  editing->buttonPressedCaptionSettings();
  ASSERT_EQ(window.count("openSheet"), 1);
  ASSERT_TRUE(window.sheetPanel);
  EXPECT_FALSE(window.sheetPanel->isInitialPass());
  window.sheetPanel->buttonPressedCancel();
  EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return !window.sheetPanel; }));
  EXPECT_EQ(picture(), "w0 w1 / w2|w3 / w4 w5|w6 / w7");
}

// On a view-only file every entry refuses: the page edits, the word moves, the resets and their
// context menus, the toolbar's actions, the settings button and the boundary drag; nothing changes,
// is stored or can be undone. The same entries act on an editable file (each shown once).
TEST_F(CaptionToolbarTest, AViewOnlyFileRefusesEveryEntry) {
  struct Entry {
    const char* name;
    std::function<void(CaptionToolbarTest&)> call;
  };
  const Entry entries[] = {
      {"merge with next", [](auto& t) { t.editing->mergeCaptionPageWithNext(t.page("p0")); }},
      {"merge with previous", [](auto& t) { t.editing->mergeCaptionPageWithPrevious(t.page("p1")); }},
      {"split page", [](auto& t) { t.editing->splitCaptionPageAtLineForWord(t.word(3), t.page("p1")); }},
      {"split line", [](auto& t) { t.editing->splitCaptionLineAtWord(t.word(5), t.page("p2")); }},
      {"line to previous page", [](auto& t) { t.editing->moveLineToPreviousPageFromPage(t.page("p2")); }},
      {"line to next page", [](auto& t) { t.editing->moveLineToNextPageFromPage(t.page("p1")); }},
      {"word to next line (timeline triangle)", [](auto& t) { t.editing->moveWordToNextLine(t.word(5)); }},
      {"word to previous line (timeline triangle)", [](auto& t) { t.editing->moveWordToPreviousLine(t.word(3)); }},
      {"page start menu", [](auto& t) { t.editing->contextMenuReleaseCaptionPageStart(t.page("p2")); }},
      {"page end menu", [](auto& t) { t.editing->contextMenuReleaseCaptionPageEnd(t.page("p1")); }},
      {"seam menu", [](auto& t) { t.editing->contextMenuReleaseCaptionSeam(t.page("p1")); }},
      {"line start menu", [](auto& t) { t.editing->contextMenuReleaseCaptionLineStart(t.word(6)); }},
      {"toolbar split", [](auto& t) { t.editing->splitCaptionPage(); }},
      {"toolbar merge next", [](auto& t) { t.editing->mergeCaptionPageNext(); }},
      {"toolbar merge previous", [](auto& t) { t.editing->mergeCaptionPagePrevious(); }},
      {"toolbar line to next page", [](auto& t) { t.editing->moveLineToNextPage(); }},
      {"toolbar word to previous line", [](auto& t) { t.editing->moveWordToPreviousCaptionLine(); }},
  };
  for (const bool viewOnly : {true, false}) {
    for (const Entry& e : entries) {
      SCOPED_TRACE(std::string(e.name) + (viewOnly ? ", view-only" : ", editable"));
      SetUp();
      // Hand-set edges and a hand-set line start for the resets; paused on w3 for the toolbar.
      page("p1")->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
      page("p1")->setEndFrame(98);
      page("p2")->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
      page("p2")->setStartFrame(103);
      page("p2")->manualLineStartUUIDs() = {"w6"};
      editing->saveAllCaptionPages();
      pauseOn(3);
      editing->refreshCaptionButtons();
      // The timeline shows its triangles where the words may move.
      word(5)->setCanMoveToNextLine(true);
      word(3)->setCanMoveToPreviousLine(true);
      state.setIsViewingOnly(viewOnly);
      const clouddb::Value before = storedPages();
      const QString pictureBefore = picture();
      e.call(*this);
      EXPECT_EQ(undo.canUndo(), !viewOnly);
      if (viewOnly) {
        EXPECT_EQ(picture(), pictureBefore);
        EXPECT_EQ(storedPages(), before);
      } else {
        EXPECT_NE(storedPages(), before);
      }
      TearDown();
    }
  }
}

}  // namespace
