#include "PlaybackApp.h"
#include "WindowParts.h"

#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/TextViewEditing.h"
#include "transcript/WordEditingController.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// An edit opened in the window's own transcript row, committed and discarded through the
// application's host: until the writing steps exist, a commit closes without saving.
class WordEditWiring : public PlaybackAppTest {
 protected:
  void SetUp() override {
    PlaybackAppTest::SetUp();
    AppState& state = app_->state();
    openLoadedFile(state, false);
    setWordsInOneRange(state, {"We", "were", "fine.", "today"});
    table()->reloadData();
  }
  QBTableViewTranscript* table() const { return part<QBTableViewTranscript>(*app_->mainWindow(), "tableView"); }
  const QBWordPtr& word(int i) const { return app_->state().words()->at(size_t(i)); }
  QBTextView* startOn(int i, const QString& character) {
    QBTextView* view = table()->textViewAtRow(1, true);
    if (!view) return nullptr;
    app_->state().setCurrentTextView(view);
    app_->state().setCurrentWord(word(i));
    app_->wordEditing()->editWordsStartWithMode(0, character);
    return view;
  }
  QMessageBox* alert(const QString& name) { return shownAlert(*app_->mainWindow(), name); }
};

TEST_F(WordEditWiring, ReturnCommitsTheEditAsOneUndoStepAndTheRowShowsTheSavedWords) {
  QBTextView* view = startOn(2, QStringLiteral("x"));
  ASSERT_TRUE(view);
  AppState& state = app_->state();
  ASSERT_TRUE(state.isEditing());
  ASSERT_TRUE(view->isEditOpen());
  // The search field waits for the edit to close.
  QLineEdit* search = state.searchVC()->searchField();
  ASSERT_TRUE(search);
  EXPECT_FALSE(search->isEnabled());
  EXPECT_EQ(state.editingText(), "x.");
  EXPECT_EQ(view->text(), "We were x. today");

  EXPECT_EQ(app_->textViewEditing()->keyDown({Qt::Key_Return, Qt::NoModifier, false, {}}), KeyDisposition::Taken);
  EXPECT_FALSE(state.isEditing());
  EXPECT_TRUE(search->isEnabled());
  EXPECT_EQ(word(2)->name(), "x.");
  EXPECT_FALSE(state.debugCharacterEditing().contains("because processedWords returned an error"));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    QBTextView* shown = table()->textViewAtRow(1, false);
    return shown && !shown->isEditOpen() && shown->text() == "We were x. today";
  }));
  // One step undoes the whole edit.
  UndoManager* undo = state.undoManager();
  ASSERT_TRUE(undo && undo->canUndo());
  EXPECT_EQ(undo->undoActionName(), "Edit Words");
  undo->undo();
  EXPECT_EQ(word(2)->name(), "fine.");
}

// The case, join and paragraph commands run on the application's own words and undo manager, one
// named step each, and the row shows the result. (They run before the event loop does: the test's
// file has no connection, and the window marks it view-only once the loop runs.)
TEST_F(WordEditWiring, CaseJoinAndParagraphCommandsAreNamedUndoStepsShownInTheRow) {
  AppState& state = app_->state();
  UndoManager* undo = state.undoManager();
  ASSERT_TRUE(undo);
  ASSERT_FALSE(state.isViewingOnly());
  WordEditingController* editing = app_->wordEditing();
  editing->editWordsToUppercaseAll({word(3)}, true);
  EXPECT_EQ(word(3)->name(), "TODAY");
  EXPECT_EQ(undo->undoActionName(), "Uppercase All");
  editing->joinWords({word(0), word(1)}, QString());
  EXPECT_EQ(word(0)->name(), "Wewere");
  EXPECT_EQ(undo->undoActionName(), "Join Words");
  editing->addNewParagraphForWord(word(1));
  EXPECT_TRUE(word(1)->newParagraph());
  EXPECT_EQ(undo->undoActionName(), "Add Paragraph Break");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    QBTextView* shown = table()->textViewAtRow(1, false);
    return shown && shown->text().contains("Wewere") && shown->text().contains("TODAY");
  }));
  undo->undo();
  EXPECT_FALSE(word(1)->newParagraph());
  undo->undo();
  ASSERT_EQ(state.words()->size(), 4u);
  EXPECT_EQ(word(0)->name(), "We");
  EXPECT_EQ(word(1)->name(), "were");
  undo->undo();
  EXPECT_EQ(word(3)->name(), "today");
}

TEST_F(WordEditWiring, ACommitWithoutAConnectionAsksAndDiscardPutsTheWordsBack) {
  AppState& state = app_->state();
  state.setIsViewingOnly(true);
  ASSERT_TRUE(startOn(1, QStringLiteral("x")));
  app_->wordEditing()->editWordsFinishWithResumePlayback(true);
  QMessageBox* box = alert(QStringLiteral("offlineWordEditAlert"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text(), "Changes could not be saved because there is no internet connection");
  ASSERT_EQ(box->buttons().size(), 2);
  EXPECT_EQ(box->defaultButton()->text(), "Try Again");
  EXPECT_TRUE(state.isEditing());
  QAbstractButton* discard = nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QLatin1String("Discard Changes")) discard = b;
  ASSERT_TRUE(discard);
  discard->click();
  EXPECT_FALSE(state.isEditing());
  EXPECT_EQ(word(1)->name(), "were");
}

// The punctuation commands run on the application's own words and undo manager, one named step
// each, and the row shows the result. (The commands run before the event loop does: the test's
// file has no connection, and the window marks it view-only once the loop runs.)
TEST_F(WordEditWiring, PunctuationAndWrapsChangeTheWordsAsNamedUndoSteps) {
  AppState& state = app_->state();
  UndoManager* undo = state.undoManager();
  ASSERT_TRUE(undo);
  ASSERT_FALSE(state.isViewingOnly());
  // A hyphen between two words joins them.
  app_->wordEditing()->editWords({word(0), word(1)}, QStringLiteral("-"));
  EXPECT_EQ(word(0)->name(), "We-were");
  EXPECT_EQ(undo->undoActionName(), "Join Words");
  undo->undo();
  ASSERT_EQ(state.words()->size(), 4u);
  app_->wordEditing()->editWords({word(3)}, QStringLiteral("?"));
  EXPECT_EQ(word(3)->name(), "today?");
  EXPECT_EQ(undo->undoActionName(), "Edit Punctuation");
  app_->wordEditing()->wrapWordsInDoubleQuotes({word(0), word(1)});
  EXPECT_EQ(word(0)->name(), "\u201CWe");
  EXPECT_EQ(word(1)->name(), "were\u201D");
  EXPECT_EQ(undo->undoActionName(), "Wrap in Double Quotes");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    QBTextView* shown = table()->textViewAtRow(1, false);
    return shown && shown->text() == "\u201CWe were\u201D fine. today?";
  }));
  undo->undo();
  undo->undo();
  EXPECT_EQ(word(0)->name(), "We");
  EXPECT_EQ(word(1)->name(), "were");
  EXPECT_EQ(word(3)->name(), "today");
}

TEST_F(WordEditWiring, PasteFromTheEditMenuReplacesTheSelectedWordAndCopyTakesWordsOut) {
  AppState& state = app_->state();
  state.setCurrentSpeakerRangeIndex(0);
  state.setCurrentWord(word(1));
  app_->mainWindow()->resetFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral("  was\nnot "));
  app_->validateMenus();
  QAction* paste = app_->windowMenus()->action(menus::Action::paste);
  ASSERT_TRUE(paste);
  EXPECT_TRUE(paste->isVisible());
  EXPECT_TRUE(paste->isEnabled());
  EXPECT_EQ(paste->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
  paste->trigger();

  QStringList names;
  for (const QBWordPtr& w : *state.words()) names << w->name();
  EXPECT_EQ(names, QStringList({"We", "was", "not", "fine.", "today"}));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    QBTextView* shown = table()->textViewAtRow(1, false);
    return shown && shown->text() == "We was not fine. today";
  }));
  UndoManager* undo = state.undoManager();
  ASSERT_TRUE(undo && undo->canUndo());
  EXPECT_EQ(undo->undoActionName(), "Edit Words");
  undo->undo();
  EXPECT_EQ(word(1)->name(), "were");

  // Copy takes the selected word out as text.
  state.setCurrentWord(word(2));
  app_->validateMenus();
  QAction* copy = app_->windowMenus()->action(menus::Action::copy);
  ASSERT_TRUE(copy && copy->isVisible() && copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "fine.");
}

}  // namespace

namespace {

// Deleting words and their punctuation on the application's own words, one named step each; an
// edit whose text is all deleted deletes its word through the same command.
TEST_F(WordEditWiring, DeletionsRemoveWordsAsNamedUndoSteps) {
  AppState& state = app_->state();
  UndoManager* undo = state.undoManager();
  ASSERT_TRUE(undo);
  state.speakerRanges()->front()->setStart(1000);
  WordEditingController* editing = app_->wordEditing();
  editing->deletePunctuationForWords({word(2)});
  EXPECT_EQ(word(2)->name(), "fine");
  EXPECT_EQ(undo->undoActionName(), "Delete Punctuation");
  const QBWordPtr first = word(0);
  editing->deleteWords({first});
  ASSERT_EQ(state.words()->size(), 3u);
  EXPECT_TRUE(first->deleted());
  EXPECT_EQ(state.speakerRanges()->front()->start(), 1500);
  EXPECT_EQ(word(0)->name(), "Were");
  EXPECT_EQ(undo->undoActionName(), "Delete Word(s)");
  undo->undo();
  ASSERT_EQ(state.words()->size(), 4u);
  EXPECT_EQ(word(0), first);
  EXPECT_EQ(word(1)->name(), "were");
  EXPECT_EQ(state.speakerRanges()->front()->start(), 1000);

  QBTextView* view = startOn(3, QStringLiteral("x"));
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->editor());
  EXPECT_EQ(state.editingText(), "x");
  QTest::keyClick(view->editor(), Qt::Key_Backspace);
  EXPECT_EQ(state.editingText(), "");
  EXPECT_EQ(app_->textViewEditing()->keyDown({Qt::Key_Return, Qt::NoModifier, false, {}}), KeyDisposition::Taken);
  EXPECT_FALSE(state.isEditing());
  ASSERT_EQ(state.words()->size(), 3u);
  EXPECT_EQ(undo->undoActionName(), "Delete Word(s)");
}

}  // namespace
