/*
 * Runs the search panel as a visible widget with the real search controller and state, and a fake
 * player and transcript around them. Text typed in the field or a speaker picked in the menu leads
 * to results in the table, and the tests move a virtual clock on before they read them. The fake
 * writes each call down as a string and holds a seek's completion until a test runs it. The last
 * test checks the painted result in a screenshot.
 */
#include "SearchTranscript.h"

#include "widgets/SharedViews.h"
#include "state/AppState.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"
#include "transcript/QBScrollAnimation.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/QBTranscriptCells.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using searchtest::FakeSearchNeighbours;
using searchtest::Transcript;

namespace {

class SearchPanelWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counting words from 0, "boat" is word 3, 12, 18 and 24: one in the first turn, two in the
    // second and one in the third. The row counts below rest on this, four for any speaker and two
    // for Speaker 2.
    t.turn(0, "Intro. The first boat sailed off today with the crew.")
        .turn(1, "A second boat came in at noon, the boat was red.")
        .turn(0, "Then a third boat left again for the bay. Bye now");
    state.setWords(t.words);
    state.setBrandColor(QBColor{0.18, 0.5, 0.92, 1});
    state.setDimmedTextColor(QBColor{0.6, 0.6, 0.6, 1});
    search.setNeighbours(&n);
    panel.setController(&search);
    panel.resize(400, 260);
    panel.show();
    panel.activateWindow();
    // Key clicks need a focused field and focus needs an active window. A fatal failure in SetUp
    // keeps the test body from running.
    ASSERT_TRUE(testsupport::waitUntil([this] { return panel.isActiveWindow(); }));
    search.resetSearchPanel();
    clock.advance(0);
  }
  // Clears the field first so each call is a new query, and then advances the clock by nothing so
  // that work already due runs before the checks.
  void type(const QString& text) {
    panel.searchField()->setFocus();
    panel.searchField()->clear();
    QTest::keyClicks(panel.searchField(), text);
    clock.advance(0);
  }
  // The rectangle is in the viewport's coordinates, which is why clicks go to the viewport and not
  // to the table view.
  QRect rowRect(int row, int column = 1) const {
    QAbstractItemModel* model = panel.tableView()->model();
    return panel.tableView()->visualRect(model->index(row, column));
  }

  // The order matters: the fake keeps a reference to the transcript, and the panel and controller
  // are given pointers to the members above them. The panel comes last and so is destroyed first.
  VirtualClock clock{0};
  Transcript t;
  AppState state;
  FakeSearchNeighbours n{t};
  TranscriptSearchController search{state};
  QBSearchViewController panel;
};

TEST_F(SearchPanelWidgetTest, TypingListsResultsInRowsStepping25) {
  // One character is under the minimum of two, so the panel shows the hint in place of results.
  type("b");
  EXPECT_TRUE(panel.noResultsDisplay()->isVisible());
  EXPECT_EQ(panel.noResultsMessage()->text(), QStringLiteral("Minimum 2 characters required"));
  type("boat");
  EXPECT_FALSE(panel.noResultsDisplay()->isVisible());
  QAbstractItemModel* model = panel.tableView()->model();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Speaker 2"));
  // The second match is word 12; its row shows words 10 to 14, two on each side.
  EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("A second boat came in"));
  for (int row = 0; row < 4; ++row) EXPECT_EQ(rowRect(row).top(), row * 25) << row;
  // A speaker without a name shows as unknown.
  t.speakers[1]->setName(QString());
  // Nothing is typed and the clock is not moved after the rename, so the model has to read the
  // speaker's name when asked.
  EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Unknown Speaker"));
  type("zebra");
  EXPECT_TRUE(panel.noResultsDisplay()->isVisible());
  EXPECT_EQ(panel.noResultsMessage()->text(), QStringLiteral("No search results"));
}

TEST_F(SearchPanelWidgetTest, SpeakerMenuFiltersAndColoursTheHeader) {
  QComboBox* popup = panel.speakerPopUpButton();
  ASSERT_EQ(popup->count(), 4);
  EXPECT_EQ(popup->itemText(0), QStringLiteral("Any Speaker"));
  EXPECT_EQ(popup->itemData(0).toInt(), 0);
  EXPECT_EQ(popup->itemText(3), QStringLiteral("Speaker 2"));
  EXPECT_EQ(popup->itemData(3).toInt(), -1);
  type("boat");
  // Sends the signal a user's pick would send, without opening the popup. It does not change the
  // combo box's current index.
  emit popup->activated(3);
  clock.advance(0);
  EXPECT_EQ(panel.tableView()->model()->rowCount(), 2);
  auto* header = panel.findChild<QBSpeakerNameBackground*>(QStringLiteral("searchSpeakerHeader"));
  ASSERT_NE(header, nullptr);
  // Speaker 2 has the colour name "c1", which the fake turns into pure red.
  EXPECT_EQ(header->backgroundColor(), QColor(255, 0, 0));
  emit popup->activated(0);
  clock.advance(0);
  EXPECT_EQ(panel.tableView()->model()->rowCount(), 4);
}

TEST_F(SearchPanelWidgetTest, ReturnPlaysTheFirstResultAndAClickOnTheSelectedRowLocatesAgain) {
  type("boat");
  QTest::keyClick(panel.searchField(), Qt::Key_Return);
  clock.advance(0);
  EXPECT_EQ(panel.selectedRow(), 0);
  EXPECT_TRUE(panel.tableView()->hasFocus());
  const QString seekFirst = QStringLiteral("seek %1").arg(search.searchResults()[0]->startTime);
  EXPECT_EQ(n.calls.count(seekFirst), 1);
  // Completes the held seek as successful; playback is expected after that. The 0 in "play 0" is
  // the false passed for scrolling to the grid.
  n.pendingSeek(true);
  EXPECT_TRUE(n.calls.contains(QStringLiteral("play 0")));

  EXPECT_FALSE(panel.validateFindPanelAction(3));
  EXPECT_TRUE(panel.validateFindPanelAction(2));
  // A click on the row already selected seeks there again, once.
  QTest::mouseClick(panel.tableView()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
  // One seek came from Return and one from this click. The click leaves the selection as it was,
  // so a reaction to selection changes alone would miss it.
  EXPECT_EQ(n.calls.count(seekFirst), 2);
  QTest::mouseClick(panel.tableView()->viewport(), Qt::LeftButton, {}, rowRect(2).center());
  EXPECT_EQ(panel.selectedRow(), 2);
  EXPECT_EQ(n.calls.last(), QStringLiteral("seek %1").arg(search.searchResults()[2]->startTime));
}

TEST_F(SearchPanelWidgetTest, ScreenshotWithFilterBoldMatchesAndCurrentWord) {
  type("the");
  // Changing the index in code does not emit activated, so the signal follows by hand; the index
  // itself makes the popup show the choice in the screenshot.
  panel.speakerPopUpButton()->setCurrentIndex(2);
  emit panel.speakerPopUpButton()->activated(2);
  clock.advance(0);
  ASSERT_GE(panel.tableView()->model()->rowCount(), 2);
  // The words before the second result's "the" were heard; the rest not yet.
  const QBTranscriptSearchResult& r = *search.searchResults()[1];
  for (size_t i = 0; i < r.words.size(); ++i) r.words[i]->setStatus(i < 3 ? QBWordStatusHeard : QBWordStatusNotHeard);
  panel.selectRow(1);
  // 50 ms after its start lies within the word's 400 ms, so this word becomes the current one.
  search.highlightCurrentWordAtTime(r.words[1]->start() + 50);
  // One frame more than the whole scroll animation, so that the picture shows the table at rest.
  clock.advance(QBScrollAnimation::kDurationMs + QBScrollAnimation::kFrameMs);
  const QString path = testsupport::saveScreenshot(&panel, QStringLiteral("search_panel"));
  ASSERT_TRUE(QFileInfo::exists(path));
  QImage image(path);
  ASSERT_FALSE(image.isNull());
  // The current word is drawn in the brand colour somewhere in its row.
  const QRect row = rowRect(1).translated(panel.tableView()->viewport()->mapTo(&panel, QPoint(0, 0)));
  const qreal dpr = image.devicePixelRatio();
  bool brand = false;
  for (int y = row.top(); y < row.top() + 20 && !brand; ++y) {
    for (int x = row.left(); x < row.right() && !brand; ++x) {
      const QColor c = image.pixelColor(int(x * dpr), int(y * dpr));
      // The brand colour has red near 46 and blue near 235, and the limits leave room for smoothed
      // glyph edges. White fails on red, and the dimmed grey, 153 in each channel, fails on both.
      brand = c.blue() > 180 && c.red() < 120;
    }
  }
  EXPECT_TRUE(brand);
}

}  // namespace
