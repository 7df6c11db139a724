/*
 * Drives the transcript search controller without real widgets, player or timers. The fake panel
 * supplies the search text and records what it is told to show, the fake neighbours log playback
 * calls as strings, and the virtual clock decides when queued work runs. A search fills the
 * controller's results at once, but the panel receives them only after the clock is advanced, so
 * the tests advance it before reading the panel. Seeks stay pending until a test completes them by
 * hand.
 */
#include "SearchTranscript.h"

#include "state/AppState.h"
#include "platform/system/MainQueue.h"
#include "transcript/QBScrollAnimation.h"
#include "transcript/TranscriptSearchController.h"

#include <gtest/gtest.h>

#include <cmath>

using searchtest::FakeSearchNeighbours;
using searchtest::Transcript;

namespace {

// The panel's widgets, recording what the controller shows.
class FakePanel : public SearchPanelView {
 public:
  QString searchText() const override { return text; }
  void setSearchText(const QString& t) override { text = t; }
  bool isTypingInSearchField() const override { return typing; }
  void setNoResultsMessage(const QString& m) override { message = m; }
  void setNoResultsShown(bool s) override { messageShown = s; }
  void reloadResults(const std::vector<QBTranscriptSearchResultPtr>& r) override {
    shown = r;
    ++reloads;
  }
  void refreshRow(qint64 row) override { refreshed.push_back(row); }
  // Selecting only stores the row and raises no selection event. A test that plays a user's click
  // calls tableViewSelectionDidChange itself.
  qint64 selectedRow() const override { return selected; }
  void selectRow(qint64 row) override { selected = row; }
  void focusSearchField() override { focus = "field"; }
  void focusResults() override { focus = "results"; }
  void setSpeakerMenu(const std::vector<SpeakerMenuItem>& items, int chosen) override {
    menu = items;
    menuChosen = chosen;
  }
  void setHeaderColor(const QBColor& c) override { header = c; }
  double resultsVisibleTop() const override { return top; }
  double resultsViewHeight() const override { return height; }
  // The top moves along with the record, so the next resultsVisibleTop() reports the scrolled
  // position, as a real view would.
  void scrollResultsTo(double y) override {
    top = y;
    scrolls.push_back(y);
  }

  QString text;
  // True stands for a user still typing; the controller words its message for a one-letter text
  // differently once this is false.
  bool typing = true;
  QString message;
  bool messageShown = false;
  std::vector<QBTranscriptSearchResultPtr> shown;
  int reloads = 0;
  std::vector<qint64> refreshed;
  // -1 means that no row is selected.
  qint64 selected = -1;
  QString focus;
  std::vector<SpeakerMenuItem> menu;
  int menuChosen = -1;
  QBColor header;
  double top = 0;
  // Eight rows of 25 points, the row height the scroll tests reckon with.
  double height = 200;
  std::vector<double> scrolls;
};

class SearchControllerTest : public ::testing::Test {
 protected:
  // "boat" occurs once in each turn, so it gives three results, and exactly one of them belongs to
  // the second speaker.
  void SetUp() override {
    t.turn(0, "Intro. The first boat sailed off today.")
        .turn(1, "A second boat came in.")
        .turn(0, "Then a third boat left again. Bye now");
    state.setWords(t.words);
    state.setBrandColor(QBColor{0, 0.5, 1, 1});
    state.setDimmedTextColor(QBColor{0.5, 0.5, 0.5, 1});
    search.setView(&panel);
    search.setNeighbours(&n);
  }
  // Advancing by 0 runs the work queued for the next turn, which is what brings the results to the
  // panel. Call searchForString directly to look at the state before that.
  void type(const QString& text) {
    panel.text = text;
    search.searchForString();
    clock.advance(0);
  }

  // The clock is declared first, so it exists before the controller can queue anything and
  // outlives it.
  VirtualClock clock{0};
  Transcript t;
  AppState state;
  FakePanel panel;
  FakeSearchNeighbours n{t};
  TranscriptSearchController search{state};
};

TEST_F(SearchControllerTest, MessagesForShortTextsAndMisses) {
  struct Case {
    const char* text;
    bool typing;
    const char* message;
    bool shown;
    size_t results;
    bool resetsFocus;
  };
  // An empty text and a single letter count as misses, but the hint about the minimum length
  // appears only while typing. Once typing has ended, the single letter gives the ordinary message
  // and resets the focus.
  const Case cases[] = {
      {"", true, "No search results", true, 0, false},
      {"b", true, "Minimum 2 characters required", true, 0, false},
      {"b", false, "No search results", true, 0, true},
      {"zebra", true, "No search results", true, 0, false},
      // The first term occurs: the message hides though the phrase is not found.
      {"boat sank", true, "", false, 0, false},
      {"boat", true, "", false, 3, false},
  };
  for (const Case& c : cases) {
    // Only the message and the calls are cleared. messageShown carries over from the case before,
    // so false for "boat sank", right after "zebra", shows that the controller hid the message.
    panel.message.clear();
    n.calls.clear();
    panel.typing = c.typing;
    type(QString::fromUtf8(c.text));
    EXPECT_EQ(panel.message, QString::fromUtf8(c.message)) << c.text;
    EXPECT_EQ(panel.messageShown, c.shown) << c.text;
    EXPECT_EQ(panel.shown.size(), c.results) << c.text;
    EXPECT_EQ(n.calls.contains("resetFocus"), c.resetsFocus) << c.text;
  }
}

TEST_F(SearchControllerTest, TheTableTakesNewResultsOnTheNextTurn) {
  type("boat");
  // The text is set without type(), so the clock stands still: the controller already has the one
  // match for "third" while the table still lists the three for "boat".
  panel.text = QStringLiteral("third");
  search.searchForString();
  EXPECT_EQ(search.searchResults().size(), 1u);
  EXPECT_EQ(panel.shown.size(), 3u);
  clock.advance(0);
  EXPECT_EQ(panel.shown, search.searchResults());
}

TEST_F(SearchControllerTest, SpeakerMenuFiltersAndAnySpeakerClearsTheFilter) {
  search.resetSearchPanel();
  // Any Speaker, a separator and the two speakers make four items.
  ASSERT_EQ(panel.menu.size(), 4u);
  EXPECT_EQ(panel.menu[0].title, QStringLiteral("Any Speaker"));
  EXPECT_EQ(panel.menu[0].tag, 0);
  EXPECT_TRUE(panel.menu[1].separator);
  EXPECT_EQ(panel.menu[2].speaker, t.speakers[0]);
  EXPECT_EQ(panel.menu[3].title, QStringLiteral("Speaker 2"));
  EXPECT_EQ(panel.menu[3].tag, -1);

  type("boat");
  // The argument is the item's index in the menu, not its tag: index 3 carries tag -1 and selects
  // the second speaker.
  search.changedSpeakerPopUpButton(3);
  clock.advance(0);
  EXPECT_EQ(search.filteredSpeaker(), t.speakers[1]);
  EXPECT_EQ(panel.header, (QBColor{1, 0, 0, 1}));
  ASSERT_EQ(panel.shown.size(), 1u);
  EXPECT_EQ(panel.shown[0]->speaker, t.speakers[1]);
  // A rebuilt menu keeps showing the filter in force.
  search.buildSpeakerMenu();
  EXPECT_EQ(panel.menuChosen, 3);

  search.changedSpeakerPopUpButton(0);
  clock.advance(0);
  EXPECT_EQ(search.filteredSpeaker(), nullptr);
  EXPECT_EQ(panel.header, TranscriptSearchController::kHeaderGrey);
  EXPECT_EQ(panel.shown.size(), 3u);

  // A new transcript: no filter, no text, no results.
  search.changedSpeakerPopUpButton(2);
  // The clock is not advanced between choosing the filter and the reset, so an update still queued
  // for the filtered results must not bring them back into the table.
  search.resetSearchPanel();
  clock.advance(0);
  EXPECT_EQ(search.filteredSpeaker(), nullptr);
  EXPECT_EQ(panel.menuChosen, 0);
  EXPECT_TRUE(panel.text.isEmpty());
  EXPECT_TRUE(panel.shown.empty());
}

TEST_F(SearchControllerTest, ReturnPlaysTheFirstResultOnceTheSeekLands) {
  type("boat");
  search.searchFieldReturnPressed();
  // The results are still on their way to the table, so row 0 can be selected only on the next
  // turn.
  EXPECT_EQ(panel.selected, -1);
  clock.advance(0);
  EXPECT_EQ(panel.selected, 0);
  EXPECT_EQ(panel.focus, QStringLiteral("results"));
  const qint64 start = search.searchResults()[0]->startTime;
  // Playback is paused before the seek, and nothing starts it again until the seek reports back.
  EXPECT_EQ(n.calls, (QStringList{"pause", "resetTiming", QStringLiteral("seek %1").arg(start)}));
  // Until the player is there, the transcript does not follow it.
  EXPECT_TRUE(search.isLocatingToSearchResult());
  n.calls.clear();
  // The fake keeps the seek's completion; true reports that the player has arrived, and only then
  // come the highlight and the play call.
  n.pendingSeek(true);
  EXPECT_FALSE(search.isLocatingToSearchResult());
  EXPECT_EQ(n.calls, (QStringList{"stopSelection 1 0", QStringLiteral("highlight %1").arg(start), "play 0"}));

  // A seek given up for another ends the locating without playing.
  search.tableViewSelectionDidChange(1);
  n.calls.clear();
  // false reports a seek that did not finish. The locating flag must drop here too, or the
  // transcript would stop following the player for good.
  n.pendingSeek(false);
  EXPECT_FALSE(search.isLocatingToSearchResult());
  EXPECT_TRUE(n.calls.isEmpty());

  // Nothing while a caption editor is open.
  state.setCaptionEditorPopoverOpen(true);
  n.calls.clear();
  search.tableViewSelectionDidChange(2);
  EXPECT_TRUE(n.calls.isEmpty());
  EXPECT_FALSE(search.isLocatingToSearchResult());
}

TEST_F(SearchControllerTest, FindNextAndPreviousMoveTheSelection) {
  type("boat");
  // Tags 2 and 3 step to the next and previous result and need a selected row to start from; tag 1
  // goes to the search field and works without one.
  EXPECT_FALSE(search.validateFindPanelAction(2));
  EXPECT_FALSE(search.validateFindPanelAction(3));
  EXPECT_TRUE(search.validateFindPanelAction(1));
  panel.selected = 0;
  EXPECT_TRUE(search.validateFindPanelAction(2));
  search.performFindPanelAction(2);
  // The new selection, too, is made on the next turn.
  clock.advance(0);
  EXPECT_EQ(panel.selected, 1);
  // Moving the selection also seeks to the start of the excerpt in that row.
  EXPECT_EQ(n.calls.last(), QStringLiteral("seek %1").arg(search.searchResults()[1]->startTime));
  search.performFindPanelAction(3);
  clock.advance(0);
  EXPECT_EQ(panel.selected, 0);
  search.performFindPanelAction(1);
  EXPECT_EQ(panel.focus, QStringLiteral("field"));
  search.clearSelectedRow();
  EXPECT_EQ(panel.selected, -1);
}

TEST_F(SearchControllerTest, CurrentWordInTheExcerpt) {
  type("boat");
  const auto& results = search.searchResults();
  const QBTranscriptSearchResult& second = *results[1];
  const QBWordPtr boat = second.foundWords.front();
  // The found word is heard and the excerpt's last word is not, so exactly one dimmed range is
  // expected below.
  boat->setStatus(QBWordStatusHeard);
  second.words.back()->setStatus(QBWordStatusNotHeard);

  // 100 past the start lies inside the word, which makes it the current one at full strength.
  search.highlightCurrentWordAtTime(boat->start() + 100);
  EXPECT_EQ(search.currentRow(), 1);
  EXPECT_EQ(search.currentWord(), boat);
  auto text = search.excerptForRow(second, 1);
  EXPECT_EQ(text.current, second.rangeOfWord(boat));
  EXPECT_EQ(text.currentColor, state.brandColor());
  EXPECT_EQ(text.dimmed, (std::vector<QBTranscriptSearchResult::Range>{second.wordRanges.back()}));
  EXPECT_EQ(text.bold, second.boldRanges);
  // Other rows show no current word.
  EXPECT_FALSE(search.excerptForRow(*results[0], 0).current);

  // Between two words the last one stays, at half strength.
  search.highlightCurrentWordAtTime(boat->end() + 100);
  text = search.excerptForRow(second, 1);
  EXPECT_EQ(text.current, second.rangeOfWord(boat));
  // The brand colour has alpha 1 in this fixture, so half strength is 0.5.
  EXPECT_DOUBLE_EQ(text.currentColor.alpha, 0.5);

  // Outside every excerpt the row is given back.
  panel.refreshed.clear();
  // Time 0 falls on "Intro.", which no excerpt contains. The row that was current needs one
  // refresh to lose its highlight.
  search.highlightCurrentWordAtTime(0);
  EXPECT_EQ(search.currentRow(), -1);
  EXPECT_EQ(panel.refreshed, (std::vector<qint64>{1}));
  EXPECT_FALSE(search.excerptForRow(second, 1).current);
}

TEST_F(SearchControllerTest, ResultsScrollKeepsTheCurrentRowInView) {
  // Many results: "x" in its own sentence, one a row.
  Transcript many(1);
  // Each sentence has one word starting with x, so "x*" yields 40 results and row n belongs to
  // sentence n.
  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("Then we say x%1 now and then. ").arg(i);
  many.turn(0, text);
  state.setWords(many.words);
  FakeSearchNeighbours manyNeighbours(many);
  search.setNeighbours(&manyNeighbours);
  type("x*");
  ASSERT_EQ(search.searchResults().size(), 40u);
  // A little after the excerpt's start, so that the row asked for becomes the current one.
  const auto timeOfRow = [this](qint64 row) { return search.searchResults()[size_t(row)]->startTime + 100; };

  // Row n starts at n * 25, so row 10 is at 250. It may stay where it is while it lies 25 to 125
  // below the top of a 200-point view. Too high, it goes to 250 - 25 = 225; too low, to 250 - 125
  // = 125. The height is first cut to whole rows, so 210 behaves like 200. Scrubbing instead uses
  // half the height, rounded, and 10 more: 250 - 108 - 10 = 132 for 215.
  struct Case {
    qint64 row;
    double top;
    double height;
    bool scrubbing;
    std::optional<double> target;  // the animation's goal, or the immediate scroll while scrubbing
  };
  // H 200: eight rows fit, so the lowest comfortable row top is 200 - 75 = 125 below the top.
  const Case cases[] = {
      {10, 150, 200, false, std::nullopt},    // 100 below the top: in view
      {10, 250, 200, false, 225.0},           // above the view: one row of margin
      {10, 240, 200, false, 225.0},           // 10 below the top, under the 25-point margin
      {10, 125, 200, false, std::nullopt},    // 125 below: the lowest row still in view
      {10, 120, 200, false, 125.0},           // 130 below: brought up to 125 below
      {10, 0, 210, false, 125.0},             // floor(210 / 25) = 8 rows
      {20, 0, 300, false, 275.0},             // 12 rows fit: 500 - (300 - 75)
      {10, 0, 200, true, 250.0 - 100 - 10},   // scrubbing: centred at once
      {10, 0, 215, true, 250.0 - 108 - 10},   // round(107.5) = 108
  };
  for (const Case& c : cases) {
    panel.top = c.top;
    panel.height = c.height;
    panel.scrolls.clear();
    state.setIsScrubbingMedia(c.scrubbing);
    search.highlightCurrentWordAtTime(timeOfRow(c.row));
    const QBScrollAnimation* anim = search.currentScrollAnimation();
    // A finished animation may still be returned, so a pointer alone does not mean that a scroll
    // is running.
    const bool animating = anim && anim->isAnimating();
    if (!c.target) {
      EXPECT_FALSE(animating) << c.row << " " << c.top;
      EXPECT_TRUE(panel.scrolls.empty()) << c.row << " " << c.top;
    } else if (c.scrubbing) {
      EXPECT_FALSE(animating);
      // Exactly one scroll, made at once: the clock has not moved since the highlight call.
      EXPECT_EQ(panel.scrolls, (std::vector<double>{*c.target})) << c.height;
    } else {
      ASSERT_TRUE(animating) << c.row << " " << c.top;
      EXPECT_EQ(anim->targetPoint().y(), *c.target) << c.row << " " << c.top;
      // The animation arrives on the virtual clock.
      clock.advance(QBScrollAnimation::kDurationMs + QBScrollAnimation::kFrameMs);
      // The time advanced is the duration plus one frame, so the final step has run and the top
      // equals the goal exactly.
      EXPECT_EQ(panel.top, *c.target);
    }
    // Gives up the current row, because most cases use row 10 again and each has to make it
    // current anew.
    search.highlightCurrentWordAtTime(0);
  }
}

TEST_F(SearchControllerTest, AScrollUnderWayToTheSameRowIsNotRestarted) {
  type("boat");
  // Row 0 starts at 0, above this view, so a scroll with one row of margin begins: 0 - 25 = -25, a
  // goal that is not limited to 0.
  panel.top = 200;
  panel.height = 200;
  search.highlightCurrentWordAtTime(search.searchResults()[0]->startTime + 100);
  const QBScrollAnimation* first = search.currentScrollAnimation();
  ASSERT_TRUE(first && first->isAnimating());
  EXPECT_EQ(first->targetPoint().y(), -25);
  search.highlightCurrentWordAtTime(search.searchResults()[0]->startTime + 200);
  // The second time lies 100 later in the same row. Getting the same object back shows that the
  // running animation was kept, not replaced.
  EXPECT_EQ(search.currentScrollAnimation(), first);
}

}  // namespace
