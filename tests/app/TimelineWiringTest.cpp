// The timeline in the launched application: a file with caption pages opens in captions mode with
// the timeline under the video, showing the words, the pages and the waveform, the play time under
// the fixed playhead while it plays and on a whole frame once paused.
#include "app/AppDelegate.h"
#include "app/areas/AddWordsWindow.h"
#include "app/areas/CaptionEditorWindow.h"
#include "app/MainWindow.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionPageEditingTextView.h"
#include "captions/QBCaptionPageEditingViewController.h"
#include "captions/QBCaptionRecords.h"
#include "captions/QBReadingSpeedGaugeView.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionSettings.h"
#include "cloud/TranscriptRecords.h"
#include "platform/clouddb/Database.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/QBTimelineWaveformTileLayer.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/BoundaryPopover.h"
#include "timeline/BoundaryPopoverLayout.h"
#include "timeline/TimelineIndicators.h"
#include "timeline/ShotChangePopover.h"
#include "timeline/TimelineFrameImages.h"
#include "timeline/TimelineGeometry.h"
#include "timeline/TimelineItemViews.h"
#include "timeline/TimelinePopoverWindows.h"
#include "timeline/QBAddWordsPopoverViewController.h"
#include "transcript/QBRowText.h"
#include "transcript/SpeakersController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"

#include "CaptionFixture.h"
#include "PlaybackApp.h"
#include "WindowParts.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using testsupport::waitUntil;

// Closed captions at 25 fps over the 3-second clip: two pages of words.
const QByteArray kFixture = R"({"file": {"caption_type": "closed", "frame_rate": 25},
    "speakers": [{"uuid": "ann", "name": "Ann"}], "ranges": [{"speaker": "ann", "start": 0}],
    "word_ms": 250, "gap_ms": 50, "words": [{"name": "Harbour", "start": 100, "end": 350}, "lights", "glow",
      "over", "the", "bay.", "Boats", "come", "home", "late."],
    "pages": [{"lines": [[0, 2], [3, 5]], "start_frame": 2, "end_frame": 45, "uuid": "p1"},
              {"lines": [[6, 9]], "start_frame": 46, "end_frame": 75, "uuid": "p2"}],
    "duration_ms": 3000})";

class TimelineWiring : public PlaybackAppTest {};

TEST_F(TimelineWiring, CaptionsModeShowsTheTimelineFollowingThePlayTime) {
  AppState& state = app_->state();
  const QBFilePtr file = installCaptionFixture(kFixture);
  ASSERT_TRUE(file);
  file->setLastMediaTime(1000);
  // As opening the file does once its record and words are in: the tile limits of its duration
  // and the words' caption text.
  state.timelineManager()->resetTimelineStateForCurrentFile();
  state.captionsManager()->updateNameCaptionForWords(*state.words());
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::wideClip());
  file->setAsset(asset);
  PlaybackController* playback = app_->playback();
  playback->setUpPlaybackOfAsset(asset, {QStringLiteral("tracks")});

  auto* timeline = app_->mainWindow()->findChild<QBTimeline*>(QStringLiteral("timeline"));
  ASSERT_NE(timeline, nullptr);
  QBTimelineManager* timelineManager = state.timelineManager();
  ASSERT_TRUE(waitUntil([&] {
    return state.currentMode() == QBViewingModeCaptions && timeline->isVisible() &&
           !timelineManager->timelineTilesVisible().empty();
  }));
  EXPECT_EQ(timeline->height(), 160);
  // 3 s at 12 points a frame.
  EXPECT_DOUBLE_EQ(timeline->width(), 75 * 12);

  // Both pages and every word have their views on the timeline.
  for (const QBCaptionPagePtr& page : *state.captionPages())
    EXPECT_TRUE(timelineManager->isViewInHierarchy(page->timelineCaptionView())) << page->uuid().toStdString();
  for (const QBWordPtr& word : *state.words()) EXPECT_NE(word->timelineWordView(), nullptr);

  // Paused at the file's last media time: that frame is under the playhead, on the first page.
  MediaPlayer* player = playback->player();
  ASSERT_TRUE(waitUntil([&] {
    return player->rate() == 0 && timeline->origin() == timeline->playheadX() - 25 * 12;
  }));
  const QBCaptionPagePtr first = state.captionPages()->front();
  auto* firstView = qobject_cast<QBTimelineItemView*>(first->timelineCaptionView().data());
  const double viewLeft = timeline->origin() + firstView->tile()->frame().x() + firstView->frame().x();
  EXPECT_LT(viewLeft, timeline->playheadX());
  EXPECT_GT(viewLeft + firstView->frame().width(), timeline->playheadX());

  // The combined waveform of the file's channels, as the waveform manager leaves it, ends with a
  // redraw of the tiles there are.
  std::vector<float> values(3 * 100);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 20.0f + 15.0f * float(std::sin(double(i) / 3.0));
  state.setWaveformCombinedData(QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float))));
  state.setWaveformCombinedSampleCount(qint64(values.size()));
  state.setWaveformCombinedMax(35.0f);
  timelineManager->redrawVisibleWaveformTiles();
  // Every tile's new picture, not an earlier one drawn before these values, shows bars: some
  // pixels above the ruler are drawn in every tile.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& [index, layer] : timelineManager->timelineWaveformTileLayersVisible())
      if (layer->pendingRenders() > 0) return false;
    return true;
  }));
  ASSERT_EQ(timelineManager->timelineWaveformTileLayersVisible().size(), 3u);
  for (const auto& [index, layer] : timelineManager->timelineWaveformTileLayersVisible()) {
    const QImage& image = layer->image();
    int drawn = 0;
    for (int y = 0; y < image.height() / 2; ++y)
      for (int x = 0; x < image.width(); x += 4) drawn += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 0) << "tile " << index;
  }
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), "timeline-captions-mode").isEmpty());

  // Playing: each tick puts the play time's x under the playhead, between whole frames too.
  const double majorBeforePlay = timelineManager->lastMajorOrigin();
  player->setRate(1.0f);
  std::vector<double> origins;
  ASSERT_TRUE(waitUntil([&] {
    const double origin = timeline->origin();
    if (origins.empty() || origins.back() != origin) origins.push_back(origin);
    return origins.size() >= 6;
  }));
  for (size_t i = 1; i < origins.size(); ++i) EXPECT_LT(origins[i], origins[i - 1]);
  // The last origin of the ticks matches a play time the player has reached.
  const double playedX = timeline->playheadX() - origins.back();
  EXPECT_GT(playedX, 25 * 12);
  EXPECT_LE(playedX, qbtime::convertCMTimeToPoints(player->currentTime(), file->videoFrameDuration()) + 12 * 3);

  // Past 300 points the tiles are brought in line again.
  EXPECT_TRUE(waitUntil([&] { return timelineManager->lastMajorOrigin() != majorBeforePlay; }));

  // Paused again: a whole frame.
  player->pause();
  timelineManager->updateTimelinePosition(player->currentTime());
  const double pausedX = timeline->playheadX() - timeline->origin();
  EXPECT_DOUBLE_EQ(std::fmod(pausedX, 12.0), 0.0) << pausedX;
}

// The timeline under the mouse in the window: the fixture's pages with shot changes at frames 20
// and 60, paused at 1 s (frame 25) in captions mode.
class TimelineMouseWiring : public PlaybackAppTest {
 protected:
  void SetUp() override {
    PlaybackAppTest::SetUp();
    // The test writes as the service would, so the file's transcript takes the edits.
    app_->database()->setPrincipal(clouddb::Principal::service());
    AppState& state = app_->state();
    const QBFilePtr file = installCaptionFixture(kFixture);
    ASSERT_TRUE(file);
    state.setShotChangeFrames(std::vector<qint64>{20, 60});
    file->setLastMediaTime(1000);
    state.timelineManager()->resetTimelineStateForCurrentFile();
    state.captionsManager()->updateNameCaptionForWords(*state.words());
    const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::wideClip());
    file->setAsset(asset);
    app_->playback()->setUpPlaybackOfAsset(asset, {QStringLiteral("tracks")});
    timeline = app_->mainWindow()->findChild<QBTimeline*>(QStringLiteral("timeline"));
    ASSERT_NE(timeline, nullptr);
    manager = state.timelineManager();
    ASSERT_TRUE(waitUntil([&] {
      return state.currentMode() == QBViewingModeCaptions && timeline->isVisible() && app_->state().player() &&
             !manager->timelineTilesVisible().empty() && frame() == 25;
    }));
  }
  // The play time's frame (at or before it).
  qint64 frame() const {
    const MediaPlayer* player = app_->state().player();
    return player ? app_->state().convertCMTimeToFloorFrame(player->currentTime()) : -1;
  }
  // A timeline point in the widget, once the timeline has come to rest under the playhead.
  QPoint at(double x, double y) const { return timeline->widgetPointForTimelinePoint(QPointF(x, y)).toPoint(); }
  bool settled() const {
    return waitUntil([&] {
      const MediaTime time = app_->state().player()->currentTime();
      const double x = timelinegeometry::playheadX(time, true, app_->state().currentFile()->videoFrameDuration());
      return timeline->origin() == timeline->playheadX() - x;
    });
  }
  std::vector<qint64> shotChanges() const { return app_->state().shotChangeFrames().value_or(std::vector<qint64>{}); }
  // The shot changes the store holds for the open file once every write is in, as their record.
  clouddb::Value storedShotChanges() {
    clouddb::Database& db = *app_->database();
    EXPECT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));
    std::optional<clouddb::Value> value;
    app_->state().transcriptsMetadataRef().child(app_->state().currentFile()->uuid()).child(QStringLiteral("shot_changes"))
        .readOnce([&](const clouddb::Snapshot& s) { value = s.value(); });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(clouddb::Value());
  }
  // The record the store holds for a caption page of the open file once every write is in.
  clouddb::Value storedPage(const QString& uuid) {
    clouddb::Database& db = *app_->database();
    EXPECT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));
    std::optional<clouddb::Value> value;
    app_->state().transcriptsMetadataRef().child(app_->state().currentFile()->uuid()).child(QStringLiteral("captions"))
        .child(QStringLiteral("pages")).child(uuid).readOnce([&](const clouddb::Snapshot& s) { value = s.value(); });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(clouddb::Value());
  }
  void moveHeld(const QPoint& point) {
    QMouseEvent move(QEvent::MouseMove, QPointF(point), timeline->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(timeline, &move);
  }
  void hover(const QPoint& point) {
    QMouseEvent move(QEvent::MouseMove, QPointF(point), timeline->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(timeline, &move);
  }
  // The context menu at a point, once it shows: its first item's title.
  QMenu* contextMenuAt(const QPoint& point) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, timeline->mapToGlobal(point));
    QApplication::sendEvent(timeline, &event);
    QMenu* menu = nullptr;
    waitUntil([&] { return (menu = timeline->findChild<QMenu*>(QStringLiteral("timelineContextMenu"))) && menu->isVisible(); });
    return menu;
  }
  void choose(QMenu* menu) {
    menu->actions().front()->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return !timeline->findChild<QMenu*>(QStringLiteral("timelineContextMenu")); }));
  }

  // Leaves an empty stretch after "Boats" (to frame 54) up to the media's end (frame 75): the
  // fixture's last three words leave the transcript and p2's line, as a deletion takes them, so no
  // page's words reach into it. Then drags across the stretch in the add-words band, past its end
  // (the band stops there), and waits for the add-words popover. The stretch's frames.
  std::pair<qint64, qint64> openAddWordsPopoverInAnEmptyStretch() {
    AppState& state = app_->state();
    std::vector<QBWordPtr> kept = *state.words();
    kept.resize(7);
    state.setWords(kept);
    state.captionPages()->at(1)->captionLines().first()->words().resize(1);
    manager->reloadTimelineItems();
    EXPECT_TRUE(settled());
    // The first stretch of at least ten frames without words: between two words, else from the
    // last word to the media's end.
    const std::vector<QBWordPtr> words = *state.words();
    qint64 gapStart = -1, gapEnd = -1;
    for (size_t i = 0; i < words.size() && gapStart < 0; ++i) {
      const qint64 end = state.convertMillisecondsToFrames(words[i]->end());
      const qint64 next = i + 1 < words.size() ? state.convertMillisecondsToFrames(words[i + 1]->start())
                                               : state.convertMillisecondsToFrames(state.currentFile()->duration());
      if (next - end >= 10) {
        gapStart = end;
        gapEnd = next;
      }
    }
    EXPECT_GE(gapStart, 0);
    if (gapStart < 0) return {gapStart, gapEnd};
    const double ppf = double(state.pointsPerFrame());
    QTest::mousePress(timeline, Qt::LeftButton, {}, at(double(gapStart + 1) * ppf, 37));
    moveHeld(at(double(gapStart + 4) * ppf, 37));
    moveHeld(at(double(gapEnd + 30) * ppf, 37));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(double(gapEnd + 30) * ppf, 37));
    AddWordsWindow* addWords = app_->addWordsWindow();
    EXPECT_TRUE(waitUntil([&] { return addWords->popover() && addWords->popover()->isVisible(); }));
    return {gapStart, gapEnd};
  }

  QBTimeline* timeline = nullptr;
  QBTimelineManager* manager = nullptr;
};

TEST_F(TimelineMouseWiring, ClicksSeekTheWheelStepsAndShotChangeLinesMoveWithUndo) {
  AppState& state = app_->state();
  // A click in the seek band, then one on the word box of "Boats" (from 1.9 s).
  ASSERT_TRUE(settled());
  QTest::mouseClick(timeline, Qt::LeftButton, {}, at(40 * 12 + 3, 10));
  EXPECT_TRUE(waitUntil([&] { return frame() == 40; })) << frame();
  ASSERT_TRUE(settled());
  const QBWordPtr boats = state.words()->at(6);
  QTest::mouseClick(timeline, Qt::LeftButton, {}, at(state.convertCMTimeToPoints(MediaTime::make(boats->start() + 60, 1000)), 37));
  EXPECT_TRUE(waitUntil([&] { return frame() == state.convertCMTimeToFloorFrame(MediaTime::make(boats->start(), 1000)); }))
      << frame();
  const qint64 atWord = frame();

  // One wheel line forward is one frame.
  ASSERT_TRUE(settled());
  QWheelEvent wheel(QPointF(at(300, 60)), timeline->mapToGlobal(QPointF(at(300, 60))), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(timeline, &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_TRUE(waitUntil([&] { return frame() == atWord + 1 && !state.isScrubbingMedia(); })) << frame();

  // Dragging the line at frame 20 three frames right, then Edit > Undo.
  ASSERT_TRUE(settled());
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(20 * 12, 10));
  moveHeld(at(20 * 12 + 20, 10));
  moveHeld(at(23 * 12 + 2, 12));
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(23 * 12 + 2, 12));
  EXPECT_EQ(shotChanges(), (std::vector<qint64>{23, 60}));
  EXPECT_EQ(storedShotChanges(), transcriptrecords::shotChangesRecord({23, 60}));
  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Undo Move Shot Change")));
  EXPECT_EQ(shotChanges(), (std::vector<qint64>{20, 60}));
  EXPECT_EQ(storedShotChanges(), transcriptrecords::shotChangesRecord({20, 60}));

  // A right click by a line offers to delete it.
  QMenu* menu = contextMenuAt(at(20 * 12 + 6, 60));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Delete Shot Change"));
  choose(menu);
  EXPECT_EQ(shotChanges(), (std::vector<qint64>{60}));
  EXPECT_EQ(storedShotChanges(), transcriptrecords::shotChangesRecord({60}));

  // A right click at the playhead offers to add one at its frame.
  ASSERT_TRUE(settled());
  const qint64 playhead = frame();
  menu = contextMenuAt(QPoint(int(timeline->playheadX()) + 3, timeline->height() - 10));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Add Shot Change"));
  choose(menu);
  EXPECT_EQ(shotChanges(), (std::vector<qint64>{playhead, 60}));
  EXPECT_EQ(storedShotChanges(), transcriptrecords::shotChangesRecord({playhead, 60}));
}

TEST_F(TimelineMouseWiring, HoverSetsTheResizeCursorsAndShowsALinesZones) {
  AppState& state = app_->state();
  ASSERT_TRUE(settled());
  // p1 ends at frame 45 and p2 starts at 46, within the minimum gap: they touch.
  hover(at(46 * 12 + 12, 113));
  EXPECT_EQ(manager->hoverCursorType(), timelinemouse::HoverCursor::ResizeRight);
  EXPECT_EQ(timeline->cursor().shape(), Qt::BitmapCursor);
  hover(at(46 * 12 + 4, 113));
  EXPECT_EQ(timeline->cursor().shape(), Qt::SizeHorCursor);
  hover(at(46 * 12 + 60, 113));
  EXPECT_EQ(timeline->cursor().shape(), Qt::PointingHandCursor);

  // Resting on the line at frame 60 shows its zones.
  hover(at(60 * 12 + 2, 8));
  EXPECT_EQ(timeline->cursor().shape(), Qt::SizeHorCursor);
  ASSERT_TRUE(waitUntil([&] { return !manager->shotBoundaryBars().isEmpty(); }));
  timeline->repaint();
  EXPECT_FALSE(testsupport::saveScreenshot(timeline, "timeline-shot-change-hovered").isEmpty());
  hover(at(60 * 12 + 2, 40));
  EXPECT_TRUE(manager->shotBoundaryBars().isEmpty());

  // A drag over the word boxes selects the run of words.
  const auto xOf = [&](int word) {
    return state.convertCMTimeToPoints(MediaTime::make(state.words()->at(size_t(word))->start() + 40, 1000));
  };
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(xOf(1), 37));
  moveHeld(at(xOf(3), 37));
  moveHeld(at(xOf(4), 37));
  EXPECT_EQ(state.selectionWordStart(), state.words()->at(1));
  EXPECT_EQ(state.selectionWordEnd(), state.words()->at(4));
  timeline->repaint();
  EXPECT_FALSE(testsupport::saveScreenshot(timeline, "timeline-drag-selection").isEmpty());
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(xOf(4), 37));
  EXPECT_EQ(state.selectionWordEnd(), state.words()->at(4));
}

}  // namespace

TEST_F(TimelineMouseWiring, AnEdgeHoverFetchesThumbnailsAndALinePressShowsItsPopoverOnceItsFramesArrive) {
  ASSERT_TRUE(settled());
  // The sweep of the still timeline cancels what is queued before it asks for the boundaries in
  // view: let it run first, or on a loaded machine it can drop the hover's frames.
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));
  // Resting on p2's start (frame 46) while paused fetches the thumbnails around it.
  hover(at(46 * 12 + 12, 113));
  TimelineFrameImages* images = manager->frameImages();
  const std::vector<int64_t> around = boundarypopover::prefetchFrames(46);
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(around.begin(), around.end(), [&](int64_t f) { return images->thumbnailCache().contains(f); });
  }));
  EXPECT_EQ(images->cachedThumbnailForFrame(46).size(), QSize(356, 200));

  // A press on the ruler part of the line at frame 60 asks for the frames before and at the cut;
  // the popover shows once both have arrived, and the release takes it away.
  hover(at(60 * 12 + 2, 8));
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(60 * 12 + 2, 8));
  ShotChangePopover* popover = manager->shotChangePopover();
  ASSERT_TRUE(waitUntil([&] { return popover->isShown(); }));
  EXPECT_EQ(popover->beforeFrame(), 59);
  EXPECT_EQ(popover->shotFrame(), 60);
  EXPECT_FALSE(popover->leftImage().isNull());
  EXPECT_FALSE(popover->rightImage().isNull());
  // Its window floats over the main window without taking the focus, its arrow on the line and its
  // bottom on the line's top.
  auto* window = app_->mainWindow()->findChild<ShotChangePopoverWindow*>(QStringLiteral("shotChangePopoverWindow"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowType(), Qt::ToolTip);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(window->size(), QSize(724, 226));
  const QPointF line = timeline->mapToGlobal(timeline->widgetPointForTimelinePoint(QPointF(60 * 12, 134)));
  EXPECT_NEAR(window->x() + window->arrowX(), line.x(), 1);
  EXPECT_NEAR(window->y() + window->height(), line.y(), 1);
  EXPECT_EQ(QApplication::activeWindow(), app_->mainWindow());
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {window}, "timeline-shot-change-popover-in-window").isEmpty());
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(60 * 12 + 2, 8));
  EXPECT_FALSE(popover->isShown());
  EXPECT_FALSE(popover->isPending());
  EXPECT_FALSE(window->isVisible());
}

// The popover of a drag on the join of p1 and p2, shown as the drag will show it: over the caption
// view at the edge, 12 frames into the drag, with p2 too short for the settings.
TEST_F(TimelineMouseWiring, ABoundaryPopoverFloatsOverTheEdgeWithItsThumbnailsOffsetGaugesAndWarnings) {
  AppState& state = app_->state();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));
  const QBCaptionPagePtr p1 = state.captionPages()->at(0);
  const QBCaptionPagePtr p2 = state.captionPages()->at(1);
  const QBCaptionSettingsPtr settings = state.currentFile()->captionSettings();
  ASSERT_TRUE(settings);
  settings->setMinCaptionDurationSeconds(1.5);  // p1 lasts 1.72 s, p2 1.16 s
  settings->setMaxCaptionDurationSeconds(6);
  settings->setMaxCharactersPerSecond(17);
  state.setCaptionStats(QBCaptionStats::statsFromCaptionPages(*state.captionPages()));
  auto* view = qobject_cast<QBTimelineCaptionView*>(p2->timelineCaptionView().data());
  ASSERT_NE(view, nullptr);

  manager->setBoundaryPopoverArrowX(363);
  manager->showBoundaryPopoverFromCaptionView(view, 46 * 12, 45, 46, 4, p1, p2);
  manager->updateBoundaryPopoverOffsetFrames(12);
  BoundaryPopover* popover = manager->boundaryPopover();
  ASSERT_TRUE(waitUntil([&] { return !popover->leftImage().isNull() && !popover->rightImage().isNull(); }));

  auto* window = app_->mainWindow()->findChild<BoundaryPopoverWindow*>(QStringLiteral("boundaryPopoverWindow"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowType(), Qt::ToolTip);
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(window->size(), QSize(726, 256));
  EXPECT_EQ(window->offsetLabel()->text(), QStringLiteral("+0:12"));
  EXPECT_TRUE(window->leftGaugeView()->isVisible());
  EXPECT_EQ(window->leftGaugeView()->values().metric, QStringLiteral("CPS"));
  EXPECT_EQ(window->leftGaugeView()->values().value, p1->cps());
  EXPECT_EQ(window->rightGaugeView()->geometry(), QRect(403, 210, 318, 30));
  EXPECT_FALSE(window->leftDurationLabel()->isVisible());
  EXPECT_TRUE(window->rightDurationLabel()->isVisible());
  EXPECT_EQ(window->rightDurationLabel()->text(), QStringLiteral("0:09\nUNDER"));
  // The arrow's tip on the edge, on the top of the caption view.
  const QPointF edge =
      timeline->mapToGlobal(timeline->widgetPointForTimelinePoint(QPointF(46 * 12, view->frame().bottom())));
  EXPECT_NEAR(window->x() + 363, edge.x(), 1);
  EXPECT_NEAR(window->y() + window->height(), edge.y(), 1);
  EXPECT_EQ(QApplication::activeWindow(), app_->mainWindow());
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {window}, "timeline-boundary-popover").isEmpty());

  // The drag opens the join by 36 points: the popover widens where it stands, its arrow following.
  const QPoint shownAt = window->pos();
  manager->setBoundaryPopoverArrowX(381);
  manager->layoutBoundaryPopoverContentForSeparation(40);
  EXPECT_EQ(window->pos(), shownAt);
  EXPECT_EQ(window->size(), QSize(762, 256));
  EXPECT_EQ(window->arrowX(), 381);

  manager->dismissBoundaryPopover();
  EXPECT_FALSE(window->isVisible());
}

// The dual preview of the seam between p1 and p2 in the captions view: the last frame of p1 over
// the first frame of p2, each with its caption, once both are made.
TEST_F(TimelineMouseWiring, TheDualPreviewShowsBothSidesOfASeamInTheCaptionsView) {
  AppState& state = app_->state();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));
  const QBCaptionPagePtr p1 = state.captionPages()->at(0);
  const QBCaptionPagePtr p2 = state.captionPages()->at(1);
  QBCaptionLayer* layer = state.captionsManager()->captionLayer();
  layer->setTopPreviewCaptionPage(p1);
  layer->setBottomPreviewCaptionPage(p2);
  manager->setDualPreviewActivationPending(true);
  manager->requestDualPreviewTopFrame(p1->endFrame() - 1, p2->startFrame());
  ASSERT_TRUE(waitUntil([&] { return layer->displayMode() == QBCaptionLayerDisplayModeDualPreview; }));
  // The frames are as large as the captions view in pixels.
  const QSize pixels(int(std::lround(layer->frame().width() * layer->contentsScale())),
                     int(std::lround(layer->frame().height() * layer->contentsScale())));
  EXPECT_EQ(layer->topPreviewImage().size(), pixels);
  EXPECT_EQ(layer->bottomPreviewImage().size(), pixels);
  EXPECT_FALSE(layer->isHidden());
  state.captionsManager()->showDualPreviewGaugesForLeftPage(p1, p2);
  ASSERT_TRUE(waitUntil([&] { return layer->displayCount() > 0 && !layer->needsDisplay(); }));
  EXPECT_FALSE(layer->topPreviewCaptionBlockRect().isNull());
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), "timeline-dual-preview").isEmpty());
}

// With the line near the screen's right edge the popover stays on the screen, its arrow moved
// right of its middle to point at the line.
TEST_F(TimelineMouseWiring, NearTheScreensRightEdgeTheShotChangePopoverStaysOnItWithItsArrowOnTheLine) {
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));
  const QRect screen = timeline->screen()->availableGeometry();
  QWidget* main = app_->mainWindow();
  main->move(main->x() + screen.right() - 60 - timeline->mapToGlobal(at(60 * 12, 8)).x(), main->y());
  ASSERT_TRUE(waitUntil([&] { return timeline->mapToGlobal(at(60 * 12, 8)).x() == screen.right() - 60; }));
  const double lineX = timeline->mapToGlobal(timeline->widgetPointForTimelinePoint(QPointF(60 * 12, 134))).x();

  hover(at(60 * 12 + 2, 8));
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(60 * 12 + 2, 8));
  auto* window = main->findChild<ShotChangePopoverWindow*>(QStringLiteral("shotChangePopoverWindow"));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
  EXPECT_EQ(window->geometry().right(), screen.right());
  EXPECT_NEAR(window->x() + window->arrowX(), lineX, 1);
  EXPECT_GT(window->arrowX(), window->width() / 2.0 + 250);
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(60 * 12 + 2, 8));
  EXPECT_FALSE(window->isVisible());
}

namespace {

// Resting on p2's start edge (frame 46, a frame after p1's end) shows, in the window's timeline, the
// two frames of gap it must keep from p1: the indicator over the page strips from frame 45 to 47.
TEST_F(TimelineMouseWiring, AnEdgeHoverShowsTheMinimumGapOnTheTimeline) {
  ASSERT_TRUE(settled());
  ASSERT_EQ(app_->state().currentFile()->captionSettings()->minGapFrames(), 2);
  hover(at(46 * 12 + 12, 113));
  QBTimelineMinGapIndicatorView* gap = manager->minGapIndicatorView();
  ASSERT_TRUE(gap && manager->indicatorViews().contains(gap));
  EXPECT_EQ(gap->frame(), QRectF(45 * 12, timelinegeometry::pageStripBandBottomY, 24, 24));
  const QImage shown = timeline->grab().toImage();
  EXPECT_FALSE(testsupport::saveScreenshot(shown, "timeline-min-gap-indicator-in-window").isEmpty());
  // Away from the edges it goes, and with it the tint of the cap at frame 45 and of the bar across
  // the gap before p2's strip, halfway up.
  hover(at(46 * 12 + 60, 113));
  EXPECT_FALSE(manager->indicatorViews().contains(gap));
  const QImage gone = timeline->grab().toImage();
  for (const double x : {45 * 12.0 + 0.5, 45 * 12.0 + 6}) {
    const QPoint p = at(x, timelinegeometry::pageStripBandBottomY + 12);
    EXPECT_NE(shown.pixel(p), gone.pixel(p)) << x;
  }
}

}  // namespace

// A drag across an empty stretch of the add-words band opens the add-words popover over it; the
// typed words join the transcript and the timeline, and Edit > Undo takes them away again.
TEST_F(TimelineMouseWiring, ADragInAnEmptyStretchOfTheWordsBandAddsTypedWordsWithUndo) {
  AppState& state = app_->state();
  testsupport::LogCapture log;
  const size_t wordsBefore = 7;
  // As a file's load does: the speakers panel lists Ann, the transcript shows her turn.
  app_->speakersController()->consolidateSpeakersWithAnimation(false);
  auto* table = app_->mainWindow()->findChild<QBTableViewTranscript*>(QStringLiteral("tableView"));
  ASSERT_NE(table, nullptr);
  const auto [gapStart, gapEnd] = openAddWordsPopoverInAnEmptyStretch();
  ASSERT_GE(gapStart, 0);
  table->reloadData();
  const QBCaptionPagePtr p2 = state.captionPages()->at(1);
  AddWordsWindow* addWords = app_->addWordsWindow();
  ASSERT_TRUE(addWords->popover());
  EXPECT_EQ(manager->addWordsSelectionStartFrame(), gapStart + 1);
  EXPECT_EQ(manager->addWordsSelectionEndFrame(), gapEnd);
  EXPECT_TRUE(state.captionEditorPopoverOpen());
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {addWords->popover()},
                                           QStringLiteral("timeline-add-words-popover-in-window"))
                   .isEmpty());

  // Ann spoke the word before the stretch, so the pop-up opens on her; the words go to a new
  // speaker instead.
  QComboBox* popup = addWords->content()->speakerPopup();
  EXPECT_EQ(popup->currentText(), QStringLiteral("Ann"));
  EXPECT_GE(popup->findText(QStringLiteral("Previous Speaker (Ann)")), 0);
  EXPECT_EQ(popup->itemText(0), QStringLiteral("New Speaker"));
  popup->setCurrentIndex(0);
  // The transcript's rows holding that text (each words row made when it is missing).
  const auto rowsWith = [&](const QString& text) {
    int rows = 0;
    for (qint64 row = 0; row < table->numberOfRows(); ++row)
      if (QBTextView* view = table->textViewAtRow(row, true); view && view->rowText() &&
                                                             view->rowText()->string().contains(text))
        ++rows;
    return rows;
  };
  const qint64 rowsBefore = table->numberOfRows();
  EXPECT_EQ(rowsWith(QStringLiteral("Boats")), 1);

  QTest::keyClicks(addWords->content()->textField(), "two words");
  QTest::keyClick(addWords->content()->textField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !addWords->popover(); }));
  EXPECT_FALSE(state.captionEditorPopoverOpen());
  EXPECT_EQ(manager->addWordsSelectionView(), nullptr);
  ASSERT_EQ(state.words()->size(), wordsBefore + 2);
  // The new speaker's turn follows Ann's in the transcript: a speaker row and a words row.
  EXPECT_TRUE(waitUntil([&] { return rowsWith(QStringLiteral("two words")) == 1; }));
  EXPECT_EQ(table->numberOfRows(), rowsBefore + 2);
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), QStringLiteral("timeline-words-added-in-window"))
                   .isEmpty());
  QBWordPtr two;
  for (const QBWordPtr& word : *state.words())
    if (word->name() == QStringLiteral("two") && word->start() == state.convertFramesToMilliseconds(gapStart + 1)) two = word;
  ASSERT_TRUE(two);
  EXPECT_TRUE(waitUntil([&] { return two->timelineWordView() != nullptr; })) << "the timeline shows the new word";
  // Words typed into a gap open a page of their own after p2, which keeps its own word.
  const QBCaptionPagePtr page = two->captionPage();
  ASSERT_TRUE(page);
  EXPECT_NE(page, p2);
  EXPECT_NE(std::find(state.captionPages()->begin(), state.captionPages()->end(), page), state.captionPages()->end());
  EXPECT_EQ(page->startFrame(), gapStart + 1);
  EXPECT_LE(p2->endFrame(), page->startFrame());
  EXPECT_FALSE(log.contains(QStringLiteral("(expected unreachable)"))) << log.lines.join('\n').toStdString();

  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Undo Add Words")));
  EXPECT_TRUE(waitUntil([&] { return state.words()->size() == wordsBefore; }));
  EXPECT_TRUE(two->deleted());
  EXPECT_TRUE(waitUntil([&] { return rowsWith(QStringLiteral("two words")) == 0 && table->numberOfRows() == rowsBefore; }));
  // Redo lays the words out again on a page of their own.
  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Redo Add Words")));
  ASSERT_TRUE(waitUntil([&] { return state.words()->size() == wordsBefore + 2; }));
  const QBCaptionPagePtr redone = two->captionPage();
  ASSERT_TRUE(redone);
  EXPECT_NE(std::find(state.captionPages()->begin(), state.captionPages()->end(), redone), state.captionPages()->end());
  EXPECT_EQ(redone->startFrame(), gapStart + 1);
  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Undo Add Words")));
  EXPECT_TRUE(waitUntil([&] { return state.words()->size() == wordsBefore; }));
  EXPECT_FALSE(log.contains(QStringLiteral("(expected unreachable)"))) << log.lines.join('\n').toStdString();
  // The undo's reload took the tiles down; they are freed on the next turn.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Words too many for the selection (each must last 90 ms) bring up the "Cannot Add Words" alert
// over the window; the popover stays with the text, and nothing is added.
TEST_F(TimelineMouseWiring, TooManyWordsForTheSelectionShowTheCannotAddWordsAlert) {
  AppState& state = app_->state();
  const auto [gapStart, gapEnd] = openAddWordsPopoverInAnEmptyStretch();
  ASSERT_GE(gapStart, 0);
  AddWordsWindow* addWords = app_->addWordsWindow();
  ASSERT_TRUE(addWords->popover());
  const qint64 selectedMs = state.convertFramesToMilliseconds(gapEnd) - state.convertFramesToMilliseconds(gapStart + 1);
  QStringList many;
  for (qint64 i = 0; i <= selectedMs / 90; ++i) many << QStringLiteral("w");
  QTest::keyClicks(addWords->content()->textField(), many.join(' '));
  QTest::keyClick(addWords->content()->textField(), Qt::Key_Return);
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    alert = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("cannotAddWordsAlert"));
    return alert && alert->isVisible();
  }));
  EXPECT_EQ(alert->text(), QStringLiteral("Cannot Add Words"));
  EXPECT_EQ(alert->informativeText(),
            QStringLiteral("Minimum word duration can't be met. Enter fewer words or extend the timeline selection."));
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {addWords->popover(), alert},
                                           QStringLiteral("timeline-cannot-add-words-in-window"))
                   .isEmpty());
  EXPECT_TRUE(addWords->popover() && addWords->popover()->isVisible());
  EXPECT_EQ(addWords->content()->textField()->toPlainText(), many.join(' '));
  EXPECT_EQ(state.words()->size(), 7u);
  alert->close();
  manager->closeCaptionEditorPopover();
  EXPECT_TRUE(waitUntil([&] { return !addWords->popover(); }));
}

// Closing the caption editor popovers closes an open add-words popover too, its selection cleared
// and nothing added.
TEST_F(TimelineMouseWiring, ClosingTheCaptionEditorPopoversClosesTheAddWordsPopover) {
  AppState& state = app_->state();
  ASSERT_GE(openAddWordsPopoverInAnEmptyStretch().first, 0);
  AddWordsWindow* addWords = app_->addWordsWindow();
  ASSERT_TRUE(addWords->popover());
  ASSERT_TRUE(state.captionEditorPopoverOpen());
  QTest::keyClicks(addWords->content()->textField(), "kept out");
  manager->closeCaptionEditorPopover();
  ASSERT_TRUE(waitUntil([&] { return !addWords->popover(); }));
  EXPECT_FALSE(state.captionEditorPopoverOpen());
  EXPECT_EQ(manager->addWordsSelectionView(), nullptr);
  EXPECT_EQ(state.words()->size(), 7u);
}
// The main edit in the window: p1's end pressed at the join with p2 and dragged five frames right,
// mid-drag with its popover; the store follows, and Edit > Undo and Redo give the records back.
TEST_F(TimelineMouseWiring, AnEndEdgeDraggedInTheWindowIsSavedAndUndone) {
  AppState& state = app_->state();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));
  const QBCaptionPagePtr p1 = state.captionPages()->at(0);
  const QBCaptionPagePtr p2 = state.captionPages()->at(1);
  ASSERT_EQ(p1->endFrame(), 45);
  // Without shot changes the edge lands where the pointer is, not on a cut's boundary.
  state.setShotChangeFrames(std::vector<qint64>{-1});
  const clouddb::Value before = transcriptrecords::serializedDataForCaptionPage(*p1);

  auto* view = qobject_cast<QBTimelineCaptionView*>(p1->timelineCaptionView().data());
  ASSERT_NE(view, nullptr);
  const double y = view->frame().y() + 64;  // the page strip
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(45 * 12 - 4, y));
  moveHeld(at(47 * 12, y));
  moveHeld(at(50 * 12, y));
  EXPECT_EQ(p1->endFrame(), 50);
  auto* window = app_->mainWindow()->findChild<BoundaryPopoverWindow*>(QStringLiteral("boundaryPopoverWindow"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->offsetLabel()->text(), QStringLiteral("+0:05"));
  EXPECT_TRUE(manager->minGapIndicatorShown());
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {window}, "timeline-edge-drag-in-window").isEmpty());
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(50 * 12, y));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(p1->endFrame(), 50);
  EXPECT_EQ(p2->startFrame() - p1->endFrame(), manager->minGapFramesForCaptionEdges());
  const clouddb::Value after = storedPage(QStringLiteral("p1"));
  EXPECT_EQ(after, transcriptrecords::serializedDataForCaptionPage(*p1));
  EXPECT_NE(after, before);

  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Undo Adjust Caption Timing")));
  EXPECT_EQ(storedPage(QStringLiteral("p1")), before);
  EXPECT_EQ(state.captionPages()->at(0)->endFrame(), 45);
  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Redo Adjust Caption Timing")));
  EXPECT_EQ(storedPage(QStringLiteral("p1")), after);
}

// A new custom caption dragged out in the window: with only p1 and its words left, the page-strip
// band is free from p1's gap to the media's end. The drag shows the duration cap and the cut's
// zones, the release opens the editor over the band, the typed text and Done make a custom page
// the timeline draws and the store holds, and Edit > Undo takes it away again.
TEST_F(TimelineMouseWiring, ADragInAFreeStretchOfThePageStripMakesACustomCaptionWithUndo) {
  AppState& state = app_->state();
  std::vector<QBWordPtr> kept = *state.words();
  kept.resize(6);
  state.setWords(kept);
  std::vector<QBCaptionPagePtr> pages = *state.captionPages();
  pages.resize(1);
  state.setCaptionPages(pages);
  state.captionsManager()->prepareCaptionSourceWordsForLayout();
  state.currentFile()->captionSettings()->setShotChangeBoundaryFrames(3);
  state.setShotChangeFrames(std::vector<qint64>{60});
  manager->reloadTimelineItems();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));

  constexpr double y = 113;  // the page-strip band
  const double ppf = double(state.pointsPerFrame());
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(50 * ppf, y));
  moveHeld(at(53 * ppf, y));
  moveHeld(at(56 * ppf, y));
  ASSERT_NE(manager->customCaptionBandView(), nullptr);
  EXPECT_EQ(manager->customCaptionBandView()->frame(), QRectF(50 * ppf, 101, 6 * ppf, 24));
  EXPECT_TRUE(manager->minDurationCapShown());
  EXPECT_FALSE(manager->shotBoundaryBars().isEmpty());
  timeline->repaint();
  EXPECT_FALSE(testsupport::saveScreenshot(timeline, "timeline-custom-caption-drag-in-window").isEmpty());
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(56 * ppf, y));
  EXPECT_FALSE(manager->minDurationCapShown());
  EXPECT_TRUE(manager->shotBoundaryBars().isEmpty());

  CaptionEditorWindow* editorWindow = app_->captionEditorWindow();
  ASSERT_TRUE(waitUntil([&] { return editorWindow->popover() && editorWindow->popover()->isVisible(); }));
  EXPECT_TRUE(state.captionEditorPopoverOpen());
  ASSERT_NE(manager->customCaptionSelectionView(), nullptr);
  // The popover stands above the band, its arrow over the span.
  const QRect bandOnScreen(timeline->mapToGlobal(at(50 * ppf, 125)), timeline->mapToGlobal(at(56 * ppf, 101)));
  EXPECT_LE(editorWindow->popover()->geometry().bottom(), bandOnScreen.top() + 1);
  EXPECT_NEAR(editorWindow->popover()->geometry().center().x(), bandOnScreen.center().x(), 2);
  // The timeline takes no press while the editor is open.
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(66 * ppf, y));
  moveHeld(at(70 * ppf, y));
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(70 * ppf, y));
  EXPECT_EQ(manager->customCaptionSelectionView()->frame(), QRectF(50 * ppf, 101, 6 * ppf, 24));

  QBCaptionPageEditingViewController* editor = editorWindow->editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->currentPageTexts(), QStringList{QString()});
  QBCaptionPageEditingTextView* field = editor->field(0);
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus() || QApplication::focusWidget() == field; }));
  QTest::keyClicks(field, QStringLiteral("Thunder"));
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {editorWindow->popover()},
                                           "timeline-custom-caption-editor-in-window")
                   .isEmpty());
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);

  ASSERT_TRUE(waitUntil([&] { return !editorWindow->popover() && !state.captionEditorPopoverOpen(); }));
  EXPECT_EQ(manager->customCaptionBandView(), nullptr);
  ASSERT_EQ(state.captionPages()->size(), 2u);
  const QBCaptionPagePtr made = state.captionPages()->at(1);
  EXPECT_TRUE(state.captionsManager()->isCustomCaptionPage(made));
  EXPECT_EQ(made->assembledLines(), QStringList{"Thunder"});
  EXPECT_EQ(made->startFrame(), 50);
  EXPECT_EQ(made->endFrame(), 56);
  EXPECT_TRUE(waitUntil([&] { return made->timelineCaptionView() != nullptr; })) << "the timeline draws the page";
  EXPECT_EQ(storedPage(made->uuid()), transcriptrecords::serializedDataForCaptionPage(*made));

  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Undo Add Caption")));
  EXPECT_TRUE(waitUntil([&] { return state.captionPages()->size() == 1u; }));
  EXPECT_TRUE(storedPage(made->uuid()).isNull());
  // The undo's reload took the tiles down; they are freed on the next turn.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Resting in the page-strip band past the last page shows the add-caption hint; playing hides it.
TEST_F(TimelineMouseWiring, TheAddCaptionHintShowsWhilePausedInAFreeGapAndPlayingHidesIt) {
  AppState& state = app_->state();
  bool sought = false;
  state.player()->seekToTime(MediaTime::make(2960, 1000), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
  ASSERT_TRUE(waitUntil([&] { return sought && frame() == 74; }));
  manager->updateTimelinePosition(state.player()->currentTime());
  ASSERT_TRUE(settled());
  const auto hintShown = [&] {
    return manager->indicatorViews().contains(static_cast<QBTimelineItemView*>(manager->customCaptionHintView()));
  };
  hover(at(80 * 12, 113));
  ASSERT_TRUE(waitUntil(hintShown));
  EXPECT_EQ(manager->customCaptionHintView()->frame().x(), 80 * 12);
  EXPECT_FALSE(testsupport::saveScreenshot(timeline, "timeline-add-caption-hint-in-window").isEmpty());
  // Space, through the window's keys, plays.
  QWidget* keys = app_->mainWindow()->centralWidget()->focusProxy();
  ASSERT_TRUE(keys);
  keys->setFocus();
  QTest::keyClick(keys, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return !hintShown(); }));
  app_->playback()->stopPlayback();
}

// A word seam dragged in the window: "Boats" crosses to p1 once the pointer passes its middle, the
// captions view shows both sides of the seam while the button is held, and the release saves both
// pages as one step to undo.
TEST_F(TimelineMouseWiring, AWordSeamDraggedInTheWindowShowsTheDualPreviewAndMovesTheWord) {
  AppState& state = app_->state();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return !manager->frameImages()->isPrecacheScheduled(); }));
  state.setShotChangeFrames(std::vector<qint64>{-1});
  const QBCaptionPagePtr p1 = state.captionPages()->at(0);
  const QBCaptionPagePtr p2 = state.captionPages()->at(1);
  const QBWordPtr boats = state.words()->at(6);
  auto* view = qobject_cast<QBTimelineCaptionView*>(p1->timelineCaptionView().data());
  ASSERT_NE(view, nullptr);
  const double y = view->frame().y() + 26;  // the line strips
  const double pressX = view->tile()->frame().x() + view->frame().x() + view->lineStripEndX() - 5;
  QTest::mousePress(timeline, Qt::LeftButton, {}, at(pressX, y));
  moveHeld(at(pressX + 12, y));
  moveHeld(at(52 * 12, y));
  EXPECT_EQ(p1->lastWord(), boats);
  QBCaptionLayer* layer = state.captionsManager()->captionLayer();
  ASSERT_TRUE(waitUntil([&] { return layer->displayMode() == QBCaptionLayerDisplayModeDualPreview; }));
  EXPECT_EQ(layer->topPreviewCaptionPage(), p1);
  EXPECT_EQ(layer->bottomPreviewCaptionPage(), p2);
  ASSERT_TRUE(waitUntil([&] { return layer->displayCount() > 0 && !layer->needsDisplay(); }));
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), "timeline-word-seam-drag-dual-preview").isEmpty());
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(52 * 12, y));
  EXPECT_EQ(boats->captionPage(), p1);
  EXPECT_EQ(layer->displayMode(), QBCaptionLayerDisplayModePageWithCounts);
  EXPECT_TRUE(p2->manualLineStartUUIDs().contains(p2->firstWord()->uuid()));
  ASSERT_TRUE(chooseMenuBarItem(*app_->mainWindow(), QStringLiteral("Edit"), QStringLiteral("Undo Move Words Between Pages")));
  EXPECT_EQ(state.captionPages()->at(1)->firstWord(), state.words()->at(6));
  // The restore took the tiles down; they are freed on the next turn.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}
