// The speaker operations' alerts in the launched application: removing all speaker ranges from the
// Edit menu, and a change to Lyrics over caption overrides; each shown as a window alert in plain
// text and answered by its buttons, with screenshots.
#include "PlaybackApp.h"
#include "SpeakerTranscript.h"
#include "WindowParts.h"

#include "app/MainWindow.h"
#include "app/shell/MenuCommands.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/QBSpeakerColorViewController.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakerMenus.h"
#include "transcript/SpeakersController.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Opens a file in Transcript mode with ranges A at 0, B at 2000 and C at 4000 ms, and six words
// starting at 0 to 5000 ms. Each range thus spans two words: A has words 0 and 1, B has 2 and 3, C
// has 4 and 5. Ada counts two ranges and Bob one.
class SpeakersWiring : public PlaybackAppTest {
 protected:
  void SetUp() override {
    PlaybackAppTest::SetUp();
    AppState& state = app_->state();
    openLoadedFile(state, false);
    // Ada, Bob, then Ada again.
    ada_ = apptest::makeSpeaker("ADA", "Ada", "blue");
    bob_ = apptest::makeSpeaker("BOB", "Bob", "red");
    apptest::setSpeakerTranscript(state, SpeakerSet{ada_, bob_}, {{"A", ada_, 0}, {"B", bob_, 2000}, {"C", ada_, 4000}}, 6);
    state.setCurrentMode(QBViewingModeTranscript);
    // The transcript was put straight into the state, so the speakers list and the table are
    // brought up to date by hand, after all the data is in place.
    app_->speakersController()->buildSpeakersList();
    part<QBTableViewTranscript>(*app_->mainWindow(), "tableView")->reloadData();
  }
  QMessageBox* alert(const QString& name) { return shownAlert(*app_->mainWindow(), name); }
  static QStringList buttonTitles(QMessageBox* box) {
    QStringList titles;
    for (QAbstractButton* b : box->buttons()) titles << b->text();
    // The order of a message box's buttons depends on the platform's style, so the titles are
    // sorted and the tests compare them alphabetically.
    titles.sort();
    return titles;
  }
  static QAbstractButton* button(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons())
      if (b->text() == title) return b;
    return nullptr;
  }
  // Reads the state anew on each call, so a wait that calls it sees the ranges as they are at that
  // moment.
  const std::vector<QBSpeakerRangePtr>& ranges() const { return *app_->state().speakerRanges(); }

  QBSpeakerPtr ada_;
  QBSpeakerPtr bob_;
};

TEST_F(SpeakersWiring, RemoveAllSpeakerRangesAsksFirstAndKeepsTheFirstRange) {
  // SetUp changes the state directly, so the menus are validated by hand before one of their
  // actions is performed.
  app_->validateMenus();
  app_->performMenuAction(menus::Action::removeSpeakerRanges, 0);
  QMessageBox* box = alert(QStringLiteral("removeSpeakerRangesAlert"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Are you sure you want to remove all speaker ranges on this file?");
  EXPECT_EQ(box->informativeText(), "You cannot undo this action.");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(buttonTitles(box), (QStringList{"Cancel", "Remove"}));
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), button(box, "Remove"));
  EXPECT_EQ(ranges().size(), 3u) << "nothing before the answer";
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {box}, QStringLiteral("speakers_remove_all_alert")).isEmpty());

  button(box, "Remove")->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return ranges().size() == 1; }));
  // A, the range at 0, survives and B and C go. Bob had only B, so he is left without a range and
  // is marked as deleted; the fixture's own pointer keeps him available for the check.
  EXPECT_EQ(ranges().front()->uuid(), "A");
  EXPECT_TRUE(bob_->deleted());
  // Holds both when the state has no caption pages at all and when it has an empty list of them.
  EXPECT_FALSE(app_->state().captionPages() && !app_->state().captionPages()->empty()) << "no captions made";
}

TEST_F(SpeakersWiring, LyricsOverCaptionOverridesAsksAndEscapeCancels) {
  AppState& state = app_->state();
  auto covering = std::make_shared<QBCaptionWordsOverride>();
  // Word 3 starts at 3000 ms, inside Bob's range B (2000 to 4000). The override is entered in
  // three places that have to agree: its own word list, the word's flag and the state's list of
  // overrides.
  covering->setOverriddenWords({state.words()->at(3)});
  state.words()->at(3)->setIsOverridden(true);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{covering});

  // Index 1 is range B, the one that holds the overridden word. The call returns with the question
  // still open, and the change depends on the answer.
  app_->speakersController()->changedSpeakerPopup(ranges()[1], speakermenus::kTagLyrics, nullptr);
  QMessageBox* box = alert(QStringLiteral("removeCaptionOverridesAlert"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Remove caption overrides?");
  EXPECT_EQ(box->informativeText(), "Assigning this range to Lyrics will remove the caption overrides it contains");
  EXPECT_EQ(buttonTitles(box), (QStringList{"Assign to Lyrics", "Cancel"}));
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), button(box, "Assign to Lyrics"));
  EXPECT_FALSE(
      testsupport::saveScreenshot(app_->mainWindow(), {box}, QStringLiteral("speakers_lyrics_overrides_alert")).isEmpty());

  // Escape answers "Cancel": the range keeps its speaker.
  box->reject();
  // The controller keeps track of its open alert itself, so the range is examined only after it
  // reports the alert as closed.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !app_->speakersController()->isLyricsAlertOpen(); }));
  EXPECT_EQ(ranges()[1]->speaker(), bob_);
  EXPECT_EQ(ranges().size(), 3u);
}

// Names typed in the speakers panel that cannot be taken: another speaker's (case counts) and the
// Lyrics speaker's in any case. Each is refused with its alert, and the row shows the name again.
TEST_F(SpeakersWiring, TheSpeakersPanelRefusesADuplicateOrReservedNameWithItsAlert) {
  QBSpeakersViewController* panel = app_->mainWindow()->speakersPanel();
  ASSERT_TRUE(panel);
  panel->reloadSpeakersTable();
  ASSERT_EQ(panel->tableView()->rowCount(), 2);
  struct Case {
    QString typed;
    QString alertName, message, informative;
  };
  // Both names are typed over Ada's in row 0. "Bob" equals the other speaker's name exactly;
  // "LYRICS" equals no name in this file, so only the rule for the reserved name can refuse it.
  for (const Case& c : {Case{"Bob", "duplicateSpeakerNameAlert", "Duplicate speaker name", "This speaker name already exists"},
                        Case{"LYRICS", "reservedSpeakerNameAlert", "Reserved speaker name",
                             "This name is reserved for the built-in Lyrics speaker"}}) {
    // The cell is fetched anew in each round and again in the wait below, so the test does not
    // depend on the table keeping its cells after a refusal.
    QBSpeakerNameField* field = panel->tableView()->cellAtRow(0)->nameField();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    QMessageBox* box = nullptr;
    // The pointer is assigned inside the condition, so the wait both finds the alert and leaves it
    // in `box` for the checks below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (box = alert(c.alertName)) != nullptr; })) << c.typed.toStdString();
    EXPECT_EQ(box->text(), c.message);
    EXPECT_EQ(box->informativeText(), c.informative);
    EXPECT_EQ(buttonTitles(box), QStringList{"OK"});
    EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {box}, "speakers_panel_" + c.alertName).isEmpty());
    button(box, "OK")->click();
    // The model must never have taken the name, so it is checked at once; the field may be put
    // back a little later, so it is waited for.
    EXPECT_EQ(ada_->name(), "Ada");
    EXPECT_TRUE(testsupport::waitUntil([&] { return panel->tableView()->cellAtRow(0)->nameField()->text() == "Ada"; }));
  }
  // Checked before the accepted rename below, which adds an undo step of its own. Two refused
  // names must have added none.
  EXPECT_FALSE(app_->state().undoManager()->canUndo());

  // "bob" differs from Bob by case only: Ada takes it.
  QBSpeakerNameField* field = panel->tableView()->cellAtRow(0)->nameField();
  QTest::mouseClick(field, Qt::LeftButton);
  field->selectAll();
  QTest::keyClicks(field, "bob");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil([&] { return ada_->name() == "bob"; }));
  EXPECT_EQ(app_->state().undoManager()->undoActionName(), "Edit Speaker Name");
}

// A viewing computer: the panel's names are read-only and its colour buttons off, the mouse over a
// speaker row shows no delete button, and neither a rename nor a recolour is taken.
TEST_F(SpeakersWiring, AViewingComputerIsOfferedNoSpeakerEdits) {
  QBSpeakersViewController* panel = app_->mainWindow()->speakersPanel();
  ASSERT_TRUE(panel);
  panel->reloadSpeakersTable();
  // Set after the rows were built and with no reload following, so rows already on show have to
  // take up the change by themselves. The same holds when it is switched back below.
  app_->state().setIsViewingOnly(true);
  for (int row = 0; row < panel->tableView()->rowCount(); ++row) {
    EXPECT_TRUE(panel->tableView()->cellAtRow(row)->nameField()->isReadOnly()) << row;
    EXPECT_FALSE(panel->tableView()->cellAtRow(row)->colorButton()->isEnabled()) << row;
  }
  auto* table = part<QBTableViewTranscript>(*app_->mainWindow(), "tableView");
  ASSERT_TRUE(table && table->speakerCellAtRow(2));
  app_->speakersController()->makeDeleteSpeakerRangeButtonVisibleForIndex(2);
  EXPECT_TRUE(app_->state().deleteSpeakerRangeButtonsFadingIn().empty());
  EXPECT_TRUE(table->speakerCellAtRow(2)->deleteButton()->isHidden());
  // These calls go straight to the controller, past the read-only field and the disabled button.
  // The controller therefore has to refuse the edits itself and not rely on the panel.
  app_->speakersController()->editSpeakerNameFinish(ada_, "Anna");
  app_->speakersController()->changeSpeakerToColorName(ada_, "green");
  EXPECT_EQ(ada_->name(), "Ada");
  EXPECT_EQ(ada_->color(), "blue");

  // Editable again, the same row offers its button.
  app_->state().setIsViewingOnly(false);
  EXPECT_FALSE(panel->tableView()->cellAtRow(0)->nameField()->isReadOnly());
  app_->speakersController()->makeDeleteSpeakerRangeButtonVisibleForIndex(2);
  // Exactly index 2 and no other. The earlier call made in viewing mode must not have been kept
  // and carried out late.
  EXPECT_EQ(app_->state().deleteSpeakerRangeButtonsFadingIn(), IndexSet{2});
  EXPECT_FALSE(table->speakerCellAtRow(2)->deleteButton()->isHidden());
}

}  // namespace
