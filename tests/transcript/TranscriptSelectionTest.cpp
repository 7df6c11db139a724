/*
 * Checks how mouse points, drags and Shift+arrow presses turn into a current word, a selected run
 * and a player position. The tests call the transcript controller directly, then read the outcome
 * from the shared state, from the player's record `n` and from the run that `drawn` gives for a
 * speaker range. Points are taken from the laid-out row text, so they fit whatever line breaks the
 * layout made. Selection, extension direction and player time stay in place between calls, so a
 * test that loops over cases has to set them again for each one.
 */
#include "FakeEditableTextView.h"
#include "TranscriptFixture.h"

#include "transcript/QBRowText.h"

namespace {

class TranscriptSelectionTest : public TranscriptFixture {
 protected:
  void SetUp() override {
    TranscriptFixture::SetUp();
    // Words 0 to 7 form range 0 and words 8 to 15 range 1, which is why a word index divided by 8
    // gives its range below. Range r has its text in table row 2r + 1, hence rows 1 and 3.
    makeTranscript(2, 8);
    // The rows on screen have cells.
    table.textViewAtRow(1, true);
    table.textViewAtRow(3, true);
  }
  // The middle of a run of range `rangeIndex`'s text, in its text view's coordinates.
  QPointF middleOf(qint64 rangeIndex, QBTextRun run) const {
    // `at` throws for a range that does not exist, so the cases with a bad range take their point
    // from a good one and pass the bad index separately. Of a run that wraps, only the part on its
    // first line counts.
    const auto rects = state.speakerRanges()->at(rangeIndex)->text()->lineRectsOfRun(run);
    return rects.front().center();
  }
  QPointF pointOnWord(int index) const {
    return middleOf(index / 8, {word(index)->characterStart(), word(index)->name().size()});
  }
  QBTextRun runFrom(int a, int b) const {
    // `characterEnd` is the index of the last character, not one past it, hence the + 1. The
    // blanks between the words belong to the run: "ab cd" at 0 to 4 gives {0, 5}.
    return {word(a)->characterStart(), word(b)->characterEnd() - word(a)->characterStart() + 1};
  }
};

TEST_F(TranscriptSelectionTest, WordFromPoint) {
  const QBRowText& text = *state.speakerRanges()->at(0)->text();
  // Level with the last character but 400 to its right, so the line matches and only the
  // horizontal position misses.
  const QPointF pastTheEnd = middleOf(0, {text.string().size() - 1, 1}) + QPointF(400, 0);
  const std::vector<std::tuple<const char*, QPointF, qint64, QBWordPtr>> cases = {
      {"on a word", pointOnWord(2), 0, word(2)},
      {"on a word of the second range", pointOnWord(12), 1, word(12)},
      {"the blank between two words gives the next", middleOf(0, {word(2)->characterEnd() + 1, 1}), 0, word(3)},
      {"past the end of the text", pastTheEnd, 0, nullptr},
      {"a range that does not exist", pointOnWord(2), 5, nullptr},
      {"a negative range", pointOnWord(2), -1, nullptr},
  };
  for (const auto& [name, point, range, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(transcript.wordFromPoint(point, range), expected);
  }
}

TEST_F(TranscriptSelectionTest, ClickMakesTheWordCurrentAndLocates) {
  // A time away from word 5, so that the click has to move the player.
  n.timeMs = 99;
  state.setSelectionWordStart(word(1));
  state.setSelectionWordEnd(word(3));
  // A click on the blank before word 5: the player goes there; the tick draws it.
  transcript.mouseDownOnTextViewAtPoint(middleOf(0, {word(4)->characterEnd() + 1, 1}), 0);
  EXPECT_EQ(state.currentWord(), word(5));
  EXPECT_EQ(state.currentWordIndex(), 5);
  EXPECT_EQ(n.located, std::vector<qint64>{word(5)->start()});
  // {-1, 0} stands for nothing drawn.
  EXPECT_EQ(drawn(0), (QBTextRun{-1, 0}));
  EXPECT_EQ(state.selectionWordStart(), nullptr);
  EXPECT_EQ(state.selectionWordEnd(), nullptr);
  // Already standing on it: drawn at once.
  transcript.mouseDownOnTextViewAtPoint(pointOnWord(5), 0);
  EXPECT_EQ(n.located.size(), 1u);
  EXPECT_EQ(drawn(0), runOf(5));
  // A click on no word changes nothing.
  transcript.mouseDownOnTextViewAtPoint(QPointF(0, 1e5), 4);
  // There is no range 4 and the point is far below the text, so no word is found and word 5 stays
  // current.
  EXPECT_EQ(state.currentWord(), word(5));
}

TEST_F(TranscriptSelectionTest, DragCases) {
  struct Case {
    const char* name;
    int pressed, draggedTo;
    QBWordPtr start, end, current;
    QBTextRun run;
  };
  // The pressed word stays current whichever way the drag goes, while start and end are kept in
  // text order: pressing 7 and dragging to 3 selects 3 to 7 with 7 current. A drag that ends on
  // the pressed word leaves no selection, only that word drawn.
  const std::vector<Case> cases = {
      {"leftwards from 7 to 3", 7, 3, word(3), word(7), word(7), runFrom(3, 7)},
      {"rightwards from 2 to 4", 2, 4, word(2), word(4), word(2), runFrom(2, 4)},
      {"back to the pressed word", 6, 6, nullptr, nullptr, word(6), runOf(6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcript.mouseDownOnTextViewAtPoint(pointOnWord(c.pressed), 0);
    // The player runs from the pressed word, so the drag has both to stop it and to move it.
    n.timeMs = word(c.pressed)->start();
    n.rate = 1;
    transcript.mouseDraggedOnTextViewAtPoint(pointOnWord(c.draggedTo), 0);
    EXPECT_EQ(n.rate, 0) << "a running player stops at the first drag event";
    EXPECT_EQ(state.selectionWordStart(), c.start);
    EXPECT_EQ(state.selectionWordEnd(), c.end);
    EXPECT_EQ(state.currentWord(), c.current);
    EXPECT_EQ(drawn(0), c.run);
    // The player goes to the start of the run, which after a leftward drag is not the current
    // word.
    EXPECT_EQ(n.timeMs, (c.start ? c.start : c.current)->start());
    state.setSelectionWordStart(nullptr);
    state.setSelectionWordEnd(nullptr);
  }
}

TEST_F(TranscriptSelectionTest, KeyboardExtensionStaysInItsRangeAndTurnsRound) {
  struct Case {
    const char* name;
    int current;
    std::vector<bool> keys;  // true Shift+Left, false Shift+Right
    int start, end;
  };
  // Traced for "ends swap": from word 4, left gives 3 to 4, the first right takes word 3 off
  // again, and the second right passes word 4 and gives 4 to 5. Word 7 ends range 0 and word 8
  // begins range 1, so presses beyond them have no effect.
  const std::vector<Case> cases = {
      {"extends right", 4, {false, false}, 4, 6},
      {"stops at the range's last word", 5, {false, false, false, false}, 5, 7},
      {"stops at the range's first word", 9, {true, true, true}, 8, 9},
      {"shrinks from the left", 4, {true, true, false}, 3, 4},
      {"shrunk past its other end: ends swap", 4, {true, false, false}, 4, 5},
      {"turned round, the same key goes on", 4, {true, false, false, false}, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.setSelectionWordStart(nullptr);
    state.setSelectionWordEnd(nullptr);
    // The direction is kept in the state between presses; left over from the case before, it could
    // decide which end moves first.
    state.setSelectionExtensionDirection(0);
    state.setCurrentWord(word(c.current));
    // The word and its index are set separately and have to agree.
    state.setCurrentWordIndex(c.current);
    for (const bool left : c.keys) transcript.extendSelectionByKey(left);
    EXPECT_EQ(state.selectionWordStart(), word(c.start));
    EXPECT_EQ(state.selectionWordEnd(), word(c.end));
    const WordList selected = transcript.getSelectedWords();
    // Stops the test here on a wrong size, because `front` on an empty list is undefined. A run
    // from 4 to 6 has 6 - 4 + 1 = 3 words.
    ASSERT_EQ(selected.size(), static_cast<size_t>(c.end - c.start + 1));
    EXPECT_EQ(selected.front(), word(c.start));
    EXPECT_EQ(drawn(c.start / 8), runFrom(c.start, c.end));
    EXPECT_EQ(n.timeMs, word(c.start)->start());
  }
}

TEST_F(TranscriptSelectionTest, SelectedWords) {
  state.setCurrentWord(word(2));
  EXPECT_EQ(transcript.getSelectedWords(), WordList{word(2)});
  state.setSelectionWordStart(word(4));
  state.setSelectionWordEnd(word(4));
  EXPECT_FALSE(transcript.hasMultipleWordsSelected());
  // A start equal to the end does not count as a selection, so the current word 2 is returned and
  // not word 4.
  EXPECT_EQ(transcript.getSelectedWords(), WordList{word(2)});
  state.setSelectionWordEnd(word(6));
  EXPECT_TRUE(transcript.hasMultipleWordsSelected());
  EXPECT_EQ(transcript.getSelectedWords(), (WordList{word(4), word(5), word(6)}));
  state.setCurrentWord(nullptr);
  // Without a selection the current word would be returned; with that gone too, the list is empty.
  transcript.clearSelection();
  EXPECT_TRUE(transcript.getSelectedWords().empty());
}

TEST_F(TranscriptSelectionTest, RunAcrossRangesIsNotDrawnAndAPlayingPlayerResumes) {
  // Word 6 is in range 0 and word 9 in range 1. Such a run is not drawn even in part, and the
  // player stays where it is.
  transcript.highlightFromWord(word(6), word(9), true);
  EXPECT_EQ(drawn(0), (QBTextRun{-1, 0}));
  EXPECT_EQ(drawn(1), (QBTextRun{-1, 0}));
  EXPECT_TRUE(n.located.empty());
  n.rate = 1;
  n.timeMs = 5;
  // The later word is passed first, yet the run is drawn in text order and the player goes to word
  // 1. It is paused once for the move and then plays on.
  transcript.highlightFromWord(word(3), word(1), true);
  EXPECT_EQ(n.pauses, 1);
  EXPECT_EQ(n.located, std::vector<qint64>{word(1)->start()});
  EXPECT_TRUE(n.locatedPlaying);
  EXPECT_EQ(drawn(0), runFrom(1, 3));
}

TEST_F(TranscriptSelectionTest, PointIsExternalOnlyDuringAnEditOfAnotherRow) {
  EXPECT_FALSE(transcript.pointIsExternal(pointOnWord(2), 0));
  state.setIsEditing(true);
  // Row 3 belongs to range 1, so points in range 0 become external while those in range 1 do not.
  // A range that does not exist is never external, even now.
  state.setCurrentTextView(table.textViewAtRow(3, false));
  EXPECT_TRUE(transcript.pointIsExternal(pointOnWord(2), 0));
  EXPECT_FALSE(transcript.pointIsExternal(pointOnWord(10), 1));
  EXPECT_FALSE(transcript.pointIsExternal(pointOnWord(2), 7));

  // The edited row's own view answers for its points: its text moved as the edit went on.
  FakeEditableTextView edited(QString(), 0, 0);
  edited.outside = [](QPointF p) { return p.x() > 100; };
  table.editable[3] = &edited;
  EXPECT_FALSE(transcript.pointIsExternal(QPointF(50, 5), 1));
  EXPECT_TRUE(transcript.pointIsExternal(QPointF(150, 5), 1));
  // Range 0 is not the edited row, so the edited view's own answer plays no part: the point is
  // external as before.
  EXPECT_TRUE(transcript.pointIsExternal(pointOnWord(2), 0));
}

}  // namespace
