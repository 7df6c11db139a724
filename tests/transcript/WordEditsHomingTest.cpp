/*
 * Tests how words touched by a caption edit get a page, and which manual timing edges are given up
 * when a page loses its words. Two table-driven tests feed homePages and releasedEdges plain
 * records and lambdas, and compare page names as text. The other tests run homeAndRelayout on live
 * words against a fake application that logs its callbacks and copies each word's state as they
 * run, since the homed page and mark are cleared before the call returns. The page objects are
 * shared by records, words and expectations, so pages are matched by pointer identity.
 */
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "transcript/WordEditsHoming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using wordedits::CaptionRecord;
using wordedits::HomedWord;
using wordedits::HomingWord;
using wordedits::ReleasedEdge;

namespace {

// Members are initialised in declaration order, so the list has to stay below the three pages it
// copies. A page's position in it is the page order that releasedEdges gets through its callback.
struct Pages {
  QBCaptionPagePtr p1 = std::make_shared<QBCaptionPage>();
  QBCaptionPagePtr p2 = std::make_shared<QBCaptionPage>();
  QBCaptionPagePtr p3 = std::make_shared<QBCaptionPage>();
  std::vector<QBCaptionPagePtr> list{p1, p2, p3};

  qint64 indexOf(const QBCaptionPagePtr& page) const {
    const auto it = std::find(list.begin(), list.end(), page);
    return it == list.end() ? -1 : qint64(it - list.begin());
  }
  std::string name(const QBCaptionPagePtr& page) const {
    // Null has to be tested first: it is not in the list either, so its index is -1 and it would
    // otherwise read as "other". Known pages are numbered from one, so index 1 gives "p2".
    const qint64 index = indexOf(page);
    return page == nullptr ? "none" : index < 0 ? "other" : "p" + std::to_string(index + 1);
  }
};

TEST(WordEditsHoming, EachTouchedWordIsHomedByTheRecordTimesThePauseRuleOrTheFallback) {
  const Pages pages;
  // Record words at transcript indices 0, 2 and 3: "a" [0,500] on p1, "c" [600,900] on p2 and "d"
  // [900,1200] on p3; the touched word at index 1 (or as given) starts at `start`.
  const std::vector<CaptionRecord> three{
      {pages.p1, 0, 500, 0}, {pages.p2, 600, 900, 2}, {pages.p3, 900, 1200, 3}};
  struct Case {
    const char* what;
    std::vector<CaptionRecord> records;
    HomingWord word;
    std::set<qint64> paragraphStarts;
    std::string home;
  };
  // In the pause from 500 to 600, a paragraph start decides the side only if its index lies after
  // the earlier record's word (0) and no later than the next one's (2). With the start at 2, word
  // 1 comes before it and stays on p1; with the start at 1, word 1 is in the new paragraph and
  // goes to p2. A start at 3 is out of range, so the last record's page, p3, is the fallback.
  const std::vector<Case> cases{
      {"inside a record's old time", three, {100, 1}, {}, "p1"},
      {"at a record's start", three, {600, 1}, {}, "p2"},
      {"a record's end belongs to the next", three, {900, 1}, {}, "p3"},
      {"in a pause, no paragraph start: the last record's page", three, {520, 1}, {}, "p3"},
      {"in a pause before the paragraph start", three, {520, 1}, {2}, "p1"},
      {"in a pause at the paragraph start", three, {520, 1}, {1}, "p2"},
      {"a paragraph start beyond the second record word does not count", three, {520, 1}, {3}, "p3"},
      {"a word not in the words: the fallback", three, {520, -1}, {1}, "p3"},
      {"record words out of order: the fallback",
       {{pages.p1, 0, 500, 2}, {pages.p2, 600, 900, 0}, {pages.p3, 900, 1200, 3}}, {520, 1}, {1}, "p3"},
      {"before every record: the first record's page", {{pages.p2, 600, 900, 2}, {pages.p3, 900, 1200, 3}}, {100, 1},
       {}, "p2"},
      {"after every record: the last record's page", three, {1500, 5}, {}, "p3"},
      {"a single record, no pause to look at", {{pages.p2, 600, 900, 2}}, {1000, 3}, {}, "p2"},
      {"no records", {}, {100, 1}, {}, "none"},
      {"records on no page", {{nullptr, 0, 500, 0}, {nullptr, 600, 900, 2}}, {100, 1}, {}, "none"},
  };
  for (const auto& c : cases) {
    const auto homes = wordedits::homePages(c.records, {c.word},
                                            [&](qint64 index) { return c.paragraphStarts.count(index) > 0; });
    // A fatal check, because calling front() on an empty result would be undefined; the check
    // after it lets the remaining cases run.
    ASSERT_EQ(homes.size(), 1u) << c.what;
    EXPECT_EQ(pages.name(homes.front()), c.home) << c.what;
  }
}

TEST(WordEditsHoming, APageLeftWithoutWordsReleasesTheEdgeOfThePageThatTookThem) {
  const Pages pages;
  const std::vector<CaptionRecord> twoPages{{pages.p1, 0, 500, 0}, {pages.p2, 600, 900, 1}};
  const std::vector<CaptionRecord> threePages{
      {pages.p1, 0, 500, 0}, {pages.p2, 600, 900, 1}, {pages.p3, 1000, 1200, 2}};
  struct Case {
    const char* what;
    std::vector<CaptionRecord> records;
    std::vector<HomedWord> homed;
    std::string released;  // "page:bits" of each released edge
  };
  // Bit 1 stands for a page's start and bit 2 for its end. The released edge is the one facing the
  // emptied page: p2 taking p1's words gives "p2:1", p1 taking p2's gives "p1:2". With p2 emptied,
  // its old time [600,900] is measured against the homed words: [100,500] is 100 away and
  // [950,1200] only 50, so p3 wins. In the overlap case the gaps are 40 and 0, although 550 is the
  // start closer to 600.
  const std::vector<Case> cases{
      {"every word of a page moved onto the next: its start is released", twoPages,
       {{0, 450, pages.p2}, {600, 900, pages.p2}}, "p2:1"},
      {"every word moved onto the page before: its end is released", twoPages,
       {{0, 500, pages.p1}, {600, 900, pages.p1}}, "p1:2"},
      {"every page keeps a word", twoPages, {{0, 500, pages.p1}, {600, 900, pages.p2}}, ""},
      {"a single page", {{pages.p1, 0, 500, 0}, {pages.p1, 600, 900, 1}}, {{0, 450, pages.p2}}, ""},
      {"no homed words", twoPages, {}, ""},
      {"the nearest word by distance", threePages, {{100, 500, pages.p1}, {950, 1200, pages.p3}}, "p3:1"},
      {"a tie goes to the earlier word", threePages, {{400, 500, pages.p1}, {1000, 1200, pages.p3}}, "p1:2"},
      {"an overlapping word wins over a nearer-starting one", threePages,
       {{550, 560, pages.p1}, {850, 1200, pages.p3}}, "p3:1"},
      {"a target outside the page list releases nothing", twoPages,
       {{0, 450, std::make_shared<QBCaptionPage>()}, {600, 900, pages.p2}}, ""},
  };
  for (const auto& c : cases) {
    std::string released;
    for (const ReleasedEdge& edge :
         wordedits::releasedEdges(c.records, c.homed, [&](const QBCaptionPagePtr& p) { return pages.indexOf(p); })) {
      // Edges are joined with spaces in the order returned, so an extra or reordered edge fails
      // the comparison, and an empty string means none was released.
      if (!released.empty()) released += ' ';
      released += pages.name(edge.page) + ':' + std::to_string(edge.bits);
    }
    EXPECT_EQ(released, c.released) << c.what;
  }
}

// The application's side as the relayout sees it: each word's homed page and mark at that moment,
// the order of the calls.
struct FakeCaptions {
  // Held by reference, so the Pages object must outlive the fake.
  const Pages& pages;
  WordList words;
  std::vector<std::string> calls;
  std::map<QString, std::string> homedAtRelayout;
  std::map<QString, bool> markedAtRelayout;
  std::map<QString, std::string> homedAtSnapshot;

  // The lambdas capture this, so the fake must stay alive and in place while the returned calls
  // are in use.
  wordedits::HomingCalls homingCalls() {
    wordedits::HomingCalls calls;
    calls.snapshot = [this] {
      // The qualifier is needed because the local HomingCalls object has the same name as the log
      // and hides it.
      this->calls.push_back("snapshot");
      for (const auto& w : words) homedAtSnapshot[w->uuid()] = pages.name(w->editHomedCaptionPage());
      // Any non-null pointer will do here, as the test only checks that the outcome carries a
      // snapshot.
      return std::make_shared<int>(1);
    };
    calls.relayout = [this](const WordList& touched) {
      this->calls.push_back("relayout " + std::to_string(touched.size()));
      for (const auto& w : touched) {
        homedAtRelayout[w->uuid()] = pages.name(w->editHomedCaptionPage());
        markedAtRelayout[w->uuid()] = w->placedByCurrentEdit();
      }
      return true;
    };
    calls.pageIndex = [this](const QBCaptionPagePtr& p) { return pages.indexOf(p); };
    // Looks the word up by pointer and gives -1 when it is absent, the same value the homePages
    // table uses for a word that is not in the words.
    calls.wordIndex = [this](const QBWordPtr& w) {
      const auto it = std::find(words.begin(), words.end(), w);
      return it == words.end() ? qint64(-1) : qint64(it - words.begin());
    };
    // The index is used without a bounds check, so it must be a position within the words.
    calls.startsParagraph = [this](qint64 index) { return words[size_t(index)]->newParagraph(); };
    return calls;
  }
};

QBWordPtr liveWord(const QString& uuid, qint64 start, qint64 end, const QBCaptionPagePtr& page) {
  auto w = std::make_shared<QBWord>();
  w->setUuid(uuid);
  w->setStart(start);
  w->setEnd(end);
  w->setCaptionPage(page);
  return w;
}

TEST(WordEditsHoming, TheRelayoutSeesTheHomedWordsAndTheMarksAreClearedAfterIt) {
  const Pages pages;
  pages.p2->setManualTimingAdjustments(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd);
  // "a" was on p1 at [0,500], "b" on p2 at [600,900]; the edit retimed "a" into "b"'s old time
  // and made "n", which lies in "b"'s old time too: p1 keeps no word and p2 takes them.
  FakeCaptions fake{pages, {}, {}, {}, {}, {}};
  auto a = liveWord("a", 620, 700, pages.p1);
  auto n = liveWord("n", 700, 800, nullptr);
  auto b = liveWord("b", 800, 900, pages.p2);
  fake.words = {a, n, b};
  const std::vector<CaptionRecord> records{{pages.p1, 0, 500, 0}, {pages.p2, 600, 900, 2}};
  // The starts 620, 700 and 800 all fall in p2's old time [600,900], so the three words are homed
  // there. That empties p1, whose nearest word is now on the later page p2, so p2 gives up its
  // start adjustment and keeps its end.
  const auto outcome = wordedits::homeAndRelayout(fake.words, records, fake.homingCalls());

  EXPECT_EQ(fake.calls, (std::vector<std::string>{"snapshot", "relayout 3"}));
  EXPECT_TRUE(outcome.snapshot);
  EXPECT_TRUE(outcome.pagesChanged);
  const std::map<QString, std::string> allOnP2{{"a", "p2"}, {"n", "p2"}, {"b", "p2"}};
  // The words already have their homed page when the snapshot is taken, not just when the relayout
  // runs.
  EXPECT_EQ(fake.homedAtSnapshot, allOnP2);
  EXPECT_EQ(fake.homedAtRelayout, allOnP2);
  // This loop would pass on an empty map; the check on homedAtRelayout above rules that out, since
  // the relayout callback fills both maps together.
  for (const auto& [uuid, marked] : fake.markedAtRelayout) EXPECT_TRUE(marked) << uuid.toStdString();
  EXPECT_EQ(pages.p2->manualTimingAdjustments(), quint64(QBManualTimingAdjustmentEnd));
  for (const auto& w : fake.words) {
    EXPECT_EQ(w->editHomedCaptionPage(), nullptr);
    EXPECT_FALSE(w->placedByCurrentEdit());
  }
  EXPECT_EQ(a->captionPage(), pages.p1);  // the page itself is the relayout's to change
}

TEST(WordEditsHoming, WordsOnNoPageAreNotHomedButStillRelaidOut) {
  const Pages pages;
  pages.p1->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
  FakeCaptions fake{pages, {}, {}, {}, {}, {}};
  auto a = liveWord("a", 0, 300, nullptr);
  auto n = liveWord("n", 300, 500, nullptr);
  fake.words = {a, n};
  const std::vector<CaptionRecord> records{{nullptr, 0, 500, 0}};
  // The only record has a null page, so there is no page to home to and no edge to release: p1
  // keeps its start adjustment, yet both words still reach the relayout.
  wordedits::homeAndRelayout(fake.words, records, fake.homingCalls());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"snapshot", "relayout 2"}));
  EXPECT_EQ(fake.homedAtRelayout, (std::map<QString, std::string>{{"a", "none"}, {"n", "none"}}));
  EXPECT_EQ(pages.p1->manualTimingAdjustments(), quint64(QBManualTimingAdjustmentStart));
}

}  // namespace
