// Caption settings changes and the rebuild of a range under the rules that now hold for it: the
// tier of a change, the regrouping of existing lines into pages under a new line limit, custom
// pages and words overrides taken away, and the pages of a range laid out again when it becomes a
// Lyrics range or stops being one; each against the in-memory store.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/CaptionSettingsChange.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using captionfixture::CaptionFixture;
using clouddb::Value;

// --- The tier of a change ---

struct Limits {
  int64_t characters = 42, lines = 2, gap = 2, boundary = 12, cps = 17, wpm = 0;
  double minDuration = 1, maxDuration = 6, hold = 0.5;
  bool cpsCountsAll = false;
};

QBCaptionSettingsPtr settingsOf(const Limits& l) {
  auto s = std::make_shared<QBCaptionSettings>();
  s->setMaxCharactersPerLine(l.characters);
  s->setMaxLinesPerPage(l.lines);
  s->setMinGapFrames(l.gap);
  s->setShotChangeBoundaryFrames(l.boundary);
  s->setMaxCharactersPerSecond(l.cps);
  s->setMaxWordsPerMinute(l.wpm);
  s->setMinCaptionDurationSeconds(l.minDuration);
  s->setMaxCaptionDurationSeconds(l.maxDuration);
  s->setTargetHoldSecondsAfterSpeechEnd(l.hold);
  s->setCpsIncludesSpacesAndPunctuation(l.cpsCountsAll);
  return s;
}

TEST(CaptionSettingsChangeTier, TheFirstRuleThatAppliesGivesTheTier) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(Limits&)> change;
    QString oldMode, oldType, newMode, newType;
    int64_t tier;
  };
  const QString closed = QStringLiteral("closed"), open = QStringLiteral("open");
  const QString verbatim = QStringLiteral("verbatim"), clean = QStringLiteral("clean");
  const Case cases[] = {
      {"nothing changed", [](Limits&) {}, verbatim, closed, verbatim, closed, 0},
      {"hold alone", [](Limits& l) { l.hold = 1; }, verbatim, closed, verbatim, closed, 1},
      {"minimum duration", [](Limits& l) { l.minDuration = 0.8; }, verbatim, closed, verbatim, closed, 1},
      {"maximum duration", [](Limits& l) { l.maxDuration = 7; }, verbatim, closed, verbatim, closed, 1},
      {"minimum gap", [](Limits& l) { l.gap = 3; }, verbatim, closed, verbatim, closed, 1},
      {"shot-change boundary", [](Limits& l) { l.boundary = 0; }, verbatim, closed, verbatim, closed, 1},
      {"characters per second", [](Limits& l) { l.cps = 20; }, verbatim, closed, verbatim, closed, 1},
      {"words per minute", [](Limits& l) { l.wpm = 180; }, verbatim, closed, verbatim, closed, 1},
      {"what a character is", [](Limits& l) { l.cpsCountsAll = true; }, verbatim, closed, verbatim, closed, 1},
      {"a NaN hold on both sides", [&](Limits& l) { l.hold = nan; }, verbatim, closed, verbatim, closed, 1},
      {"lines with the gap", [](Limits& l) { l.lines = 3; l.gap = 4; }, verbatim, closed, verbatim, closed, 2},
      {"lines with characters", [](Limits& l) { l.lines = 3; l.characters = 32; }, verbatim, closed, verbatim, closed, 3},
      {"characters alone", [](Limits& l) { l.characters = 37; }, verbatim, closed, verbatim, closed, 3},
      {"lines of open captions", [](Limits& l) { l.lines = 3; }, verbatim, open, verbatim, open, 3},
      {"a missing type is closed", [](Limits&) {}, verbatim, QString(), verbatim, closed, 0},
      {"a missing type to open", [](Limits&) {}, verbatim, QString(), verbatim, open, 3},
      {"lines of a file without a type", [](Limits& l) { l.lines = 1; }, verbatim, QString(), verbatim, QString(), 2},
      {"words mode", [](Limits&) {}, verbatim, closed, clean, closed, 3},
      {"a missing words mode is the empty one", [](Limits&) {}, QString(), closed, QStringLiteral(""), closed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Limits before;
    Limits after;
    c.change(after);
    // A NaN on both sides still differs: the change is written as the old value too.
    if (std::isnan(after.hold)) before.hold = nan;
    const QBCaptionSettingsPtr a = settingsOf(before), b = settingsOf(after);
    EXPECT_EQ(captionsettings::changeTier(a.get(), c.oldMode, c.oldType, b.get(), c.newMode, c.newType), c.tier);
    EXPECT_EQ(QBCaptionsManager::changeTierFromSettings(a.get(), c.oldMode, c.oldType, b.get(), c.newMode, c.newType),
              c.tier);
  }
  // Missing settings count as all limits 0.
  const QBCaptionSettings zero;
  EXPECT_EQ(captionsettings::changeTier(nullptr, {}, {}, &zero, {}, {}), 0);
  EXPECT_EQ(captionsettings::changeTier(nullptr, {}, {}, settingsOf({}).get(), {}, {}), 3);
}

// --- The engine against the store ---

// Caption editing on the store that also counts the saves of all pages.
class CountingCaptionEditing : public CaptionEditingController {
 public:
  using CaptionEditingController::CaptionEditingController;
  void saveAllCaptionPages() override {
    ++fullSaves;
    CaptionEditingController::saveAllCaptionPages();
  }
  int fullSaves = 0;
};

// Words 0-13 are Anna's, 14-19 Ben's, 20-23 sung (25 fps, 20 characters, 3 lines). Anna's first
// two pages have three lines each, the first with hand-set edges and position 21, the second with
// offset 10; a custom page follows, then a page of Anna's last two words, Ben's three lines, and
// two lyrics pages. A cut at frame 46 falls one frame after "down" starts.
const char* kRedistribution = R"({
  "file": {"frame_rate": 25, "speaker_mode": "none"},
  "settings": {"max_characters_per_line": 20, "max_lines_per_page": 3, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 20},
  "speakers": [{"uuid": "anna", "name": "Anna"}, {"uuid": "ben", "name": "Ben"}, {"uuid": "lyrics", "name": "Lyrics"}],
  "ranges": [{"speaker": "anna", "start": 0}, {"speaker": "ben", "at_word": 14}, {"speaker": "lyrics", "at_word": 20}],
  "words": [{"name": "We", "start": 1000, "end": 1300}, "went", "down", "to", "the", "river.",
            "It", "was", "cold", "and", "very", "dark.",
            {"name": "Then", "pause_ms": 2000}, "silence.",
            "I", "never", "saw", "it", "myself.", "Honestly.",
            "la", "la.", "sing", "along."],
  "pages": [{"uuid": "A", "lines": [[0, 1], [2, 3], [4, 5]], "start_frame": 22, "end_frame": 83, "manual": 3,
             "position": 21},
            {"uuid": "B", "lines": [[6, 7], [8, 9], [10, 11]], "start_frame": 85, "end_frame": 143,
             "vertical_offset": 10},
            {"uuid": "D", "lines": [[12, 13]], "start_frame": 195, "end_frame": 213},
            {"uuid": "E", "lines": [[14, 15], [16, 17], [18, 19]], "start_frame": 215, "end_frame": 273},
            {"uuid": "F", "lines": [[20, 21]], "start_frame": 275, "end_frame": 293},
            {"uuid": "G", "lines": [[22, 23]], "start_frame": 295, "end_frame": 313}],
  "custom_pages": [{"uuid": "C", "text": "[Music]", "start_frame": 150, "end_frame": 190}],
  "shot_changes": [46]
})";

class CaptionSettingsChangeTest : public ::testing::Test, public captiondisplaytest::DisplayFixture {
 protected:
  void SetUp() override {
    memory = std::make_shared<clouddb::MemoryStore>();
    db = captionstoretest::connectedDatabase(clock, memory, QStringLiteral("settingschange"));
    editing = std::make_unique<CountingCaptionEditing>(state, *manager);
    captionstoretest::wireCaptionEditing(state, undo, *db, *editing, window, *manager);
  }
  void TearDown() override {
    manager->setCaptionEditing(nullptr);
    editing.reset();
    db.reset();
  }

  void load(const QByteArray& json) {
    QString error;
    std::optional<CaptionFixture> parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    install(*parsed);
  }
  void install(const CaptionFixture& parsed) {
    fixture = parsed;
    fixture.file->setUuid("F");
    fixture.file->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    captionfixture::installFixture(state, fixture, manager->captionContext());
    file = fixture.file;
    manager->setFile(file);
    state.setCurrentMode(QBViewingModeCaptions);
    manager->prepareCaptionSourceWordsForLayout();
    for (const QBCaptionPagePtr& page : pages()) page->calculateReadingSpeed();
  }
  const std::vector<QBCaptionPagePtr>& pages() const { return *state.captionPages(); }
  QBCaptionPagePtr pageNamed(const QString& uuid) const {
    for (const QBCaptionPagePtr& page : pages())
      if (page->uuid() == uuid) return page;
    return nullptr;
  }
  QBWordPtr word(int i) const { return fixture.words.at(i); }
  std::vector<QBCaptionLinePtr> allLines() const {
    std::vector<QBCaptionLinePtr> lines;
    for (const QBCaptionPagePtr& page : pages())
      for (const QBCaptionLinePtr& line : page->captionLines()) lines.push_back(line);
    return lines;
  }
  int64_t frameOf(int64_t ms) const { return manager->captionTiming().millisecondsToFrames(ms); }
  void addUndoStep() {
    const UndoGroup group(&undo, "Typing");
    undo.registerUndo([] {});
  }
  Value stored(const QString& path) {
    EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return db->pendingWriteCount() == 0; }));
    clock.advance(0);
    const clouddb::Path at = path.split('/');
    return clouddb::Snapshot({}, at, memory->valueAt(at)).value();
  }
  // The store holds exactly the pages in memory, record for record.
  void expectStoredPagesAsShown() {
    Value::Object records;
    const QBCaptionPageSnapshots snapshots = editing->pageStore().snapshotsForAllCaptionPages();
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) records.emplace(it.key(), it.value());
    EXPECT_EQ(stored("transcripts/F/captions/pages"), Value(std::move(records)));
  }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> memory;
  std::unique_ptr<clouddb::Database> db;
  UndoManager undo;
  RecordingCaptionEditingHost window;
  std::unique_ptr<CountingCaptionEditing> editing;
  CaptionFixture fixture;
};

}  // namespace

TEST_F(CaptionSettingsChangeTest, ComplianceKeepsEveryTimeAndMarksTheNewLimits) {
  load(kRedistribution);
  std::vector<std::pair<int64_t, int64_t>> frames;
  for (const QBCaptionPagePtr& page : pages()) frames.emplace_back(page->startFrame(), page->endFrame());
  const std::vector<QBCaptionPagePtr> before = pages();
  addUndoStep();
  manager->setCurrentCaptionPage(pageNamed("B"));

  // D (two words over 18 frames) is too short once the minimum is two seconds.
  file->captionSettings()->setMinCaptionDurationSeconds(2);
  manager->applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTierRecomputeCompliance);
  EXPECT_EQ(pages(), before);
  for (size_t i = 0; i < pages().size(); ++i) {
    EXPECT_EQ(std::make_pair(pages()[i]->startFrame(), pages()[i]->endFrame()), frames[i]) << i;
  }
  EXPECT_TRUE(pageNamed("D")->issueCategories() & QBCaptionIssueCategoryDurationTooShort);
  EXPECT_TRUE(undo.canUndo());
  EXPECT_EQ(editing->fullSaves, 0);
  ASSERT_FALSE(view.stats.isEmpty());
  EXPECT_EQ(view.stats.last(), QStringLiteral("It was"));

  // Tier 0 and values that are no tier do nothing.
  for (int64_t tier : {int64_t(0), int64_t(4), int64_t(-1)}) manager->applyCaptionSettingsChangeForTier(tier);
  EXPECT_EQ(pages(), before);
  EXPECT_TRUE(undo.canUndo());
  EXPECT_EQ(editing->fullSaves, 0);

  // Tier 3 lays every page out anew (the custom page kept), saves them all and clears undo.
  manager->applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTierRebuildAllPages);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(editing->fullSaves, 1);
  EXPECT_FALSE(pageNamed("A"));
  EXPECT_TRUE(pageNamed("C"));
}

TEST_F(CaptionSettingsChangeTest, RedistributionRegroupsLinesWithinEachRangeAndSavesOnce) {
  load(kRedistribution);
  const std::vector<QBCaptionLinePtr> lines = allLines();
  const QBCaptionPagePtr custom = pageNamed("C"), sungFirst = pageNamed("F"), sungSecond = pageNamed("G");
  pageNamed("B")->manualLineStartUUIDs() = {QStringLiteral("w8")};
  addUndoStep();

  file->captionSettings()->setMaxLinesPerPage(2);
  manager->applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTierRedistributeLines);

  // Reviewed: Anna's six lines make four pages, the sentence end at A's seam kept; the new seam
  // inside A starts on the cut at 46 instead of one frame before it (the word's frame); the page
  // after the custom page stays alone; Ben's three lines make two pages; old edges, the position
  // and the offset stay with the lines they belonged to.
  const QString expected = QStringLiteral(
      "page 1  frames 22-43  ms 880-1720  [manual start]  [position 21]\n"
      "  | We went\n"
      "page 2  frames 46-83  ms 1840-3320  [manual end]  [position 21]\n"
      "  | down to\n"
      "  | the river.\n"
      "page 3  frames 85-123  ms 3400-4920  [offset 10]\n"
      "  | It was\n"
      "  | cold and\n"
      "page 4  frames 125-143  ms 5000-5720  [offset 10]\n"
      "  | very dark.\n"
      "page 5  frames 150-190  ms 6000-7600\n"
      "  | [Music]\n"
      "page 6  frames 195-213  ms 7800-8520\n"
      "  | Then silence.\n"
      "page 7  frames 215-233  ms 8600-9320\n"
      "  | I never\n"
      "page 8  frames 235-273  ms 9400-10920\n"
      "  | saw it\n"
      "  | myself. Honestly.\n"
      "page 9  frames 275-293  ms 11000-11720\n"
      "  | ♪ La la ♪\n"
      "page 10  frames 295-313  ms 11800-12520\n"
      "  | ♪ Sing along ♪\n");
  EXPECT_EQ(captionfixture::dumpCaptionPages(QList<QBCaptionPagePtr>(pages().begin(), pages().end())).toStdString(),
            expected.toStdString());

  EXPECT_TRUE(manager->captionPagesWithIllegalShotChangeEdges().empty());
  // No line was broken anew: the same line objects in the same order.
  EXPECT_EQ(allLines(), lines);
  // Custom and lyrics pages are the same pages.
  EXPECT_TRUE(std::find(pages().begin(), pages().end(), custom) != pages().end());
  EXPECT_EQ(pages().end()[-2], sungFirst);
  EXPECT_EQ(pages().back(), sungSecond);
  for (const QBCaptionPagePtr& page : pages()) {
    if (manager->isCustomCaptionPage(page)) continue;
    EXPECT_LE(page->captionLines().size(), 2);
    // Never across a change of speaker range, and every word points at its page.
    const QBSpeakerRangePtr range = manager->speakerRangeAtTime(page->words().first()->start());
    for (const QBWordPtr& w : page->words()) {
      EXPECT_EQ(manager->speakerRangeAtTime(w->start()), range) << w->name().toStdString();
      EXPECT_EQ(w->captionPage(), page) << w->name().toStdString();
    }
  }
  // The hand-set line start went with its line.
  EXPECT_EQ(word(8)->captionPage()->manualLineStartUUIDs(), QStringList{"w8"});

  // The change cannot be undone; all pages were saved once, as shown.
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(editing->fullSaves, 1);
  expectStoredPagesAsShown();
}

TEST_F(CaptionSettingsChangeTest, AnOldEdgeGoesOnlyWithTheLineItBordered) {
  load(kRedistribution);
  const QBCaptionPagePtr a = pageNamed("A");
  file->captionSettings()->setMaxLinesPerPage(2);
  manager->redistributeCaptionLinesAcrossPages();

  // A's first line begins a new page: it keeps A's hand-set start and position. A's last line ends
  // another: it keeps A's hand-set end. The seam between them is new and starts from the words.
  const QBCaptionPagePtr first = word(0)->captionPage();
  const QBCaptionPagePtr last = word(5)->captionPage();
  ASSERT_NE(first, last);
  EXPECT_EQ(first->startFrame(), 22);
  EXPECT_EQ(first->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentStart));
  EXPECT_EQ(first->position(), 21);
  EXPECT_NE(first->uuid(), QStringLiteral("A"));
  EXPECT_EQ(last->endFrame(), 83);
  EXPECT_EQ(last->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentEnd));
  EXPECT_EQ(last->position(), 21);
}

TEST_F(CaptionSettingsChangeTest, RedistributingNoPagesKeepsTheUndoHistory) {
  load(kRedistribution);
  addUndoStep();
  for (const std::optional<std::vector<QBCaptionPagePtr>>& none :
       {std::optional<std::vector<QBCaptionPagePtr>>(), std::optional(std::vector<QBCaptionPagePtr>{})}) {
    state.setCaptionPages(none);
    manager->redistributeCaptionLinesAcrossPages();
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(editing->fullSaves, 0);
    EXPECT_EQ(state.captionPages(), none);
  }
}

TEST_F(CaptionSettingsChangeTest, CustomPagesAndOverridesAreCountedAndRemoved) {
  load(kRedistribution);
  // The custom page shows instead of "Then silence.": an override of those words.
  auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
  wordsOverride->setUuid("O1");
  const QBCaptionPagePtr custom = pageNamed("C");
  wordsOverride->setOverriddenWords({word(12), word(13), word(12)});
  wordsOverride->captionPages() = {custom};
  custom->setWordsOverride(wordsOverride);
  for (int i : {12, 13}) word(i)->setIsOverridden(true);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{wordsOverride});
  memory->setValueAt({"transcripts", "F", "captions", "words_overrides", "O1", "page_uuids"},
                     Value(Value::Object{{"C", Value(0)}}));
  editing->pageStore().saveAllCaptionPages();
  ASSERT_FALSE(stored("transcripts/F/captions/pages/C").isNull());
  QObject view;
  custom->setTimelineCaptionView(&view);
  manager->setCurrentCaptionPage(custom);
  manager->setCurrentCaptionPageIndex(2);
  EXPECT_EQ(manager->customCaptionPageCount(), 1);

  window.calls.clear();
  manager->removeCustomCaptionPagesAndOverrides();
  EXPECT_EQ(manager->customCaptionPageCount(), 0);
  EXPECT_EQ(pages().size(), 6u);
  EXPECT_FALSE(pageNamed("C"));
  EXPECT_FALSE(custom->timelineCaptionView());
  EXPECT_FALSE(manager->currentCaptionPage());
  EXPECT_EQ(manager->currentCaptionPageIndex(), -1);
  EXPECT_FALSE(word(12)->isOverridden());
  EXPECT_FALSE(word(13)->isOverridden());
  ASSERT_TRUE(state.captionWordsOverrides());
  EXPECT_TRUE(state.captionWordsOverrides()->empty());
  // The freed words' rows, each once; the overrides leave the store now, the page with the next
  // save of all pages.
  EXPECT_EQ(window.calls, QStringList{"rows w12,w13"});
  EXPECT_TRUE(stored("transcripts/F/captions/words_overrides").isNull());
  EXPECT_FALSE(stored("transcripts/F/captions/pages/C").isNull());
  manager->rebuildAllCaptionPages();
  EXPECT_TRUE(stored("transcripts/F/captions/pages/C").isNull());

  // Nothing to remove: no rows, no page lost.
  window.calls.clear();
  const std::vector<QBCaptionPagePtr> before = pages();
  manager->removeCustomCaptionPagesAndOverrides();
  EXPECT_EQ(pages(), before);
  EXPECT_TRUE(window.calls.isEmpty());
}

// --- A range laid out again under the rules that now hold for it ---

namespace {

// The transcript words that start in the range (up to the next range's start).
WordList rangeWords(const CaptionFixture& fixture, int rangeIndex) {
  const int64_t start = fixture.ranges.at(rangeIndex)->start();
  const int64_t end = rangeIndex + 1 < fixture.ranges.size() ? fixture.ranges.at(rangeIndex + 1)->start()
                                                              : std::numeric_limits<int64_t>::max();
  WordList words;
  for (const QBWordPtr& word : fixture.words)
    if (word->start() >= start && word->start() < end) words.push_back(word);
  return words;
}

QBSpeakerPtr speakerWithUUID(const CaptionFixture& fixture, const QString& uuid) {
  for (const QBSpeakerPtr& speaker : fixture.speakers)
    if (speaker->uuid() == uuid) return speaker;
  return nullptr;
}

QString readFixtureText(const QString& name) {
  QFile file(captionfixture::fixtureFile(name));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(missing %1)").arg(name);
}

}  // namespace

TEST_F(CaptionSettingsChangeTest, ARangeBecomesLyricsAndBackAsReviewed) {
  QString error;
  std::optional<CaptionFixture> interview = captionfixture::loadFixture(QStringLiteral("interview"), &error);
  ASSERT_TRUE(interview) << error.toStdString();
  install(*interview);
  manager->createAllCaptionPages();
  manager->recalculateCaptionStats();
  auto dump = [&] {
    return captionfixture::dumpCaptionPages(QList<QBCaptionPagePtr>(pages().begin(), pages().end())).toStdString();
  };
  const std::string built = dump();
  ASSERT_EQ(built, readFixtureText(QStringLiteral("interview.verbatim.pages.txt")).toStdString());

  // Ben's range sung: one page per sung line, with the notes; Anna's pages and the lyrics after
  // stay as they were.
  const QBSpeakerRangePtr ben = fixture.ranges.at(1);
  const QBSpeakerPtr benSpeaker = ben->speaker();
  ben->setSpeaker(speakerWithUUID(fixture, QStringLiteral("lyrics")));
  const std::vector<QBCaptionPagePtr> before = pages();
  EXPECT_TRUE(manager->rebuildCaptionPagesUnderCurrentRegimeForRangeWords(rangeWords(fixture, 1)));
  EXPECT_EQ(dump(), readFixtureText(QStringLiteral("interview.lyrics_range.pages.txt")).toStdString());
  EXPECT_EQ(pages().front(), before.front());
  EXPECT_EQ(pages().end()[-2], before.end()[-2]);
  EXPECT_EQ(pages().back(), before.back());

  // Spoken again: Ben's pages as the full build made them.
  ben->setSpeaker(benSpeaker);
  EXPECT_TRUE(manager->rebuildCaptionPagesUnderCurrentRegimeForRangeWords(rangeWords(fixture, 1)));
  EXPECT_EQ(dump(), built);
}

TEST_F(CaptionSettingsChangeTest, TheRebuildCarriesHandWorkByAnchorWordAndStoresOneUpdate) {
  load(kRedistribution);
  // Ben's page: its uuid, a hand-set end, position 21 and offset 10, to be sung.
  const QBCaptionPagePtr e = pageNamed("E");
  e->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
  e->setPosition(21);
  e->setVerticalOffset(10);
  editing->pageStore().saveAllCaptionPages();
  ASSERT_FALSE(stored("transcripts/F/captions/pages/E").isNull());
  const std::vector<QBCaptionPagePtr> before = pages();
  std::vector<std::pair<int64_t, int64_t>> frames;
  for (const QBCaptionPagePtr& page : before) frames.emplace_back(page->startFrame(), page->endFrame());
  manager->setCurrentCaptionPage(e);
  manager->setCurrentCaptionPageIndex(4);
  QSignalSpy timelineReloads(editing.get(), &CaptionEditingController::timelineItemsReloadRequested);

  fixture.ranges.at(1)->setSpeaker(speakerWithUUID(fixture, QStringLiteral("lyrics")));
  memory->holdWrites(true);
  manager->relayoutCaptionPagesForLyricsTransitionWithRangeWords(rangeWords(fixture, 1));
  EXPECT_EQ(memory->heldWriteCount(), 1) << "one update removes E and adds the sung pages";
  memory->holdWrites(false);
  memory->releaseWrites();

  // Two sung lines, two pages, in E's place; the pages around it are the same pages, untouched.
  ASSERT_EQ(pages().size(), before.size() + 1);
  const QBCaptionPagePtr sung1 = pages()[4], sung2 = pages()[5];
  // The first sung line is too long for one caption line with its notes.
  EXPECT_EQ(sung1->assembledLines(), (QStringList{"♪ I never saw", "it myself ♪"}));
  EXPECT_EQ(sung2->assembledLines(), QStringList{"♪ Honestly ♪"});
  for (size_t i : {0, 1, 2, 3}) EXPECT_EQ(pages()[i], before[i]) << i;
  EXPECT_EQ(pages()[6], before[5]);
  EXPECT_EQ(pages()[7], before[6]);
  for (size_t i : {0, 1, 2, 3})
    EXPECT_EQ(std::make_pair(pages()[i]->startFrame(), pages()[i]->endFrame()), frames[i]) << i;
  // The uuid and position by the first word, the end by the last, the offset by every word.
  EXPECT_EQ(sung1->uuid(), QStringLiteral("E"));
  EXPECT_EQ(sung1->position(), 21);
  EXPECT_EQ(sung2->position(), 1);
  EXPECT_EQ(sung2->endFrame(), 273);
  EXPECT_EQ(sung2->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentEnd));
  EXPECT_EQ(sung1->manualTimingAdjustments(), 0u);
  EXPECT_EQ(sung1->verticalOffset(), 10);
  EXPECT_EQ(sung2->verticalOffset(), 10);
  for (int i = 14; i <= 19; ++i) EXPECT_EQ(word(i)->captionPage(), i < 19 ? sung1 : sung2) << i;
  // The carry is gone, the shown page was let go and the display follows.
  EXPECT_TRUE(manager->pageUUIDForAnchorWordUUID().isEmpty());
  EXPECT_TRUE(manager->manualEndFrameForAnchorWordUUID().isEmpty());
  EXPECT_TRUE(manager->verticalOffsetForWordUUID().isEmpty());
  EXPECT_NE(manager->currentCaptionPage(), e);
  EXPECT_GE(timelineReloads.count(), 1);
  expectStoredPagesAsShown();

  // Sung, the sentence ends are dropped from the caption texts; the refresh after the speaker is
  // given back (its pages come back by the page restore) puts them back.
  EXPECT_EQ(word(18)->nameCaption(), QStringLiteral("myself"));
  fixture.ranges.at(1)->setSpeaker(speakerWithUUID(fixture, QStringLiteral("ben")));
  manager->refreshCaptionDisplayAfterSpeakerChange();
  EXPECT_EQ(word(18)->nameCaption(), QStringLiteral("myself."));
}

TEST_F(CaptionSettingsChangeTest, TheRebuildChangesNothingWhenItCannotOrNeedNot) {
  struct Case {
    const char* name;
    std::function<WordList()> words;
    const char* log;
  };
  const Case cases[] = {
      {"no words", [] { return WordList{}; }, nullptr},
      // Anna's pages A to D hold the custom page C between them.
      {"a custom page among the range pages", [this] { return rangeWords(fixture, 0); },
       "caption regime rebuild: custom page inside the range — pages left as they are"},
      // Words that start no page: the second words of Ben's lines.
      {"no page starts with a range word",
       [this] { return WordList{word(15), word(17)}; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(kRedistribution);
    fixture.ranges.at(0)->setSpeaker(speakerWithUUID(fixture, QStringLiteral("lyrics")));
    manager->manualStartFrameForAnchorWordUUID().insert(QStringLiteral("elsewhere"), 7);
    const std::vector<QBCaptionPagePtr> before = pages();
    std::vector<std::pair<int64_t, int64_t>> frames;
    for (const QBCaptionPagePtr& page : before) frames.emplace_back(page->startFrame(), page->endFrame());
    testsupport::LogCapture log;
    memory->holdWrites(true);
    EXPECT_FALSE(manager->rebuildCaptionPagesUnderCurrentRegimeForRangeWords(c.words()));
    EXPECT_EQ(memory->heldWriteCount(), 0);
    memory->holdWrites(false);
    EXPECT_EQ(pages(), before);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(std::make_pair(before[i]->startFrame(), before[i]->endFrame()), frames[i]) << i;
    for (int i = 0; i < fixture.words.size(); ++i) EXPECT_TRUE(word(i)->captionPage()) << i;
    if (c.log) {
      EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << log.lines.join('\n').toStdString();
    }
    // The carry was not touched.
    EXPECT_EQ(manager->manualStartFrameForAnchorWordUUID().value(QStringLiteral("elsewhere")), 7);
    manager->clearManualTimingCarry();
  }
  // Without pages there is nothing to rebuild, and no words means not even a refresh.
  QSignalSpy timelineReloads(editing.get(), &CaptionEditingController::timelineItemsReloadRequested);
  manager->relayoutCaptionPagesForLyricsTransitionWithRangeWords({});
  EXPECT_EQ(timelineReloads.count(), 0);
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{});
  EXPECT_FALSE(manager->rebuildCaptionPagesUnderCurrentRegimeForRangeWords(rangeWords(fixture, 1)));
}
