#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "support/TestSupport.h"
#include "TranscriptTestWords.h"
#include "TranscriptWidgetFixture.h"
#include "transcript/QBRowText.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/KeyHandlerNeighbours.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/TextViewEditing.h"
#include "transcript/TranscriptController.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

using transcripttest::styledWord;

struct Change {
  QBTextRun range;
  QString replacement;
  friend bool operator==(const Change&, const Change&) = default;
};

// A transcript of three speaker ranges in a shown table; the middle range has three paragraphs.
class TranscriptEditingViewTest : public TranscriptWidgetFixture {
 protected:
  // Ranges of words; a word "|" starts a new paragraph with the next word.
  void makeTranscript(const std::vector<std::vector<QString>>& ranges) {
    std::vector<QBSpeakerRangePtr> rs;
    std::vector<QBWordPtr> ws;
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setName(QStringLiteral("Ada"));
    qint64 t = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
      auto r = std::make_shared<QBSpeakerRange>();
      r->setStart(t);
      r->setUuid(QStringLiteral("r%1").arg(i));
      r->setSpeaker(speaker);
      rs.push_back(r);
      bool paragraph = false;
      for (const QString& name : ranges[i]) {
        if (name == QLatin1String("|")) {
          paragraph = true;
          continue;
        }
        ws.push_back(styledWord(name, t, paragraph ? QStringLiteral("p") : QString()));
        paragraph = false;
        t += 1000;
      }
    }
    state.setSpeakerRanges(std::move(rs));
    state.setWords(std::move(ws));
    state.setRowHeights({});
    table.resize(1000, 700);
    table.setController(&transcript, &state);
    transcript.setTableHost(&table);
    table.show();
  }
  static std::vector<QString> words(int count, const QString& stem = QStringLiteral("word")) {
    std::vector<QString> out;
    for (int k = 0; k < count; ++k) out.push_back(stem + QString::number(k));
    return out;
  }
  QBTextView* view(qint64 row) { return table.textViewAtRow(row, true); }
  // Opens an edit of the words [first, last] of `row` the way word editing does.
  void openEdit(QBTextView* v, const QBWordPtr& first, const QBWordPtr& last) {
    state.setIsEditing(true);
    state.setCurrentTextView(v);
    v->setCharacterLocks(first->characterStart(), v->textLength() - (last->characterEnd() + 1));
    v->setSelectable(true);
    v->setEditable(true);
  }
  QBWordPtr wordNamed(qint64 row, const QString& name) {
    for (const QBWordPtr& w : transcript.speakerRangeFromRow(row)->text()->words())
      if (w->name() == name) return w;
    return nullptr;
  }
  void recordChanges(QBTextView* v, bool accept) {
    v->setChangeGate([this, accept](QBTextView&, QBTextRun range, const QString& replacement) {
      changes.push_back({range, replacement});
      return accept;
    });
  }

  std::vector<Change> changes;
};

std::vector<QString> operator+(std::vector<QString> a, const std::vector<QString>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(TranscriptEditingViewTest, TheEditorHoldsTheEditedParagraphOnTheRowsLines) {
  makeTranscript({words(10), words(60, "a") + std::vector<QString>{"|"} + words(70, "b") + std::vector<QString>{"|"} +
                                  words(40, "c"),
                  words(10)});
  QBTextView* v = view(3);
  ASSERT_NE(v, nullptr);
  const QBRowText& row = *v->rowText();
  ASSERT_EQ(row.paragraphs().size(), 3u);
  const QBRowText::Paragraph& middle = row.paragraphs()[1];
  ASSERT_GT(middle.lineCount(), 1);
  openEdit(v, wordNamed(3, "b10"), wordNamed(3, "b12"));
  ASSERT_TRUE(v->isEditOpen());

  // The whole paragraph, laid out as the row had it: same lines, same baselines.
  EXPECT_EQ(v->editorSpan(), (QBTextRun{middle.start, middle.text.size()}));
  QTextEdit* editor = v->editor();
  EXPECT_EQ(editor->toPlainText(), middle.text);
  const QTextBlock block = editor->document()->begin();
  ASSERT_EQ(block.layout()->lineCount(), middle.lineCount());
  for (int k = 0; k < middle.lineCount(); ++k) {
    const QTextLine edited = block.layout()->lineAt(k);
    const QTextLine shown = middle.layout->lineAt(k);
    EXPECT_EQ(edited.textStart(), shown.textStart()) << k;
    const double editedBaseline = editor->geometry().top() + block.layout()->position().y() + edited.y() + edited.ascent();
    const double shownBaseline = middle.top + shown.y() + shown.ascent();
    EXPECT_NEAR(editedBaseline, shownBaseline, 1.0) << k;
  }
  EXPECT_EQ(v->text(), row.string());
  // The editor's own undo, drops and rich text are off.
  EXPECT_FALSE(editor->isUndoRedoEnabled());
  EXPECT_FALSE(editor->acceptDrops());
  EXPECT_FALSE(editor->acceptRichText());
  EXPECT_EQ(editor->contextMenuPolicy(), Qt::NoContextMenu);

  // Closing the edit takes the editor away.
  v->setCharacterLocks(-1, -1);
  EXPECT_FALSE(v->isEditOpen());
  EXPECT_EQ(v->editor(), nullptr);
}

TEST_F(TranscriptEditingViewTest, TheRowGrowsAndShrinksByWholeLinesAndRowsBelowFollow) {
  makeTranscript({words(10), words(30, "a") + std::vector<QString>{"|"} + words(20, "b"), words(10)});
  QBTextView* v = view(3);
  const QRectF rowBefore = table.rectOfRow(3);
  const QRectF nextBefore = table.rectOfRow(4);
  const QBWordPtr last = wordNamed(3, "a29");
  openEdit(v, last, last);
  const QBRowText::Paragraph& second = v->rowText()->paragraphs()[1];
  const double secondTop = second.top;

  // Type at the end of the edited word until its paragraph takes one line more.
  v->setSelectedRange({last->characterEnd() + 1, 0});
  const int linesBefore = v->editor()->document()->begin().layout()->lineCount();
  int typed = 0;
  while (v->editor()->document()->begin().layout()->lineCount() == linesBefore && typed < 200) {
    ASSERT_TRUE(v->insertText(QStringLiteral("x")));
    ++typed;
  }
  ASSERT_LT(typed, 200);
  EXPECT_NEAR(v->height(), rowBefore.height() + grid, 1);
  EXPECT_EQ(table.rectOfRow(3).height(), rowBefore.height() + grid);
  EXPECT_EQ(table.rectOfRow(4).top(), nextBefore.top() + grid);
  // The second paragraph's lines are now a line lower: a point there is the row text's point a line up.
  EXPECT_EQ(v->rowTextPoint(QPointF(10, secondTop + grid + 2)), QPointF(10, secondTop + 2));
  EXPECT_EQ(v->text().size(), v->rowText()->string().size() + typed);

  // Deleting the typed text gives the line back.
  ASSERT_TRUE(v->proposeChange({last->characterEnd() + 1, typed}, QString()));
  EXPECT_EQ(v->text(), v->rowText()->string());
  EXPECT_EQ(table.rectOfRow(3).height(), rowBefore.height());
  EXPECT_EQ(table.rectOfRow(4).top(), nextBefore.top());

  // An edit closed while its row is grown gives the lines back: the row shows its text as it was.
  for (int k = 0; k < typed; ++k) ASSERT_TRUE(v->insertText(QStringLiteral("x")));
  ASSERT_EQ(table.rectOfRow(4).top(), nextBefore.top() + grid);
  v->setCharacterLocks(-1, -1);
  EXPECT_FALSE(v->isEditOpen());
  EXPECT_EQ(table.rectOfRow(3).height(), rowBefore.height());
  EXPECT_EQ(table.rectOfRow(4).top(), nextBefore.top());
}

TEST_F(TranscriptEditingViewTest, InAVeryLongParagraphTheEditorHoldsOnlyTheEditedLines) {
  makeTranscript({words(10), words(2500, "w"), words(10)});
  QBTextView* v = view(3);
  const QBRowText::Paragraph& p = v->rowText()->paragraphs().front();
  ASSERT_GT(p.lineCount(), QBTextView::kWholeParagraphLineLimit);
  const QBWordPtr first = wordNamed(3, "w1200"), last = wordNamed(3, "w1201");
  openEdit(v, first, last);
  const QBTextRun span = v->editorSpan();
  const QTextLine firstLine = p.layout->lineForTextPosition(int(first->characterStart()));
  EXPECT_EQ(span.location, firstLine.textStart());
  EXPECT_LE(span.end(), p.layout->lineForTextPosition(int(last->characterEnd() + 1)).textStart() +
                            p.layout->lineForTextPosition(int(last->characterEnd() + 1)).textLength());
  EXPECT_LE(v->editor()->document()->begin().layout()->lineCount(), 2);
  EXPECT_EQ(v->text(), v->rowText()->string());
  ASSERT_TRUE(v->insertText(QStringLiteral("z")));
  EXPECT_EQ(v->text().size(), v->rowText()->string().size() + 1);
}

TEST_F(TranscriptEditingViewTest, EveryWayTextArrivesIsOneChangeInRowOffsetsForTheGate) {
  makeTranscript({words(10), words(20, "a"), words(10)});
  QBTextView* v = view(3);
  const QBWordPtr w = wordNamed(3, "a5");  // "a5" in "... a4 a5 a6 ..."
  openEdit(v, w, w);
  QTextEdit* editor = v->editor();
  const qint64 at = w->characterStart() + 1;  // between "a" and "5"
  recordChanges(v, false);
  const QString before = v->text();

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<Change> expected;
  };
  const std::vector<Case> cases = {
      {"a typed letter", [&] { QTest::keyClick(editor, Qt::Key_Q, Qt::NoModifier); }, {{{at, 0}, "q"}}},
      {"typed punctuation", [&] { QTest::keyClicks(editor, QStringLiteral("?")); }, {{{at, 0}, "?"}}},
      {"backspace", [&] { QTest::keyClick(editor, Qt::Key_Backspace); }, {{{at - 1, 1}, ""}}},
      {"delete", [&] { QTest::keyClick(editor, Qt::Key_Delete); }, {{{at, 1}, ""}}},
      {"tab", [&] { QTest::keyClick(editor, Qt::Key_Tab); }, {{{at, 0}, "\t"}}},
      {"paste",
       [&] {
         QApplication::clipboard()->setText(QStringLiteral("pasted"));
         QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
       },
       {{{at, 0}, "pasted"}}},
      {"an input method's commit",
       [&] {
         QInputMethodEvent e;
         e.setCommitString(QStringLiteral("é"));
         QApplication::sendEvent(editor, &e);
       },
       {{{at, 0}, "é"}}},
      {"a composition only", [&] {
         QInputMethodEvent e(QStringLiteral("ka"), {});
         QApplication::sendEvent(editor, &e);
       }, {}},
      {"undo", [&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); }, {}},
      {"redo", [&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, {}},
  };
  for (const Case& c : cases) {
    changes.clear();
    v->setSelectedRange({at, 0});
    c.act();
    EXPECT_EQ(changes, c.expected) << c.what;
    EXPECT_EQ(v->text(), before) << c.what;
  }
  // A selection is what a typed letter replaces; an accepted change is applied by the view.
  recordChanges(v, true);
  changes.clear();
  v->setSelectedRange({w->characterStart(), 2});
  QTest::keyClick(editor, Qt::Key_B);
  EXPECT_EQ(changes, (std::vector<Change>{{{w->characterStart(), 2}, "b"}}));
  EXPECT_EQ(v->text(), QString(before).replace(w->characterStart(), 2, QStringLiteral("b")));
  EXPECT_EQ(v->selectedRange(), (QBTextRun{w->characterStart() + 1, 0}));
}

TEST_F(TranscriptEditingViewTest, TheCaretIsSixteenPointsAtSizeFourteenAndTwentyOtherwise) {
  for (const auto& [size, height] : std::vector<std::pair<double, int>>{{14, 16}, {18, 20}, {24, 20}}) {
    setTextSize(size);
    makeTranscript({words(10), words(20, "a"), words(10)});
    QBTextView* v = view(3);
    const QBWordPtr w = wordNamed(3, "a3");
    openEdit(v, w, w);
    v->setSelectedRange({w->characterStart() + 1, 0});
    const QRect caret = v->caretRect();
    EXPECT_EQ(caret.height(), height) << size;
    // Where the editor puts it: after the first character of the word, on its line.
    const QRectF line = v->rowText()->lineRectsOfRun({w->characterStart(), 1}).front();
    EXPECT_NEAR(caret.left(), line.right(), 1.5) << size;
    EXPECT_NEAR(caret.top(), line.top(), grid / 2) << size;
    v->setCharacterLocks(-1, -1);
    state.setIsEditing(false);
  }
}

TEST_F(TranscriptEditingViewTest, ADoubleClickIsReportedOnItsReleaseAndPressesOutsideTheEditReachTheRow) {
  makeTranscript({words(10), words(20, "a"), words(10)});
  QBTextView* v = view(3);
  std::vector<int> releases;
  std::vector<QPointF> presses;
  QObject::connect(v, &QBTextView::mouseReleased, [&](QPointF, int clicks) { releases.push_back(clicks); });
  QObject::connect(v, &QBTextView::mousePressed, [&](QPointF p) { presses.push_back(p); });
  const QPoint p(30, int(grid / 2));
  QTest::mouseClick(v, Qt::LeftButton, {}, p);
  QTest::mouseDClick(v, Qt::LeftButton, {}, p);
  QTest::mouseRelease(v, Qt::LeftButton, {}, p);
  EXPECT_EQ(releases, (std::vector<int>{1, 2}));

  // While editing, a press in the editor reaches the row before the editor moves the caret.
  const QBWordPtr w = wordNamed(3, "a0");
  openEdit(v, w, w);
  presses.clear();
  QTest::mouseClick(v->editor()->viewport(), Qt::LeftButton, {}, QPoint(2, int(grid / 2)));
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_FALSE(v->pointIsOutsideEdit(QPointF(2, grid / 2)));
  EXPECT_TRUE(v->pointIsOutsideEdit(QPointF(300, grid / 2)));
}

namespace {

// What the editing rules ask of the application, recorded: the hand-off sees the text before the
// change.
struct RecordingNeighbours : KeyHandlerNeighbours {
  void beep() override { ++beeps; }
  void showPasteLimitErrorMessage() override { ++alerts; }
  void willEditText(EditableTextView& view, QBTextRun range, const QString& replacement) override {
    handedOff.push_back({range, replacement});
    textAtHandOff.push_back(view.text());
  }
  void perform(const KeyCommand& command) override { performed.push_back(command); }
  int beeps = 0;
  int alerts = 0;
  std::vector<KeyCommand> performed;
  std::vector<Change> handedOff;
  std::vector<QString> textAtHandOff;
};

}  // namespace

TEST_F(TranscriptEditingViewTest, TheEditingRulesDecideWhatTheEditorDoes) {
  makeTranscript({words(10), {"one", "two", "three", "four"}, words(10)});
  RecordingNeighbours neighbours;
  TextViewEditing editing(state, neighbours);
  QBTextView* v = view(3);
  v->setEditing(&editing);
  const QBWordPtr two = wordNamed(3, "two"), three = wordNamed(3, "three");
  openEdit(v, two, three);  // "one two three four": editable "two three"
  QTextEdit* editor = v->editor();
  const QString before = v->text();

  // Typed into the edit: handed to word editing first, then applied.
  v->setSelectedRange({two->characterEnd() + 1, 0});
  QTest::keyClicks(editor, QStringLiteral("s"));
  ASSERT_EQ(neighbours.handedOff, (std::vector<Change>{{{two->characterEnd() + 1, 0}, "s"}}));
  EXPECT_EQ(neighbours.textAtHandOff.front(), before);
  EXPECT_EQ(v->text(), QStringLiteral("one twos three four"));

  struct Refused {
    const char* what;
    std::function<void()> act;
    int beeps;
  };
  const std::vector<Refused> refused = {
      // A blank after a blank, a tab, a line break pasted alone: each beeps.
      {"blank after blank", [&] { v->setSelectedRange({9, 0}); QTest::keyClicks(editor, QStringLiteral(" ")); }, 1},
      {"tab", [&] { v->setSelectedRange({5, 0}); QTest::keyClick(editor, Qt::Key_Tab); }, 1},
      // Backspace at the start of the edit would reach the word before: refused silently.
      {"before the lower lock", [&] { v->setSelectedRange({two->characterStart(), 0}); QTest::keyClick(editor, Qt::Key_Backspace); }, 0},
  };
  for (const Refused& r : refused) {
    neighbours.beeps = 0;
    neighbours.handedOff.clear();
    const QString now = v->text();
    r.act();
    EXPECT_EQ(neighbours.beeps, r.beeps) << r.what;
    EXPECT_TRUE(neighbours.handedOff.empty()) << r.what;
    EXPECT_EQ(v->text(), now) << r.what;
  }

  // A paste is cleaned: line breaks go without a blank.
  v->setSelectedRange({5, 0});
  QApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(v->text(), QStringLiteral("one tabwos three four"));
  // Six words are over the limit: the alert, and nothing changes.
  QApplication::clipboard()->setText(QStringLiteral("a b c d e f"));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(neighbours.alerts, 1);
  EXPECT_EQ(v->text(), QStringLiteral("one tabwos three four"));

  // Select all takes the edited words only, and a selection reaching out of them is fenced.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(v->selectedRange(), (QBTextRun{4, 12}));
  QTextCursor c = editor->textCursor();
  c.setPosition(0);
  c.setPosition(editor->document()->characterCount() - 1, QTextCursor::KeepAnchor);
  editor->setTextCursor(c);
  EXPECT_EQ(v->selectedRange(), (QBTextRun{4, 12}));

  // The row's own keys reach the rules before the editor: Return finishes (a second one at once
  // does nothing), Control+Space plays on, Escape cancels; none of them types.
  const QString typed = v->text();
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClick(editor, Qt::Key_Enter);
  QTest::keyClick(editor, Qt::Key_Space, Qt::MetaModifier);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(neighbours.performed, (std::vector<KeyCommand>{{KeyCommand::EditWordsFinish, 0, true},
                                                           {KeyCommand::PlayContinue},
                                                           {KeyCommand::EditWordsCancel}}));
  EXPECT_EQ(v->text(), typed);
}

TEST_F(TranscriptEditingViewTest, APressOutsideTheEditFinishesItWhereTheEditorLaidTheTextOut) {
  makeTranscript({words(10), words(30, "a") + std::vector<QString>{"|"} + words(20, "b"), words(10)});
  QBTextView* v = view(3);
  QObject::connect(v, &QBTextView::mousePressed, &transcript, [&](QPointF p) { transcript.textViewMousePressed(p, 1); });
  int finishes = 0;
  QObject::connect(&transcript, &TranscriptController::editFinishRequested, [&](bool) { ++finishes; });
  const QBWordPtr last = wordNamed(3, "a29");
  openEdit(v, last, last);
  // Grow the edited paragraph by a line: the second paragraph is painted one line lower.
  v->setSelectedRange({last->characterEnd() + 1, 0});
  const int lines = v->editor()->document()->begin().layout()->lineCount();
  while (v->editor()->document()->begin().layout()->lineCount() == lines) ASSERT_TRUE(v->insertText(QStringLiteral("x")));
  const QBRowText::Paragraph& second = v->rowText()->paragraphs()[1];
  const QPointF onSecond(5, second.top + grid + grid / 2);
  const QPointF editedWord = QPointF(v->caretRect().center()) - QPointF(3, 0);
  const QPointF firstWord(5, grid / 2);

  struct Case {
    const char* name;
    QPointF p;
    bool outside;
  };
  const std::vector<Case> cases = {
      {"the first word of the paragraph", firstWord, true},
      {"the edited word", editedWord, false},
      {"the next paragraph, moved down a line", onSecond, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    finishes = 0;
    EXPECT_EQ(v->pointIsOutsideEdit(c.p), c.outside);
    EXPECT_EQ(transcript.pointIsExternal(c.p, 1), c.outside);
    // The click lands on whatever is there: the editor's viewport or the view itself.
    QWidget* target = v->childAt(c.p.toPoint());
    if (!target) target = v;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(v, c.p.toPoint()));
    EXPECT_EQ(finishes, c.outside ? 1 : 0);
    EXPECT_EQ(state.mouseDownPendingPoint().has_value(), c.outside);
    state.setMouseDownPendingPoint(std::nullopt);
  }
}

TEST_F(TranscriptEditingViewTest, TheMouseInTheEditorMovesOnlyTheCaretAndNeverWhileACaptionEditorIsOpen) {
  makeTranscript({words(10), words(20, "a"), words(10)});
  QBTextView* v = view(3);
  const QBWordPtr first = wordNamed(3, "a3"), last = wordNamed(3, "a5");
  openEdit(v, first, last);
  QWidget* area = v->editor()->viewport();
  const auto pointOf = [&](qint64 c) {
    const QRectF r = v->rowText()->lineRectsOfRun({c, 1}).front();
    return area->mapFrom(v, QPoint(int(r.left() + 1), int(r.center().y())));
  };
  const QString before = v->text();

  // With a caption editor open a press does nothing.
  v->setSelectedRange({first->characterStart(), 0});
  state.setCaptionEditorPopoverOpen(true);
  QTest::mouseClick(area, Qt::LeftButton, {}, pointOf(last->characterStart()));
  EXPECT_EQ(v->selectedRange(), (QBTextRun{first->characterStart(), 0}));
  state.setCaptionEditorPopoverOpen(false);

  // A press on the selection places the caret there (no drag of the selected text starts), and a
  // drag out of the selection moves no text.
  v->setSelectedRange({first->characterStart(), last->characterEnd() + 1 - first->characterStart()});
  const qint64 inside = first->characterStart() + 1;
  QTest::mousePress(area, Qt::LeftButton, {}, pointOf(inside));
  EXPECT_EQ(v->selectedRange().length, 0);
  QTest::mouseMove(area, pointOf(last->characterEnd()));
  QTest::mouseRelease(area, Qt::LeftButton, {}, pointOf(last->characterEnd()));
  EXPECT_EQ(v->text(), before);

  // No menu of its own.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, pointOf(inside), area->mapToGlobal(pointOf(inside)));
  QApplication::sendEvent(area, &menu);
  EXPECT_TRUE(v->findChildren<QMenu*>().isEmpty());
  EXPECT_TRUE(v->editor()->findChildren<QMenu*>().isEmpty());
}
