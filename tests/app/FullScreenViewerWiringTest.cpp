// The full-screen viewer in the running application: it borrows the window's viewer and caption
// view in captions mode and gives them back as they were, from every way out.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowAreas.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "playback/QBDetachedViewerWindowController.h"
#include "playback/QBPlayerView.h"
#include "playback/QBScrubBar.h"
#include "playback/QBViewerOverlayControlsView.h"
#include "playback/VideoSurfaceWidget.h"

#include "LaunchedApp.h"
#include "PlaybackApp.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testsupport::waitUntil;

// Stands for the main window's key handling: records the keys it gets.
class RecordingKeys : public QWidget {
 public:
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

class FullScreenViewerWiring : public PlaybackAppTest {
 protected:
  void SetUp() override {
    PlaybackAppTest::SetUp();
    // Found while they are in the window: the full-screen viewer takes two of them away.
    viewer_ = part<QBPlayerView>(window(), "viewerView");
    captions_ = part(window(), "captionsView");
    overlay_ = part<QBViewerOverlayControlsView>(window(), "viewerOverlayControls");
    container_ = part(window(), "containerViewer");
    scrubBar_ = part<QBScrubBar>(window(), "scrubBar");
  }
  MainWindow& window() const { return *app_->mainWindow(); }
  PlayerArea& player() const { return app_->windowAreas()->player(); }
  bool showing() const { return player().detachedViewerShowing(); }
  // The container's children from back to front, as far as the viewer is concerned.
  QList<QWidget*> viewerStack(QWidget* container) const {
    QList<QWidget*> order;
    for (QObject* child : container->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && (w == viewer_ || w == captions_ || w == overlay_)) order << w;
    }
    return order;
  }

  QBPlayerView* viewer_ = nullptr;
  QWidget* captions_ = nullptr;
  QBViewerOverlayControlsView* overlay_ = nullptr;
  QWidget* container_ = nullptr;
  QBScrubBar* scrubBar_ = nullptr;
};

TEST_F(FullScreenViewerWiring, NothingShowsInTranscriptModeOrForAFileWithoutVideo) {
  openFile(true);
  app_->toggleFullScreenViewer();
  EXPECT_FALSE(showing());
  EXPECT_EQ(player().detachedViewerWC(), nullptr);

  openFile(false);
  app_->setCurrentMode(QBViewingModeCaptions);
  app_->toggleFullScreenViewer();
  EXPECT_FALSE(showing());
}

TEST_F(FullScreenViewerWiring, ShowingBorrowsTheViewsAndReturningPutsThemBackAsTheyWere) {
  openFile(true);
  app_->setCurrentMode(QBViewingModeCaptions);
  QWidget* container = container_;
  const QList<QWidget*> before = viewerStack(container);
  ASSERT_EQ(before, QList<QWidget*>({viewer_, captions_, static_cast<QWidget*>(overlay_)}));
  // The mode's layout settles first.
  ASSERT_TRUE(waitUntil([&] { return viewer_->geometry() == container_->rect() && container_->width() > 300; }));
  const QRect viewerBefore = viewer_->geometry();
  const QRect captionsBefore = captions_->geometry();

  ASSERT_TRUE(waitUntil([&] { return viewer_->surface()->isReadyForDisplay(); }));
  // The main window's own button shows it.
  overlay_->fullScreenButton()->click();
  ASSERT_TRUE(showing());
  QBDetachedViewerWindowController* wc = player().detachedViewerWC();
  EXPECT_EQ(wc->window()->geometry(), window().screen()->geometry());
  EXPECT_TRUE(wc->window()->isVisible());
  EXPECT_EQ(viewer_->parentWidget(), wc->contentView());
  QList<QWidget*> order;
  for (QObject* child : wc->contentView()->children()) order << qobject_cast<QWidget*>(child);
  EXPECT_EQ(order, QList<QWidget*>({viewer_, captions_, static_cast<QWidget*>(wc->overlayControls())}));
  EXPECT_EQ(viewer_->geometry(), wc->contentView()->rect());
  // Nothing can be undone meanwhile.
  EXPECT_EQ(window().windowUndoManager(), app_->state().undoManagerEmpty());

  // While it plays, the playback tick keeps the bar up to date: from 1.2 s of 3 s, 0.4 and on.
  QBViewerOverlayControlsView* controls = wc->overlayControls();
  app_->playback()->locateMediaFileToMilliseconds(1200, false, true, false);
  ASSERT_TRUE(waitUntil([&] { return controls->showsPauseGlyph() && controls->scrubBar()->proportionValue() >= 0.4f; }));
  EXPECT_FALSE(controls->timeLabel()->text().isEmpty());
  controls->revealChrome();
  ASSERT_TRUE(waitUntil([&] { return controls->alpha() == 1.0; }));
  EXPECT_FALSE(testsupport::saveScreenshot(wc->window(), QStringLiteral("playback-full-screen-viewer")).isEmpty());
  app_->playback()->stopPlayback();

  // Its own button gives the views back.
  wc->overlayControls()->fullScreenButton()->click();
  EXPECT_FALSE(showing());
  EXPECT_FALSE(wc->window()->isVisible());
  EXPECT_EQ(viewerStack(container), before);
  EXPECT_EQ(viewer_->geometry(), viewerBefore);
  EXPECT_EQ(captions_->geometry(), captionsBefore);
  EXPECT_NE(window().windowUndoManager(), app_->state().undoManagerEmpty());
}

TEST_F(FullScreenViewerWiring, EscapeResignHideAndLeavingCaptionsModeReturnTheViewsAndOtherKeysGoOn) {
  openFile(true);
  app_->setCurrentMode(QBViewingModeCaptions);
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"Escape", [&] { QTest::keyClick(player().detachedViewerWC()->contentView(), Qt::Key_Escape); }},
      {"another application", [&] { app_->applicationDidResignActive(); }},
      {"hiding", [&] { app_->applicationWillHide(); }},
      {"transcript mode", [&] { app_->setCurrentMode(QBViewingModeTranscript); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    app_->setCurrentMode(QBViewingModeCaptions);
    app_->toggleFullScreenViewer();
    ASSERT_TRUE(showing());
    RecordingKeys keys;
    player().detachedViewerWC()->setKeyTarget(&keys);
    QTest::keyClick(player().detachedViewerWC()->contentView(), Qt::Key_Space);
    EXPECT_EQ(keys.keys, QList<int>({Qt::Key_Space}));
    leave();
    EXPECT_FALSE(showing());
    EXPECT_EQ(viewer_->parentWidget(), container_);
    // A second way out changes nothing.
    app_->returnDetachedViewer();
    EXPECT_EQ(viewer_->parentWidget(), container_);
  }
}

// With the full-screen viewer holding the keyboard, Space goes through the window's own key handling:
// with words selected it plays from the first of them, and Space again pauses.
TEST_F(FullScreenViewerWiring, SpaceInTheViewerPlaysTheSelectionThroughTheWindowsKeys) {
  openFile(true);
  setWordsInOneRange(app_->state(), {"one", "two", "three", "four"});
  app_->setCurrentMode(QBViewingModeCaptions);
  app_->toggleFullScreenViewer();
  ASSERT_TRUE(showing());
  QWidget* content = player().detachedViewerWC()->contentView();
  ASSERT_TRUE(player().detachedViewerWC()->keyTarget());  // the window's own key handling, no stand-in
  player().detachedViewerWC()->window()->activateWindow();
  QApplication::setActiveWindow(player().detachedViewerWC()->window());
  content->setFocus();
  ASSERT_TRUE(app_->state().words());
  const std::vector<QBWordPtr> words = *app_->state().words();
  ASSERT_GE(words.size(), 4u);
  app_->state().setSelectionWordStart(words[2]);
  app_->state().setSelectionWordEnd(words[3]);
  ASSERT_FALSE((app_->playback()->playerRate() != 0.0));

  QTest::keyClick(content, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return (app_->playback()->playerRate() != 0.0); }));
  EXPECT_EQ(app_->state().currentWord(), words[2]);
  EXPECT_GE(app_->playback()->currentTimeSeconds(), words[2]->start() / 1000.0 - 0.05);
  EXPECT_TRUE(showing());

  QTest::keyClick(content, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return !(app_->playback()->playerRate() != 0.0); }));
  app_->returnDetachedViewer();
}

TEST_F(FullScreenViewerWiring, ScreenshotsOfTheViewerButtonAndTheTransportRow) {
  openFile(true);
  app_->setCurrentMode(QBViewingModeCaptions);
  ASSERT_TRUE(waitUntil([&] { return viewer_->surface()->isReadyForDisplay(); }));
  overlay_->revealChrome();
  ASSERT_TRUE(waitUntil([&] { return overlay_->alpha() == 1.0; }));
  EXPECT_EQ(overlay_->fullScreenButton()->size(), QSize(28, 28));
  // The whole window: a grab of the container alone leaves out the overlay's fading effect.
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), QStringLiteral("playback-viewer-full-screen-button")).isEmpty());

  scrubBar_->setProportionValue(0.4f);
  QWidget* row = scrubBar_->parentWidget();
  EXPECT_FALSE(testsupport::saveScreenshot(row, QStringLiteral("playback-transport-row-scrub-bar")).isEmpty());
}

}  // namespace
