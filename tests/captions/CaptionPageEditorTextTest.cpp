/*
 * Checks the text rules of the caption page editor as plain functions, with no widget. Cards are
 * styled strings, selections are start and length pairs, and the prefix is a count of leading
 * characters that edits must leave alone. The tests go from cutting and joining cards, through
 * Return and the guarding of the prefix, to traits, widths and the boxes drawn behind text. The
 * longer ones are tables of cases whose row name or input text is printed on failure.
 */
#include <gtest/gtest.h>

#include "captions/CaptionPageEditorText.h"

#include <QStringList>

namespace {

using editortext::Range;

// Drops the styling so that the cards can be compared with a plain list of strings.
QStringList plainTexts(const QList<QBStyledText>& texts) {
  QStringList out;
  for (const QBStyledText& text : texts) out << text.text;
  return out;
}

TEST(CaptionPageEditorText, SplitCutsIntoAtMostThreePiecesTrimmingOnlySpacesAndTabs) {
  struct Case {
    const char* name;
    QString text;
    Range selection;
    qsizetype prefix;
    // When this is false the loop checks nothing else, so such rows leave the expected pieces
    // blank.
    bool happens;
    QString before;
    QStringList newCards;
  };
  // A selection cuts at both its ends: {3, 5} cuts at 3 and 8, giving "Hel", "lo wo" and "rld".
  // Pieces left empty after trimming make no card, so {6, 5} gives one new card, and with no new
  // card at all there is no split. Trimming stops at a newline, which is why "\n two" keeps its
  // inner space.
  const std::vector<Case> cases = {
      {"caret after the space", "Hello world", {6, 0}, 0, true, "Hello", {"world"}},
      {"lo wo selected", "Hello world", {3, 5}, 0, true, "Hel", {"lo wo", "rld"}},
      {"a selection to the end", "Hello world", {6, 5}, 0, true, "Hello", {"world"}},
      {"tabs trimmed, newlines kept", "one\t\n two", {4, 0}, 0, true, "one", {"\n two"}},
      {"the caret at the end", "Hello", {5, 0}, 0, false, "", {}},
      {"the prefix stays with the first piece", "- Hello world", {8, 0}, 2, true, "- Hello", {"world"}},
      {"a selection of only spaces before nothing", "Hello   ", {5, 3}, 0, false, "", {}},
  };
  for (const Case& c : cases) {
    const editortext::SplitResult result = editortext::split(QBStyledText(c.text), c.selection, c.prefix);
    EXPECT_EQ(result.happens, c.happens) << c.name;
    if (!c.happens) continue;
    EXPECT_EQ(result.before.text, c.before) << c.name;
    EXPECT_EQ(plainTexts(result.newCards), c.newCards) << c.name;
  }
}

TEST(CaptionPageEditorText, SplitKeepsTheStylingOfItsPieces) {
  const QBStyledText text(QStringLiteral("Hello world"), {{0, 11, true, false}});
  const editortext::SplitResult result = editortext::split(text, {3, 5}, 0);
  // Fatal on purpose, as the lines below index both cards.
  ASSERT_EQ(result.newCards.size(), 2);
  EXPECT_EQ(result.before, QBStyledText(QStringLiteral("Hel"), {{0, 3, true, false}}));
  // Runs are start, length, bold, italic. Characters 3 to 8 of the source become a run from 0,
  // since positions count within the new piece.
  EXPECT_EQ(result.newCards[0], QBStyledText(QStringLiteral("lo wo"), {{0, 5, true, false}}));
  EXPECT_EQ(result.newCards[1], QBStyledText(QStringLiteral("rld"), {{0, 3, true, false}}));
}

TEST(CaptionPageEditorText, SplitIsOfferedWithContentOnBothSidesPastThePrefix) {
  EXPECT_FALSE(editortext::splitEnabled("- Hello", {2, 0}, 2));  // right after the prefix
  EXPECT_FALSE(editortext::splitEnabled("- Hello", {7, 0}, 2));  // at the end
  EXPECT_TRUE(editortext::splitEnabled("- Hello", {4, 0}, 2));
  EXPECT_FALSE(editortext::splitEnabled("   Hello", {2, 0}, 0));  // only spaces before the cut
  // The cut is held between the prefix and the end of the text: 0 is raised to 2, and 9 is lowered
  // to the length, 7.
  EXPECT_EQ(editortext::splitCut(7, {0, 3}, 2), 2);
  EXPECT_EQ(editortext::splitCut(7, {9, 0}, 2), 7);
}

TEST(CaptionPageEditorText, MergeAddsASpaceOnlyWhenNeitherSideHasOne) {
  struct Case {
    QString previous, current, text;
    qsizetype caret;
  };
  // The caret lands where the current card's text begins, after an added space (5 + 1 = 6) but
  // before a space it brought itself (5). A tab counts as a space, and an empty side adds none.
  const std::vector<Case> cases = {
      {"Hello", "world", "Hello world", 6},
      {"Hello ", "world", "Hello world", 6},
      {"Hello", " world", "Hello world", 5},
      {"Hello\t", "world", "Hello\tworld", 6},
      {"", "world", "world", 0},
      {"Hello", "", "Hello", 5},
  };
  for (const Case& c : cases) {
    const editortext::MergeResult result = editortext::merge(QBStyledText(c.previous), QBStyledText(c.current));
    EXPECT_EQ(result.text.text, c.text) << c.previous.toStdString() << "|" << c.current.toStdString();
    EXPECT_EQ(result.caret, c.caret) << c.previous.toStdString() << "|" << c.current.toStdString();
  }
  const editortext::MergeResult styled =
      editortext::merge(QBStyledText("ab", {{0, 2, true, false}}), QBStyledText("cd", {{0, 2, false, true}}));
  // The second run moves from 0 to 3, past two letters and the added space, and that space at 2
  // takes neither style.
  EXPECT_EQ(styled.text.runs, (QList<QBStyledTextRun>{{0, 2, true, false}, {3, 2, false, true}}));
}

TEST(CaptionPageEditorText, ReturnReplacesAnAdjacentSpace) {
  // The result is the range the newline replaces. The space is at index 5, so carets on either
  // side of it give the same range; with no space beside the caret the range is empty and the
  // newline is just inserted.
  EXPECT_EQ(editortext::returnReplacement("Hello world", 6, 0), (Range{5, 1}));  // after a space
  EXPECT_EQ(editortext::returnReplacement("Hello world", 5, 0), (Range{5, 1}));  // before a space
  EXPECT_EQ(editortext::returnReplacement("Hello world", 3, 0), (Range{3, 0}));
  // The prefix's own space is never taken.
  EXPECT_EQ(editortext::returnReplacement("- Hello", 2, 2), (Range{2, 0}));
}

TEST(CaptionPageEditorText, ThePrefixHoldsSelectionsAndEdits) {
  EXPECT_EQ(editortext::clampSelection({0, 0}, 2), (Range{2, 0}));
  // Only the start moves; the end stays at 5, so the length shrinks from 5 to 3.
  EXPECT_EQ(editortext::clampSelection({0, 5}, 2), (Range{2, 3}));
  EXPECT_EQ(editortext::clampSelection({1, 0}, 2), (Range{2, 0}));
  EXPECT_EQ(editortext::clampSelection({3, 1}, 2), (Range{3, 1}));
  EXPECT_EQ(editortext::clampSelection({0, 5}, 0), (Range{0, 5}));
  EXPECT_FALSE(editortext::mayChangeText({1, 1}, 2));  // Backspace at 2 deletes [1, 2)
  EXPECT_TRUE(editortext::mayChangeText({2, 0}, 2));
  EXPECT_TRUE(editortext::mayChangeText({0, 1}, 0));
}

TEST(CaptionPageEditorText, TraitsAndTheirShortcuts) {
  using editortext::TraitRun;
  // The flags of a run are font present, bold, italic. A selection has a trait only when all its
  // runs do, so a mixed one toggles to bold first.
  const QList<TraitRun> partlyBold = {{true, true, false}, {true, false, false}};
  EXPECT_FALSE(editortext::selectionHasTrait(partlyBold, editortext::Bold));
  EXPECT_TRUE(editortext::toggledTraitValue(partlyBold, editortext::Bold));
  const QList<TraitRun> allBold = {{true, true, false}, {true, true, true}};
  EXPECT_TRUE(editortext::selectionHasTrait(allBold, editortext::Bold));
  EXPECT_FALSE(editortext::toggledTraitValue(allBold, editortext::Bold));
  // A run without a font lacks every trait, whatever its flags say.
  const QList<TraitRun> noFont = {{true, true, false}, {false, true, false}};
  EXPECT_FALSE(editortext::selectionHasTrait(noFont, editortext::Bold));
  // An empty selection list has no trait, although "every run has it" would hold for it.
  EXPECT_FALSE(editortext::selectionHasTrait({}, editortext::Italic));

  using S = editortext::StyleShortcut;
  // The first flag must be set and the other three clear; one extra modifier is enough to leave
  // the key alone.
  EXPECT_EQ(editortext::styleShortcut('B', true, false, false, false), S::Bold);
  EXPECT_EQ(editortext::styleShortcut('I', true, false, false, false), S::Italic);
  EXPECT_EQ(editortext::styleShortcut('B', true, true, false, false), S::None);
  EXPECT_EQ(editortext::styleShortcut('B', true, false, true, false), S::None);
  EXPECT_EQ(editortext::styleShortcut('B', true, false, false, true), S::None);
  EXPECT_EQ(editortext::styleShortcut('B', false, false, false, false), S::None);
}

TEST(CaptionPageEditorText, WidthsOfCardsAndPopover) {
  // 26 letters 130 points wide: 5 points a letter.
  EXPECT_DOUBLE_EQ(editortext::cardWidth(130, 0), 220);  // 40 characters
  // 32 characters at 5 points make 160, plus the same 20 points that turn 40 characters into 220.
  EXPECT_DOUBLE_EQ(editortext::cardWidth(130, 32), 180);
  // No pages are sized as one card: 220 plus 12 of spacing, then 70 around the row.
  EXPECT_DOUBLE_EQ(editortext::popoverWidthForPageCount(0, 220), 232 + 70);
  EXPECT_DOUBLE_EQ(editortext::popoverWidthForPageCount(4, 220), 4 * 232 + 70);
  // Five cards need 1190 points: four whole cards and a quarter of the next show.
  EXPECT_DOUBLE_EQ(editortext::popoverWidthForPageCount(5, 220), 4 * 232 + 55 + 40);
  // From five cards on the width no longer grows, and 55 is the quarter of a 220 point card.
  EXPECT_DOUBLE_EQ(editortext::popoverWidthForPageCount(9, 220), 4 * 232 + 55 + 40);
}

TEST(CaptionPageEditorText, BoxesBehindLines) {
  editortext::Box box;
  // A line without width has no box.
  EXPECT_FALSE(editortext::lineBox(10, 0, 20, 12, 3, &box));
  // The box is filled through the pointer, so it is compared only after a true result. It reaches
  // 4 points past the text on each side: x goes from 10 to 6 and the width from 50 to 58.
  ASSERT_TRUE(editortext::lineBox(10, 50, 20, 12, 3, &box));
  EXPECT_EQ(box, (editortext::Box{6, 7, 58, 19}));
  // A selection band has the same height, 19, but keeps the x and width it was given.
  EXPECT_EQ(editortext::selectionBand(10, 30, 0, 12, 12, 3), (editortext::Box{10, 0, 30, 19}));
}

}  // namespace
