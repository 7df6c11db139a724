#include "PlaybackApp.h"
#include "WindowParts.h"

#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/WordEditingController.h"

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QToolButton>

namespace {

// The six word-attribute buttons of the transcript toolbar in the launched application: a press
// toggles the selection's words as one undo step and the buttons show the selection's state
// afterwards; the Edit menu's file-wide removals ask first.
class WordAttributeButtons : public PlaybackAppTest {
 protected:
  void SetUp() override {
    PlaybackAppTest::SetUp();
    AppState& state = app_->state();
    file_ = openLoadedFile(state, false);
    // A connected editor of the file: the window keeps it editable once the event loop runs.
    state.setIsConnected(true);
    state.setHasFullAccess(true);
    setWordsInOneRange(state, {"We", "were", "fine.", "Today", "it", "rained."});
    state.setIsViewingOnly(false);
    part<QBTableViewTranscript>(*app_->mainWindow(), "tableView")->reloadData();
    ASSERT_TRUE(attributes());
  }

  QWidget* attributes() const { return part(*app_->mainWindow(), "wordAttributes"); }
  // The buttons as the toolbar shows them, at their own size.
  void screenshot(const QString& name) {
    attributes()->adjustSize();
    testsupport::saveScreenshot(attributes(), name);
  }
  QToolButton* button(const char* name) const { return part<QToolButton>(*app_->mainWindow(), name); }
  const QBWordPtr& word(int i) const { return app_->state().words()->at(size_t(i)); }
  void select(int first, int last) {
    AppState& state = app_->state();
    state.setCurrentWord(word(first));
    state.setSelectionWordStart(first == last ? QBWordPtr() : word(first));
    state.setSelectionWordEnd(first == last ? QBWordPtr() : word(last));
  }

  QBFilePtr file_;
};

TEST_F(WordAttributeButtons, PressesToggleTheSelectionAndTheButtonsShowIt) {
  file_->setCaptionType(QStringLiteral("closed"));
  select(0, 2);
  button("boldButton")->click();
  // The row reload drops the selection; the bold press selects the run again on the next turn,
  // which refreshes the buttons.
  ASSERT_TRUE(testsupport::waitUntil([&] { return button("boldButton")->isChecked(); }));
  button("groupWordsButton")->click();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(word(i)->bold());
    EXPECT_EQ(word(i)->groupId().size(), 32);
  }
  EXPECT_FALSE(word(3)->bold());
  UndoManager* undo = app_->state().undoManager();
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->undoActionName(), "Group Words");
  EXPECT_TRUE(button("boldButton")->isChecked());
  EXPECT_TRUE(button("groupWordsButton")->isChecked());
  EXPECT_FALSE(button("italicButton")->isChecked());
  EXPECT_FALSE(button("favoriteButton")->isHidden());
  EXPECT_TRUE(button("emphasisButton")->isHidden());
  for (const char* name : {"boldButton", "italicButton", "favoriteButton", "groupWordsButton", "verbatimOnlyButton"})
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  screenshot(QStringLiteral("word-attributes-bold-grouped-closed-captions"));

  // Viewing only: every button is disabled and a press changes nothing.
  app_->state().setIsViewingOnly(true);
  app_->wordEditing()->refreshWordAttributeButtons();
  EXPECT_FALSE(button("boldButton")->isEnabled());
  EXPECT_FALSE(button("verbatimOnlyButton")->isEnabled());
  app_->wordEditing()->toggleBold();
  EXPECT_TRUE(word(0)->bold());
  app_->state().setIsViewingOnly(false);

  undo->undo();
  EXPECT_TRUE(word(0)->groupId().isEmpty());
  EXPECT_EQ(undo->undoActionName(), "Bold");
  undo->undo();
  EXPECT_FALSE(word(0)->bold());
}

TEST_F(WordAttributeButtons, OpenCaptionsShowEmphasisInPlaceOfFavorite) {
  file_->setCaptionType(QStringLiteral("open"));
  select(3, 3);
  app_->wordEditing()->refreshWordAttributeButtons();
  EXPECT_TRUE(button("favoriteButton")->isHidden());
  ASSERT_FALSE(button("emphasisButton")->isHidden());
  button("emphasisButton")->click();
  EXPECT_TRUE(word(3)->emphasis());
  EXPECT_EQ(app_->state().undoManager()->undoActionName(), "Emphasize");
  EXPECT_TRUE(button("emphasisButton")->isChecked());
  EXPECT_FALSE(button("boldButton")->isChecked());
  screenshot(QStringLiteral("word-attributes-emphasis-open-captions"));
}

// Edit ▸ Remove All Punctuation… asks with "Remove" and "Cancel"; Remove takes the full stops off
// and lower-cases the word after each, with no undo step.
TEST_F(WordAttributeButtons, RemoveAllPunctuationAsksThenRemoves) {
  UndoManager* undo = app_->state().undoManager();
  ASSERT_TRUE(undo);
  const size_t steps = undo->undoCount();
  app_->validateMenus();
  QAction* remove = app_->windowMenus()->action(menus::Action::removePunctuation);
  ASSERT_TRUE(remove && remove->isVisible() && remove->isEnabled());
  QAction* favorites = app_->windowMenus()->action(menus::Action::removeFavoriteRanges);
  ASSERT_TRUE(favorites && favorites->isVisible());
  EXPECT_FALSE(favorites->isEnabled());  // no favourite word
  remove->trigger();
  QMessageBox* box = shownAlert(*app_->mainWindow(), QStringLiteral("fileWideRemovalAlert"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->text(), "Are you sure you want to remove all punctuation on this file?");
  EXPECT_EQ(box->informativeText(), "You cannot undo this action.");
  ASSERT_EQ(box->buttons().size(), 2);
  QAbstractButton* removeButton = nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QLatin1String("Remove")) removeButton = b;
  ASSERT_TRUE(removeButton);
  removeButton->click();
  QStringList names;
  for (const QBWordPtr& w : *app_->state().words()) names << w->name();
  EXPECT_EQ(names, QStringList({"We", "were", "fine", "today", "it", "rained"}));
  EXPECT_EQ(undo->undoCount(), steps);
}

}  // namespace
