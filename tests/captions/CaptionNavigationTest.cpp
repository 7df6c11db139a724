// Stepping through captions: the landing time of a page, the shared line starts of custom pages,
// the page and line steps (at the ends, in gaps, before the first page, across pages), and the
// controller's order of clearing the selection, pausing and seeking.
#include <gtest/gtest.h>

#include "CaptionDisplayFixture.h"
#include "CaptionSurgeryPages.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionNavigation.h"
#include "model/QBCaptionWordsOverride.h"

namespace {

using captionnav::CaptionNavigationInput;

// The doc's pages (words at i seconds, 25 fps) with the player at `ms`, the page shown and the
// current word (by name, "" for none). Custom pages are those whose first line has no words.
CaptionNavigationInput inputAt(const surgerypages::Doc& doc, int64_t ms, int64_t shown, const QString& word) {
  CaptionNavigationInput in;
  in.pages = &doc.pages;
  in.currentPageIndex = shown;
  in.playerTime = MediaTime::make(ms, 1000);
  in.frameDuration = surgerypages::k25;
  in.currentWord = word.isEmpty() ? nullptr : doc.word(word);
  in.isCustomPage = [](const QBCaptionPagePtr& page) {
    return !page->captionLines().isEmpty() && page->captionLines().first()->words().isEmpty();
  };
  return in;
}

// The seek of a step in milliseconds, or -1 for no step.
int64_t ms(const std::optional<MediaTime>& time) {
  return time ? int64_t(std::llround(time->seconds() * 1000)) : -1;
}

// Pages (frames): p0 a0 a1 [0-45], p1 a2|a3 a4 [50-120], p2 a5 [125-145], p3 a6 a7|a8 [150-220],
// p4 a9 [225-245]. Gaps lie between every two pages.
const QString kPages = QStringLiteral("a0 a1 / a2|a3 a4 / a5 / a6 a7|a8 / a9");

TEST(CaptionNavigation, PageSteps) {
  struct Case {
    const char* name;
    int64_t playerMs;
    int64_t shown;
    int offset;
    int64_t expectedMs;
  };
  const Case cases[] = {
      {"back from inside a page returns to its start", 6500, 3, -1, 6000},
      {"back from its start goes to the previous page", 6000, 3, -1, 5000},
      {"back one frame after the landing returns", 6040, 3, -1, 6000},
      {"forward from inside a page", 6500, 3, +1, 9000},
      {"back at the first page's landing does nothing", 0, 0, -1, -1},
      {"forward on the last page does nothing", 9100, 4, +1, -1},
      {"back in a gap: the last page ended by now", 4850, -1, -1, 2000},
      {"back in a gap exactly at a page end counts it", 4800, -1, -1, 2000},
      {"back one millisecond before a page end skips it", 4799, -1, -1, 0},
      {"forward in a gap: the first page starting later", 4850, -1, +1, 5000},
      {"forward in a gap at a page start skips it", 5000, -1, +1, 6000},
      {"after the last page, back", 9900, -1, -1, 9000},
      {"after the last page, forward", 9900, -1, +1, -1},
  };
  const auto doc = surgerypages::makeDoc(kPages);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ms(captionnav::pageStep(inputAt(*doc, c.playerMs, c.shown, {}), c.offset)), c.expectedMs);
  }
  CaptionNavigationInput empty;
  EXPECT_FALSE(captionnav::pageStep(empty, 1));
}

TEST(CaptionNavigation, BeforeTheFirstPage) {
  // Two words on no page first: the first page starts at 2 s.
  const auto doc = surgerypages::makeDoc(QStringLiteral("_x0 _x1 a2 a3 / a4|a5"));
  EXPECT_EQ(ms(captionnav::pageStep(inputAt(*doc, 500, -1, {}), +1)), 2000);
  EXPECT_EQ(ms(captionnav::pageStep(inputAt(*doc, 500, -1, {}), -1)), -1);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 500, -1, {}), +1)), 2000);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 500, -1, {}), -1)), -1);
  // The transcript's own current word, on no page, does not place the playhead on a line.
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 500, -1, "x0"), +1)), 2000);
}

TEST(CaptionNavigation, LandingTime) {
  auto doc = surgerypages::makeDoc(kPages);
  const QBCaptionPagePtr p2 = doc->pages[2];  // a5 at 5000 ms, frame 125
  const auto landing = [&] { return ms(captionnav::landingTime(p2.get(), surgerypages::k25)); };
  EXPECT_EQ(landing(), 5000);
  p2->setStartFrame(120);  // the page starts before its first word: it lands on the word
  EXPECT_EQ(landing(), 5000);
  EXPECT_EQ(captionnav::landingFrame(*p2, surgerypages::k25), 125);
  p2->setStartFrame(130);  // dragged later than the word: it lands on the page start
  EXPECT_EQ(landing(), 5200);
  EXPECT_EQ(captionnav::landingFrame(*p2, surgerypages::k25), 130);
  // Without a frame rate the page's start milliseconds count, and the landing frame is the start
  // frame.
  EXPECT_EQ(ms(captionnav::landingTime(p2.get(), MediaTime::invalid())), 5200);
  EXPECT_EQ(captionnav::landingFrame(*p2, MediaTime::invalid()), 130);
  EXPECT_FALSE(captionnav::landingTime(nullptr, surgerypages::k25).isValid());
  // A step lands on the dragged start too.
  EXPECT_EQ(ms(captionnav::pageStep(inputAt(*doc, 6000, 3, "a6"), -1)), 5200);
}

TEST(CaptionNavigation, LineSteps) {
  struct Case {
    const char* name;
    int64_t playerMs;
    int64_t shown;
    const char* word;
    int offset;
    int64_t expectedMs;
  };
  const Case cases[] = {
      {"back from inside a line returns to its start", 8100, 3, "a8", -1, 8000},
      {"back from a second line's start goes to the first line", 8000, 3, "a8", -1, 6000},
      {"back from a first line's start goes to the previous page's last line", 6000, 3, "a6", -1, 5000},
      {"back across pages to a two-line page's last line", 5000, 2, "a5", -1, 3000},
      {"forward within a page", 2000, 1, "a2", +1, 3000},
      {"forward from a last line goes to the next page's first line", 8000, 3, "a8", +1, 9000},
      {"forward on the last line of the last page does nothing", 9000, 4, "a9", +1, -1},
      {"back on the first line of the first page at its start does nothing", 0, 0, "a0", -1, -1},
      {"without a current word the line comes from the playhead", 8300, 3, "", -1, 8000},
      {"in a gap the page that started last is the reference", 4850, -1, "", +1, 5000},
      {"in a gap, back goes to that page's line start", 4850, -1, "", -1, 3000},
  };
  const auto doc = surgerypages::makeDoc(kPages);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, c.playerMs, c.shown, c.word), c.offset)), c.expectedMs);
  }
}

TEST(CaptionNavigation, CustomPages) {
  // p0 a0 [0-20], p1 custom [100-190] with three lines, p2 a8 [200-220].
  auto doc = surgerypages::makeDoc(QStringLiteral("a0 / #c / _x2 _x3 _x4 _x5 _x6 _x7 a8"));
  const QBCaptionPagePtr custom = doc->pages[1];
  custom->setStartFrame(100);
  custom->setEndFrame(190);
  while (custom->captionLines().size() < 3) {
    auto line = std::make_shared<QBCaptionLine>(doc->context);
    line->setCustomText(QBStyledText(QStringLiteral("more")));
    custom->captionLines().append(line);
  }
  EXPECT_EQ(captionnav::customCaptionLineStartFrame(*custom, 0), 100);
  EXPECT_EQ(captionnav::customCaptionLineStartFrame(*custom, 1), 130);
  EXPECT_EQ(captionnav::customCaptionLineStartFrame(*custom, 2), 160);
  EXPECT_EQ(captionnav::customCaptionLineStartFrame(*custom, 7), 160);
  EXPECT_EQ(captionnav::customCaptionLineStartFrame(*custom, -1), 100);

  // Without a words override the page is one stop.
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 4000, 1, {}), +1)), 8000);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 6500, 1, {}), -1)), 4000);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 8000, 2, "a8"), -1)), 4000);

  // Standing in for overridden words, its lines are stops at 100, 130 and 160.
  auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
  custom->setWordsOverride(wordsOverride);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 4000, 1, {}), +1)), 5200);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 5200, 1, {}), +1)), 6400);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 6400, 1, {}), +1)), 8000);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 5300, 1, {}), -1)), 5200);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 5200, 1, {}), -1)), 4000);
  EXPECT_EQ(ms(captionnav::lineStep(inputAt(*doc, 8000, 2, "a8"), -1)), 6400);
}

// The controller over the engine with a recording window: the order of its calls.
class CaptionNavigationControllerTest : public ::testing::Test, public captiondisplaytest::DisplayFixture {
 protected:
  void SetUp() override {
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    editing->setHost(&window);
    manager->setCaptionEditing(editing.get());
    std::vector<QBCaptionPagePtr> pages;
    WordList words;
    for (int i = 0; i < 3; ++i) {  // one word a page, at i s, frames 25 i to 25 i + 20
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      word->setName(QStringLiteral("word%1").arg(i));
      word->setStart(i * 1000);
      word->setEnd(i * 1000 + 800);
      auto page = std::make_shared<QBCaptionPage>(manager->captionContext());
      page->setUuid(QStringLiteral("p%1").arg(i));
      page->setStartFrame(i * 25);
      page->setEndFrame(i * 25 + 20);
      page->captionLines().append(std::make_shared<QBCaptionLine>(manager->captionContext()));
      page->captionLines().first()->words().append(word);
      word->setCaptionPage(page);
      words.push_back(word);
      pages.push_back(page);
    }
    state.setWords(words);
    state.setCaptionPages(pages);
  }
  void showAt(int64_t ms) {
    player.time = MediaTime::make(ms, 1000);
    manager->displayCaptionPageAtTime(player.time, true);
  }

  RecordingCaptionEditingHost window;
  std::unique_ptr<CaptionEditingController> editing;
};

TEST_F(CaptionNavigationControllerTest, PlayingPausesThenSeeks) {
  showAt(1400);
  player.playRate = 1;
  editing->moveToCaptionPageWithOffset(+1);
  EXPECT_EQ(window.calls, QStringList({"clearSelection", "stopPlayback", "navigate 2000"}));

  window.calls.clear();
  editing->moveToCaptionLineWithOffset(-1);
  EXPECT_EQ(window.calls, QStringList({"clearSelection", "stopPlayback", "navigate 1000"}));
}

TEST_F(CaptionNavigationControllerTest, NowhereToGoKeepsPlaying) {
  showAt(2400);
  player.playRate = 1;
  editing->moveToCaptionPageWithOffset(+1);
  editing->moveToCaptionLineWithOffset(+1);
  EXPECT_EQ(window.calls, QStringList({"clearSelection", "clearSelection"}));

  // Without pages the line step does nothing at all; the page step still clears the selection.
  window.calls.clear();
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{});
  editing->moveToCaptionLineWithOffset(+1);
  editing->moveToCaptionPageWithOffset(+1);
  EXPECT_EQ(window.calls, QStringList({"clearSelection"}));
}

TEST_F(CaptionNavigationControllerTest, LandingOfThePagesOfTheOpenFile) {
  const QBCaptionPagePtr p1 = state.captionPages()->at(1);
  p1->setStartFrame(20);  // before its word at 1000 ms
  EXPECT_EQ(editing->navigationLandingFrameForCaptionPage(p1), 25);
  EXPECT_EQ(editing->navigationLandingTimeForCaptionPage(p1), MediaTime::make(1000, 1000));
  file->setVideoFrameDuration(MediaTime::invalid());
  EXPECT_EQ(editing->navigationLandingFrameForCaptionPage(p1), 20);
}

// A row of the issues list goes to its page's landing, pausing first when playing; a row index
// the list no longer has does nothing.
TEST_F(CaptionNavigationControllerTest, AnIssueRowGoesToItsPage) {
  manager->setPagesWithIssues({state.captionPages()->at(2)});
  player.playRate = 1;
  editing->moveToCaptionIssueRow(0);
  EXPECT_EQ(window.calls, QStringList({"stopPlayback", "navigate 2000"}));
  window.calls.clear();
  player.playRate = 0;
  editing->moveToCaptionIssueRow(0);
  editing->moveToCaptionIssueRow(1);
  editing->moveToCaptionIssueRow(-1);
  EXPECT_EQ(window.calls, QStringList({"navigate 2000"}));
}

}  // namespace
