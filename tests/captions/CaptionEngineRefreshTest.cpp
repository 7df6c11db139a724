// The captions manager over the open file's page list: issue marks and statistics, pages with
// edges too near a cut and their fix, the word move flags of the pages someone can see, and the
// full rebuild, driven through the shared state with a fake caption editing and timeline.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <set>

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionTimelineViews.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionSettings.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"

using captionfixture::CaptionFixture;

namespace {

// Four pages at 25 frames per second: fine; fine; too short with a line too long (2 and 16); a
// lyrics page, very fast, too short and ending inside the zone of the cut at 200.
const char* kFixture = R"({
  "file": {"frame_rate": 25},
  "settings": {"max_characters_per_line": 12, "min_caption_duration_seconds": 1.5,
               "max_caption_duration_seconds": 6, "min_gap_frames": 2, "shot_change_boundary_frames": 3,
               "max_characters_per_second": 20, "target_hold_seconds_after_speech_end": 0},
  "speakers": [{"uuid": "anna", "name": "Anna"}, {"uuid": "lyrics", "name": "Lyrics"}],
  "ranges": [{"speaker": "anna", "start": 0}, {"speaker": "lyrics", "at_word": 4}],
  "words": [{"name": "one", "start": 0, "end": 400}, {"name": "two", "start": 2000, "end": 2400},
            {"name": "three", "start": 4000, "end": 4400}, {"name": "fourteen", "start": 4500, "end": 4800},
            {"name": "la", "start": 8000, "end": 8030}],
  "pages": [{"lines": [[0, 0]], "start_frame": 0, "end_frame": 40},
            {"lines": [[1, 1]], "start_frame": 50, "end_frame": 88},
            {"lines": [[2, 3]], "start_frame": 100, "end_frame": 135},
            {"lines": [[4, 4]], "start_frame": 200, "end_frame": 201}],
  "shot_changes": [200]
})";

// Caption editing whose store only counts what it is asked.
class CountingCaptionEditing : public CaptionEditingController {
 public:
  using CaptionEditingController::CaptionEditingController;
  void saveAllCaptionPages() override { ++saves; }
  void replaceAllCaptionPagesFromSnapshots(const QVariantMap& snapshots) override { replaced.push_back(snapshots); }
  int saves = 0;
  std::vector<QVariantMap> replaced;
};

// The timeline's page views as far as the engine sees them.
class FakeTimelineViews : public CaptionTimelineViews {
 public:
  void removeViewFromTimeline(QObject* view) override {
    removed.insert(view);
    onTimeline.erase(view);
  }
  bool isViewInHierarchy(QObject* view) const override { return onTimeline.count(view) != 0; }
  void setViewNeedsDisplay(QObject* view) override { redrawn.insert(view); }
  std::set<QObject*> onTimeline;
  std::set<QObject*> removed;
  std::set<QObject*> redrawn;
};

class CaptionEngineRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    editing = std::make_unique<CountingCaptionEditing>(state, *manager);
    manager->setCaptionEditing(editing.get());
    manager->setTimelineViews(&timeline);
    state.setUndoManager(&undo);
  }

  void load(const QByteArray& json) {
    QString error;
    std::optional<CaptionFixture> parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture = *parsed;
    captionfixture::installFixture(state, fixture, manager->captionContext());
    manager->setFile(fixture.file);
    manager->prepareCaptionSourceWordsForLayout();
    for (const QBCaptionPagePtr& page : pages()) page->calculateReadingSpeed();
  }
  const std::vector<QBCaptionPagePtr>& pages() const { return *state.captionPages(); }
  QBCaptionPagePtr page(size_t i) const { return pages().at(i); }

  QTemporaryDir dir;
  AppState state;
  UndoManager undo;
  FakeTimelineViews timeline;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  std::unique_ptr<CountingCaptionEditing> editing;
  CaptionFixture fixture;
};

}  // namespace

TEST_F(CaptionEngineRefreshTest, IssuesAndStatistics) {
  load(kFixture);
  QSignalSpy issuesButton(editing.get(), &CaptionEditingController::captionIssuesButtonRefreshRequested);
  manager->recalculateCaptionStats();

  std::vector<uint64_t> flags;
  for (const QBCaptionPagePtr& p : pages()) flags.push_back(p->issueCategories());
  EXPECT_EQ(flags, (std::vector<uint64_t>{0, 0, 18, 2 | 8}));
  EXPECT_EQ(manager->pagesWithIssues(), (std::vector<QBCaptionPagePtr>{page(2), page(3)}));
  EXPECT_EQ(issuesButton.count(), 1);
  // The lyrics page (50 characters a second) is left out of the statistics.
  ASSERT_TRUE(state.captionStats());
  EXPECT_DOUBLE_EQ(state.captionStats()->maxCPS, 10.0);
  EXPECT_DOUBLE_EQ(state.captionStats()->minCPS, 1.875);

  // One page alone gives what the walk gave, the gap to the page before included.
  page(1)->setStartFrame(41);
  manager->updateIssueCategoriesForPage(page(1));
  EXPECT_EQ(page(1)->issueCategories(), uint64_t{QBCaptionIssueCategoryGapTooShort});

  // Without settings every mark is 0.
  fixture.file->setCaptionSettings(nullptr);
  manager->recalculateCaptionStats();
  for (const QBCaptionPagePtr& p : pages()) EXPECT_EQ(p->issueCategories(), 0u);
  EXPECT_TRUE(manager->pagesWithIssues().empty());
}

TEST_F(CaptionEngineRefreshTest, IllegalEdgesAndTheirFix) {
  load(kFixture);
  EXPECT_EQ(manager->captionPagesWithIllegalShotChangeEdges(), (std::vector<QBCaptionPagePtr>{page(3)}));

  // A page no longer in the list is skipped; the one in it ends clear of the cut.
  const std::vector<QBCaptionPagePtr> before = pages();
  auto gone = std::make_shared<QBCaptionPage>(manager->captionContext());
  gone->setStartFrame(199);
  gone->setEndFrame(201);
  manager->fixShotChangeTimingForPages({gone, page(3)});
  EXPECT_EQ(gone->startFrame(), 199);
  EXPECT_EQ(gone->endFrame(), 201);
  // It starts on the cut and lasts the minimum duration (1.5 s, 38 frames).
  EXPECT_EQ(page(3)->startFrame(), 200);
  EXPECT_EQ(page(3)->endFrame(), 238);
  EXPECT_EQ(pages(), before);
  EXPECT_TRUE(manager->captionPagesWithIllegalShotChangeEdges().empty());

  // No cuts: nothing is illegal, and the fix times the page as it would with an empty list (it
  // still starts the minimum duration before its end). Rules off: the fix does nothing.
  struct Case {
    const char* name;
    std::function<void()> change;
    int64_t endAfterFix;
  };
  const Case cases[] = {
      {"no shot changes", [&] { state.setShotChangeFrames(std::vector<qint64>{}); }, 238},
      {"the no-shot-changes marker", [&] { state.setShotChangeFrames(std::vector<qint64>{-1}); }, 238},
      {"boundary 0", [&] { fixture.file->captionSettings()->setShotChangeBoundaryFrames(0); }, 201},
      {"no settings", [&] { fixture.file->setCaptionSettings(nullptr); }, 201},
      {"no usable frame duration", [&] { fixture.file->setVideoFrameDuration(MediaTime::invalid()); }, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(kFixture);
    c.change();
    EXPECT_TRUE(manager->captionPagesWithIllegalShotChangeEdges().empty());
    manager->fixShotChangeTimingForPages({page(3)});
    EXPECT_EQ(page(3)->endFrame(), c.endAfterFix);
  }
}

TEST_F(CaptionEngineRefreshTest, MoveFlagsOfThePagesSomeoneCanSee) {
  load(kFixture);
  QObject viewOfPage2;
  page(2)->setTimelineCaptionView(&viewOfPage2);
  auto flagOf = [&](size_t i) { return page(i)->words().first()->canMoveToNextLine(); };

  // The word at the playhead is on page 0; page 2 is on the timeline; page 1 is seen by no one.
  state.setCurrentWord(fixture.words.at(0));
  timeline.onTimeline.insert(&viewOfPage2);
  EXPECT_TRUE(manager->captionPageHasMoveIndicatorReaderAtIndex(0));
  EXPECT_FALSE(manager->captionPageHasMoveIndicatorReaderAtIndex(1));
  EXPECT_TRUE(manager->captionPageHasMoveIndicatorReaderAtIndex(2));
  manager->updateWordMoveIndicators();
  EXPECT_TRUE(flagOf(0));
  EXPECT_FALSE(flagOf(1));
  EXPECT_TRUE(page(2)->words().first()->canMoveToPreviousLine());
  EXPECT_EQ(timeline.redrawn, std::set<QObject*>{&viewOfPage2});
  // Page 1 is computed when it is ensured.
  manager->ensureMoveIndicatorsForCaptionPage(page(1));
  EXPECT_TRUE(flagOf(1));

  // Closed captions without a line limit: every flag cleared, seen or not.
  fixture.file->captionSettings()->setMaxCharactersPerLine(0);
  manager->updateWordMoveIndicators();
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(flagOf(i)) << i;
  // A page no one sees keeps its flags until it is ensured.
  fixture.file->captionSettings()->setMaxCharactersPerLine(12);
  page(1)->words().first()->setCanMoveToNextLine(true);
  state.setCurrentWord(nullptr);
  timeline.onTimeline.clear();
  manager->updateWordMoveIndicators();
  EXPECT_TRUE(flagOf(1));
}

TEST_F(CaptionEngineRefreshTest, FullRebuild) {
  load(kFixture);
  QObject view;
  page(0)->setTimelineCaptionView(&view);
  timeline.onTimeline.insert(&view);
  QSignalSpy displayed(manager.get(), &QBCaptionsManager::captionDisplayChanged);
  QSignalSpy timelineReload(editing.get(), &CaptionEditingController::timelineItemsReloadRequested);
  QSignalSpy buttons(editing.get(), &CaptionEditingController::captionButtonsRefreshRequested);
  QSignalSpy panel(editing.get(), &CaptionEditingController::captionControlsPanelVisibilityRefreshRequested);

  // Kept undo history without clearing; the snapshots go to caption editing.
  undo.registerUndo([] {});
  const QVariantMap snapshots{{QStringLiteral("p0"), QVariantMap()}};
  manager->rebuildAllCaptionPagesFromSnapshots(snapshots, false);
  EXPECT_TRUE(undo.canUndo());
  ASSERT_EQ(editing->replaced.size(), 1u);
  EXPECT_EQ(editing->replaced.front(), snapshots);
  EXPECT_EQ(editing->saves, 1);
  EXPECT_EQ(timeline.removed, std::set<QObject*>{&view});
  EXPECT_EQ(timelineReload.count(), 1);
  EXPECT_EQ(buttons.count(), 1);
  EXPECT_EQ(panel.count(), 1);
  EXPECT_GE(displayed.count(), 1);

  // The full rebuild lays the pages out anew and clears undo.
  manager->rebuildAllCaptionPages();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(editing->saves, 2);
  EXPECT_EQ(editing->replaced.size(), 1u);
  ASSERT_TRUE(state.captionPages());
  EXPECT_FALSE(pages().empty());
  EXPECT_TRUE(state.captionStats());
}
