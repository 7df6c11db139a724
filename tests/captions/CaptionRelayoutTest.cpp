// The relayout after word edits on the interview fixture: page dumps after scripted edits, read
// against reviewed expected dumps, and the edge cases of the hand-set edges, the pages to remove
// and the current page.
//
// Set NIVORA_WRITE_EXPECTED_DUMPS=1 to write a missing or changed expected dump instead of
// failing (then read the new file line by line before committing it).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CaptionFixture.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "support/LogCapture.h"

using captionfixture::CaptionFixture;

namespace {

// Caption editing whose saves are only recorded.
class RecordingSaves : public CaptionEditingController {
 public:
  using CaptionEditingController::CaptionEditingController;
  void saveCaptionPageChanges(const std::vector<QBCaptionPagePtr>& removed, const std::vector<QBCaptionPagePtr>& added,
                              const std::vector<QBCaptionPagePtr>& updated) override {
    ++writes;
    this->removed = removed;
    this->added = added;
    this->updated = updated;
  }
  int writes = 0;
  std::vector<QBCaptionPagePtr> removed, added, updated;
};

class CaptionRelayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    editing = std::make_unique<RecordingSaves>(state, *manager);
    manager->setCaptionEditing(editing.get());
  }

  // The fixture as the full build lays it out, with `before` run on the state first.
  void build(const QString& name, const std::function<void()>& before = {}) {
    QString error;
    std::optional<CaptionFixture> loaded = captionfixture::loadFixture(name, &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    fixture = *loaded;
    captionfixture::installFixture(state, fixture, manager->captionContext());
    manager->setFile(fixture.file);
    if (before) before();
    manager->createAllCaptionPages();
    manager->recalculateCaptionStats();
  }

  QBWordPtr w(int i) const { return fixture.words.at(i); }
  std::vector<QBCaptionPagePtr> pages() const { return state.captionPages().value_or(std::vector<QBCaptionPagePtr>{}); }
  QBCaptionPagePtr pageOf(int word) const { return w(word)->captionPage(); }
  bool listed(const QBCaptionPagePtr& page) const {
    const std::vector<QBCaptionPagePtr> all = pages();
    return std::find(all.begin(), all.end(), page) != all.end();
  }
  QString dump() const {
    const std::vector<QBCaptionPagePtr> all = pages();
    return captionfixture::dumpCaptionPages(QList<QBCaptionPagePtr>(all.begin(), all.end()));
  }

  // A new transcript word before the word now at `index`, as an edit makes it.
  QBWordPtr insertWord(qsizetype index, const QString& name, int64_t start, int64_t end, const QString& uuid) {
    auto word = std::make_shared<QBWord>();
    word->setUuid(uuid);
    word->setName(name);
    word->setStart(start);
    word->setEnd(end);
    state.insertWord(index, word);
    return word;
  }
  qsizetype indexOf(const QBWordPtr& word) const {
    const auto& words = *state.words();
    return std::find(words.begin(), words.end(), word) - words.begin();
  }
  void deleteWords(const std::vector<QBWordPtr>& gone) {
    std::vector<QBWordPtr> words = *state.words();
    for (const QBWordPtr& word : gone) {
      word->setDeleted(true);
      std::erase(words, word);
    }
    state.setWords(std::move(words));
  }

  // A typed edit: the words it placed are marked, each may be given the page the edit chose.
  bool typedEdit(const std::vector<QBWordPtr>& words, const std::vector<QBWordPtr>& placed,
                 const QBCaptionPagePtr& home = nullptr) {
    for (const QBWordPtr& word : placed) {
      word->setPlacedByCurrentEdit(true);
      if (home) word->setEditHomedCaptionPage(home);
    }
    const bool changed = manager->relayoutCaptionPagesForEditedWords(words);
    for (const QBWordPtr& word : words) {
      word->setPlacedByCurrentEdit(false);
      word->setEditHomedCaptionPage(nullptr);
    }
    return changed;
  }

  void expectDump(const QString& expectedFile) {
    const QString path = captionfixture::fixtureFile(expectedFile);
    QFile file(path);
    const QString actual = dump();
    const QString expected = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    if (actual != expected && qEnvironmentVariableIsSet("NIVORA_WRITE_EXPECTED_DUMPS")) {
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(actual.toUtf8());
      return;
    }
    EXPECT_EQ(actual.toStdString(), expected.toStdString()) << expectedFile.toStdString();
  }

  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  std::unique_ptr<RecordingSaves> editing;
  CaptionFixture fixture;
};

// Words of the interview fixture: 0 "Well." 1 "Um," 2 "so" 3 "the" 4 "cat" 5 "sat." 6 "The"
// 7 "dog," 8 "dog," 9 "barked" 10 "and" 11 "which" 12 "one?" | Ben: 13 "Mr." 14 "Smith" 15 "said"
// 16 "no." | Lyrics: 17 "la" 18 "la." 19 "sing." 20 "along.". Before any edit the pages are those
// of interview.verbatim.pages.txt.

TEST_F(CaptionRelayoutTest, ARetypedWordReflowsOnlyItsPage) {
  build("interview");
  expectDump("interview.verbatim.pages.txt");
  w(9)->setName(QStringLiteral("howled-ferociously"));
  EXPECT_TRUE(typedEdit({w(9)}, {w(9)}));
  expectDump("interview.relayout.retyped.pages.txt");
  EXPECT_EQ(editing->writes, 1);
}

TEST_F(CaptionRelayoutTest, AWordTypedAsTwoStaysOnItsPage) {
  build("interview");
  const QBCaptionPagePtr page = pageOf(4);
  const int64_t middle = (w(4)->start() + w(4)->end()) / 2;
  const QBWordPtr second = insertWord(indexOf(w(4)) + 1, QStringLiteral("cat"), middle, w(4)->end(), "n1");
  w(4)->setEnd(middle);
  w(4)->setName(QStringLiteral("big"));
  EXPECT_TRUE(typedEdit({w(4), second}, {w(4), second}, page));
  expectDump("interview.relayout.typed_as_two.pages.txt");
  EXPECT_EQ(second->captionPage(), page);
}

TEST_F(CaptionRelayoutTest, DeletingEveryWordOfAPageRemovesItAndTheNextPageTakesThePrefix) {
  build("interview");
  const QBCaptionPagePtr gone = pageOf(13);
  const std::vector<QBWordPtr> words{w(13), w(14), w(15)};
  deleteWords(words);
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords(words));
  expectDump("interview.relayout.page_deleted.pages.txt");
  EXPECT_FALSE(listed(gone));
  EXPECT_EQ(editing->removed, std::vector<QBCaptionPagePtr>{gone});
  for (const QBWordPtr& word : words) EXPECT_FALSE(word->captionPage());
}

// Words added between pages get a page of their own; only newly authored ones (the timeline's)
// may push back the hand-set end of the page before them.
TEST_F(CaptionRelayoutTest, WordsAddedInAGapGetTheirOwnPage) {
  for (const bool newlyAuthored : {false, true}) {
    SCOPED_TRACE(newlyAuthored ? "newly authored" : "not newly authored");
    build("interview");
    // The page before the gap ends by hand: only newly authored words may push that end back.
    pageOf(5)->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
    // In the silence of 1100 ms between "sat." and "The".
    const int64_t start = w(5)->end() + 300;
    const QBWordPtr right = insertWord(indexOf(w(6)), QStringLiteral("Right."), start, start + 400,
                                       QStringLiteral("gap%1").arg(newlyAuthored));
    manager->setGapBornWordsAreNewlyAuthored(newlyAuthored);
    EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords({right}));
    manager->setGapBornWordsAreNewlyAuthored(false);
    expectDump(newlyAuthored ? "interview.relayout.gap_authored.pages.txt" : "interview.relayout.gap.pages.txt");
    EXPECT_TRUE(right->captionPage());
  }
}

TEST_F(CaptionRelayoutTest, RemovingAWordsOverrideLaysTheFreedWordsOutWithTheCustomPagesEdges) {
  // Ben's three words are covered by a custom page with a hand-set start and end.
  QBCaptionPagePtr custom;
  QBCaptionWordsOverridePtr wordsOverride;
  build("interview", [&] {
    custom = std::make_shared<QBCaptionPage>(manager->captionContext());
    custom->setUuid(QStringLiteral("crosstalk"));
    auto line = std::make_shared<QBCaptionLine>(manager->captionContext());
    line->setCustomText(QBStyledText(QStringLiteral("[Crosstalk]")));
    custom->setCaptionLines({line});
    custom->setStartFrame(176);
    custom->setEndFrame(246);
    custom->setManualTimingAdjustments(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd);
    wordsOverride = std::make_shared<QBCaptionWordsOverride>();
    wordsOverride->setOverriddenWords({w(13), w(14), w(15)});
    wordsOverride->setCaptionPages({custom});
    custom->setWordsOverride(wordsOverride);
    for (int i = 13; i <= 15; ++i) w(i)->setIsOverridden(true);
    state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{wordsOverride});
    state.setCaptionPages(std::vector<QBCaptionPagePtr>{custom});
  });
  ASSERT_TRUE(listed(custom));

  // The removal: the words are freed, the carry seeded, the custom page removed.
  const std::vector<QBWordPtr> freed{w(13), w(14), w(15)};
  for (const QBWordPtr& word : freed) word->setIsOverridden(false);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
  manager->seedManualTimingCarryForFreedWords(freed, custom->startFrame(), custom->endFrame());
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords(freed, {custom}));
  expectDump("interview.relayout.override_removed.pages.txt");
  EXPECT_FALSE(listed(custom));
  ASSERT_TRUE(w(13)->captionPage());
  EXPECT_EQ(w(13)->captionPage()->startFrame(), 176);
  EXPECT_TRUE(manager->manualStartFrameForAnchorWordUUID().isEmpty()) << "the carry is cleared after the run";
}

TEST_F(CaptionRelayoutTest, ARangeChangeInsideAPageSplitsItAtTheNewRange) {
  build("interview");
  // Ben now speaks from "barked" on: the page "The dog, dog, barked and which one?" holds A A A B B B B.
  auto range = std::make_shared<QBSpeakerRange>();
  range->setUuid(QStringLiteral("r-mid"));
  range->setStart(w(9)->start());
  range->setSpeaker(fixture.speakers.at(1));
  std::vector<QBSpeakerRangePtr> ranges = *state.speakerRanges();
  ranges.insert(ranges.begin() + 1, range);
  state.setSpeakerRanges(ranges);
  std::vector<QBWordPtr> inRange;
  for (const QBWordPtr& word : *state.words()) {
    if (word->start() >= range->start() && word->start() < w(13)->start()) inRange.push_back(word);
  }
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords(inRange));
  EXPECT_FALSE(manager->lastSourcePreparationWasIncremental()) << "a change of ranges prepares in full";
  expectDump("interview.relayout.range_mid_page.pages.txt");
  EXPECT_NE(w(8)->captionPage(), w(9)->captionPage());
}

// The relayout leaves the pages alone and answers NO when it has nothing to do.
TEST_F(CaptionRelayoutTest, NothingToDoAnswersNoAndChangesNothing) {
  build("interview");
  const QString before = dump();
  w(14)->setIsOverridden(true);
  EXPECT_FALSE(manager->relayoutCaptionPagesForEditedWords({w(14)})) << "only overridden words";
  w(14)->setIsOverridden(false);
  EXPECT_FALSE(manager->relayoutCaptionPagesForEditedWords({})) << "no words and no pages";
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(editing->writes, 0);

  state.setCaptionPages(std::vector<QBCaptionPagePtr>{});
  manager->manualStartFrameForAnchorWordUUID().insert(QStringLiteral("w1"), 10);
  EXPECT_FALSE(manager->relayoutCaptionPagesForEditedWords({w(1)})) << "no pages";
  EXPECT_TRUE(manager->manualStartFrameForAnchorWordUUID().isEmpty()) << "the carry is cleared on every return";
}

TEST_F(CaptionRelayoutTest, RemovingTheCurrentPageLeavesNoCurrentPage) {
  build("interview");
  const QBCaptionPagePtr gone = pageOf(16);
  manager->setCurrentCaptionPage(gone);
  manager->setCurrentCaptionPageIndex(3);
  deleteWords({w(16)});
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords({w(16)}));
  EXPECT_FALSE(manager->currentCaptionPage());
  EXPECT_EQ(manager->currentCaptionPageIndex(), -1);
}

// A new first word at a hand-set start keeps the start when the edit placed it; arriving otherwise
// it releases the start, which is derived again from the words.
TEST_F(CaptionRelayoutTest, ANewFirstWordKeepsAHandSetStartOnlyWhenTheEditPlacedIt) {
  for (const bool placed : {true, false}) {
    SCOPED_TRACE(placed ? "placed by the edit" : "not placed by the edit");
    build("interview");
    const QBCaptionPagePtr page = pageOf(6);
    page->setStartFrame(page->startFrame() - 5);
    page->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
    const int64_t handSet = page->startFrame();
    const QBWordPtr added =
        insertWord(indexOf(w(6)), QStringLiteral("Now"), w(6)->start() - 350, w(6)->start() - 50, QStringLiteral("now"));
    if (placed) {
      EXPECT_TRUE(typedEdit({added}, {added}, page));
    } else {
      added->setEditHomedCaptionPage(page);
      EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords({added}));
      added->setEditHomedCaptionPage(nullptr);
    }
    ASSERT_EQ(added->captionPage(), page);
    EXPECT_EQ(page->manualTimingAdjustments() & QBManualTimingAdjustmentStart, placed ? 1u : 0u);
    if (placed) {
      EXPECT_EQ(page->startFrame(), handSet);
    } else {
      EXPECT_NE(page->startFrame(), handSet);
    }
  }
}

// The first word unchanged but now starting before the page: the start is derived again.
TEST_F(CaptionRelayoutTest, AFirstWordThatNowStartsBeforeThePageMovesTheStart) {
  build("interview");
  const QBCaptionPagePtr page = pageOf(6);
  const int64_t start = page->startFrame();
  w(6)->setStart(w(6)->start() - 600);
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords({w(6)}));
  EXPECT_EQ(w(6)->captionPage(), page);
  EXPECT_LT(page->startFrame(), start);
}

// A page chosen by the edit that is also to be removed is no home.
TEST_F(CaptionRelayoutTest, AnEditHomedPageAmongThePagesToRemoveIsNoHome) {
  build("interview");
  const QBCaptionPagePtr removed = pageOf(16);
  const QBWordPtr added = insertWord(indexOf(w(16)) + 1, QStringLiteral("never."), w(16)->end() + 20,
                                     w(16)->end() + 60, QStringLiteral("never"));
  added->setEditHomedCaptionPage(removed);
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords({added}, {removed}));
  added->setEditHomedCaptionPage(nullptr);
  EXPECT_FALSE(listed(removed));
  ASSERT_TRUE(added->captionPage());
  EXPECT_NE(added->captionPage(), removed);
}

// A word without a home that would overlap a page staying in the list (here one of another speaker
// range) is declined: nothing changes, the log says why.
TEST_F(CaptionRelayoutTest, AWordThatOverlapsAPageItCannotJoinIsDeclined) {
  build("interview");
  const QString before = dump();
  // Ben says "Hm." inside Anna's page, between "barked" and "and".
  const int64_t start = w(9)->end() + 50;
  const QBWordPtr hm = insertWord(indexOf(w(10)), QStringLiteral("Hm."), start, start + 200, QStringLiteral("hm"));
  std::vector<QBSpeakerRangePtr> ranges = *state.speakerRanges();
  auto ben = std::make_shared<QBSpeakerRange>();
  ben->setStart(start);
  ben->setSpeaker(fixture.speakers.at(1));
  auto anna = std::make_shared<QBSpeakerRange>();
  anna->setStart(w(10)->start());
  anna->setSpeaker(fixture.speakers.at(0));
  ranges.insert(ranges.begin() + 1, {ben, anna});
  state.setSpeakerRanges(ranges);
  testsupport::LogCapture log;
  EXPECT_FALSE(manager->relayoutCaptionPagesForEditedWords({hm}));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "caption integrator: declined — 'Hm.' has no page but overlaps an existing one (expected unreachable)")));
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(editing->writes, 0);
  EXPECT_FALSE(hm->captionPage());
}

// A page holding the words of two speaker ranges whose words are all deleted: the seam step cuts
// it in two and both halves go; nothing is written as added, so the store keeps neither.
TEST_F(CaptionRelayoutTest, APageCutAtASpeakerSeamThatGoesInTheSameRunIsNotAdded) {
  build("interview");
  const QBCaptionPagePtr page = pageOf(6);
  auto range = std::make_shared<QBSpeakerRange>();
  range->setStart(w(9)->start());
  range->setSpeaker(fixture.speakers.at(1));
  std::vector<QBSpeakerRangePtr> ranges = *state.speakerRanges();
  ranges.insert(ranges.begin() + 1, range);
  state.setSpeakerRanges(ranges);
  const std::vector<QBWordPtr> gone{w(6), w(7), w(8), w(9), w(10), w(11), w(12)};
  deleteWords(gone);
  EXPECT_TRUE(manager->relayoutCaptionPagesForEditedWords(gone));
  EXPECT_FALSE(listed(page));
  EXPECT_EQ(editing->writes, 1);
  EXPECT_TRUE(editing->added.empty());
  for (const QBCaptionPagePtr& removed : editing->removed) EXPECT_FALSE(listed(removed));
  for (const QBCaptionPagePtr& updated : editing->updated) EXPECT_TRUE(listed(updated));
}

// The relayout floors, marks and counts only around the pages it changed. On a file whose pages
// were floored and marked before the edit that gives what the passes over the whole file give:
// after each edit the whole floor pass finds nothing to do, and marking and counting every page
// again changes no mark, no statistic and no list of pages with issues.
TEST_F(CaptionRelayoutTest, TheLocalFloorMarksAndStatisticsMatchTheWholeFilePasses) {
  struct Edit {
    const char* name;
    std::function<bool()> run;
  };
  const std::vector<Edit> edits = {
      {"a page's words deleted",
       [this] {
         const std::vector<QBWordPtr> words{w(13), w(14), w(15)};
         deleteWords(words);
         return manager->relayoutCaptionPagesForEditedWords(words);
       }},
      {"a word added in a gap",
       [this] {
         const int64_t start = w(5)->end() + 300;
         const QBWordPtr right = insertWord(indexOf(w(6)), QStringLiteral("Right."), start, start + 400,
                                            QStringLiteral("gap"));
         return manager->relayoutCaptionPagesForEditedWords({right});
       }},
      {"a word retyped longer",
       [this] {
         w(4)->setName(QStringLiteral("caterpillar-like"));
         return typedEdit({w(4)}, {w(4)});
       }},
      {"the first page's words deleted",
       [this] {
         const std::vector<QBWordPtr> words{w(0), w(1), w(2), w(3), w(4), w(5)};
         deleteWords(words);
         return manager->relayoutCaptionPagesForEditedWords(words);
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    build("interview");
    ASSERT_TRUE(edit.run());
    QList<uint64_t> marks;
    for (const QBCaptionPagePtr& page : pages()) marks << page->issueCategories();
    const std::vector<QBCaptionPagePtr> withIssues = manager->pagesWithIssues();
    ASSERT_TRUE(state.captionStats());
    const QBCaptionStats stats = *state.captionStats();

    EXPECT_TRUE(manager->enforceLineStripOverlapFloor().empty());
    manager->recalculateCaptionStats();
    QList<uint64_t> wholeMarks;
    for (const QBCaptionPagePtr& page : pages()) wholeMarks << page->issueCategories();
    EXPECT_EQ(marks, wholeMarks);
    EXPECT_EQ(manager->pagesWithIssues(), withIssues);
    const QBCaptionStats& whole = *state.captionStats();
    EXPECT_EQ(std::tie(stats.minCPS, stats.maxCPS, stats.meanCPS, stats.minWPM, stats.maxWPM, stats.meanWPM),
              std::tie(whole.minCPS, whole.maxCPS, whole.meanCPS, whole.minWPM, whole.maxWPM, whole.meanWPM));
  }
}

// The last-line floor of the page before a changed page: "The dog, … one?" ends a frame before its
// floor (its first word's start plus two frames) and cannot reach it while the next page's start
// is set by hand at its end. Deleting that page's first word frees its start; the relayout then
// floors the page before it too, as the pass over every page would.
TEST_F(CaptionRelayoutTest, TheFloorReachesThePageBeforeAChangedPage) {
  build("interview");
  const QBCaptionPagePtr before = pageOf(6);
  const QBCaptionPagePtr changed = pageOf(13);
  before->setEndFrame(101);
  changed->setStartFrame(101);
  changed->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
  ASSERT_TRUE(manager->enforceLineStripOverlapFloor().empty()) << "held by the hand-set start";
  ASSERT_EQ(before->endFrame(), 101);

  const std::vector<QBWordPtr> words{w(13)};
  deleteWords(words);
  ASSERT_TRUE(manager->relayoutCaptionPagesForEditedWords(words));
  EXPECT_GT(changed->startFrame(), 101);
  EXPECT_EQ(before->endFrame(), 102);
  EXPECT_TRUE(manager->enforceLineStripOverlapFloor().empty());
}

}  // namespace
