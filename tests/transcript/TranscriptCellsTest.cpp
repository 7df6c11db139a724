/*
 * Checks what the transcript does when a row's cell is made and when the mouse is pressed or
 * released in a row's text. Making a cell can highlight the word at the media time or replay a
 * click kept for that row. Presses and releases depend on whether an edit or a caption editor is
 * open. Some results appear only after the test clock is advanced, and range 0 is shown in row 1,
 * range 1 in row 3.
 */
#include "TranscriptFixture.h"

#include "transcript/QBRowText.h"

namespace {

// Two ranges of eight words: range 0 from 1 s, range 1 from 11 s, a word every 500 ms.
class TranscriptCellsTest : public TranscriptFixture {
 protected:
  void SetUp() override {
    TranscriptFixture::SetUp();
    makeTranscript(2, 8, 1000);
    state.setHasPreloadedRowsToLastMediaTime(true);
  }
  // The division picks the range, eight words to each. The point is relative to that range's own
  // text, not to the table.
  QPointF pointOnWord(int index) const {
    const QBRowText& text = *state.speakerRanges()->at(index / 8)->text();
    return text.lineRectsOfRun({word(index)->characterStart(), word(index)->name().size()}).front().center();
  }
};

}  // namespace

TEST_F(TranscriptCellsTest, ANewRowHoldingTheMediaTimeIsHighlighted) {
  struct Case {
    const char* name;
    qint64 timeMs;
    qint64 row;
    bool editing;
    // An index and not a word, because every case calls makeTranscript again and looks the word up
    // afterwards.
    int current;  // -1: none
    bool beforeFirstWord;
  };
  // Word 11 is the fourth of range 1 and starts at 11000 + 3 * 500 = 12500, so 12600 falls in row
  // 3. 2000 is the start of word 2, in row 1. 300 comes before the first word at 1000, which only
  // the first row reports.
  const std::vector<Case> cases = {
      {"the row holding the time", 12600, 3, false, 11, false},
      {"a row before the time", 12600, 1, false, -1, false},
      {"a row after the time", 2000, 3, false, -1, false},
      {"the first row before the first word", 300, 1, false, -1, true},
      {"another row before the first word", 300, 3, false, -1, false},
      {"while words are edited", 12600, 3, true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeTranscript(2, 8, 1000);
    n.timeMs = c.timeMs;
    state.setIsEditing(c.editing);
    table.textViewAtRow(c.row, true);
    transcript.wordsCellMade(c.row);
    // Nothing happens before the next turn.
    EXPECT_EQ(state.currentWord(), nullptr);
    clock.advance(0);
    EXPECT_EQ(state.currentWord(), c.current < 0 ? nullptr : word(c.current));
    EXPECT_EQ(state.isBeforeFirstWord(), c.beforeFirstWord);
  }
}

TEST_F(TranscriptCellsTest, BeforeTheFileLocatedItsLastTimeTheRowsUseThatTime) {
  file->setHasLocatedToLastMediaTime(false);
  file->setLastMediaTime(12600);
  // This time must be ignored: it belongs to word 2 in row 1, and row 3 would then highlight
  // nothing.
  n.timeMs = 2000;
  table.textViewAtRow(3, true);
  transcript.wordsCellMade(3);
  clock.advance(0);
  EXPECT_EQ(state.currentWord(), word(11));
}

TEST_F(TranscriptCellsTest, AClickKeptForARowIsReplayedOnceWhenItsCellIsMade) {
  n.timeMs = 2000;
  table.textViewAtRow(3, true);
  state.setMouseDownPendingSpeakerRangeIndex(1);
  state.setMouseDownPendingPoint(pointOnWord(11));
  transcript.wordsCellMade(3);
  // The kept click is cleared within the first call, so the second call finds nothing to replay.
  // The single entry in n.located below confirms that the click ran once.
  EXPECT_EQ(state.mouseDownPendingSpeakerRangeIndex(), -1);
  EXPECT_FALSE(state.mouseDownPendingPoint().has_value());
  transcript.wordsCellMade(3);
  clock.advance(0);
  EXPECT_EQ(state.selectionWordMouseDown(), word(11));
  EXPECT_EQ(n.located, std::vector<qint64>{word(11)->start()});
}

TEST_F(TranscriptCellsTest, PressesDuringAnEditFinishItAndAreKept) {
  table.textViewAtRow(1, true);
  int finishes = 0;
  QObject::connect(&transcript, &TranscriptController::editFinishRequested, [&](bool resume) {
    EXPECT_FALSE(resume);
    ++finishes;
  });
  struct Case {
    const char* name;
    bool popoverOpen, editing;
    int finishes;
    qint64 pendingRange;
    QBWordPtr pressed;
  };
  const std::vector<Case> cases = {
      {"no edit: a click", false, false, 0, -1, word(2)},
      {"a caption editor open: nothing", true, false, 0, -1, nullptr},
      {"an edit in another row: finished, click kept", false, true, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    finishes = 0;
    state.setSelectionWordMouseDown(nullptr);
    state.setMouseDownPendingSpeakerRangeIndex(-1);
    state.setCaptionEditorPopoverOpen(c.popoverOpen);
    state.setIsEditing(c.editing);
    // Starts at 1 so that the reset to 0 by a press shows; with a caption editor open the press
    // must leave it alone.
    state.setSelectionExtensionDirection(1);
    // The edit is open in another row's view.
    state.setCurrentTextView(c.editing ? table.textViewAtRow(3, true) : nullptr);
    transcript.textViewMousePressed(pointOnWord(2), 0);
    EXPECT_EQ(finishes, c.finishes);
    EXPECT_EQ(state.mouseDownPendingSpeakerRangeIndex(), c.pendingRange);
    EXPECT_EQ(state.selectionWordMouseDown(), c.pressed);
    EXPECT_EQ(state.selectionExtensionDirection(), c.popoverOpen ? 1 : 0);
  }
}

TEST_F(TranscriptCellsTest, ADoubleClickWithNoEditOpenEditsTheSelectedWords) {
  std::vector<qint64> starts;
  QObject::connect(&transcript, &TranscriptController::editStartRequested, [&](qint64 mode) { starts.push_back(mode); });
  struct Case {
    const char* name;
    int clicks;
    bool editing, popoverOpen;
    size_t starts;
  };
  // Each case sends one release with its click count, so the triple click is tested without the
  // double click that would come before it in use.
  const std::vector<Case> cases = {
      {"a single click", 1, false, false, 0},
      {"a double click", 2, false, false, 1},
      {"a triple click", 3, false, false, 1},
      {"a double click in an edit: the text system's", 2, true, false, 0},
      {"a caption editor open: nothing", 2, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    starts.clear();
    state.setIsEditing(c.editing);
    state.setCaptionEditorPopoverOpen(c.popoverOpen);
    transcript.textViewMouseReleased(pointOnWord(2), 0, c.clicks);
    // The size is checked for every case, but the mode only where a request came, as front() needs
    // a non-empty vector.
    EXPECT_EQ(starts.size(), c.starts);
    // The select-all mode: the selected words with their text selected.
    if (!starts.empty()) EXPECT_EQ(starts.front(), 0);
  }
}
