// The speakers panel as the user sees it: rows of names, colour buttons and counts, name edits
// (trimmed, refused when empty, Escape), the "gray" and view-only rules, the new speaker's row
// taking the focus, rows that follow a rename, the colour popover, the three caption pop-ups and
// their enabling and heights; and the transcript's speaker row: its tab, the delete button's fades
// on the virtual clock, swallowed presses and the hide-name toggle. With screenshots.
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "support/TestSupport.h"
#include "transcript/QBSpeakerColorViewController.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTextView.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakersController.h"
#include "SpeakersWidgetState.h"
#include "widgets/SharedViews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The inherited state supplies the speakers, the file, the undo manager and byName, while the
// panel reaches the rest of the program only through the services. Those are replaced by lambdas
// that record each call in the fields below or answer from them, so a test changes a field and
// then reads what the panel shows or asked for.
class SpeakersPanelWidgetTest : public ::testing::Test, protected SpeakersWidgetState {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Counts on both sides of 100; a "gray" speaker.
    setUpSpeakers({{"ADA", "Ada", "blue", 99}, {"BOB", "Bob", "orange", 100}, {"CY", "Cy", "gray", 3}});

    // The services must be filled in before setController(), which takes them by move.
    QBSpeakersViewController::Services services;
    // Besides recording the choice this one writes it to the file, so the panel finds the new mode
    // when it reads the file. The lyrics format and the visibility services only record.
    services.changeCaptionsSpeakerMode = [this](const QString& mode) {
      modes << mode;
      file->setCaptionsSpeakerMode(mode);
    };
    services.changeCaptionsLyricsFormat = [this](const QString& format) { formats << format; };
    services.showAllSpeakersInCaptions = [this] { ++showAll; };
    services.changeSpeakerCaptionVisibility = [this](const QBSpeakerPtr& s, bool hidden) {
      visibility.push_back({s, hidden});
    };
    services.reloadRowsAllSpeakerNames = [this] { ++rowNameReloads; };
    services.rebuildSearchSpeakerMenu = [this] { ++searchMenus; };
    services.resetFocus = [this] { ++focusResets; };
    services.beep = [this] { ++beeps; };
    // This and the player's rate are read through the fixture at each call, so changing the field
    // is enough for the answer, though not for the panel to notice.
    services.isCaptionTypeOpen = [this] { return openCaptions; };
    services.playerRate = [this] { return rate; };
    // The window is the parent and deletes the panel, so the fixture keeps a plain pointer.
    panel = new QBSpeakersViewController(&window);
    panel->setGeometry(0, 0, 240, 420);
    panel->setController(speakers.get(), &state, std::move(services));
    window.resize(240, 420);
    // A widget in a hidden window cannot take the keyboard focus, and the name edits depend on it.
    window.show();
  }

  // Looks the row up through the speaker, by the name it had in SetUp. The keys of byName do not
  // follow a rename, so row("Ada") still finds her after she has become Anna; at() throws for a
  // name that was never set up.
  QBTableCellViewSpeaker* row(const QString& name) const {
    return panel->tableView()->cellAtRow(panel->model()->rowOf(byName.at(name)));
  }
  QStringList rowNames() const {
    QStringList names;
    // Reads the cells rather than the model, so a row that moved without its cell would show up
    // here.
    for (int r = 0; r < panel->tableView()->rowCount(); ++r) names << panel->tableView()->cellAtRow(r)->nameField()->text();
    return names;
  }
  // Types `text` into a row's name field and ends the edit with Return.
  void typeName(QBTableCellViewSpeaker* cell, const QString& text) {
    cell->nameField()->setFocus();
    // Selecting everything first makes the typed text replace the old name instead of being added
    // to it.
    cell->nameField()->selectAll();
    QTest::keyClicks(cell->nameField(), text);
    QTest::keyClick(cell->nameField(), Qt::Key_Return);
  }

  QWidget window;
  QBSpeakersViewController* panel = nullptr;
  QStringList modes, formats;
  std::vector<std::pair<QBSpeakerPtr, bool>> visibility;
  int showAll = 0, rowNameReloads = 0, searchMenus = 0, focusResets = 0, beeps = 0;
  bool openCaptions = false;
  double rate = 0;
};

TEST_F(SpeakersPanelWidgetTest, RowsShowNameColourAndCountAndTheGrayRowIsFixed) {
  EXPECT_EQ(rowNames(), (QStringList{"Ada", "Bob", "Cy"}));
  struct Case {
    QString name;
    int pointSize;
    int offset;
    bool editable;
  };
  // 99 ranges in 13 points one up, 100 in 11 points three up (two lower); a "gray" speaker's row
  // can be neither renamed nor recoloured.
  for (const Case& c : {Case{"Ada", 13, -1, true}, Case{"Bob", 11, -3, true}, Case{"Cy", 13, -1, false}}) {
    QBTableCellViewSpeaker* cell = row(c.name);
    ASSERT_TRUE(cell) << c.name.toStdString();
    EXPECT_EQ(cell->height(), 35);
    EXPECT_EQ(cell->rangeCountDisplay()->font().pixelSize(), c.pointSize) << c.name.toStdString();
    EXPECT_EQ(cell->rangeCountVerticalOffset(), c.offset) << c.name.toStdString();
    EXPECT_EQ(cell->rangeCountDisplay()->text(), QString::number(byName[c.name]->rangeCount()));
    // The button carries the count as its text too, and the two must agree.
    EXPECT_EQ(cell->colorButton()->text(), cell->rangeCountDisplay()->text());
    EXPECT_EQ(cell->nameField()->isReadOnly(), !c.editable) << c.name.toStdString();
    EXPECT_EQ(cell->colorButton()->isEnabled(), c.editable) << c.name.toStdString();
    // Compared only when the palette knows the name, since a colour name outside it gives an empty
    // result.
    if (const auto colour = speakers->colorForColorName(byName[c.name]->color()))
      EXPECT_EQ(cell->colorButton()->buttonColor(), toQColor(*colour)) << c.name.toStdString();
  }
  // Word editing turns every row off and back on; turned on, the "gray" row is editable too.
  panel->allowEditing(false);
  // The lock covers all rows alike, whatever the speaker's colour.
  for (const QString name : {"Ada", "Bob", "Cy"}) EXPECT_TRUE(row(name)->nameField()->isReadOnly());
  panel->allowEditing(true);
  for (const QString name : {"Ada", "Bob", "Cy"}) EXPECT_TRUE(row(name)->colorButton()->isEnabled());
  EXPECT_FALSE(testsupport::saveScreenshot(&window, "speakers_panel_rows").isEmpty());
}

TEST_F(SpeakersPanelWidgetTest, NameEditsAreTrimmedAnEmptyOneBeepsAndEscapeRestores) {
  struct Case {
    QString typed;
    QString name;  // Ada's name afterwards
    int beeps;
  };
  // The cases run on the same speaker, and the beeps add up: Anna is accepted without one, the
  // blank name beeps once, and Anna typed again is no change and leaves the count at 1.
  for (const Case& c : {Case{" \tAnna\t ", "Anna", 0}, Case{" \t ", "Anna", 1}, Case{"Anna", "Anna", 1}}) {
    typeName(row("Ada"), c.typed);
    EXPECT_EQ(byName["Ada"]->name(), c.name) << c.typed.toStdString();
    EXPECT_EQ(beeps, c.beeps) << c.typed.toStdString();
    EXPECT_EQ(row("Ada")->nameField()->text(), c.name) << "an empty name shows the speaker's name again";
  }
  EXPECT_EQ(undo.undoActionName(), "Edit Speaker Name");
  EXPECT_EQ(undo.undoCount(), 1u) << "the empty and the unchanged edits register nothing";

  // Escape puts the name back and gives the focus away; nothing is renamed.
  const int resets = focusResets;
  QBSpeakerNameField* field = row("Bob")->nameField();
  field->setFocus();
  // The typed letter stays in the field only; the speaker changes when an edit is finished, which
  // Escape prevents.
  QTest::keyClicks(field, "x");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(field->text(), "Bob");
  EXPECT_EQ(byName["Bob"]->name(), "Bob");
  EXPECT_EQ(focusResets, resets + 1);
}

TEST_F(SpeakersPanelWidgetTest, RowsFollowARenameAndTheNewSpeakersRowTakesTheFocus) {
  // Ada renamed to Zed sorts last: her row (the same cell) moves there.
  QBTableCellViewSpeaker* ada = row("Ada");
  speakers->editSpeakerNameFinish(byName["Ada"], "Zed");
  // The rename gives Ada a new place in the order, and the refresh must bring the rows there: Ada,
  // Bob, Cy becomes Bob, Cy, Zed.
  panel->refreshSpeakersWithAnimation();
  EXPECT_EQ(rowNames(), (QStringList{"Bob", "Cy", "Zed"}));
  // The same pointer shows that the row was moved and not built again; a new cell would lose a
  // name edit in progress.
  EXPECT_EQ(panel->tableView()->cellAtRow(2), ada);
  EXPECT_EQ(searchMenus, 1);

  // A speaker created for a range comes in at its place with its name selected for typing.
  const QBSpeakerPtr added = speakers->createNewSpeaker();
  added->setRangeCount(1);
  // The pending speaker tells the refresh which row is to take the focus.
  speakers->setPendingNewSpeaker(added);
  // Set up before the refresh, so the signal is caught whether it comes at once or later.
  QSignalSpy focused(panel, &QBSpeakersViewController::newSpeakerRowFocused);
  panel->refreshSpeakersWithAnimation();
  // The focus may arrive only after the refresh has returned, so the events are run until the
  // signal is seen.
  ASSERT_TRUE(testsupport::waitUntil([&] { return focused.count() == 1; }));
  QBTableCellViewSpeaker* cell = panel->tableView()->cellAtRow(panel->model()->rowOf(added));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->nameField()->hasFocus());
  // With the whole name selected, the first key typed replaces the default name.
  EXPECT_EQ(cell->nameField()->selectedText(), added->name());
  // Taken once and then cleared, or the next refresh would pull the focus back to this row.
  EXPECT_FALSE(speakers->pendingNewSpeaker());
  EXPECT_EQ(panel->tableView()->rowCount(), 4);
}

TEST_F(SpeakersPanelWidgetTest, CellsFollowTheirSpeakersThroughASwapADeletionAndAnAddition) {
  auto cellOf = [&](const QString& name) { return row(name); };
  QBTableCellViewSpeaker* ada = cellOf("Ada");
  QBTableCellViewSpeaker* bob = cellOf("Bob");
  // Bob renamed to Aaron passes Ada: the two rows change places and keep their cells.
  byName["Bob"]->setName("Aaron");
  // The name was set on the speaker directly, so nothing but this refresh can bring the rows in
  // line.
  panel->refreshSpeakersWithAnimation();
  EXPECT_EQ(rowNames(), (QStringList{"Aaron", "Ada", "Cy"}));
  EXPECT_EQ(panel->tableView()->cellAtRow(0), bob);
  EXPECT_EQ(panel->tableView()->cellAtRow(1), ada);

  // Cy deleted and Dee added in one change: Cy's row goes, Dee's comes, the others stay.
  speakers->deleteSpeaker(byName["Cy"]);
  // Dee goes straight into the state without the controller, so her colour and count are given
  // here by hand.
  auto dee = std::make_shared<QBSpeaker>();
  dee->setUuid("DEE");
  dee->setName("Dee");
  dee->setColor("green");
  dee->setRangeCount(2);
  SpeakerSet live = *state.speakers();
  live.insert(dee);
  state.setSpeakers(live);
  // Three rows before and three after: the change cannot be found by counting and has to be read
  // from the speakers themselves.
  panel->refreshSpeakersWithAnimation();
  EXPECT_EQ(rowNames(), (QStringList{"Aaron", "Ada", "Dee"}));
  // Rows that neither came nor went keep their cells, even with a removal and an insertion in the
  // same refresh.
  EXPECT_EQ(panel->tableView()->cellAtRow(0), bob);
  EXPECT_EQ(panel->tableView()->cellAtRow(1), ada);
  EXPECT_EQ(panel->tableView()->cellAtRow(2)->rangeCountDisplay()->text(), "2");
  EXPECT_EQ(panel->captionsVisibilityPopUp()->text(), "All Speakers");
  EXPECT_EQ(panel->visibilityMenu()->actions().size(), 5) << "All Speakers, a separator, three speakers";
}

TEST_F(SpeakersPanelWidgetTest, AViewingComputerEditsNoSpeaker) {
  // Setting the state is enough; the rows must lock without a refresh being asked for.
  state.setIsViewingOnly(true);
  for (const QString name : {"Ada", "Bob", "Cy"}) {
    EXPECT_TRUE(row(name)->nameField()->isReadOnly()) << name.toStdString();
    EXPECT_FALSE(row(name)->colorButton()->isEnabled()) << name.toStdString();
  }
  // Word editing ending does not turn them on, and the operations refuse by themselves.
  panel->allowEditing(true);
  // View-only outranks allowEditing(true), which in an editable file would open even the gray row.
  EXPECT_TRUE(row("Ada")->nameField()->isReadOnly());
  // These calls go past the disabled widgets straight to the controller, so they show that the
  // refusal does not rest on the rows alone. Nothing may reach the undo stack either.
  speakers->editSpeakerNameFinish(byName["Ada"], "Anna");
  speakers->changeSpeakerToColorName(byName["Ada"], "green");
  EXPECT_EQ(byName["Ada"]->name(), "Ada");
  EXPECT_EQ(byName["Ada"]->color(), "blue");
  EXPECT_EQ(undo.undoCount(), 0u);
  state.setIsViewingOnly(false);
  // Leaving view-only applies each row's own rule, so Ada's row opens and Cy's stays fixed.
  EXPECT_FALSE(row("Ada")->nameField()->isReadOnly());
  EXPECT_TRUE(row("Cy")->nameField()->isReadOnly()) << "the gray rule holds again";
}

TEST_F(SpeakersPanelWidgetTest, TheColourPopoverRecoloursTheRowsSpeaker) {
  row("Ada")->colorButton()->click();
  ASSERT_TRUE(panel->colorPopover());
  // The popover belongs to the panel, not to a row, so it has to remember whose button opened it.
  EXPECT_EQ(panel->popoverSpeaker(), byName["Ada"]);
  auto* colors = panel->colorPopover()->findChild<QBSpeakerColorViewController*>();
  ASSERT_TRUE(colors);
  EXPECT_FALSE(testsupport::saveScreenshot(&window, {panel->colorPopover()}, "speakers_panel_color_popover").isEmpty());
  colors->button(5)->click();
  // The expected name comes from the tag's own lookup, so the test holds for whatever colour
  // swatch 5 stands for.
  EXPECT_EQ(byName["Ada"]->color(), speakerrename::colorNameForSwatchTag(5));
  EXPECT_EQ(undo.undoActionName(), "Speaker Color");
  // Closing may take a few turns of the event loop, so the test waits for the pointer to become
  // empty.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !panel->colorPopover(); })) << "a choice closes the popover";
}

TEST_F(SpeakersPanelWidgetTest, KeysInTheTableGoOnToThePanel) {
  struct Watcher : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) ++keys;
      // False lets the event go on, so the watcher counts without changing what the panel does.
      return false;
    }
  } watcher;
  panel->installEventFilter(&watcher);
  // Qt passes a key event to the parent only when the widget ignores it. Each of the three presses
  // must therefore be left alone by the table, even the arrow it could use to change its
  // selection; the releases are not counted.
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_A, Qt::Key_Space}) QTest::keyClick(panel->tableView(), key);
  EXPECT_EQ(watcher.keys, 3);
}

TEST_F(SpeakersPanelWidgetTest, CaptionPopUpsItemsTitlesEnablingAndHeights) {
  QComboBox* mode = panel->captionsSpeakerModePopUp();
  QStringList items;
  // Separators are items without data, and are shown here as "-". The two titles that begin with a
  // dash are real choices and have data.
  for (int i = 0; i < mode->count(); ++i) items << (mode->itemData(i).isValid() ? mode->itemText(i) : QString("-"));
  EXPECT_EQ(items, (QStringList{"None", "-", "- (without space)", "- (with space)", "-", "Name:", "NAME:", "[Name]",
                                "[NAME]", ">> NAME:"}));
  EXPECT_EQ(mode->currentData().toString(), "name");
  QComboBox* lyrics = panel->captionsLyricsFormatPopUp();
  ASSERT_EQ(lyrics->count(), 4);
  EXPECT_EQ(lyrics->currentData().toString(), "single");

  // Heights: 0 outside captions mode, 116 for closed captions, 88 for open ones (no lyrics row).
  EXPECT_EQ(panel->containerCaptionsHeight(), 0);
  // The height follows the state's mode by itself, with no call to the panel.
  state.setCurrentMode(QBViewingModeCaptions);
  EXPECT_EQ(panel->containerCaptionsHeight(), 116);
  // Asks whether the row would show if the panel did, so the answer does not depend on the window.
  EXPECT_TRUE(lyrics->isVisibleTo(panel));
  EXPECT_FALSE(testsupport::saveScreenshot(&window, "speakers_panel_closed_captions").isEmpty());
  openCaptions = true;
  // Whether the captions are open is only known by asking the service, so the panel has to be told
  // to look again: the lyrics row goes and 116 becomes 88.
  panel->refreshSpeakerModePopUpForCurrentFile();
  EXPECT_EQ(panel->containerCaptionsHeight(), 88);
  EXPECT_FALSE(lyrics->isVisibleTo(panel));
  EXPECT_FALSE(testsupport::saveScreenshot(&window, "speakers_panel_open_captions").isEmpty());
  state.setCurrentMode(QBViewingModeTranscript);
  EXPECT_EQ(panel->containerCaptionsHeight(), 0);

  // Enabling: "none" greys only the pull-down; playing, view-only or an open caption editor
  // popover greys all three, labels with them.
  struct Case {
    QString mode;
    double rate;
    bool viewingOnly, popoverOpen;
    bool modeOn, visibilityOn, lyricsOn;
  };
  for (const Case& c : {Case{"name", 0, false, false, true, true, true}, Case{"none", 0, false, false, true, false, true},
                        Case{"", 0, false, false, true, false, true}, Case{"name", 1, false, false, false, false, false},
                        Case{"name", 0, true, false, false, false, false}, Case{"name", 0, false, true, false, false, false}}) {
    // All four inputs are set for each case, so nothing is left over from the one before. The
    // update then reads them together, as the rate comes from a service that sends no notice.
    file->setCaptionsSpeakerMode(c.mode);
    rate = c.rate;
    state.setIsViewingOnly(c.viewingOnly);
    state.setCaptionEditorPopoverOpen(c.popoverOpen);
    panel->updateSpeakerPopupsEnabledState();
    // Names the failing case by its inputs, as the mode alone appears several times.
    const std::string what = c.mode.toStdString() + " " + std::to_string(c.rate) + " " + std::to_string(c.viewingOnly) +
                             std::to_string(c.popoverOpen);
    EXPECT_EQ(mode->isEnabled(), c.modeOn) << what;
    EXPECT_EQ(panel->captionsSpeakerModeLabel()->isEnabled(), c.modeOn) << what;
    EXPECT_EQ(panel->captionsVisibilityPopUp()->isEnabled(), c.visibilityOn) << what;
    EXPECT_EQ(panel->captionsVisibilityLabel()->isEnabled(), c.visibilityOn) << what;
    EXPECT_EQ(lyrics->isEnabled(), c.lyricsOn) << what;
  }
  // Brings back an editable file with a stopped player before the choices below are made.
  file->setCaptionsSpeakerMode("name");
  rate = 0;
  state.setIsViewingOnly(false);
  state.setCaptionEditorPopoverOpen(false);

  // A choice goes to caption editing; the rows' names are shown again.
  mode->setCurrentIndex(mode->findData("nameUpper"));
  // Setting the index in code does not send activated(), which Qt keeps for a choice made by the
  // user, so the test sends it.
  emit mode->activated(mode->currentIndex());
  EXPECT_EQ(modes, QStringList{"nameUpper"});
  // The way names are written in the transcript rows depends on the mode, so one choice asks for
  // one reload of them.
  EXPECT_EQ(rowNameReloads, 1);
  lyrics->setCurrentIndex(lyrics->findData("doubleItalic"));
  emit lyrics->activated(lyrics->currentIndex());
  EXPECT_EQ(formats, QStringList{"doubleItalic"});
}

TEST_F(SpeakersPanelWidgetTest, TheVisibilityPullDownListsTheSpeakersAndCountsTheShownOnes) {
  QPushButton* pullDown = panel->captionsVisibilityPopUp();
  EXPECT_EQ(pullDown->text(), "All Speakers");
  QStringList titles;
  // The order matters to the test, which later picks the actions by index: 0 is All Speakers, 1
  // the separator, 2 Ada, 3 Bob and 4 Cy.
  for (QAction* a : panel->visibilityMenu()->actions()) titles << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(titles, (QStringList{"All Speakers", "-", "Ada", "Bob", "Cy"}));

  byName["Bob"]->setHideInCaptions(true);
  // The flag was set on the speaker directly, so the menu is rebuilt by hand to take it in.
  panel->buildVisibilityMenu();
  EXPECT_EQ(pullDown->text(), "2 of 3 Speakers");
  // Fetched after the rebuild, since the actions listed before it may be gone.
  QList<QAction*> actions = panel->visibilityMenu()->actions();
  EXPECT_TRUE(actions[2]->isChecked());
  EXPECT_FALSE(actions[3]->isChecked());
  // Each speaker's item asks for the opposite of what he has now: Ada is shown, so hidden is true;
  // Bob is hidden, so it is false.
  actions[2]->trigger();
  actions[3]->trigger();
  actions[0]->trigger();
  // All Speakers goes to its own service and adds no entry here, which is why three triggers give
  // two.
  ASSERT_EQ(visibility.size(), 2u);
  EXPECT_EQ(visibility[0], std::make_pair(byName["Ada"], true));
  EXPECT_EQ(visibility[1], std::make_pair(byName["Bob"], false));
  EXPECT_EQ(showAll, 1);
}

// ---- The transcript's speaker row ----

class SpeakerRowWidgetTest : public SpeakersPanelWidgetTest {
 protected:
  void SetUp() override {
    // Must come first, as it fills byName and the controller that the range and the popup below
    // use.
    SpeakersPanelWidgetTest::SetUp();
    range = std::make_shared<QBSpeakerRange>();
    range->setUuid("R0");
    range->setSpeaker(byName["Ada"]);
    state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{range});
    // The parent stands in for the table: events the cell does not take go on to it, and it
    // deletes the cell.
    cell = new QBTableCellViewSpeakerRange(&row_);
    // An odd width, so that rounding shows: the middle of 1001 is taken as 500.
    cell->resize(1001, 25);
    row_.resize(1001, 25);
    // Built by hand with one title, so the drawing tests do not depend on how the controller fills
    // the menu.
    SpeakersController::SpeakerRangePopup popup;
    popup.titles = {"Ada"};
    popup.selected = 0;
    popup.color = speakers->colorForColorName("blue");
    cell->configure(range, popup, 14, 25);
    // A child counts as visible only when its parents are shown, and the delete button's tests ask
    // for just that.
    row_.show();
  }
  QWidget row_;
  QBSpeakerRangePtr range;
  QBTableCellViewSpeakerRange* cell = nullptr;
};

TEST_F(SpeakerRowWidgetTest, TheTabRunsPastTheNameAndTheArrows) {
  struct Case {
    double lineHeight;
    float ih, iw;
  };
  // The icon's size depends on the line height: 25 gives 19 by 15 and 22 gives 17 by 13. Width
  // 1001 and name width 40 stay the same.
  for (const Case c : {Case{25, 19, 15}, Case{22, 17, 13}}) {
    const speakerrowgeometry::Tab tab = speakerrowgeometry::tabForRow(1001, c.lineHeight, c.lineHeight, 40);
    EXPECT_EQ(tab.iconHeight, c.ih);
    EXPECT_EQ(tab.iconWidth, c.iw);
  }
  const speakerrowgeometry::Tab tab = cell->drawnTab();
  // Measured with the pop-up's own font and rounded up to whole pixels, as the drawn tab must be
  // to match exactly.
  const double nameWidth = std::ceil(QFontMetricsF(cell->popup()->font()).horizontalAdvance("Ada"));
  // The band reaches 240 to each side of the middle, so it starts at 260.
  EXPECT_EQ(tab.left, 500 - 240);
  // The name, a gap of 8 and the icon's width of 15 follow one another. A name 24 wide would put
  // the right edge at 260 + 24 + 8 + 15 = 307.
  EXPECT_EQ(tab.right, float(500 - 240 + nameWidth + 8 + 15));

  QImage image(cell->size(), QImage::Format_ARGB32);
  // White is the marker for a spot that nothing has painted.
  image.fill(Qt::white);
  cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const QColor blue = toQColor(*speakers->colorForColorName("blue"));
  EXPECT_EQ(QColor(image.pixel(int(tab.left) + 6, 20)), blue) << "the tab";
  EXPECT_EQ(QColor(image.pixel(int(tab.right) + 2, 20)), QBTableCellViewSpeakerRange::bandColor()) << "past the tab";
  // The rule is a thin line at the top: it colours the pixel at height 1 past the tab, while at
  // height 3 the band is back.
  EXPECT_EQ(QColor(image.pixel(int(tab.right) + 40, 1)), blue) << "the rule";
  EXPECT_EQ(QColor(image.pixel(int(tab.right) + 40, 3)), QBTableCellViewSpeakerRange::bandColor());
  // The band covers columns 260 to 739, so this is its last one.
  EXPECT_EQ(QColor(image.pixel(500 + 239, 1)), blue) << "the rule runs to the band's end";

  // A range without a speaker draws neither tab nor rule.
  range->setSpeaker(nullptr);
  // Cleared so that blue from the first drawing cannot be read again. The cell is not configured
  // anew: it must look at the range's speaker when it paints.
  image.fill(Qt::white);
  cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(QColor(image.pixel(int(tab.left) + 6, 20)), QBTableCellViewSpeakerRange::bandColor());
}

TEST_F(SpeakerRowWidgetTest, TheDeleteButtonFadesOnTheClockAndReportsEachFade) {
  VirtualClock clock(0);
  // The fades must run on this clock before the first one starts, so that advance() alone decides
  // how far they are.
  clock.driveAnimations();
  QSignalSpy ends(cell, &QBTableCellViewSpeakerRange::deleteButtonFadeFinished);
  EXPECT_FALSE(cell->deleteButton()->isVisible());
  EXPECT_EQ(cell->deleteButton()->toolTip(), "Delete speaker range");

  cell->showDeleteSpeakerRangeButton(4);
  EXPECT_TRUE(cell->deleteButton()->isVisible());
  // Visible from the start of the fade but fully transparent, so the opacity has to be checked
  // along with the visibility.
  EXPECT_EQ(cell->deleteButtonOpacity(), 0);
  // A fade lasts 300, so 150 is half way and another 150 ends it.
  clock.advance(150);
  EXPECT_GT(cell->deleteButtonOpacity(), 0);
  EXPECT_LT(cell->deleteButtonOpacity(), 1);
  clock.advance(150);
  EXPECT_EQ(cell->deleteButtonOpacity(), 1);
  ASSERT_EQ(ends.count(), 1);
  // The signal hands back the number given to the call and whether it was a fade in, which lets
  // the receiver tell the ends apart.
  EXPECT_EQ(ends.at(0), (QList<QVariant>{qint64(4), true}));

  // A fade out overtaken by a fade in: the first end leaves the button to the second fade.
  cell->hideDeleteSpeakerRangeButton(4);
  clock.advance(100);
  // The fade out began at 300 on the clock and this fade in begins at 400. The first ends at 600
  // and reports false, while the second has run for 200 of its 300 and ends at 700.
  cell->showDeleteSpeakerRangeButton(4);
  clock.advance(200);
  EXPECT_EQ(ends.count(), 2);
  EXPECT_EQ(ends.at(1), (QList<QVariant>{qint64(4), false}));
  // An end that set the opacity to 0 or hid the button here would cut off the fade in that is
  // still running.
  EXPECT_GT(cell->deleteButtonOpacity(), 0) << "the overtaken fade out left the opacity to the fade in";
  clock.advance(100);
  EXPECT_EQ(cell->deleteButtonOpacity(), 1);

  std::vector<QBSpeakerRangePtr> pressed;
  QObject::connect(cell, &QBTableCellViewSpeakerRange::deleteSpeakerRangePressed, cell,
          [&](const QBSpeakerRangePtr& r) { pressed.push_back(r); });
  cell->deleteButton()->click();
  EXPECT_EQ(pressed, std::vector<QBSpeakerRangePtr>{range});

  // Hides at once, without waiting for the clock.
  cell->hideDeleteSpeakerRangeButtonNow();
  EXPECT_FALSE(cell->deleteButton()->isVisible());
  // The cell is taken for reuse right at the start of a fade, so the fade must not leave its
  // button on the next row.
  cell->showDeleteSpeakerRangeButton(4);
  cell->prepareForReuse();
  EXPECT_FALSE(cell->deleteButton()->isVisible()) << "a reused cell starts without a button";
}

TEST_F(SpeakerRowWidgetTest, PressesAndDragsOnTheRowStopThere) {
  struct Watcher : QObject {
    int mouse = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove) ++mouse;
      return false;
    }
  } watcher;
  // Qt gives a move without a button only to widgets that track the mouse, also when it is passed
  // up from a child. Without this the hover below would not reach the watcher.
  row_.setMouseTracking(true);
  row_.installEventFilter(&watcher);
  // The point is within the band, which runs from 260 to 739, and to the right of the tab.
  const QPoint inBand(700, 12);
  QTest::mousePress(cell, Qt::LeftButton, {}, inBand);
  // Made by hand to look like a real drag: no button causes the move, but the left one is held.
  QMouseEvent drag(QEvent::MouseMove, inBand + QPoint(5, 0), cell->mapToGlobal(inBand + QPoint(5, 0)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cell, &drag);
  // Neither the press nor the drag may be ignored by the cell, since Qt would then pass it on to
  // the parent.
  EXPECT_EQ(watcher.mouse, 0);
  // A move without a button goes on to the table, which shows the row's delete button.
  QMouseEvent hover(QEvent::MouseMove, inBand, cell->mapToGlobal(inBand), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(cell, &hover);
  EXPECT_EQ(watcher.mouse, 1);
  // Ends the press from above, so no button is left held after the test.
  QTest::mouseRelease(cell, Qt::LeftButton, {}, inBand);
}

TEST_F(SpeakerRowWidgetTest, TheHideNameToggleIsRetitledAndThePopUpKeepsTheName) {
  state.setCurrentMode(QBViewingModeCaptions);
  // The popup takes its speakers from the controller's list, which has to be built first.
  speakers->buildSpeakersList();
  cell->configure(range, speakers->buildSpeakerRangePopupForDataRow(0, false), 14, 25);
  ASSERT_TRUE(cell->speakerMenu());
  QAction* toggle = nullptr;
  // Found by its tag, because the title is what changes.
  for (QAction* a : cell->speakerMenu()->actions())
    if (a->data().toInt() == speakermenus::kTagHideInCaptions) toggle = a;
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->text(), "Hide Speaker Name for This Range");
  // Caption editing's part (step one) flips the range's flag.
  std::vector<int> tags;
  // The flag must be flipped within the signal. The cell gives the item its new title from the
  // range once the receivers are done, so a delayed flip would leave the old title.
  QObject::connect(cell, &QBTableCellViewSpeakerRange::speakerMenuItemChosen, cell,
          [&](const QBSpeakerRangePtr& r, int tag, const QBSpeakerPtr&) {
            tags.push_back(tag);
            r->setHideInCaptions(!r->hideInCaptions());
          });
  toggle->trigger();
  EXPECT_EQ(tags, std::vector<int>{speakermenus::kTagHideInCaptions});
  EXPECT_EQ(toggle->text(), "Show Speaker Name for This Range");
  // A toggle is not a choice of speaker, so the pop-up goes on showing the name instead of the
  // chosen item.
  EXPECT_EQ(cell->popup()->currentText(), "Ada");
  // The same action is used again, which holds only as long as the first choice retitles it
  // instead of building a new menu.
  toggle->trigger();
  EXPECT_EQ(toggle->text(), "Hide Speaker Name for This Range");
}

}  // namespace
