/*
 * Drives an in-place word edit through a real transcript table, so that typed keys, the view's
 * locked text and the edit's own state are checked against one another. A change in the text view
 * goes by way of the editing rules to the gate, which hands it to the edit, and the edit keeps its
 * text and tokens in the shared application state. The committing side is a fake, so nothing here
 * reaches a database. The view, current word and selection must be in the state before the edit
 * starts, because the host answers from them.
 */
#include "FakeEditableTextView.h"
#include "TranscriptTestWords.h"
#include "TranscriptWidgetFixture.h"
#include "WordEditFixture.h"

#include "model/QBSpeaker.h"
#include "support/TestSupport.h"
#include "transcript/QBTextView.h"
#include "transcript/TextViewEditing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>

#include <random>

namespace {

using transcripttest::styledWord;

// The transcript's own table and selection around the edit; the rest is recorded.
class TableEditHost : public RecordingEditHost {
 public:
  TableEditHost(AppState& state, TranscriptController& transcript) : state_(state), transcript_(transcript) {}
  EditableTextView* currentTextView() const override { return state_.currentTextView(); }
  WordList selectedWords() const override { return transcript_.getSelectedWords(); }
  bool hasMultipleWordsSelected() const override { return transcript_.hasMultipleWordsSelected(); }
  void clearSelection() override { transcript_.clearSelection(); }
  // Answers from the word itself, with the range it was last rendered in, where the recording base
  // would hand out one fixed range for whatever word it is asked about.
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return word->renderedInSpeakerRange();
  }
  void reloadWordsRow(qint64 row) override { transcript_.reloadWordsRowForTableViewIndex(row); }

 private:
  AppState& state_;
  TranscriptController& transcript_;
};

// Passes the announced text changes on to the edit. The pointer stays null until the fixture's
// SetUp fills it, so no text may change through the rules before that.
struct GateToEdit : KeyHandlerNeighbours {
  InPlaceWordEdit* edit = nullptr;
  void willEditText(EditableTextView&, QBTextRun range, const QString& replacement) override {
    edit->willEditText(range.location, range.length, replacement);
  }
};

class WordEditView : public TranscriptWidgetFixture {
 protected:
  void SetUp() override {
    TranscriptWidgetFixture::SetUp();
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setName(QStringLiteral("Ada Byron"));
    std::vector<QBWordPtr> ws;
    qint64 t = 1000;
    const char* const names[] = {"We", "had", "a", "really", "fine.", "day", "so", "\u2014", "we", "stayed", "out"};
    // Words start 500 ms apart from 1000, so index 3 ("really") starts at 2500 and index 5 ("day")
    // at 3500; the two bounds of the favourite test are inclusive and catch exactly indices 3 to
    // 5.
    for (const char* name : names) {
      // "really fine. day" is a favourite phrase.
      const bool favourite = t >= 2500 && t <= 3500;
      ws.push_back(styledWord(QString::fromUtf8(name), t, favourite ? QStringLiteral("f") : QString()));
      t += 500;
    }
    ws[8]->setNewParagraph(true);
    for (size_t i = 0; i < ws.size(); ++i) ws[i]->setUuid(QStringLiteral("W%1").arg(i));
    auto range = std::make_shared<QBSpeakerRange>();
    range->setStart(0);
    range->setUuid(QStringLiteral("r0"));
    range->setSpeaker(speaker);
    state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{range});
    state.setWords(ws);
    state.setRowHeights({});
    table.resize(900, 400);
    table.setController(&transcript, &state);
    transcript.setTableHost(&table);
    table.setTextViewEditing(&rules);
    gate.edit = &edit;
    table.show();
  }
  const QBWordPtr& word(int i) const { return state.words()->at(static_cast<size_t>(i)); }
  // Opens an edit on the words from first to last, both included. The state is filled before the
  // start call because the host reads the current view from it and the transcript's selection is
  // set there as its two end words.
  QBTextView* open(int first, int last) {
    QBTextView* v = table.textViewAtRow(1, true);
    v->setEditing(&rules);
    state.setCurrentTextView(v);
    state.setCurrentWord(word(first));
    state.setSelectionWordStart(word(first));
    state.setSelectionWordEnd(word(last));
    edit.editWordsStartWithMode(0, QString());
    return v;
  }
  // The part of the row that may be edited: what is left between the two character locks. With 12
  // characters locked in front and 20 behind in a row of 48, this is mid(12, 16), the length of
  // "really fine. day".
  static QString span(const QBTextView& v) {
    const QString t = v.text();
    return t.mid(v.lowerCharacterLock(), t.size() - v.lowerCharacterLock() - v.upperCharacterLock());
  }

  // The order matters: edit keeps company with host and commit, and rules with gate, so what is
  // passed to a constructor is declared above it and outlives it on destruction.
  TableEditHost host{state, transcript};
  FakeEditCommit commit;
  InPlaceWordEdit edit{state, host, commit};
  GateToEdit gate;
  TextViewEditing rules{state, gate};
};

TEST_F(WordEditView, TypingThroughTheViewKeepsItsSpanEqualToTheEditedText) {
  QBTextView* v = open(3, 5);
  ASSERT_TRUE(v->isEditOpen());
  ASSERT_EQ(span(*v), "really fine. day");
  QTextEdit* editor = v->editor();
  const qint64 lower = v->lowerCharacterLock();
  // Keys, in the editor's own key handling, at places the generator picks in the span.
  std::mt19937 random(32);
  // Three of the eleven characters are spaces, so words are often split and runs of several spaces
  // come up too.
  const QString keys = QStringLiteral("ab .,xyz  -");
  for (int step = 0; step < 60 && state.isEditing(); ++step) {
    SCOPED_TRACE(step);
    const qint64 length = span(*v).size();
    // Both ends are included, so keys also land right against the locked text, where a Backspace
    // at the start or a Delete at the end must leave the locked characters alone.
    const qint64 at = lower + std::uniform_int_distribution<qint64>(0, length)(random);
    v->setSelectedRange({at, 0});
    // Of six equally likely values, 0 and 1 delete and the other four type, so the text tends to
    // grow instead of running empty.
    const int what = std::uniform_int_distribution<int>(0, 5)(random);
    if (what == 0)
      QTest::keyClick(editor, Qt::Key_Backspace);
    else if (what == 1)
      QTest::keyClick(editor, Qt::Key_Delete);
    else
      QTest::keyClicks(editor, QString(keys[std::uniform_int_distribution<int>(0, int(keys.size()) - 1)(random)]));
    // The loop condition would end the run quietly if a key closed the edit; this makes that a
    // failure.
    ASSERT_TRUE(state.isEditing());
    ASSERT_EQ(span(*v), state.editingText());
    // Each token is its run of the edited text.
    QStringList runs = state.editingText().split(QRegularExpression(QStringLiteral("[ \u00A0\n]+")), Qt::SkipEmptyParts);
    ASSERT_EQ(static_cast<qsizetype>(state.wordsEditing().size()), runs.size());
    for (size_t k = 0; k < state.wordsEditing().size(); ++k) {
      const QBWordPtr& token = state.wordsEditing()[k];
      EXPECT_EQ(token->namePending(), runs[qsizetype(k)]);
      // A token's end is the index of its last character, hence the + 1: a token from 10 to 15 is
      // 6 characters long.
      EXPECT_EQ(v->text().mid(token->characterStart(), token->characterEnd() + 1 - token->characterStart()),
                token->namePending());
    }
  }
  // Guards the test itself: had no key reached the editor, the comparisons in the loop would have
  // held for unchanged text.
  EXPECT_NE(span(*v), "really fine. day");
  edit.editWordsCancel();
  EXPECT_FALSE(v->isEditOpen());
  // The cancel redraws the row from the stored words on the next turn.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // Asks without creating the view, so the answer may be null until the row is drawn again.
    QBTextView* shown = table.textViewAtRow(1, false);
    return shown && shown->text().contains(QStringLiteral("really fine. day"));
  }));
}

TEST_F(WordEditView, AnOpenEditOnAFavouritePhraseScreenshot) {
  // A blinking caret could be on or off when the picture is taken. Zero stops the blinking, and
  // the scope guard puts the old time back even when an ASSERT leaves the test early.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  const auto restore = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
  table.activateWindow();
  QApplication::setActiveWindow(&table);
  QBTextView* v = open(3, 5);
  ASSERT_TRUE(v->isEditOpen());
  EXPECT_EQ(v->typingAttributes().background, std::optional<QBColor>(QBColor{1, 1, 0, 1}));
  ASSERT_TRUE(v->insertText(QStringLiteral(" ")));
  ASSERT_TRUE(v->insertText(QStringLiteral("sunny")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return v->editor()->hasFocus(); }));
  EXPECT_EQ(span(*v), state.editingText());
  EXPECT_EQ(span(*v), "really fine. day sunny");

  const QString path = testsupport::saveScreenshot(&table, QStringLiteral("word-edit-open"));
  ASSERT_FALSE(path.isEmpty());
  const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
  // Counts pixels of the run (row offsets) of the edited text as the editor lays it out.
  QTextEdit* editor = v->editor();
  // Turns row offsets into editor positions by taking off where the editor's span begins, then
  // counts matching pixels between the two caret rectangles. The top and bottom come from the left
  // one, so both ends must lie on the same line of text.
  const auto count = [&](qint64 from, qint64 to, const std::function<bool(const QColor&)>& is) {
    QTextCursor a(editor->document()), b(editor->document());
    a.setPosition(int(from - v->editorSpan().location));
    b.setPosition(int(to - v->editorSpan().location));
    const QRect left = editor->cursorRect(a), right = editor->cursorRect(b);
    const QPoint origin = editor->viewport()->mapTo(&table, QPoint(0, 0));
    int n = 0;
    for (int y = left.top(); y < left.bottom(); ++y)
      for (int x = left.right() + 1; x < right.left(); ++x) n += is(QColor(image.pixel(origin + QPoint(x, y))));
    return n;
  };
  const QColor blue = toQColor(state.editingTextColor());
  // Antialiased glyph edges blend with what is behind them, so a channel may be up to 39 away from
  // the editing colour and still count.
  const auto isEditingColour = [&](const QColor& c) {
    return std::abs(c.red() - blue.red()) < 40 && std::abs(c.green() - blue.green()) < 40 &&
           std::abs(c.blue() - blue.blue()) < 40;
  };
  const auto isYellow = [](const QColor& c) { return c.red() > 230 && c.green() > 230 && c.blue() < 60; };
  const qint64 lower = v->lowerCharacterLock();
  // The favourite phrase keeps its yellow under the editing colour; the word typed after it is
  // in the editing colour on no band.
  EXPECT_GT(count(lower, lower + 6, isYellow), 40);
  // The six characters from the lower lock are "really", the first favourite word.
  EXPECT_GT(count(lower, lower + 6, isEditingColour), 5);
  // The phrase and the space after it take 17 characters, so the five from here on are "sunny".
  const qint64 typed = lower + QStringLiteral("really fine. day ").size();
  EXPECT_EQ(count(typed, typed + 5, isYellow), 0);
  EXPECT_GT(count(typed, typed + 5, isEditingColour), 5);
}

}  // namespace
