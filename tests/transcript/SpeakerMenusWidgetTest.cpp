// The speaker menus as the user sees them: a row's speaker menu (its items, the selected speaker,
// the merge submenu, picks and closing, the disabled pop-up of a file only viewed) and the add
// button's menu with Alt held; with screenshots of each.
#include "widgets/SharedViews.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "transcript/QBAddOrInsertSpeakerRangeMenu.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakersController.h"
#include "SpeakersWidgetState.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens a real row cell and real pop-up menus in a shown window, over a state with three speakers
// and three ranges. A test calls configure for its row before it uses the cell's menu, since the
// menu's content is set there.
class SpeakerMenusWidgetTest : public ::testing::Test, protected SpeakersWidgetState {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The name Bob %1 would come out altered if a title holding it were passed through another
    // QString::arg, so the expected titles below check that as well.
    setUpSpeakers({{"ADA", "Ada Lovelace", "blue"}, {"BOB", "Bob %1", "orange"}, {"CY", "Cy", "green"}});
    // Ada's range, the pending range split from it, and Bob's.
    std::vector<QBSpeakerRangePtr> ranges;
    for (const auto& [uuid, who, start] : std::vector<std::tuple<QString, QString, qint64>>{
             {"R0", "Ada Lovelace", 0}, {"R1", "Ada Lovelace", 3000}, {"R2", "Bob %1", 6000}}) {
      auto r = std::make_shared<QBSpeakerRange>();
      r->setUuid(uuid);
      // The lookup goes by full name, not by uuid, so the names in this table must match those
      // given to setUpSpeakers.
      r->setSpeaker(byName[who]);
      r->setStart(start);
      ranges.push_back(r);
    }
    state.setSpeakerRanges(ranges);
    speakers->buildSpeakersList();

    window.resize(620, 120);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    // The window is the cell's parent and deletes it, so the raw pointer needs no delete of its
    // own.
    cell = new QBTableCellViewSpeakerRange(&window);
    cell->setGeometry(0, 40, 620, 26);
    window.show();
  }

  void configure(qint64 index) { cell->configure(state.speakerRanges()->at(size_t(index)), speakers->buildSpeakerRangePopupForDataRow(index, false), 14); }

  // Separators become "-", so comparing the list checks how the items are grouped as well as their
  // order.
  QStringList menuTitles(QMenu* menu) const {
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QString("-") : action->text());
    return titles;
  }

  QWidget window;
  QBTableCellViewSpeakerRange* cell = nullptr;
};

TEST_F(SpeakerMenusWidgetTest, PendingRangeMenuInCaptionsModeWithItsMergeSubmenu) {
  state.setCurrentMode(QBViewingModeCaptions);
  // Mode and pending range are set before configure, because the menu is built from the state at
  // that moment.
  state.setPendingNewSpeakerRange(state.speakerRanges()->at(1));
  configure(1);
  EXPECT_EQ(cell->popup()->currentText(), "Ada Lovelace");
  cell->openSpeakerMenu();
  QMenu* menu = cell->speakerMenu();
  ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
  // With three ranges, two before index 1 is -1 and two after it is 3. Both lie outside 0 to 2, so
  // no item offers a previous or next speaker.
  EXPECT_EQ(menuTitles(menu), (QStringList{"New Speaker", "-", "Lyrics", "-", "Merge Ada Lovelace into…", "-",
                                           "Ada Lovelace", "Bob %1", "Cy", "-", "Hide Speaker Name for This Range"}))
      << "pending at index 1: no range two before, none two after";
  // Separators count as actions, which puts Ada at index 6 and Bob at 7.
  EXPECT_TRUE(menu->actions().at(6)->isChecked());
  EXPECT_FALSE(menu->actions().at(7)->isChecked());
  testsupport::saveScreenshot(&window, {menu}, "speaker-menu-pending-captions");

  QAction* merge = menu->actions().at(4);
  ASSERT_TRUE(merge->menu());
  QMenu* targets = merge->menu();
  // Ada is left out, as she is the speaker being merged.
  EXPECT_EQ(menuTitles(targets), (QStringList{"Bob %1", "Cy"}));
  menu->setActiveAction(merge);
  // The submenu is opened by hand beside its item; popup takes global coordinates, hence the
  // mapping from the menu's own.
  targets->popup(menu->mapToGlobal(menu->actionGeometry(merge).topRight()));
  ASSERT_TRUE(testsupport::waitUntil([&] { return targets->isVisible(); }));
  testsupport::saveScreenshot(&window, {menu, targets}, "speaker-menu-merge-submenu");

  // A pick tells which item it was and for which speaker; closing the menu is reported too.
  QSignalSpy chosen(cell, &QBTableCellViewSpeakerRange::speakerMenuItemChosen);
  QSignalSpy closed(cell, &QBTableCellViewSpeakerRange::speakerMenuClosed);
  // trigger() picks Cy without a mouse click and closes nothing, so both menus are hidden by hand
  // below.
  targets->actions().at(1)->trigger();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(1).toInt(), speakermenus::kTagMerge);
  EXPECT_EQ(chosen.at(0).at(2).value<QBSpeakerPtr>(), byName["Cy"]);
  targets->hide();
  menu->hide();
  // Two menus were hidden but one closing is reported: hiding the submenu does not count as
  // closing the speaker menu.
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(SpeakerMenusWidgetTest, ClickOpensTheMenuUnlessTheFileIsOnlyViewed) {
  configure(2);
  QTest::mouseClick(cell->popup(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return cell->speakerMenu()->isVisible(); }));
  EXPECT_EQ(menuTitles(cell->speakerMenu()).last(), "Cy") << "no hide item outside captions mode";
  cell->speakerMenu()->hide();

  state.setIsViewingOnly(true);
  // A changed view-only flag reaches the cell only through a new pop-up description, so the row is
  // configured again.
  configure(2);
  EXPECT_FALSE(cell->popup()->isEnabled());
  QTest::mouseClick(cell->popup(), Qt::LeftButton);
  cell->openSpeakerMenu();
  // An opening that was merely queued would happen here, so the check below would catch it too.
  QCoreApplication::processEvents();
  EXPECT_FALSE(cell->speakerMenu()->isVisible());

  // An index beyond the ranges leaves the menu as it was.
  state.setIsViewingOnly(false);
  const QStringList before = menuTitles(cell->speakerMenu());
  // The range passed is a valid one; just the row is wrong, 7 where 0 to 2 exist.
  cell->configure(state.speakerRanges()->at(2), speakers->buildSpeakerRangePopupForDataRow(7, false), 14);
  EXPECT_EQ(menuTitles(cell->speakerMenu()), before);
}

TEST_F(SpeakerMenusWidgetTest, AddOrInsertMenuShowsTheAlternatesWhileAltIsHeld) {
  configure(2);
  std::vector<int> picked;
  // With true the menu also gets the items for the previous speaker, which stay hidden until Alt
  // is held.
  QBAddOrInsertSpeakerRangeMenu menu(speakermenus::addOrInsertMenuItems(true), [&](int tag) { picked.push_back(tag); },
                                     &window);
  auto visibleTitles = [&] {
    QStringList titles;
    for (QAction* action : menu.actions())
      if (action->isVisible()) titles << action->text() + "\t" + action->shortcut().toString();
    return titles;
  };
  menu.popup(window.mapToGlobal(QPoint(300, 10)));
  ASSERT_TRUE(testsupport::waitUntil([&] { return menu.isVisible(); }));
  EXPECT_EQ(visibleTitles(), (QStringList{"Add Speaker Range\tCtrl+Return", "Insert Speaker Range\tCtrl+Shift+Return"}))
      << visibleTitles().join("|").toStdString();
  // The key is sent to the menu itself, and the titles are compared right after it, without
  // waiting.
  QTest::keyPress(&menu, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(visibleTitles(), (QStringList{"Add Speaker Range with Previous Speaker\tCtrl+Alt+Return",
                                          "Insert Speaker Range with Previous Speaker\tCtrl+Alt+Shift+Return"}))
      << visibleTitles().join("|").toStdString();
  testsupport::saveScreenshot(&window, {&menu}, "add-or-insert-menu-alt");
  // The index counts hidden actions too. The action at index 1 carries tag 2, adding with the
  // previous speaker, and Alt is still down when it is triggered.
  menu.actions().at(1)->trigger();
  EXPECT_EQ(picked, std::vector<int>{2});
  QTest::keyRelease(&menu, Qt::Key_Alt);
  EXPECT_FALSE(menu.altHeld());
}

}  // namespace
