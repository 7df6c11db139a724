/*
 * Checks how a change to the words being edited is judged, first on the rule functions alone and
 * then through a view. The table tests hand a GateState and a range straight to the textedit
 * functions. The fixture tests type, paste and select in a fake view wired to TextViewEditing, and
 * read the outcome from the view's text and from the beeps, alerts and hand-offs counted in the
 * fake neighbours. Nearly all offsets are positions in kRow, so changing that string shifts the
 * expected values throughout.
 */
#include "FakeEditableTextView.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "transcript/TextEditRules.h"

#include <gtest/gtest.h>

using textedit::GateState;
using textedit::GateVerdict;

namespace {

// "hi there" is being edited in "Say hi there now": the span is [4, 12).
const QString kRow = QStringLiteral("Say hi there now");
// The two locks count the characters that stay fixed at the front and at the end. With 16
// characters and locks of 4 and 4 the span runs from 4 to 16 - 4 = 12. Locks of -1 mean that no
// edit is open.
GateState editing(const QString& text = kRow, qint64 lower = 4, qint64 upper = 4) { return {text, lower, upper, true}; }

// Gives a failed comparison words to print instead of enum numbers. A new verdict needs its own
// name here, as two values that both read "?" would compare equal.
const char* verdictName(GateVerdict v) {
  switch (v) {
    case GateVerdict::Refuse: return "refuse";
    case GateVerdict::RefuseWithBeep: return "beep";
    case GateVerdict::RefuseWithPasteLimit: return "paste limit";
    case GateVerdict::ReissueTrimmed: return "re-issue";
    case GateVerdict::Accept: return "accept";
  }
  return "?";
}

TEST(TextEditGate, JudgesEachChange) {
  GateState notCurrent = editing();
  notCurrent.isCurrentTextView = false;
  const GateState noEdit = editing(kRow, -1, -1);
  // With both locks at 0 the whole text is editable, so the dash cases can reach index 0, which
  // the lower lock of kRow keeps out of reach.
  const GateState wholeRow = editing(QStringLiteral("hi there"), 0, 0);
  // CR is at 2, LF at 3 and U+2028 at 9; the ranges of the "replaced text" cases are chosen to
  // cover them.
  const GateState withBreak = editing(QStringLiteral("hi\r\nthere\u2028now"), 0, 0);
  struct Case {
    const char* name;
    GateState state;
    QBTextRun range;
    QString replacement;
    GateVerdict verdict;
  };
  // The blank cases depend on the neighbours in kRow, which has blanks at 3, 6 and 12. A blank put
  // in at 7 follows the one at 6, and one put in at 5 has the blank at 5 + 1 = 6, so both are
  // refused. At 11 the blank at 12 is outside the span and does not count. "a " passes at 5
  // although a lone blank is refused there.
  const std::vector<Case> cases = {
      {"no edit open", noEdit, {5, 0}, "x", GateVerdict::Refuse},
      {"not the current text view", notCurrent, {5, 0}, "x", GateVerdict::Refuse},
      {"before the lower lock", editing(), {3, 0}, "x", GateVerdict::Refuse},
      {"reaching past the upper lock", editing(), {11, 2}, "x", GateVerdict::Refuse},
      {"typing at the end of the span", editing(), {12, 0}, "s", GateVerdict::Accept},
      {"a blank at the lower lock", editing(), {4, 0}, " ", GateVerdict::RefuseWithBeep},
      {"a no-break space at the lower lock", editing(), {4, 0}, "\u00A0", GateVerdict::RefuseWithBeep},
      {"a letter at the lower lock", editing(), {4, 0}, "o", GateVerdict::Accept},
      {"LF in the replacement", editing(), {5, 0}, "a\nb", GateVerdict::RefuseWithBeep},
      {"CR in the replacement", editing(), {5, 0}, "a\rb", GateVerdict::RefuseWithBeep},
      {"U+2028 in the replacement", editing(), {5, 0}, "a\u2028b", GateVerdict::RefuseWithBeep},
      {"NEL, VT and FF in the replacement", editing(), {5, 0}, "\u0085\u000B\u000C", GateVerdict::RefuseWithBeep},
      {"LF in the replaced text", withBreak, {2, 2}, "", GateVerdict::RefuseWithBeep},
      {"CR in the replaced text", withBreak, {1, 2}, "x", GateVerdict::RefuseWithBeep},
      {"U+2028 in the replaced text", withBreak, {9, 1}, "", GateVerdict::RefuseWithBeep},
      {"a tab", editing(), {6, 0}, "\t", GateVerdict::RefuseWithBeep},
      {"a hyphen at 0", wholeRow, {0, 0}, "-", GateVerdict::RefuseWithBeep},
      {"an en dash at 0", wholeRow, {0, 0}, "\u2013x", GateVerdict::RefuseWithBeep},
      {"an em dash at 0", wholeRow, {0, 0}, "\u2014", GateVerdict::RefuseWithBeep},
      {"a hyphen later", wholeRow, {1, 0}, "-", GateVerdict::Accept},
      {"a blank after a blank", editing(), {7, 0}, " ", GateVerdict::RefuseWithBeep},
      {"a blank before a blank", editing(), {6, 0}, " ", GateVerdict::Accept},
      {"a blank whose end+1 is whitespace", editing(), {5, 0}, " ", GateVerdict::RefuseWithBeep},
      {"end+1 beyond the span is not looked at", editing(), {11, 0}, " ", GateVerdict::Accept},
      {"five words", editing(), {5, 0}, "a b c d e", GateVerdict::Accept},
      {"six words", editing(), {5, 0}, "a b c d e f", GateVerdict::RefuseWithPasteLimit},
      {"two letters with a blank stay", editing(), {5, 0}, "a ", GateVerdict::Accept},
      {"deleting a character", editing(), {5, 1}, "", GateVerdict::Accept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decision = textedit::judgeChange(c.state, c.range, c.replacement);
    EXPECT_STREQ(verdictName(decision.verdict), verdictName(c.verdict));
  }
  // Kept out of the table because this verdict also carries the text to put in instead.
  const auto trimmed = textedit::judgeChange(editing(), {5, 0}, QStringLiteral("  abc "));
  EXPECT_EQ(trimmed.verdict, GateVerdict::ReissueTrimmed);
  EXPECT_EQ(trimmed.trimmed, QStringLiteral("abc"));
}

TEST(TextEditGate, YellowBetweenBackgroundCharacters) {
  // Characters 2..5 carry a background (a favourite word).
  auto background = [](qint64 i) { return i >= 2 && i <= 5; };
  auto startsOnBackground = [](qint64 i) { return i <= 3; };
  // Both neighbours of the range must carry a background: replacing {3, 2} looks at 2 and 5, while
  // a caret at 6 has only 5. At index 0 the character after the caret decides alone. The last case
  // puts a background everywhere, so its false can come only from the caret standing at the text
  // length, 8.
  const std::vector<std::tuple<const char*, QBTextRun, std::function<bool(qint64)>, bool>> cases = {
      {"inside the favourite", {4, 0}, background, true},
      {"replacing inside it", {3, 2}, background, true},
      {"at its start", {2, 0}, background, false},
      {"right after it", {6, 0}, background, false},
      {"at the start of the row before a background", {0, 0}, startsOnBackground, true},
      {"at the end of the text", {8, 0}, [](qint64) { return true; }, false},
  };
  for (const auto& [name, range, hasBackground, yellow] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(textedit::typesOnBackground(range, 8, hasBackground), yellow);
  }
}

TEST(TextEditRules, SelectionFenceAndSelectAll) {
  // This is more than clamping both ends. {13, 2} would clamp to an empty range at 12, yet a
  // non-empty selection starting after the span becomes the whole span. Only a caret there moves
  // to the end of the span.
  const std::vector<std::tuple<const char*, QBTextRun, QBTextRun>> cases = {
      {"before the span and past its end: the whole span", {0, 16}, {4, 8}},
      {"after the span, reaching on: the whole span", {13, 2}, {4, 8}},
      {"before the span, ending inside", {1, 5}, {4, 2}},
      {"before the span, ending before it", {0, 2}, {4, 0}},
      {"a caret after the span", {14, 0}, {12, 0}},
      {"inside, reaching past the end", {10, 4}, {10, 2}},
      {"inside", {5, 3}, {5, 3}},
      {"a caret at the end of the span", {12, 0}, {12, 0}},
  };
  for (const auto& [name, proposed, fenced] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(textedit::fenceSelection(editing(), proposed), fenced);
  }
  EXPECT_EQ(textedit::fenceSelection(editing(kRow, -1, -1), QBTextRun{0, 16}), (QBTextRun{0, 16}));
  EXPECT_EQ(textedit::editableSpan(editing()), (QBTextRun{4, 8}));
  EXPECT_EQ(textedit::editableSpan(editing(kRow, -1, -1)), (QBTextRun{0, 0}));

  GateState notCurrent = editing();
  notCurrent.isCurrentTextView = false;
  // A character must lie wholly inside the span, so {12, 1} fails even though the gate accepts
  // typing at 12.
  const std::vector<std::tuple<const char*, GateState, QBTextRun, bool>> within = {
      {"inside", editing(), {4, 1}, true},
      {"the last character", editing(), {11, 1}, true},
      {"past the span", editing(), {12, 1}, false},
      {"before the span", editing(), {3, 1}, false},
      {"no edit", editing(kRow, -1, -1), {5, 1}, false},
      {"not the current view", notCurrent, {5, 1}, false},
  };
  for (const auto& [name, state, range, expected] : within) {
    SCOPED_TRACE(name);
    EXPECT_EQ(textedit::singleCharRangeisWithinEditingText(state, range), expected);
  }
}

TEST(TextEditRules, FrenchSpacingRemovesTheDoubledBlank) {
  const QString fr = QStringLiteral("fr");
  // The text after French typography put "\u00A0:" (or ":\u00A0") in.
  const QString afterBlank = QStringLiteral("ab \u00A0:cd");
  const QString beforeBlank = QStringLiteral("ab:\u00A0 cd");
  struct Case {
    const char* name;
    GateState state;
    QBTextRun edited;
    qint64 delta;
    bool isEditing;
    QString language;
    qint64 deleted;
  };
  const std::vector<Case> cases = {
      {"no-break space beside a blank before it", editing(afterBlank, 0, 0), {3, 2}, 2, true, fr, 3},
      {"no-break space beside a blank after it", editing(beforeBlank, 0, 0), {2, 2}, 2, true, fr, 3},
      {"no blank beside", editing(QStringLiteral("ab\u00A0:cd"), 0, 0), {2, 2}, 2, true, fr, -1},
      {"another language", editing(afterBlank, 0, 0), {3, 2}, 2, true, QStringLiteral("en-US"), -1},
      {"the blank lies outside the span", editing(afterBlank, 3, 0), {3, 2}, 2, true, fr, -1},
      {"not editing", editing(afterBlank, 0, 0), {3, 2}, 2, false, fr, -1},
      {"the text shrank", editing(afterBlank, 0, 0), {3, 2}, -1, true, fr, -1},
      {"one new character", editing(afterBlank, 0, 0), {3, 1}, 1, true, fr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textedit::frenchSpacingDeletion(c.state, c.edited, c.delta, c.isEditing, c.language), c.deleted);
  }
}

TEST(TextEditRules, PasteCleaning) {
  // Line breaks are dropped without leaving a blank, so "one\nline" becomes "oneline". Other
  // whitespace, tabs and no-break spaces included, shrinks to one blank between words and to
  // nothing at the ends.
  const std::vector<std::pair<QString, QString>> cases = {
      {"a\r\nb", "ab"},
      {"line one\nline two", "line oneline two"},
      {"x\u2028y\u2029z\u0085w", "xyzw"},
      {"  one   two\t three  ", "one two three"},
      {"a \u00A0 b", "a b"},
      {"\n\n", ""},
  };
  for (const auto& [pasted, cleaned] : cases) {
    SCOPED_TRACE(pasted.toStdString());
    EXPECT_EQ(textedit::cleanPastedText(pasted), cleaned);
  }
}

// The view's editing on the gate: what the user hears and sees, and what word editing is told.
class TextViewEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file->setLanguage(QStringLiteral("en-US"));
    state.setCurrentFile(file);
    state.setIsEditing(true);
    view.editing = &editing;
  }
  AppState state;
  QBFilePtr file = std::make_shared<QBFile>();
  FakeKeyNeighbours n;
  // Members are initialised in the order they are declared, so state and n must stay above this
  // line.
  TextViewEditing editing{state, n};
  FakeEditableTextView view{kRow, 4, 4};
};

TEST_F(TextViewEditingTest, RefusalsBeepExceptOutsideTheEdit) {
  view.setSelectedRange({3, 0});
  EXPECT_FALSE(view.insertText(QStringLiteral("x")));
  EXPECT_EQ(n.beeps, 0);
  view.setSelectedRange({7, 0});
  EXPECT_FALSE(view.insertText(QStringLiteral(" ")));
  EXPECT_EQ(n.beeps, 1);
  EXPECT_FALSE(view.insertText(QStringLiteral("a b c d e f")));
  // The count runs on from the blank refused above: the paste limit beeps as well as raising its
  // alert.
  EXPECT_EQ(n.beeps, 2);
  EXPECT_EQ(n.pasteLimitAlerts, 1);
  EXPECT_EQ(view.text(), kRow);
  EXPECT_TRUE(n.handOffs.empty());
}

TEST_F(TextViewEditingTest, WordEditingTakesTheChangeBeforeTheTextChanges) {
  view.setSelectedRange({6, 0});
  EXPECT_TRUE(view.insertText(QStringLiteral("s")));
  EXPECT_EQ(view.text(), QStringLiteral("Say his there now"));
  ASSERT_EQ(n.handOffs.size(), 1u);
  // The old text proves that the hand-off comes before the view changes.
  EXPECT_EQ(n.handOffs[0].textAtHandOff, kRow);
  EXPECT_EQ(n.handOffs[0].range, (QBTextRun{6, 0}));
  EXPECT_TRUE(state.debugCharacterEditing().endsWith(QStringLiteral("calling willEditTextView from QBTextView shouldChangeTextInRange\n")));
}

TEST_F(TextViewEditingTest, UntrimmedTextIsReissuedTrimmed) {
  view.setSelectedRange({6, 0});
  // False here does not mean that nothing was typed. The untrimmed change is refused and "abc" is
  // put in by a second change, which is the only one handed to word editing. The caret ends at 6 +
  // 3 = 9.
  EXPECT_FALSE(view.insertText(QStringLiteral("  abc ")));
  EXPECT_EQ(view.text(), QStringLiteral("Say hiabc there now"));
  ASSERT_EQ(n.handOffs.size(), 1u);
  EXPECT_EQ(n.handOffs[0].replacement, QStringLiteral("abc"));
  EXPECT_EQ(view.selectedRange(), (QBTextRun{9, 0}));
  EXPECT_EQ(n.beeps, 0);
}

TEST_F(TextViewEditingTest, TypingAttributesTurnYellowBetweenFavouriteCharacters) {
  TextAttributes attributes;
  attributes.color = QBColor{0.5, 0.5, 0.5, 1};
  state.setEditingTextAttributes(attributes);
  view.backgrounds = {4, 5};
  view.setSelectedRange({5, 0});
  ASSERT_TRUE(view.insertText(QStringLiteral("o")));
  EXPECT_EQ(view.typingAttributes().attributes.color, attributes.color);
  // The caret at 5 stands between characters 4 and 5, which both have a background. Typing at 8
  // afterwards must clear the yellow again, not leave it from this insertion.
  EXPECT_EQ(view.typingAttributes().background, (QBColor{1, 1, 0, 1}));
  view.setSelectedRange({8, 0});
  ASSERT_TRUE(view.insertText(QStringLiteral("o")));
  EXPECT_EQ(view.typingAttributes().background, std::nullopt);
}

TEST_F(TextViewEditingTest, PasteIsCleanedThenGated) {
  view.setSelectedRange({7, 5});
  // Cleaning has to come first, since the gate refuses a replacement holding line breaks.
  // "bigworld" takes the place of the five characters of "there", and the caret lands at 7 + 8 =
  // 15.
  EXPECT_TRUE(editing.paste(view, QStringLiteral(" big\r\nworld ")));
  EXPECT_EQ(view.text(), QStringLiteral("Say hi bigworld now"));
  EXPECT_EQ(view.selectedRange(), (QBTextRun{15, 0}));
  view.setSelectedRange({7, 0});
  EXPECT_FALSE(editing.paste(view, QStringLiteral("a b c d e f")));
  EXPECT_EQ(n.pasteLimitAlerts, 1);
}

TEST_F(TextViewEditingTest, SelectAllSelectsTheEditedWordsOnly) {
  editing.selectAll(view);
  EXPECT_EQ(view.selectedRange(), (QBTextRun{4, 8}));
  EXPECT_EQ(editing.willChangeSelection(view, {0, 16}), (QBTextRun{4, 8}));
}

TEST_F(TextViewEditingTest, FrenchSpacingDeletesThroughTheView) {
  file->setLanguage(QStringLiteral("fr"));
  view.setSelectedRange({7, 0});  // after "hi "
  // French typography puts a no-break space in with the colon: the doubled blank goes.
  view.replaceCharacters({7, 0}, QStringLiteral("\u00A0:"));
  // The blank at 6 was followed by the new no-break space at 7, which is deleted; under the
  // fixture's "en-US" it would have stayed.
  EXPECT_EQ(view.text(), QStringLiteral("Say hi :there now"));
}

}  // namespace
