// The layout controls against the in-memory store: the position popover's choice and its undo, the
// vertical offset's live edit (one save and one undo step per drag, a page change in the middle of
// one), copy and paste, the offset controls' enabling, the saved areas' actions with their exact
// records, the area choice, display and alignments, the snapshots, and a computer that only views
// the file.
#include <gtest/gtest.h>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionsModeRules.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreaMenu.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/OpenCaptionLayoutControls.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

using captionfixture::CaptionFixture;
using clouddb::Value;
using openCaptionLayout::VerticalOffsetControls;

namespace {

// Counts the page saves the controls make.
class CountingEditing : public CaptionEditingController {
 public:
  using CaptionEditingController::CaptionEditingController;
  // Counts calls, not pages, and then saves as usual, so the tests can check the number of saves
  // and the stored records together.
  void saveUpdatedCaptionPages(const std::vector<QBCaptionPagePtr>& pages) override {
    ++pageSaves;
    CaptionEditingController::saveUpdatedCaptionPages(pages);
  }
  int pageSaves = 0;
};

// The window's side: the popover, the offset controls as last shown, the alert's answer.
class ScriptedLayoutHost : public OpenCaptionLayoutControlsHost {
 public:
  void showCaptionPositionPopover(int32_t position) override { popovers << position; }
  void closeCaptionPositionPopover() override { ++closes; }
  bool hasVerticalOffsetField() const override { return hasField; }
  void showVerticalOffsetControls(const VerticalOffsetControls& controls) override { shown.push_back(controls); }
  // Answers before it returns, so a test has to set confirmDelete before it triggers the action.
  void confirmDeleteArea(const QString& message, const QString& informative, std::function<void(bool)> answer) override {
    alerts << message + " | " + informative;
    answer(confirmDelete);
  }
  void refreshStylePanel() override { ++refreshes; }

  QList<int32_t> popovers;
  int closes = 0;
  // Set to false to stand for a panel whose offset field does not exist yet.
  bool hasField = true;
  // Keeps each state handed over, in order. The last entry is what the user would see, and an
  // unchanged size proves that nothing was shown again.
  std::vector<VerticalOffsetControls> shown;
  bool confirmDelete = true;
  QStringList alerts;
  int refreshes = 0;
};

// Runs the real controls, manager and undo over a stored file with two pages, P1 and P2, with the
// first one shown. The mouse button, the window and the host are scripted. A test works through
// act, so that its undo steps are divided as separate user actions would be.
class LayoutControlsFixture : public ::testing::Test, public captiondisplaytest::DisplayFixture,
                              public captionstoretest::StoredCaptionEditing {
 protected:
  // The type goes into the file that SetUp installs; the handlers for open captions do nothing in
  // a closed caption file.
  explicit LayoutControlsFixture(const char* captionType = "open") : captionType_(captionType) {}
  void SetUp() override {
    connectStoredEditing(state, *manager, QStringLiteral("layoutcontrols"));
    auto counting = std::make_unique<CountingEditing>(state, *manager);
    // A plain pointer to the object that the editing member owns after the next line; it is valid
    // until TearDown resets that member.
    saves = counting.get();
    editing = std::move(counting);
    // Wired only after the counting controller has taken its place, because the object passed here
    // is the one that the rest will use.
    captionstoretest::wireCaptionEditing(state, undo, *db, *editing, window, *manager);
    // As in the application: what one action registers is one step.
    undo.setGroupsByEvent(true);
    const QByteArray json = captionstoretest::twoPageCaptionFile(captionType_);
    // The result is empty if the file could not be read, and the assertion then stops the set-up
    // before it is used.
    std::optional<CaptionFixture> parsed = captionstoretest::installFileF(state, *db, *manager, json.constData());
    ASSERT_TRUE(parsed);
    fixture = *parsed;
    state.setUserCaptionAreasRef(db->reference("users/U/caption_areas"));
    // Writes pages and settings once, so that the tests start from stored records. The steps and
    // the save count this produces are cleared below, otherwise the checks for "nothing saved" and
    // "nothing to undo" would see them.
    editing->saveAllCaptionPages();
    editing->persistCaptionSettingsForCurrentFile();
    // The open group has to be closed before the actions are removed, so that nothing from the
    // set-up joins the first action of a test.
    undo.closeAutomaticGroup();
    undo.removeAllActions();
    saves->pageSaves = 0;
    controls.setHost(&host);
    // The query reads the flag whenever it is called, so a test can press and release the button
    // between two changes.
    controls.setPrimaryButtonQuery([this] { return buttonHeld; });
    showPage(0);
  }
  void TearDown() override {
    // The manager outlives the controller and would keep pointing to it, so it lets go first. The
    // controller goes before the database it works with.
    manager->setCaptionEditing(nullptr);
    editing.reset();
    db.reset();
  }

  // The playhead paused on a page (index into the file's pages), as the player shows it.
  void showPage(size_t index) {
    const QBCaptionPagePtr& page = (*state.captionPages())[index];
    // Five frames in, so that the time lies within the page and not on its edge.
    player.time = atFrame(page->startFrame() + 5);
    manager->displayCaptionPageAtTime(player.time, true);
    // A failed assertion leaves only this helper; the calling test goes on, with the wrong page
    // shown.
    ASSERT_EQ(manager->currentCaptionPage(), page);
  }
  QBCaptionPagePtr page(const QString& uuid) const { return editing->captionPageForUUID(uuid); }
  // What one user action does: its registrations close as one step, as at the end of an event.
  void act(const std::function<void()>& action) {
    action();
    undo.closeAutomaticGroup();
  }
  // Sends each step as its own event with the button held, then the release value with the button
  // up. With no steps it is a single change without a held button, as when a value is typed. The
  // release may differ from the last step.
  void drag(std::initializer_list<double> steps, double release) {
    buttonHeld = true;
    for (double value : steps) act([&] { controls.captionVerticalOffsetChanged(value); });
    buttonHeld = false;
    act([&] { controls.captionVerticalOffsetChanged(release); });
  }
  Value stored(const QString& path) { return captionstoretest::storedValue(clock, *db, *memory, path); }
  Value storedPage(const QString& uuid, const QString& key) { return stored("transcripts/F/captions/pages/" + uuid + "/" + key); }
  Value storedArea(const QString& key) { return stored("files/F/caption_settings/open/caption_area/" + key); }
  // Undoes everything in order to count it, so checks placed after a call see the state from
  // before the first step.
  int undoSteps() {
    int steps = 0;
    while (undo.canUndo()) {
      undo.undo();
      ++steps;
    }
    return steps;
  }
  // A saved area of the user's, listed and stored, as the observers would have it.
  QBOpenCaptionAreaPtr addSaved(const QString& uuid, const QString& name, double bottom = 0.2) {
    // The insets are fractions in the order top, left, bottom, right, and their record holds whole
    // percents: 0.6, 0.1, 0.2, 0.1 become 60, 10, 20, 10.
    auto area = openCaptionArea::builtInAreaWithUUID(uuid, name, 0.6, 0.1, bottom, 0.1);
    std::vector<QBOpenCaptionAreaPtr> list = state.captionAreasUser();
    // Appended without sorting, so the order of the calls is the order a test starts with.
    list.push_back(area);
    state.setCaptionAreasUser(list);
    // Written straight into the memory store, past the controls, so that it leaves no undo step.
    memory->setValueAt(QString("users/U/caption_areas/" + uuid).split('/'),
                       Value::fromVariant(openCaptionArea::userDictionary(*area)));
    return area;
  }
  QStringList savedNames() const {
    QStringList names;
    for (const auto& area : state.captionAreasUser()) names << area->name();
    return names;
  }
  bool overlayOn() const { return defaults->boolForKey(QString::fromLatin1(captionsmode::kOpenCaptionShowOverlayKey)); }

  const char* captionType_;
  CaptionFixture fixture;
  CountingEditing* saves = nullptr;
  ScriptedLayoutHost host;
  bool buttonHeld = false;
  // Binds to state and manager before SetUp runs, so the base classes have to make both in their
  // constructors. Being the last member it is destroyed first, before the host and the flag that
  // it refers to.
  OpenCaptionLayoutControls controls{state, *manager};
};

class OpenCaptionLayoutControlsTest : public LayoutControlsFixture {};

// The same set-up with a closed caption file, where a page has a position to choose.
class CaptionPositionControlsTest : public LayoutControlsFixture {
 protected:
  CaptionPositionControlsTest() : LayoutControlsFixture("closed") {}
};

}  // namespace

// ---- The position popover (closed captions) ----

TEST_F(CaptionPositionControlsTest, TheButtonOpensThePopoverForTheShownPageOnly) {
  // Set directly on the page, so that the popover can be seen to open with this page's own value.
  page("P1")->setPosition(21);
  controls.buttonPressedCaptionPosition();
  EXPECT_EQ(host.popovers, (QList<int32_t>{21}));
  manager->displayCaptionPageAtTime(atFrame(82), true);  // the gap between the pages
  ASSERT_EQ(manager->currentCaptionPage(), nullptr);
  controls.buttonPressedCaptionPosition();
  // Still the one popover from before: without a shown page the button has nothing to open it for.
  EXPECT_EQ(host.popovers.size(), 1);
}

TEST_F(CaptionPositionControlsTest, TheSamePositionOnlyClosesAndAnotherIsStoredWithOneUndoStep) {
  // Read from the file instead of assumed, since both pages are expected to begin with the same
  // position.
  const int32_t start = page("P1")->position();
  act([&] { controls.buttonPressedCaptionPositionOption(start); });
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(saves->pageSaves, 0);
  EXPECT_FALSE(undo.canUndo());

  act([&] { controls.buttonPressedCaptionPositionOption(20); });
  EXPECT_EQ(host.closes, 2);
  EXPECT_EQ(page("P1")->position(), 20);
  EXPECT_EQ(storedPage("P1", "position"), Value(int64_t(20)));
  EXPECT_EQ(saves->pageSaves, 1);
  EXPECT_EQ(undo.undoActionName(), "Change Caption Position");
  EXPECT_EQ(page("P2")->position(), start) << "only the shown page moves";

  undo.undo();
  EXPECT_EQ(page("P1")->position(), start);
  EXPECT_EQ(storedPage("P1", "position"), Value(int64_t(start)));
  // The single undo emptied the stack, so the change had registered exactly one step.
  EXPECT_FALSE(undo.canUndo());
  undo.redo();
  EXPECT_EQ(page("P1")->position(), 20);
}

TEST_F(CaptionPositionControlsTest, AViewingComputerOnlyClosesThePopover) {
  state.setIsViewingOnly(true);
  act([&] { controls.buttonPressedCaptionPositionOption(22); });
  // The popover closes even though the choice is refused, so that it does not stay open on a
  // viewer.
  EXPECT_EQ(host.closes, 1);
  EXPECT_NE(page("P1")->position(), 22);
  EXPECT_EQ(saves->pageSaves, 0);
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(CaptionPositionControlsTest, OpenCaptionHandlersDoNothingForClosedCaptions) {
  // A value other than zero, so that a copy or a change by any of the calls below would show.
  page("P1")->setVerticalOffset(10);
  act([&] { controls.captionVerticalOffsetChanged(30); });
  act([&] { controls.buttonPressedCopyCaptionVerticalOffset(); });
  act([&] { controls.captionDisplayChanged(1); });
  act([&] { controls.captionVerticalAlignmentChanged(0); });
  act([&] { controls.captionAreaChanged(QBOpenCaptionArea::customUUID()); });
  act([&] { controls.buttonPressedTakeCaptionSnapshot(); });
  EXPECT_EQ(page("P1")->verticalOffset(), 10);
  EXPECT_FALSE(state.copiedCaptionVerticalOffset());
  EXPECT_FALSE(overlayOn());
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(saves->pageSaves, 0);
}

// ---- The vertical offset ----

TEST_F(OpenCaptionLayoutControlsTest, ADragSavesOnceAtReleaseAsOneUndoStep) {
  buttonHeld = true;
  // Three events with the button held. They move the page object itself, while saving and the undo
  // step wait for the release.
  for (double value : {10.0, 25.4, 40.0}) act([&] { controls.captionVerticalOffsetChanged(value); });
  EXPECT_EQ(page("P1")->verticalOffset(), 40) << "the caption follows the drag";
  EXPECT_EQ(saves->pageSaves, 0);
  EXPECT_FALSE(undo.canUndo());
  // The edit remembers the page it began on, because the page shown at the release may be another
  // one.
  EXPECT_EQ(state.captionVerticalOffsetPageUUID(), "P1");
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value()) << "nothing stored while held";

  buttonHeld = false;
  // The value equals the last one of the drag, yet this call must still save: the released button
  // ends the edit, not a difference from the previous value.
  act([&] { controls.captionVerticalOffsetChanged(40); });
  EXPECT_EQ(saves->pageSaves, 1);
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value(int64_t(40)));
  EXPECT_EQ(undo.undoActionName(), "Caption Vertical Offset");
  // Both must be empty after the save. A page left here would make the next change look like part
  // of the old drag.
  EXPECT_TRUE(state.captionVerticalOffsetPageUUID().isEmpty());
  EXPECT_TRUE(state.captionVerticalOffsetSnapshot().isEmpty());

  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(page("P1")->verticalOffset(), 0);
  // The page had no stored offset before the drag, so the undo has to remove the key and not leave
  // a 0.
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value());
}

TEST_F(OpenCaptionLayoutControlsTest, EndingWhereTheDragBeganSavesNothing) {
  page("P1")->setVerticalOffset(-5);
  // The release is compared with the value from before the drag, -5, and not with the last step,
  // 2. Nothing has changed in the end, so neither a save nor a step is due, but the edit is still
  // closed.
  drag({10, 30, 2}, -5);
  EXPECT_EQ(page("P1")->verticalOffset(), -5);
  EXPECT_EQ(saves->pageSaves, 0);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_TRUE(state.captionVerticalOffsetPageUUID().isEmpty());
}

TEST_F(OpenCaptionLayoutControlsTest, TheResetCommitsAtOnce) {
  drag({}, 30);  // a typed value: no button held
  ASSERT_EQ(saves->pageSaves, 1);
  act([&] { controls.captionVerticalOffsetChanged(0); });  // the reset button's action
  EXPECT_EQ(saves->pageSaves, 2);
  // An offset of 0 is stored as no value at all.
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value());
  undo.undo();
  EXPECT_EQ(page("P1")->verticalOffset(), 30);
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value(int64_t(30)));
}

// The playhead moved on by keyboard while the field was held: the first page's change is saved
// with its own undo step before the second page's edit begins.
TEST_F(OpenCaptionLayoutControlsTest, APageChangeMidDragCommitsTheEarlierPageFirst) {
  buttonHeld = true;
  act([&] { controls.captionVerticalOffsetChanged(30); });
  // The button stays held while the shown page changes, so no release ever arrives for P1.
  showPage(1);
  // This one change does two things: it saves P1 with the 30 it had reached, then begins an edit
  // on P2. The 31 must not reach P1.
  act([&] { controls.captionVerticalOffsetChanged(31); });
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value(int64_t(30)));
  EXPECT_EQ(saves->pageSaves, 1);
  EXPECT_EQ(state.captionVerticalOffsetPageUUID(), "P2");
  buttonHeld = false;
  // P2 registers its step only here, in a later event than P1's, which keeps the two undoable one
  // at a time.
  act([&] { controls.captionVerticalOffsetChanged(35); });
  EXPECT_EQ(storedPage("P2", "vertical_offset"), Value(int64_t(35)));
  EXPECT_EQ(page("P1")->verticalOffset(), 30);

  // The newest step goes first: P2 returns to 0 while P1 keeps its 30 until the second undo.
  undo.undo();
  EXPECT_EQ(page("P2")->verticalOffset(), 0);
  EXPECT_EQ(page("P1")->verticalOffset(), 30);
  undo.undo();
  EXPECT_EQ(page("P1")->verticalOffset(), 0);
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value());
  EXPECT_FALSE(undo.canUndo());
}

// The final change of a drag that the playhead carried into the gap after its page still ends it;
// an edit whose page went with the pages ends at the next toolbar refresh.
TEST_F(OpenCaptionLayoutControlsTest, AnEditEndsWithoutAPageUnderThePlayhead) {
  // Connects the controls to the toolbar refresh, which the second half of this test needs for its
  // ending.
  controls.followCaptionButtons(*editing);
  buttonHeld = true;
  act([&] { controls.captionVerticalOffsetChanged(30); });
  manager->displayCaptionPageAtTime(atFrame(82), true);
  ASSERT_EQ(manager->currentCaptionPage(), nullptr);
  buttonHeld = false;
  // No page is shown, so the edit can only find its page through the uuid it remembered. Without
  // that P1 would show 30 but not store it.
  act([&] { controls.captionVerticalOffsetChanged(30); });
  EXPECT_TRUE(state.captionVerticalOffsetPageUUID().isEmpty());
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value(int64_t(30)));
  EXPECT_EQ(undo.undoActionName(), "Caption Vertical Offset");

  showPage(1);
  buttonHeld = true;
  // The button remains held from here to the end, so the refresh has to end the edit because its
  // page is gone and not because of a release.
  act([&] { controls.captionVerticalOffsetChanged(-10); });
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{page("P1")});  // P2 is gone
  showPage(0);
  editing->refreshCaptionButtons();
  EXPECT_TRUE(state.captionVerticalOffsetPageUUID().isEmpty());
  // 30 is P1's saved offset, not the -10 of the page that was removed.
  EXPECT_EQ(host.shown.back().value, 30) << "the controls follow the shown page again";
}

TEST_F(OpenCaptionLayoutControlsTest, PasteCopiesOneOffsetOntoLaterPages) {
  act([&] { controls.buttonPressedPasteCaptionVerticalOffset(); });
  EXPECT_EQ(saves->pageSaves, 0) << "nothing was copied yet";

  page("P1")->setVerticalOffset(-25);
  act([&] { controls.buttonPressedCopyCaptionVerticalOffset(); });
  // The copy lives in the state and not in the controls' field, and it holds the offset of the
  // page shown at that moment.
  EXPECT_EQ(state.copiedCaptionVerticalOffset(), std::optional<double>(-25));
  ASSERT_FALSE(host.shown.empty());
  // Copying has to refresh the controls at once, since paste becomes possible only now.
  EXPECT_TRUE(host.shown.back().pasteEnabled);
  act([&] { controls.buttonPressedPasteCaptionVerticalOffset(); });
  EXPECT_EQ(saves->pageSaves, 0) << "the page has that offset already";
  EXPECT_FALSE(undo.canUndo());

  // The copied value outlasts the change of page, which is what carries it from P1 to P2.
  showPage(1);
  act([&] { controls.buttonPressedPasteCaptionVerticalOffset(); });
  EXPECT_EQ(page("P2")->verticalOffset(), -25);
  EXPECT_EQ(storedPage("P2", "vertical_offset"), Value(int64_t(-25)));
  EXPECT_EQ(host.shown.back().value, -25);
  EXPECT_EQ(undo.undoActionName(), "Paste Caption Vertical Offset");
  EXPECT_EQ(state.copiedCaptionVerticalOffset(), std::optional<double>(-25)) << "kept for more pastes";
  undo.undo();
  EXPECT_EQ(page("P2")->verticalOffset(), 0);
}

TEST_F(OpenCaptionLayoutControlsTest, TheOffsetControlsFollowTheToolbarButStayStillDuringADrag) {
  controls.followCaptionButtons(*editing);
  page("P1")->setVerticalOffset(12);
  editing->refreshCaptionButtons();
  ASSERT_FALSE(host.shown.empty());
  // The paused player allows editing; the last flag is off while no offset has been copied.
  EXPECT_EQ(host.shown.back(), (VerticalOffsetControls{12, true, true, false}));

  // While playing, the value is still shown but all the flags are off, as the shown page would
  // change under the edit.
  player.playRate = 1;
  editing->refreshCaptionButtons();
  EXPECT_EQ(host.shown.back(), (VerticalOffsetControls{12, false, false, false}));
  player.playRate = 0;

  buttonHeld = true;
  controls.captionVerticalOffsetChanged(20);
  // Taken after the change, so that only what the refresh shows is counted.
  const size_t before = host.shown.size();
  editing->refreshCaptionButtons();
  EXPECT_EQ(host.shown.size(), before) << "a drag is not disturbed";
  buttonHeld = false;
  // The release must come before the next refresh; until then the refresh leaves the field alone.
  controls.captionVerticalOffsetChanged(20);
  editing->refreshCaptionButtons();
  EXPECT_EQ(host.shown.back().value, 20);

  host.hasField = false;  // the panel's tabs are not made yet
  // With no field in the panel the refresh must hand nothing to the host, so the number of entries
  // stays the same.
  const size_t shown = host.shown.size();
  editing->refreshCaptionButtons();
  EXPECT_EQ(host.shown.size(), shown);
}

// ---- Saved areas ----

TEST_F(OpenCaptionLayoutControlsTest, SaveAsNewAreaIsOfferedForTheCustomAreaAndStoresItsRecord) {
  // Named to sort last, so that the new area can be seen to be sorted in and not appended.
  addSaved("A1", "Zulu");
  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kSaveAsNewArea); });
  EXPECT_TRUE(window.prompts.empty()) << "a built-in area is not saved";

  manager->applyCaptionArea(openCaptionArea::builtInAreaWithUUID(QBOpenCaptionArea::customUUID(), "Custom", 0.5, 0.15, 0.05, 0.1));
  // Applying the custom area registered a step. It is cleared so that the later check for no undo
  // speaks only of saving the area.
  undo.closeAutomaticGroup();
  undo.removeAllActions();
  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kSaveAsNewArea); });
  ASSERT_EQ(window.prompts.size(), 1u);
  EXPECT_EQ(window.prompts.front().title, "Save as New Area");
  EXPECT_EQ(window.prompts.front().defaultName, "Custom Area");
  // The name is trimmed before it is checked, which leaves nothing of the three spaces.
  window.answerPrompt("   ");
  EXPECT_EQ(savedNames(), (QStringList{"Zulu"})) << "a name of spaces is refused";

  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kSaveAsNewArea); });
  act([&] { window.answerPrompt("  Studio  "); });
  // "Studio" was added last but stands first, without the spaces typed around it.
  EXPECT_EQ(savedNames(), (QStringList{"Studio", "Zulu"}));
  const QString uuid = state.captionAreasUser().front()->presetUUID();
  EXPECT_EQ(uuid.size(), 32);
  // The whole record, compared as a map, so an extra or missing key fails too. The insets 0.5,
  // 0.15, 0.05 and 0.1 are stored as whole percents.
  EXPECT_EQ(stored("users/U/caption_areas/" + uuid).toVariant().toMap(),
            (QVariantMap{{"name", "Studio"}, {"top", 50}, {"left", 15}, {"bottom", 5}, {"right", 10}}));
  // The file now uses the saved area in place of the custom one: its insets stay and only the
  // preset changes, in memory and in the store.
  EXPECT_EQ(manager->captionArea()->presetUUID(), uuid);
  EXPECT_EQ(storedArea("preset"), Value(uuid));
  EXPECT_EQ(storedArea("bottom"), Value(int64_t(5)));
  EXPECT_FALSE(undo.canUndo()) << "the picture did not change";
  EXPECT_GE(host.refreshes, 1);
}

TEST_F(OpenCaptionLayoutControlsTest, RenameRewritesTheWholeRecordAndResorts) {
  addSaved("A1", "Alpha");
  addSaved("B1", "Bravo");
  // A copy, so that the file's area and the listed one are two objects with the same uuid. The
  // rename has to reach both.
  manager->applyCaptionArea(state.captionAreasUser().front()->copy());
  undo.closeAutomaticGroup();
  // Read before the rename, for comparing the file's record as a whole afterwards.
  const Value fileArea = stored("files/F/caption_settings/open/caption_area");

  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kRenameArea); });
  ASSERT_EQ(window.prompts.size(), 1u);
  EXPECT_EQ(window.prompts.front().title, "Rename Area");
  EXPECT_EQ(window.prompts.front().defaultName, "Alpha");
  act([&] { window.answerPrompt(" Zeta "); });
  // The new name moves the area behind "Bravo", so renaming has to sort the list again.
  EXPECT_EQ(savedNames(), (QStringList{"Bravo", "Zeta"}));
  // The insets are written along with the name; a record holding only the name would lose them.
  EXPECT_EQ(stored("users/U/caption_areas/A1").toVariant().toMap(),
            (QVariantMap{{"name", "Zeta"}, {"top", 60}, {"left", 10}, {"bottom", 20}, {"right", 10}}));
  // The area in use takes the new name in memory only, so that it reads correctly without writing
  // to the file.
  EXPECT_EQ(manager->captionArea()->name(), "Zeta");
  EXPECT_EQ(stored("files/F/caption_settings/open/caption_area"), fileArea) << "the file's area is not written";
}

TEST_F(OpenCaptionLayoutControlsTest, DeleteAsksThenLeavesTheFileACustomCopy) {
  // A bottom inset other than the helper's usual 0.2, so that it can be recognised in the custom
  // copy later.
  addSaved("A1", "Alpha", 0.25);
  manager->applyCaptionArea(state.captionAreasUser().front()->copy());
  undo.closeAutomaticGroup();
  undo.removeAllActions();

  // The first answer is no: the alert is shown, but the list and the record must stay.
  host.confirmDelete = false;
  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kDeleteArea); });
  EXPECT_EQ(host.alerts, (QStringList{"Delete \u201cAlpha\u201d? | This cannot be undone. Files using this area keep its values."}));
  EXPECT_EQ(savedNames(), (QStringList{"Alpha"}));
  EXPECT_TRUE(stored("users/U/caption_areas/A1").isObject());

  host.confirmDelete = true;
  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kDeleteArea); });
  EXPECT_TRUE(state.captionAreasUser().empty());
  EXPECT_TRUE(stored("users/U/caption_areas/A1").isNull());
  // The file used the deleted area, so it is switched to the custom preset with the same insets.
  // Its picture stays the same and it does not refer to a uuid that is gone.
  EXPECT_TRUE(manager->captionArea()->isCustom());
  EXPECT_DOUBLE_EQ(manager->captionArea()->bottomInset(), 0.25);
  EXPECT_EQ(storedArea("preset"), Value(QBOpenCaptionArea::customUUID()));
  EXPECT_EQ(storedArea("bottom"), Value(int64_t(25)));
  // The user was told that this cannot be undone, so no step may be offered.
  EXPECT_FALSE(undo.canUndo());

  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kRenameArea); });
  // 99 is not an action of the menu and has to be ignored.
  act([&] { controls.captionAreaActionSelected(99); });
  EXPECT_TRUE(window.prompts.empty()) << "the custom area has no saved area to rename";
}

TEST_F(OpenCaptionLayoutControlsTest, SortingOrdersByNameCaseInsensitivelyAndRefreshes) {
  addSaved("A1", "beta");
  addSaved("A2", "Alpha");
  addSaved("A3", "alpha 2");
  controls.sortCaptionAreasUserAndRefreshStrip();
  EXPECT_EQ(savedNames(), (QStringList{"Alpha", "alpha 2", "beta"}));
  EXPECT_EQ(host.refreshes, 1);
  // The same pointer as in the list, not a copy, so a change made through it is a change to the
  // listed area.
  EXPECT_EQ(controls.savedCaptionAreaWithUUID("A2"), state.captionAreasUser().front()) << "the listed object";
  // An empty uuid gives null, as does one that is not in the list.
  EXPECT_EQ(controls.savedCaptionAreaWithUUID(""), nullptr);
  EXPECT_EQ(controls.savedCaptionAreaWithUUID("A9"), nullptr);
}

// ---- Area choice, display, alignments, snapshots ----

TEST_F(OpenCaptionLayoutControlsTest, ChoosingCustomKeepsTheInsetsAndTurnsTheOverlayOn) {
  const QBOpenCaptionAreaPtr before = manager->captionArea();
  ASSERT_FALSE(overlayOn());
  // The area is recognised as the present one by its uuid, and nothing is applied or registered.
  act([&] { controls.captionAreaChanged(before->presetUUID()); });
  EXPECT_FALSE(undo.canUndo()) << "the area it has";

  act([&] { controls.captionAreaChanged(QBOpenCaptionArea::customUUID()); });
  EXPECT_TRUE(overlayOn());
  EXPECT_TRUE(manager->captionArea()->isCustom());
  // Custom starts from the insets in use, so the caption does not jump when it is chosen.
  EXPECT_DOUBLE_EQ(manager->captionArea()->topInset(), before->topInset());
  EXPECT_EQ(undo.undoActionName(), "Caption Area");
  undo.undo();
  EXPECT_EQ(manager->captionArea()->presetUUID(), before->presetUUID());
}

TEST_F(OpenCaptionLayoutControlsTest, ChoosingASavedAreaAppliesACopyAndAnUnknownOneNothing) {
  const QBOpenCaptionAreaPtr saved = addSaved("A1", "Alpha", 0.3);
  // No saved area has this uuid, so the present area stays and no step is made.
  act([&] { controls.captionAreaChanged("A9"); });
  EXPECT_FALSE(undo.canUndo());
  act([&] { controls.captionAreaChanged("A1"); });
  EXPECT_EQ(manager->captionArea()->presetUUID(), "A1");
  // Were it the same object, changing the file's area later would also change the user's saved
  // one.
  EXPECT_NE(manager->captionArea(), saved) << "a copy";
  EXPECT_EQ(storedArea("bottom"), Value(int64_t(30)));
  EXPECT_EQ(undo.undoActionName(), "Caption Area");
}

TEST_F(OpenCaptionLayoutControlsTest, DisplayAndAlignmentsApplyOnlyAChange) {
  const int64_t display = manager->openCaptionTemplate()->displayType();
  // The value in force is sent back, as a control does when it is set by the program and not by
  // the user.
  act([&] { controls.captionDisplayChanged(display); });
  act([&] { controls.captionHorizontalAlignmentChanged(manager->openCaptionHorizontalAlignment()); });
  EXPECT_FALSE(undo.canUndo());

  // The display type is 0 or 1 here, so 1 - display is the other one whatever the file began with.
  act([&] { controls.captionDisplayChanged(1 - display); });
  EXPECT_EQ(manager->openCaptionTemplate()->displayType(), 1 - display);
  EXPECT_EQ(undo.undoActionName(), "Display");
  act([&] { controls.captionVerticalAlignmentChanged(0); });
  EXPECT_EQ(manager->openCaptionVerticalAlignment(), 0);
  EXPECT_EQ(undo.undoActionName(), "Vertical Alignment");
  act([&] { controls.captionHorizontalAlignmentChanged(2); });
  EXPECT_EQ(manager->openCaptionHorizontalAlignment(), 2);
  EXPECT_EQ(undo.undoActionName(), "Horizontal Alignment");
  // One step for each of the three real changes; the two calls with unchanged values added none.
  // Counting also undoes them, which is why the display type is back below.
  EXPECT_EQ(undoSteps(), 3);
  EXPECT_EQ(manager->openCaptionTemplate()->displayType(), display);
}

TEST_F(OpenCaptionLayoutControlsTest, SnapshotsAreTakenAndRecalled) {
  act([&] { controls.buttonPressedRecallPreviousCaptionSnapshot(); });
  act([&] { controls.buttonPressedRecallNextCaptionSnapshot(); });
  EXPECT_FALSE(undo.canUndo()) << "no snapshots to recall";

  const int64_t display = manager->openCaptionTemplate()->displayType();
  act([&] { controls.buttonPressedTakeCaptionSnapshot(); });
  EXPECT_EQ(manager->openCaptionSnapshots().size(), 1u);
  // Taking a snapshot refreshes the panel, and the undo name checked at the end belongs to the
  // recall.
  EXPECT_EQ(host.refreshes, 1);
  // Moves the style away from the snapshot, otherwise the recall would have nothing visible to
  // restore.
  act([&] { controls.captionDisplayChanged(1 - display); });
  act([&] { controls.buttonPressedRecallPreviousCaptionSnapshot(); });
  EXPECT_EQ(manager->openCaptionTemplate()->displayType(), display);
  EXPECT_EQ(undo.undoActionName(), "Recall Snapshot");
}

// A computer that only views the file changes nothing through these controls, before any preview:
// the pages, the template, the area, the alignments and the store stay as they were.
TEST_F(OpenCaptionLayoutControlsTest, AViewingComputerChangesNothing) {
  // Taken while editing is still allowed, so that the recall below has a snapshot to refuse.
  act([&] { controls.buttonPressedTakeCaptionSnapshot(); });
  // The 7 is only there to be copied and then taken back. A paste that went through would show as
  // 7 on a page that has 0.
  page("P1")->setVerticalOffset(7);
  act([&] { controls.buttonPressedCopyCaptionVerticalOffset(); });
  page("P1")->setVerticalOffset(0);
  // A custom area of the same insets: the pages keep their uuids.
  manager->applyCaptionArea(openCaptionArea::customAreaFromArea(manager->captionArea()));
  addSaved("A1", "Alpha");
  undo.closeAutomaticGroup();
  undo.removeAllActions();
  // The values from before viewing begins. Each handler below is measured against them.
  const QVariantMap style = manager->openCaptionTemplate()->userDictionary();
  const Value settings = stored("files/F/caption_settings");
  const int64_t vertical = manager->openCaptionVerticalAlignment();
  state.setIsViewingOnly(true);
  // Set back to 0, so that the 1 expected at the end counts only the snapshot taken there.
  host.refreshes = 0;

  // The values are chosen to differ from the present ones, such as the other display type and a
  // horizontal alignment of 0 where 1 is set. A handler that did nothing because nothing would
  // change proves nothing.
  const std::vector<std::pair<const char*, std::function<void()>>> handlers = {
      {"offset drag", [&] { drag({20}, 30); }},
      {"paste", [&] { controls.buttonPressedPasteCaptionVerticalOffset(); }},
      {"position", [&] { controls.buttonPressedCaptionPositionOption(22); }},
      {"display", [&] { controls.captionDisplayChanged(1 - manager->openCaptionTemplate()->displayType()); }},
      {"area", [&] { controls.captionAreaChanged("A1"); }},
      {"save as new area", [&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kSaveAsNewArea); }},
      {"vertical alignment", [&] { controls.captionVerticalAlignmentChanged(vertical == 0 ? 2 : 0); }},
      {"horizontal alignment", [&] { controls.captionHorizontalAlignmentChanged(0); }},
      {"recall", [&] { controls.buttonPressedRecallPreviousCaptionSnapshot(); }},
  };
  // Run one after another on the same file without a reset, so the first name to fail is the cause
  // and later ones may only follow from it.
  for (const auto& [name, handler] : handlers) {
    act(handler);
    EXPECT_EQ(page("P1")->verticalOffset(), 0) << name;
    EXPECT_NE(page("P1")->position(), 22) << name;
    EXPECT_EQ(manager->openCaptionTemplate()->userDictionary(), style) << name;
    EXPECT_TRUE(manager->captionArea()->isCustom()) << name;
    EXPECT_EQ(manager->openCaptionVerticalAlignment(), vertical) << name;
    EXPECT_EQ(manager->openCaptionHorizontalAlignment(), 1) << name;
    EXPECT_EQ(saves->pageSaves, 0) << name;
    EXPECT_FALSE(undo.canUndo()) << name;
    EXPECT_TRUE(window.prompts.empty()) << name;
  }
  // Apart from the table because it would show in the host's alerts, which the loop does not look
  // at.
  act([&] { controls.captionAreaActionSelected(openCaptionAreaMenu::kDeleteArea); });
  EXPECT_TRUE(host.alerts.isEmpty());
  // Covers the stored side for all the handlers at once, as the loop compares mainly what is in
  // memory.
  EXPECT_EQ(stored("files/F/caption_settings"), settings);
  EXPECT_EQ(storedPage("P1", "vertical_offset"), Value());

  // Custom from a built-in area would turn the overlay on for the drag that cannot follow.
  state.setIsViewingOnly(false);
  manager->applyCaptionArea(openCaptionArea::builtInAreaWithUUID(openCaptionArea::kLandscapeUUID));
  state.setIsViewingOnly(true);
  act([&] { controls.captionAreaChanged(QBOpenCaptionArea::customUUID()); });
  EXPECT_FALSE(manager->captionArea()->isCustom());
  // The overlay is a preference and not part of the file, so it has to be checked apart from the
  // area.
  EXPECT_FALSE(overlayOn());

  // What only shows or belongs to this computer still works.
  controls.updateCaptionVerticalOffsetFieldForPage(page("P1"));
  // All the flags are off for a viewer, paste included, although the copied 7 is still held.
  EXPECT_EQ(host.shown.back(), (VerticalOffsetControls{0, false, false, false}));
  act([&] { controls.buttonPressedTakeCaptionSnapshot(); });
  EXPECT_EQ(host.refreshes, 1);
}
