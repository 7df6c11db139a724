// The caption page editor and its text view, offscreen: the protected prefix, Split, merging, Return,
// Tab, the bold and italic toggles and their keys, Done, Cancel and the badges; screenshots.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "captions/CaptionPageEditorText.h"
#include "captions/QBCaptionPageEditingTextView.h"
#include "captions/QBCaptionPageEditingViewController.h"
#include "support/TestSupport.h"

namespace {

using Editor = QBCaptionPageEditingViewController;

// Wraps plain strings as texts without style runs, for the settings of an editor.
QList<QBStyledText> styled(const QStringList& texts) {
  QList<QBStyledText> out;
  for (const QString& text : texts) out.append(QBStyledText(text));
  return out;
}

// An editor shown in its own window, its active card focused.
struct Shown {
  // The window must be up before the focus is set, because the key events of the tests go to the
  // focused card. The wait uses EXPECT since a fatal assertion returns from its function, which a
  // constructor cannot do.
  explicit Shown(Editor::Settings settings) : editor(settings) {
    editor.resize(int(editor.preferredWidth()), 209);
    editor.show();
    editor.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.focusInitialCard();
  }
  QBCaptionPageEditingTextView* field(int i) const { return editor.field(i); }
  QString text(int i) const { return field(i)->styledText().text; }
  Editor editor;
};

TEST(CaptionPageEditorWidget, ThePrefixCannotBeSelectedIntoOrChanged) {
  Editor::Settings settings;
  settings.initialPageTexts = styled({"- Hello"});
  settings.protectedPrefixLength = 2;
  Shown shown(settings);
  QBCaptionPageEditingTextView* field = shown.field(0);
  field->setSelectedRange({0, 0});
  EXPECT_EQ(field->selectedRange(), (editortext::Range{2, 0}));  // a click at 0 lands at 2
  field->setSelectedRange({0, 5});
  EXPECT_EQ(field->selectedRange(), (editortext::Range{2, 3}));
  field->setSelectedRange({2, 0});
  // Backspace at 2 would delete the prefix's space. Left would then put the caret at 1, where a
  // second Backspace would delete the dash, if the selection were not held at 2.
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Left);
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(shown.text(0), QStringLiteral("- Hello"));
  // The typed text landing right after the prefix also shows that the caret never left position 2.
  QTest::keyClicks(field, QStringLiteral("Oh "));
  EXPECT_EQ(shown.text(0), QStringLiteral("- Oh Hello"));
  // A paste into the prefix is refused; elsewhere only bold and italic stay.
  QMimeData html;
  // The colour and size are there to be dropped. The text is 10 characters long by now, so "Big"
  // must come back as a bold run at 10 of length 3 and nothing else.
  html.setHtml(QStringLiteral("<b style='color:red;font-size:30pt'>Big</b> deal"));
  field->setSelectedRange({field->styledText().text.size(), 0});
  field->insertFromMimeData(&html);
  EXPECT_EQ(field->styledText(), QBStyledText("- Oh HelloBig deal", {{10, 3, true, false}}));
  EXPECT_FALSE(shown.editor.deleteBadgeVisible(0));
}

TEST(CaptionPageEditorWidget, SplitMergeReturnAndTab) {
  struct SplitCase {
    editortext::Range selection;
    QStringList cards;
  };
  // Both splits end on card 1, the first new card, even when a third one follows it.
  for (const SplitCase& c : std::vector<SplitCase>{{{6, 0}, {"Hello", "world"}}, {{3, 5}, {"Hel", "lo wo", "rld"}}}) {
    Editor::Settings settings;
    settings.initialPageTexts = styled({"Hello world"});
    Shown shown(settings);
    shown.field(0)->setSelectedRange(c.selection);
    // A click on a disabled button does nothing, so this tells a refused split from a wrong one.
    ASSERT_TRUE(shown.editor.splitButton()->isEnabled());
    QTest::mouseClick(shown.editor.splitButton(), Qt::LeftButton);
    EXPECT_EQ(shown.editor.currentPageTexts(), c.cards);
    EXPECT_EQ(shown.editor.activePageIndex(), 1);
  }

  struct MergeCase {
    QString previous;
    QString merged;
    qsizetype caret;
  };
  // The caret ends at 6 either way: after the space that the merge adds, or after the one "Hello "
  // already had.
  for (const MergeCase& c : std::vector<MergeCase>{{"Hello", "Hello world", 6}, {"Hello ", "Hello world", 6}}) {
    Editor::Settings settings;
    settings.initialPageTexts = styled({c.previous, "world"});
    settings.initialActivePageIndex = 1;
    Shown shown(settings);
    // Backspace merges only from the very start of a card; further in it deletes a character.
    shown.field(1)->setSelectedRange({0, 0});
    QTest::keyClick(shown.field(1), Qt::Key_Backspace);
    // The second card is gone, and its text now lives in the first.
    EXPECT_EQ(shown.editor.currentPageTexts(), QStringList{c.merged});
    EXPECT_EQ(shown.field(0)->selectedRange(), (editortext::Range{c.caret, 0}));
  }

  Editor::Settings settings;
  settings.initialPageTexts = styled({"Hello world"});
  Shown shown(settings);
  shown.field(0)->setSelectedRange({6, 0});
  QTest::keyClick(shown.field(0), Qt::Key_Return);
  EXPECT_EQ(shown.text(0), QStringLiteral("Hello\nworld"));  // the space before the caret replaced
  // No space touches the caret at 2, so the newline is inserted and nothing is replaced.
  shown.field(0)->setSelectedRange({2, 0});
  QTest::keyClick(shown.field(0), Qt::Key_Return);
  EXPECT_EQ(shown.text(0), QStringLiteral("He\nllo\nworld"));
  // Tab past a card with text adds one; past an empty last card it does not.
  QTest::keyClick(shown.field(0), Qt::Key_Tab);
  EXPECT_EQ(shown.editor.cardCount(), 2);
  EXPECT_EQ(shown.editor.activePageIndex(), 1);
  QTest::keyClick(shown.field(1), Qt::Key_Tab);
  EXPECT_EQ(shown.editor.cardCount(), 2);
  // Going back keeps to existing cards, so on the first card it has nowhere to go.
  QTest::keyClick(shown.field(1), Qt::Key_Backtab);
  EXPECT_EQ(shown.editor.activePageIndex(), 0);
  QTest::keyClick(shown.field(0), Qt::Key_Backtab);  // the first card: nothing
  EXPECT_EQ(shown.editor.activePageIndex(), 0);
}

TEST(CaptionPageEditorWidget, NoNewCardUnderAHiddenAddButton) {
  Editor::Settings settings;
  settings.initialPageTexts = styled({"Door slams"});
  settings.hidesAddButton = true;
  settings.showsDeleteButton = true;
  settings.deleteButtonTitle = QStringLiteral("Delete Caption");
  settings.editorTitle = QStringLiteral("Custom caption text");
  Shown shown(settings);
  // The card has text, so with the add button shown this Tab would make a second card.
  QTest::keyClick(shown.field(0), Qt::Key_Tab);
  EXPECT_EQ(shown.editor.cardCount(), 1);
  // Split and add are absent here, not just hidden: both accessors return null, so callers must
  // check them before use.
  EXPECT_FALSE(shown.editor.splitButton());
  EXPECT_FALSE(shown.editor.addButton());
  EXPECT_EQ(shown.editor.deleteButton()->text(), QStringLiteral("Delete Caption"));
  testsupport::saveScreenshot(&shown.editor, QStringLiteral("caption_editor_reopened_custom"));
}

TEST(CaptionPageEditorWidget, BoldAndItalicOnACaretAndOnASelection) {
  Editor::Settings settings;
  settings.initialPageTexts = {QBStyledText("Hello world", {{0, 5, true, false}})};
  Shown shown(settings);
  QBCaptionPageEditingTextView* field = shown.field(0);

  // A caret: only what is typed next.
  field->setSelectedRange({11, 0});
  QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("!"));
  EXPECT_EQ(field->styledText(), QBStyledText("Hello world!", {{0, 5, true, false}, {11, 1, true, false}}));

  // Partly bold: all bold, then none.
  field->setSelectedRange({3, 5});
  // The selection covers 3 to 8 and the bold run ends at 5, so the button stays up for a mixed
  // selection.
  EXPECT_FALSE(shown.editor.boldButton()->isChecked());
  QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
  // The newly bold 3 to 8 joins the old run 0 to 5 into one run of 8. The "!" at 11 lies outside
  // the selection and keeps its own run.
  EXPECT_EQ(field->styledText().runs, (QList<QBStyledTextRun>{{0, 8, true, false}, {11, 1, true, false}}));
  EXPECT_TRUE(shown.editor.boldButton()->isChecked());
  QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
  // Clearing 3 to 8 cuts that run back to its first three letters instead of removing it whole.
  EXPECT_EQ(field->styledText().runs, (QList<QBStyledTextRun>{{0, 3, true, false}, {11, 1, true, false}}));

  // With other modifiers the keys are not taken: no toggle (Ctrl+Alt may still type, as AltGr).
  const QBStyledText before = field->styledText();
  // The caret is put among plain letters, so a trait found there later could come only from a
  // shortcut wrongly taken.
  field->setSelectedRange({9, 0});
  QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field->styledText(), before);
  for (Qt::KeyboardModifiers other : {Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier}) {
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier | other);
    QTest::keyClick(field, Qt::Key_I, Qt::ControlModifier | other);
    // A toggle on a caret changes no text, only the style of what is typed next, so the caret's
    // traits are asked for instead of comparing texts.
    EXPECT_FALSE(field->selectionHasFontTrait(editortext::Bold));
    EXPECT_FALSE(field->selectionHasFontTrait(editortext::Italic));
  }
  // The button follows the selection: these three letters were bold but not italic before the key.
  field->setSelectedRange({0, 3});
  QTest::keyClick(field, Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(shown.editor.italicButton()->isChecked());
}

TEST(CaptionPageEditorWidget, DoneCancelAndTheCards) {
  Editor::Settings settings;
  // An empty card in the middle and a prefix that belongs to the first card alone set up the
  // checks on Done, the badges and deletion.
  settings.initialPageTexts = styled({"- First", "", "Third"});
  settings.protectedPrefixLength = 2;
  settings.initialActivePageIndex = 2;
  Shown shown(settings);
  QList<QBStyledText> done;
  int cancels = 0;
  QStringList previews;
  // The callbacks are set once the editor is up, so the lists and the count hold only what the
  // steps below cause.
  shown.editor.onDone = [&](const QList<QBStyledText>& texts) { done = texts; };
  shown.editor.onCancel = [&] { ++cancels; };
  shown.editor.onPreviewText = [&](const QBStyledText& text) { previews << text.text; };
  EXPECT_EQ(shown.editor.activePageIndex(), 2);
  // The active card is opaque and the others are dimmed to 0.6.
  EXPECT_DOUBLE_EQ(shown.editor.cardOpacity(2), 1.0);
  EXPECT_DOUBLE_EQ(shown.editor.cardOpacity(0), 0.6);
  EXPECT_FALSE(shown.editor.deleteBadgeVisible(0));  // the prefix card
  EXPECT_TRUE(shown.editor.deleteBadgeVisible(1));
  testsupport::saveScreenshot(&shown.editor, QStringLiteral("caption_editor_three_cards"));

  QTest::keyClicks(shown.field(2), QStringLiteral("!"));
  // Each preview carries the whole text of the edited card, not just the typed character.
  EXPECT_EQ(previews.last(), QStringLiteral("Third!"));
  // Ctrl+Return acts as Done. The editor only reports through its callbacks and stays up, so the
  // same window can take Escape and Cancel next.
  QTest::keyClick(shown.field(2), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(done.size(), 3);  // the empty card too
  EXPECT_EQ(done[1].text, QString());
  QTest::keyClick(shown.field(2), Qt::Key_Escape);
  // The button is found by its object name, which must stay the same in the editor. Escape and
  // this click count one cancel each.
  QTest::mouseClick(shown.editor.findChild<QPushButton*>("captionPageEditorCancel"), Qt::LeftButton);
  EXPECT_EQ(cancels, 2);

  shown.editor.deleteCard(0);  // protected: kept
  EXPECT_EQ(shown.editor.cardCount(), 3);
  shown.editor.deleteCard(1);
  EXPECT_EQ(shown.editor.currentPageTexts(), (QStringList{"- First", "Third!"}));
  // The last card was active; deleting the middle one moves the focus to the card before it.
  EXPECT_EQ(shown.editor.activePageIndex(), 0);
  // The width follows the cards: one card width and its spacing each.
  EXPECT_DOUBLE_EQ(shown.editor.popoverWidthForPageCount(2) - shown.editor.popoverWidthForPageCount(1),
                   shown.editor.cardWidth() + 12);
}

// The editor's look: symbol images on the page arrows, Bold, Italic and the add button; each badge
// drawn in the greys of an active or inactive card, following the focus; the title's capitals 20
// points below the top; and at its least width the bottom row's two groups 10 points apart, which
// keeps a single narrow card with a long delete title from hiding a control.
TEST(CaptionPageEditorWidget, SymbolsBadgeGreysAndTheLeastWidth) {
  Editor::Settings settings;
  settings.initialPageTexts = styled({"One", "Two"});
  settings.initialActivePageIndex = 1;
  // The highlight colour is one that the pixel count below can tell from the text and the card.
  settings.selectionHighlightColor = QColor(0, 117, 242);
  Shown shown(settings);
  // Selected text lies on bands of the opener's colour.
  shown.field(1)->setSelectedRange({0, 3});
  // Grabbing the widget paints it into an image, so the test reads what is really drawn.
  const QImage selected = shown.field(1)->grab().toImage();
  int banded = 0;
  for (int y = 0; y < selected.height(); ++y)
    for (int x = 0; x < selected.width(); ++x) banded += QColor(selected.pixel(x, y)) == QColor(0, 117, 242);
  // The letters and their smoothed edges cover part of the band, so only a modest number of exact
  // matches is asked for.
  EXPECT_GT(banded, 20);
  // Finds the button by the symbol name stored as a property on it. A missing button and a button
  // with an empty icon both give false.
  auto symbol = [&](const QString& name) {
    for (const QToolButton* button : shown.editor.findChildren<QToolButton*>())
      if (button->property("symbolName").toString() == name) return !button->icon().isNull();
    return false;
  };
  for (const char* name : {"chevron.left", "chevron.right", "bold", "italic", "NSAddTemplate"})
    EXPECT_TRUE(symbol(QString::fromLatin1(name))) << name;

  // The badge's background just inside its rim, in the greys of its card's state.
  auto badgeGrey = [&](int i) {
    const QList<QToolButton*> badges = shown.editor.findChildren<QToolButton*>("captionPageEditorDeleteCard");
    // Badges are matched to cards by their order among the editor's children. An index past the
    // end gives null here, and the check below then returns -1 in place of a grey.
    QToolButton* badge = badges.value(i);
    if (!badge) return -1;
    // One channel is enough, since red, green and blue are equal in a grey.
    return QColor(badge->grab().toImage().pixel(10, 4)).red();
  };
  EXPECT_TRUE(shown.editor.deleteBadgeActive(1));
  EXPECT_FALSE(shown.editor.deleteBadgeActive(0));
  // The margin of 2 allows for rounding when the badge is painted.
  EXPECT_NEAR(badgeGrey(1), editortext::deleteBadgeGreys(true).background, 2);
  EXPECT_NEAR(badgeGrey(0), editortext::deleteBadgeGreys(false).background, 2);
  // Moving from card 1 to card 0 must swap the two states, and the pixels are read again to show
  // that the drawing follows and not just the flag.
  shown.editor.focusPreviousCard();
  EXPECT_TRUE(shown.editor.deleteBadgeActive(0));
  EXPECT_FALSE(shown.editor.deleteBadgeActive(1));
  EXPECT_NEAR(badgeGrey(0), editortext::deleteBadgeGreys(true).background, 2);

  const QLabel* title = shown.editor.findChild<QLabel*>("captionPageEditorTitle");
  ASSERT_TRUE(title);
  const QFontMetricsF metrics(title->font());
  // The baseline lies one ascent below the label's top, and going up by the capital height gives
  // the top of the capitals.
  EXPECT_NEAR(title->y() + metrics.ascent() - metrics.capHeight(), 20, 1);

  Editor::Settings narrow;
  narrow.initialPageTexts = styled({"Hi"});
  // Short lines make the card narrow while the long title widens the bottom row, so the row and
  // not the card decides the width.
  narrow.maxCharactersPerLine = 12;
  narrow.showsDeleteButton = true;
  narrow.deleteButtonTitle = QStringLiteral("Delete this rather long caption");
  Shown least(narrow);
  EXPECT_GT(least.editor.minPopoverWidth(), least.editor.popoverWidthForPageCount(1));
  // The preferred width takes the larger of the two needs, here the least width of the bottom row.
  EXPECT_DOUBLE_EQ(least.editor.preferredWidth(), least.editor.minPopoverWidth());
  // Rounded up, because cutting off the fraction would leave the window narrower than its minimum.
  least.editor.resize(int(std::ceil(least.editor.minPopoverWidth())), 209);
  // Lets the pending layout run, as the positions read below would otherwise be those from before
  // the resize.
  QApplication::processEvents();
  const QRect italic = least.editor.italicButton()->geometry();
  const QRect remove = least.editor.deleteButton()->geometry();
  // Bold and Italic end the left group and Delete starts the right one, so this is the gap between
  // the groups.
  EXPECT_LE(italic.x() + italic.width() + 10, remove.x());
  const QRect done = least.editor.findChild<QPushButton*>("captionPageEditorDone")->geometry();
  // Done must keep 20 points to the right edge; a row too wide for the window would push it past
  // that.
  EXPECT_LE(done.x() + done.width(), least.editor.width() - 20);
  // The row also ends 20 points above the bottom of the 209 point window.
  EXPECT_NEAR(italic.y() + italic.height(), 209 - 20, 2);
  testsupport::saveScreenshot(&least.editor, QStringLiteral("caption_editor_least_width"));
}

}  // namespace
