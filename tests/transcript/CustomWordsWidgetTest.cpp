// The custom-words panel and its pills on screen: chips from the lists, edit mode, the delete
// alert, the add menu and popover, drags onto the toggles, and the token field's pills.

#include "CustomWordsFixture.h"

#include "widgets/Popover.h"
#include "state/DefaultsKeys.h"
#include "intake/ui/CustomWordsTokenField.h"
#include "transcript/QBCustomWordsAddViewController.h"
#include "transcript/QBCustomWordsViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

using namespace customwords;
using namespace customwordstest;

namespace {

// Drives the custom-words panel and the token field as real widgets on screen. The fixture puts
// one panel in a 340 by 260 window and wires it to the base fixture's words controller and
// defaults. Tests fill the file and account lists, send mouse and drag events, then check the
// chips, the stored words and the calls recorded in host_. Where a change need not show at once,
// they poll with waitUntil before reading on. The token-cell tests at the end need no fixture and
// check selection, painted pixels and drawn rectangles.
class CustomWordsPanelTest : public CustomWordsFixture {
 protected:
  void SetUp() override {
    CustomWordsFixture::SetUp();
    window_ = std::make_unique<QWidget>();
    window_->resize(340, 260);
    // The window is the panel's Qt parent and deletes it, so panel_ is a plain pointer that is
    // good only until TearDown resets window_.
    panel_ = new QBCustomWordsViewController(window_.get());
    panel_->setGeometry(0, 0, 340, 260);
    panel_->setController(words_.get(), defaults_.get());
    window_->show();
    // A fatal failure here makes gtest skip the test body, so no test clicks or grabs a window
    // that never came up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  void TearDown() override {
    // The window takes the panel with it before the base fixture tears down, so the panel does not
    // outlive the controller and defaults it was given.
    window_.reset();
    CustomWordsFixture::TearDown();
  }

  // Gives the first chip with this text, or null when there is none; tests use the null to see
  // that a word has gone. Other callers use the result unchecked, so their word must be on screen.
  QBCustomWordsItem* item(const QString& word) const {
    for (QBCustomWordsItem* i : panel_->items()) {
      if (i->word() == word) return i;
    }
    return nullptr;
  }
  // Keeps the order of items(), so comparing with a list checks the sorting as well as the
  // content.
  QStringList itemWords() const {
    QStringList out;
    for (QBCustomWordsItem* i : panel_->items()) out << i->word();
    return out;
  }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  std::unique_ptr<QWidget> window_;
  QBCustomWordsViewController* panel_ = nullptr;
};

TEST_F(CustomWordsPanelTest, ChipsFollowTheListsLeftPackedWithTheirTooltips) {
  // Only the account toggle is clicked, yet the file's words show too: the file toggle starts on.
  panel_->viewAccountCustomWordsButton()->click();
  EXPECT_TRUE(defaults_->boolForKey(DefaultsKeys::QBCustomWordsViewAccount));
  openFile({{"f1", "Acme"}, {"f2", "Paris"}, {"f3", "New York"}, {"f4", "Lima"}});
  signIn({{"a1", "Acme"}, {"a2", "apple"}, {"a3", "Zanzibar Island"}});
  // Acme is in both lists but gets one chip. Sorting ignores case: by character code "apple" would
  // come last, after "Zanzibar Island".
  ASSERT_EQ(itemWords(), QStringList({"Acme", "apple", "Lima", "New York", "Paris", "Zanzibar Island"}));
  EXPECT_TRUE(panel_->noCustomWordsMessage()->isHidden());

  // Each chip is its word's width plus 10 by 16; the first row starts at the inset and the
  // chips follow one another with even spacing.
  const QList<QBCustomWordsItem*> items = panel_->items();
  // Measured with the chip's own font, so the expected width follows whatever font the platform
  // supplies.
  const QFontMetricsF metrics(items[0]->font());
  EXPECT_EQ(items[0]->width(), int(std::ceil(metrics.horizontalAdvance("Acme"))) + 10);
  EXPECT_EQ(items[0]->height(), 16);
  EXPECT_EQ(items[0]->x(), 10);
  // QRect::right() is x + width - 1, hence the extra 1: a chip at x 10 and 40 wide has right 49,
  // and a next chip at 56 gives 56 - 49 - 1 = 6.
  EXPECT_EQ(items[1]->x() - items[0]->geometry().right() - 1, 6);
  for (QBCustomWordsItem* i : items) EXPECT_LE(i->geometry().right(), 340 - 10) << i->word().toStdString();

  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  // The tool tip is read after an enter event sent by hand, so the test does not depend on where
  // the real pointer is.
  QApplication::sendEvent(item("Acme"), &enter);
  EXPECT_EQ(item("Acme")->toolTip(), QStringLiteral("Exists in File & Account"));
  QApplication::sendEvent(item("Paris"), &enter);
  EXPECT_EQ(item("Paris")->toolTip(), QStringLiteral("Exists in File"));
  // The mouse lightens a chip.
  ASSERT_TRUE(testsupport::waitUntil([&] { return item("Paris")->background() == QBCustomWordsItem::kHover; }));

  QToolTip::showText(item("Acme")->mapToGlobal(QPoint(4, 18)), item("Acme")->toolTip(), item("Acme"));
  QList<QWidget*> above;
  // A tool tip is a top-level window of its own, which a grab of the panel's window would miss.
  // QTipLabel is a private Qt class, so it is matched by name.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QTipLabel") && w->isVisible()) above << w;
  }
  testsupport::saveScreenshot(window_.get(), above, QStringLiteral("custom-words-panel"));
  QToolTip::hideText();

  // A new word comes in at its sorted place; a removed one goes.
  fileRef().child("f5").setValue("Berlin");
  ASSERT_TRUE(testsupport::waitUntil([&] { return panel_->items().size() == 7; }));
  // Berlin sorts after Acme and apple, which puts it at index 2 of the seven.
  EXPECT_EQ(panel_->items()[2]->word(), QStringLiteral("Berlin"));
  fileRef().child("f2").removeValue();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !item("Paris"); }));

  // Both toggles were on, so these two clicks turn both off and leave the grid with no list to
  // show.
  panel_->viewFileCustomWordsButton()->click();
  panel_->viewAccountCustomWordsButton()->click();
  EXPECT_TRUE(panel_->items().isEmpty());
  EXPECT_TRUE(panel_->noCustomWordsMessage()->isHidden());  // left as it was
}

TEST_F(CustomWordsPanelTest, TheNoWordsMessageShowsOverAnEmptyGrid) {
  openFile();
  EXPECT_TRUE(panel_->items().isEmpty());
  // isVisible() also needs the parents to be on screen, which SetUp has waited for; isHidden(),
  // used elsewhere, reads only the label's own flag.
  EXPECT_TRUE(panel_->noCustomWordsMessage()->isVisible());
  testsupport::saveScreenshot(window_.get(), QStringLiteral("custom-words-empty"));
}

TEST_F(CustomWordsPanelTest, EditModeSelectsSeveralChipsAndDeletesAfterTheAlert) {
  // Lima is stored under two keys, f2 and f4, but shows as one chip.
  openFile({{"f1", "Acme"}, {"f2", "Lima"}, {"f3", "Oslo"}, {"f4", "Lima"}});
  ASSERT_EQ(itemWords(), QStringList({"Acme", "Lima", "Oslo"}));
  // Edit mode must come first: outside it a chip click goes to the transcript and selects nothing.
  click(panel_->editWordsButton());
  EXPECT_TRUE(words_->isEditing());
  EXPECT_EQ(panel_->deleteSelectedWordsButton()->toolTip(), QStringLiteral("Delete selected custom word(s)"));
  click(item("Acme"));
  click(item("Lima"));
  EXPECT_TRUE(item("Acme")->isSelected());
  EXPECT_TRUE(item("Lima")->isSelected());
  EXPECT_EQ(item("Lima")->background(), QColor(Qt::white));
  EXPECT_TRUE(panel_->deleteSelectedWordsButton()->isEnabled());
  ASSERT_TRUE(testsupport::waitUntil([&] { return panel_->deleteSelectedWordsButton()->x() == 67; }));
  testsupport::saveScreenshot(window_.get(), QStringLiteral("custom-words-edit-mode"));

  click(panel_->deleteSelectedWordsButton());
  // The click has returned with the alert still open, so the test can inspect it and press its
  // button without a nested event loop.
  QMessageBox* alert = panel_->deleteAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  EXPECT_EQ(alert->text(), QStringLiteral("Are you sure you want to delete the selected custom words?"));
  alert->button(QMessageBox::Ok)->click();
  // The store is read straight after OK, while the chips are polled for below.
  EXPECT_EQ(stored(fileRef()), QStringList({"Oslo"}));  // both keys of Lima went
  ASSERT_TRUE(testsupport::waitUntil([&] { return itemWords() == QStringList({"Oslo"}); }));

  click(panel_->editWordsButton());
  EXPECT_FALSE(words_->isEditing());
  EXPECT_FALSE(panel_->deleteSelectedWordsButton()->isEnabled());
  EXPECT_TRUE(panel_->deleteSelectedWordsButton()->toolTip().isEmpty());
}

TEST_F(CustomWordsPanelTest, AChipClickGoesToTheTranscriptButNotWhileViewingOnly) {
  openFile({{"f1", "Paris"}});
  click(item("Paris"));
  // The order counts: the word is replaced first, then the focus is reset.
  EXPECT_EQ(host_, QStringList({"replace:Paris", "resetFocus"}));
  EXPECT_FALSE(item("Paris")->isSelected());
  // Emptied so that whatever is found later can only come from the second click.
  host_.clear();
  ad_.setIsViewingOnly(true);
  click(item("Paris"));
  EXPECT_TRUE(host_.isEmpty());
}

TEST_F(CustomWordsPanelTest, TheAddMenuAndTheAddPopover) {
  signIn();
  openFile();
  selectWords({"Hello,", "world."});
  QTest::mousePress(panel_->addWordsButton(), Qt::LeftButton);
  QTest::mouseRelease(panel_->addWordsButton(), Qt::LeftButton);
  const QList<QAction*> actions = panel_->addMenu()->actions();
  ASSERT_EQ(actions.size(), 3);
  // The selected words are joined with a space; the full stop at the end is dropped while the
  // comma inside stays.
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Add \u201CHello, world\u201D to File"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Add \u201CHello, world\u201D to Account"));
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Add New Words"));
  actions[0]->trigger();
  // trigger() runs an action without dismissing the menu, so the test closes it itself.
  panel_->addMenu()->close();
  EXPECT_EQ(stored(fileRef()), QStringList({"Hello, world"}));

  // Six words: the popover opens at once, its entry empty and its boxes as the defaults say.
  selectWords({"a", "b", "c", "d", "e", "f"});
  QBCustomWordsAddViewController* add = panel_->popoverViewController();
  // Planted so that the empty entry below proves that opening the popover clears old text.
  add->textView()->setPlainText("left over");
  QTest::mousePress(panel_->addWordsButton(), Qt::LeftButton);
  QTest::mouseRelease(panel_->addWordsButton(), Qt::LeftButton);
  ASSERT_TRUE(add->isVisible());
  EXPECT_TRUE(add->textView()->toPlainText().isEmpty());
  EXPECT_FALSE(add->addToAccount()->isChecked());
  EXPECT_TRUE(add->addToFile()->isChecked());
  EXPECT_FALSE(add->addWordsButton()->isEnabled());
  QTest::keyClicks(add->textView(), "Acme");
  // With the typed line the entry holds "Acme", an empty line, a line of six words and "New York".
  // Only the first and last are stored; the empty line and the six-word line are passed over.
  add->textView()->appendPlainText("\none two three four five six\nNew York");
  EXPECT_TRUE(add->addWordsButton()->isEnabled());
  // Words alone are not enough: with the account box already off, clearing this one leaves no
  // destination, and the button goes off.
  add->addToFile()->setChecked(false);
  EXPECT_FALSE(add->addWordsButton()->isEnabled());
  add->addToFile()->setChecked(true);
  testsupport::saveScreenshot(window_.get(), {add}, QStringLiteral("custom-words-add-popover"));
  add->addWordsButton()->click();
  EXPECT_FALSE(add->isVisible());
  EXPECT_EQ(stored(fileRef()), QStringList({"Acme", "Hello, world", "New York"}));
  // The user is signed in, but the account box was off, so nothing goes there.
  EXPECT_TRUE(stored(accountRef()).isEmpty());
}

TEST_F(CustomWordsPanelTest, TogglesTakeOnlyThePanelsOwnDragsAndConfirmTheCopy) {
  VirtualClock& clock = clock_;
  // setChecked() emits no clicked signal, so the controller is told of the account view directly
  // as well.
  words_->changedViewAccountWords(true);
  panel_->viewAccountCustomWordsButton()->setChecked(true);
  signIn({{"a1", "Acme"}});
  openFile({{"f1", "Acme"}, {"f2", "Lima"}});
  QBCustomWordsViewButton* account = panel_->viewAccountCustomWordsButton();

  // Text dragged in from elsewhere is refused, with or without a drag of chips behind it.
  QMimeData outside;
  // The text equals the chip's own word, so a match of the text alone cannot get this drag
  // accepted.
  outside.setText("Lima");
  QDragEnterEvent foreign(QPoint(5, 5), Qt::CopyAction, &outside, Qt::LeftButton, {});
  QApplication::sendEvent(account, &foreign);
  EXPECT_FALSE(foreign.isAccepted());

  // The test never runs the drag itself; it sends the enter and drop events by hand, which keeps
  // the platform's drag loop out of it.
  QDrag* drag = panel_->startDrag(item("Lima"));
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->mimeData()->text(), QStringLiteral("Lima"));
  QApplication::sendEvent(account, &foreign);
  EXPECT_FALSE(foreign.isAccepted());
  QDropEvent foreignDrop(QPointF(5, 5), Qt::CopyAction, &outside, Qt::LeftButton, {});
  QApplication::sendEvent(account, &foreignDrop);
  EXPECT_FALSE(foreignDrop.isAccepted());
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme"}));

  // Differs from the refused event only in its mime data, which here is the object belonging to
  // the panel's own drag.
  QDragEnterEvent own(QPoint(5, 5), Qt::CopyAction, drag->mimeData(), Qt::LeftButton, {});
  QApplication::sendEvent(account, &own);
  EXPECT_TRUE(own.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, drag->mimeData(), Qt::LeftButton, {});
  QApplication::sendEvent(account, &drop);
  EXPECT_TRUE(drop.isAccepted());
  panel_->finishDrag();
  // The QDrag owns its mime data, so the own and drop events must not be asked for it after this
  // line.
  delete drag;
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme", "Lima"}));
  Popover* confirmation = panel_->popoverCopyConfirmation();
  ASSERT_TRUE(confirmation);
  EXPECT_TRUE(confirmation->isVisible());
  // Time is virtual: moving the clock 3000 ms on closes the confirmation without a real wait, and
  // the accessor then gives null.
  clock.advance(3000);
  EXPECT_FALSE(panel_->popoverCopyConfirmation());
}

TEST(CustomWordsTokenCell, MetricsFillsAndClicks) {
  // "Acme" in the 13-point token font: its width rounded up plus 15, by 16.
  const QFontMetricsF metrics(QBCustomWordsTokenCell::tokenFont());
  EXPECT_EQ(QBCustomWordsTokenCell::cellSize("Acme"),
            QSizeF(std::ceil(metrics.horizontalAdvance("Acme")) + 15, 16));

  QWidget window;
  window.resize(300, 80);
  auto* field = new QBCustomWordsTokenField(&window);
  auto* other = new QPlainTextEdit(&window);
  field->setGeometry(0, 0, 300, 40);
  other->setGeometry(0, 40, 300, 40);
  // Each U+FFFC character stands for one pill and takes the next word of the list: Acme is at
  // position 0, Lima at 1, and the space at 2.
  field->setTokenText(QString(2, QChar(0xFFFC)) + " ", {"Acme", "Lima"});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const double margin = field->document()->documentMargin();
  const double first = QBCustomWordsTokenCell::cellSize("Acme").width();
  // A point inside the second pill, and one in the gap after it (beside the pills).
  const QPoint onSecond(int(margin + first + 3), int(margin + 8));
  const QPoint beside(int(margin + first + QBCustomWordsTokenCell::cellSize("Lima").width() + 20), int(margin + 8));

  QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, onSecond);
  // A click on a pill selects its single character, here from 1 to 2.
  ASSERT_EQ(field->textCursor().selectionStart(), 1);
  ASSERT_EQ(field->textCursor().selectionEnd(), 2);
  // Grabs the viewport afresh on each call, so a poll sees new painting and not an old image.
  const auto pixel = [&](const QPoint& at) { return field->viewport()->grab().toImage().pixelColor(at); };
  ASSERT_TRUE(testsupport::waitUntil([&] { return pixel(onSecond) == QColor(Qt::white); }));
  EXPECT_EQ(pixel(QPoint(int(margin + 2), int(margin + 8))), QColor(160, 160, 160));
  testsupport::saveScreenshot(&window, QStringLiteral("custom-words-token-field"));

  // Without the focus every pill is grey.
  other->setFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !field->hasFocus(); }));
  // The selection is still there, so the grey below comes from the lost focus alone.
  ASSERT_TRUE(field->textCursor().hasSelection());
  EXPECT_EQ(pixel(onSecond), QColor(160, 160, 160));

  QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, beside);
  EXPECT_FALSE(field->textCursor().hasSelection());
}

// A pill is drawn at its cell's baseline offset: its word sits on the baseline of the text around
// it, the cell's bottom as far under the baseline as the offset says.
TEST(CustomWordsTokenCell, ThePillSitsAtItsBaselineOffset) {
  const QFontMetricsF metrics(QBCustomWordsTokenCell::tokenFont());
  const QPointF offset = QBCustomWordsTokenCell::baselineOffset();
  EXPECT_EQ(offset, customwords::TokenMetrics::baselineOffset(metrics.ascent(), metrics.descent()));
  ASSERT_LT(offset.y(), 0);  // below the baseline

  QBCustomWordsTokenField field;
  field.resize(360, 60);
  QTextCharFormat typing;
  typing.setFont(QBCustomWordsTokenCell::tokenFont());
  // Set before the text, so that the words around the pill use the same font as the pill and share
  // its metrics.
  field.setTypingFormat(typing);
  // Typed text, a pill, more text: one line.
  field.setTokenText(QStringLiteral("Hello ") + QChar(0xFFFC) + QStringLiteral(" world"), {"Acme"});
  field.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
  // drawnRects() is read right after this; repaint() paints at once, where update() would only
  // queue it.
  field.viewport()->repaint();
  // "Hello " fills positions 0 to 5, so the pill's character is at 6.
  const int position = 6;
  ASSERT_TRUE(field.tokenCell().drawnRects().contains(position));
  const QRectF pill = field.tokenCell().drawnRects().value(position);

  const QTextBlock block = field.document()->findBlock(position);
  // The layout counts from the start of its block, so the block's own position is taken off the
  // document position.
  const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
  ASSERT_TRUE(line.isValid());
  const double baseline = block.layout()->position().y() + line.y() + line.ascent();
  EXPECT_DOUBLE_EQ(pill.height(), QBCustomWordsTokenCell::kHeight);
  // The offset counts upwards while screen y grows downwards, hence the minus: a baseline at 20
  // with an offset of -3 puts the bottom at 23.
  EXPECT_NEAR(pill.bottom(), baseline - offset.y(), 0.01);
  // The word inside shares the text's baseline: its rect, centred in the 16-point band, ends one
  // descent under it (to within the rounding of the line height).
  const QRectF word = customwords::TokenMetrics::textRect(pill, metrics.ascent(), metrics.descent());
  EXPECT_NEAR(word.top() + (word.height() - metrics.height()) / 2 + metrics.ascent(), baseline, 0.51);
  testsupport::saveScreenshot(&field, QStringLiteral("custom-words-token-baseline"));
}

}  // namespace
