// The add-words band of the timeline over the small caption file (TimelineMouseFixture.h: word i
// covers frames 10i to 10i + 8 up to word 11 at 110-118; the custom page "[Music]" covers 125-160;
// word 12 starts at 170; the last word ends at 218; the media ends at frame 1500).

#include "TimelineMouseFixture.h"

#include "timeline/TimelineIndicators.h"

#include <QSignalSpy>

namespace {

constexpr double kBandY = 37;  // inside the add-words band
constexpr double kPointsPerFrame = 12;

class TimelineAddWords : public ::testing::Test, public TimelineMouseFile {
 protected:
  QPointF atFrame(double frame) const { return QPointF(frame * kPointsPerFrame, kBandY); }
  // A press in the band at a frame, moves to the given frames, the release at the last.
  struct Result {
    bool taken = false;
    qint64 start = 0, end = 0;
    QRectF band;
  };
  Result drag(double pressFrame, std::initializer_list<double> moveFrames) {
    Result result;
    timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(atFrame(pressFrame), 1);
    if (!drag || !timeline_.addWordsSelectionView()) return result;
    result.taken = true;
    QPointF last = atFrame(pressFrame);
    for (double frame : moveFrames) {
      last = atFrame(frame);
      drag->move(last);
    }
    drag->release(last);
    result.start = timeline_.addWordsSelectionStartFrame();
    result.end = timeline_.addWordsSelectionEndFrame();
    if (QBTimelineItemView* band = timeline_.addWordsSelectionView()) result.band = band->frame();
    return result;
  }
  bool hintShown() const { return timeline_.indicatorViews().contains(timeline_.addWordsHintView()); }
};

TEST_F(TimelineAddWords, WordsAndNonSpeechPagesBlockTheFramesTheyCover) {
  const QBCaptionPagePtr override = addOverridePage(230, 260, {QStringLiteral("Overridden")});
  auto pages = *state_.captionPages();
  pages.push_back(override);
  state_.setCaptionPages(pages);
  struct Case {
    qint64 frame;
    bool insideWord;
    bool insideNonSpeechPage;
  };
  const Case cases[] = {
      {108, false, false},  // word 10's end frame
      {107, true, false},   // its last frame
      {69, false, false},   // between two words inside a transcript page
      {125, false, true},   // the custom page's first frame
      {159, false, true},
      {160, false, false},  // its end
      {240, false, false},  // a page that overrides words does not block
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timeline_.addWordsFrameIsInsideWord(c.frame), c.insideWord) << c.frame;
    EXPECT_EQ(timeline_.addWordsFrameIsInsideNonSpeechPage(c.frame), c.insideNonSpeechPage) << c.frame;
  }
  EXPECT_TRUE(QBTimelineManager::captionPageIsNonSpeech(page(QStringLiteral("p4"))));
  EXPECT_FALSE(QBTimelineManager::captionPageIsNonSpeech(page(QStringLiteral("p2"))));
  EXPECT_FALSE(QBTimelineManager::captionPageIsNonSpeech(override));
}

TEST_F(TimelineAddWords, ADragSelectsWithinTheGapAroundItsPressAndBeforeTheMediaEnd) {
  QSignalSpy requests(&timeline_, &QBTimelineManager::addWordsPopoverRequested);
  struct Case {
    const char* name;
    double press;
    std::initializer_list<double> moves;
    qint64 start, end;
  };
  const Case cases[] = {
      {"right, to the custom page", 120, {122, 140}, 120, 125},
      {"left, to the previous word", 120, {119, 100}, 118, 120},
      {"at a word's end frame", 118, {121}, 118, 121},
      {"right, to the next word", 165, {200}, 165, 170},
      {"after the last word, to the media's end", 300, {900, 5000}, 300, 1500},
      {"half a frame rounds away from zero", 119.5, {121.4}, 120, 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = drag(c.press, c.moves);
    ASSERT_TRUE(result.taken);
    EXPECT_EQ(result.start, c.start);
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.band, QRectF(double(c.start) * kPointsPerFrame, 25, double(c.end - c.start) * kPointsPerFrame, 24));
    EXPECT_FALSE(hintShown());
    ASSERT_FALSE(requests.isEmpty());
    const QList<QVariant> request = requests.takeLast();
    EXPECT_EQ(request.at(0).toLongLong(), c.start);
    EXPECT_EQ(request.at(1).toLongLong(), c.end);
    EXPECT_DOUBLE_EQ(request.at(2).toDouble(), kPointsPerFrame);
    timeline_.clearAddWordsSelection();
    EXPECT_EQ(timeline_.addWordsSelectionView(), nullptr);
  }
}

TEST_F(TimelineAddWords, OnlyTheLabelFollowsThePointerDuringTheDragAndAReleaseWithoutSpanSelectsNothing) {
  QSignalSpy requests(&timeline_, &QBTimelineManager::addWordsPopoverRequested);
  timelinemouse::DragPtr pressed = timeline_.mouseDownAtTimelinePoint(atFrame(120), 1);
  ASSERT_TRUE(pressed);
  pressed->move(atFrame(200));
  ASSERT_TRUE(hintShown());
  QBTimelineHintOverlayView* hint = timeline_.addWordsHintView();
  EXPECT_DOUBLE_EQ(hint->frame().x(), 125 * kPointsPerFrame);  // kept at the bound
  EXPECT_TRUE(hint->isViewHidden(hint->views().front()));       // no bracket
  pressed->move(atFrame(120));  // back to the press
  pressed->release(atFrame(120));
  EXPECT_EQ(timeline_.addWordsSelectionView(), nullptr);
  EXPECT_EQ(timeline_.addWordsSelectionStartFrame(), 0);
  EXPECT_EQ(timeline_.addWordsSelectionEndFrame(), 0);
  EXPECT_FALSE(hintShown());
  EXPECT_TRUE(requests.isEmpty());

  // A press and release in place does the same.
  const Result inPlace = drag(165, {});
  EXPECT_TRUE(inPlace.taken);
  EXPECT_EQ(inPlace.end, 0);
  EXPECT_EQ(timeline_.addWordsSelectionView(), nullptr);
  EXPECT_TRUE(requests.isEmpty());
}

TEST_F(TimelineAddWords, ABlockedPressStartsNoSelection) {
  // Inside the custom page and inside a word (called directly: the word box takes a real press).
  for (const double frame : {130.0, 104.0}) {
    EXPECT_FALSE(timeline_.runAddWordsSelectionDragFromTimelineX(frame * kPointsPerFrame, kPointsPerFrame)) << frame;
  }
  EXPECT_EQ(timeline_.addWordsSelectionView(), nullptr);
  EXPECT_FALSE(timeline_.runAddWordsSelectionDragFromTimelineX(120 * kPointsPerFrame, 0));  // no open file's scale
  state_.setIsViewingOnly(true);
  EXPECT_FALSE(timeline_.mouseDownAtTimelinePoint(atFrame(120), 1));
  state_.setIsViewingOnly(false);
}

TEST_F(TimelineAddWords, TheHintShowsOnFreeFramesOfTheBandWhilePausedAndEditable) {
  struct Case {
    const char* name;
    QPointF point;
    bool playing;
    bool viewingOnly;
    bool shown;
  };
  const Case cases[] = {
      {"a free frame", atFrame(120), false, false, true},
      {"a word's end frame", atFrame(118), false, false, true},
      {"inside a word", atFrame(105), false, false, false},
      {"inside the custom page", atFrame(140), false, false, false},
      {"below the band", QPointF(120 * kPointsPerFrame, 24), false, false, false},
      {"above the band", QPointF(120 * kPointsPerFrame, 50), false, false, false},
      {"before the start", QPointF(-30, kBandY), false, false, false},
      {"playing", atFrame(120), true, false, false},
      {"viewing only", atFrame(120), false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    neighbours_.playing = c.playing;
    state_.setIsViewingOnly(c.viewingOnly);
    timeline_.showAddWordsHintAtFrame(0);  // shown somewhere before
    timeline_.updateAddWordsHintForTimelinePoint(c.point);
    EXPECT_EQ(hintShown(), c.shown);
    if (c.shown) {
      QBTimelineHintOverlayView* hint = timeline_.addWordsHintView();
      EXPECT_DOUBLE_EQ(hint->frame().x(), std::round(c.point.x() / kPointsPerFrame) * kPointsPerFrame);
      EXPECT_FALSE(hint->isViewHidden(hint->views().front()));
    }
  }
  neighbours_.playing = false;
  state_.setIsViewingOnly(false);
}

// The hover keeps an index of the blocked frames: a word list replaced, or a word moved and its
// items reloaded, is what the next hover sees.
TEST_F(TimelineAddWords, TheHintFollowsWordsAddedOrMovedAfterAHover) {
  timeline_.updateAddWordsHintForTimelinePoint(atFrame(120));
  ASSERT_TRUE(hintShown());
  auto added = std::make_shared<QBWord>();
  added->setName(QStringLiteral("added"));
  added->setStart(state_.convertFramesToMilliseconds(119));
  added->setEnd(state_.convertFramesToMilliseconds(123));
  std::vector<QBWordPtr> words = *state_.words();
  words.insert(std::find_if(words.begin(), words.end(), [&](const QBWordPtr& w) { return w->start() > added->start(); }),
               added);
  state_.setWords(words);
  timeline_.updateAddWordsHintForTimelinePoint(atFrame(120));
  EXPECT_FALSE(hintShown()) << "inside the added word";

  added->setStart(state_.convertFramesToMilliseconds(119));
  added->setEnd(state_.convertFramesToMilliseconds(120));
  timeline_.reloadTimelineItemsForWords({added});
  timeline_.updateAddWordsHintForTimelinePoint(atFrame(120));
  EXPECT_TRUE(hintShown()) << "at the moved word's end frame";
}

// The kept index follows the words and pages changed in place, with no reload of the timeline's
// items: a frame a moved word or page (or a new custom page) now covers refuses the hint, a frame
// it left allows it, and putting the change back (as its undo does) turns both back again.
TEST_F(TimelineAddWords, TheHintFollowsWordsAndPagesChangedInPlace) {
  const QBWordPtr w11 = words()[11];  // frames 110-118
  const QBCaptionPagePtr music = customPage();  // frames 125-160
  ASSERT_TRUE(music);
  auto ms = [&](qint64 frame) { return state_.convertFramesToMilliseconds(frame); };
  auto retime = [&](qint64 start, qint64 end) {
    w11->setStart(ms(start));
    w11->setEnd(ms(end));
  };
  auto moveEdges = [&](qint64 start, qint64 end) {
    music->setStartFrame(start);
    music->setEndFrame(end);
  };
  const std::vector<QBCaptionPagePtr> pagesBefore = *state_.captionPages();
  auto withPage = [&](qint64 start, qint64 end) {
    auto page = std::make_shared<QBCaptionPage>(captions_.captionContext());
    page->setUuid(QStringLiteral("new custom"));
    page->setStartFrame(start);
    page->setEndFrame(end);
    auto line = std::make_shared<QBCaptionLine>(captions_.captionContext());
    line->setCustomText(QBStyledText(QStringLiteral("[Applause]")));
    page->setCaptionLines({line});
    std::vector<QBCaptionPagePtr> pages = pagesBefore;
    pages.insert(std::find(pages.begin(), pages.end(), music) + 1, page);
    state_.setCaptionPages(pages);
  };
  auto without = [&](const QBCaptionPagePtr& gone) {
    std::vector<QBCaptionPagePtr> pages = pagesBefore;
    std::erase(pages, gone);
    state_.setCaptionPages(pages);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> undo;
    qint64 covered;  // a free frame the change covers (-1: none)
    qint64 freed;    // a blocked frame the change frees (-1: none)
  };
  const Case cases[] = {
      {"a word retimed", [&] { retime(113, 122); }, [&] { retime(110, 118); }, 120, 111},
      {"a page's edges dragged", [&] { moveEdges(121, 150); }, [&] { moveEdges(125, 160); }, 122, 155},
      {"a custom page created", [&] { withPage(162, 168); }, [&] { state_.setCaptionPages(pagesBefore); }, 165, -1},
      {"a custom page deleted", [&] { without(music); }, [&] { state_.setCaptionPages(pagesBefore); }, -1, 140},
  };
  auto hintAt = [&](qint64 frame) {
    timeline_.updateAddWordsHintForTimelinePoint(atFrame(double(frame)));
    return hintShown();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both frames asked before the change, so the index is made from the records as they were.
    if (c.covered >= 0) ASSERT_TRUE(hintAt(c.covered));
    if (c.freed >= 0) ASSERT_FALSE(hintAt(c.freed));
    c.change();
    if (c.covered >= 0) EXPECT_FALSE(hintAt(c.covered)) << "newly covered";
    if (c.freed >= 0) EXPECT_TRUE(hintAt(c.freed)) << "freed";
    c.undo();
    if (c.covered >= 0) EXPECT_TRUE(hintAt(c.covered)) << "free again after the undo";
    if (c.freed >= 0) EXPECT_FALSE(hintAt(c.freed)) << "covered again after the undo";
  }
}

}  // namespace
