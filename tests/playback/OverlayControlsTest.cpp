// The viewer's overlay controls: the full-screen button's two states, the control bar's layout and
// updates, the fading chrome on the virtual clock, the idle cursor and clicks through the background.

#include "playback/IdleCursor.h"
#include "playback/OverlayChrome.h"
#include "playback/QBScrubBar.h"
#include "playback/QBViewerOverlayControlsView.h"

#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A viewer under the overlay that records the mouse presses it gets.
class RecordingViewer : public QWidget {
 public:
  using QWidget::QWidget;
  // Holds points in the viewer's own coordinates. SetUp gives the viewer and the overlay the same
  // rectangle, so a point clicked on the overlay can be compared with the recorded one without
  // mapping.
  QList<QPoint> presses;

 protected:
  // The base handler is not called, since it would ignore the event and let it go on to the
  // container.
  void mousePressEvent(QMouseEvent* event) override { presses << event->position().toPoint(); }
};

// Stacks a recording viewer and the overlay in one container. The overlay is created second, so it
// lies on top and meets the mouse first. Both are children of container_, which deletes them; the
// raw pointers must not be deleted here.
class OverlayControls : public ::testing::Test {
 protected:
  void SetUp() override {
    container_.resize(800, 450);
    viewer_ = new RecordingViewer(&container_);
    viewer_->setGeometry(container_.rect());
    overlay_ = new QBViewerOverlayControlsView(&container_);
    overlay_->setGeometry(container_.rect());
    overlay_->show();
    container_.show();
  }
  // The hidden cursor belongs to the whole application, not to the fixture. Ending it here also
  // covers a test that stops at a failed assertion while the cursor is hidden, which would
  // otherwise carry over into the next test.
  void TearDown() override { idlecursor::stopHiding(); }
  // The event's position is fixed at (400, 200), even when a test has put the cursor on a control.
  // What the mouse rests on is therefore set through QCursor::setPos, which has to come before
  // this call.
  void enter() {
    QEnterEvent event(QPointF(400, 200), QPointF(400, 200), overlay_->mapToGlobal(QPointF(400, 200)));
    QApplication::sendEvent(overlay_, &event);
  }
  void leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(overlay_, &event);
  }

  QWidget container_;
  RecordingViewer* viewer_ = nullptr;
  QBViewerOverlayControlsView* overlay_ = nullptr;
};

TEST(OverlayChrome, FullScreenButtonStatesAndBarWidths) {
  const overlay::FullScreenButtonState main = overlay::fullScreenButtonState(false);
  const overlay::FullScreenButtonState exit = overlay::fullScreenButtonState(true);
  EXPECT_EQ(main.glyph, "arrow.up.left.and.arrow.down.right");
  EXPECT_EQ(exit.glyph, "arrow.down.right.and.arrow.up.left");
  EXPECT_EQ(std::tuple(main.side, main.inset, main.cornerRadius, main.pointSize), std::tuple(28.0, 20.0, 6.0, 0.0));
  EXPECT_EQ(std::tuple(exit.side, exit.inset, exit.cornerRadius, exit.pointSize), std::tuple(42.0, 40.0, 9.0, 19.5));
  EXPECT_TRUE(main.toolTip.startsWith("Full screen viewer   ")) << main.toolTip.toStdString();
  EXPECT_TRUE(exit.toolTip.startsWith("Exit full screen viewer   ")) << exit.toolTip.toStdString();
  EXPECT_TRUE(main.toolTip.endsWith("F"));
  EXPECT_TRUE(overlay::barButtonToolTip(overlay::BarButton::Previous).startsWith("Previous caption   "));
  EXPECT_TRUE(overlay::barButtonToolTip(overlay::BarButton::PlayPause).startsWith("Play/Pause   "));
  EXPECT_TRUE(overlay::barButtonToolTip(overlay::BarButton::Next).startsWith("Next caption   "));

  // The bar takes half the overlay's width, at least 420, but never more than the width less 16.
  // So 800 gives 400, raised to 420; 430 is also raised to 420 and then cut to 414, because the
  // cut wins over the minimum.
  const std::pair<double, double> widths[] = {{800, 420}, {1920, 960}, {1000, 500}, {430, 414}, {300, 284}};
  for (const auto& [overlayWidth, barWidth] : widths) {
    EXPECT_EQ(overlay::controlBarWidth(overlayWidth), barWidth) << overlayWidth;
  }
}

TEST(OverlayChrome, AnUpdateChangesOnlyWhatDiffers) {
  // The first three values after the name are the wanted state and what the label shows now,
  // followed by the glyph shown now. In newText and newGlyph an empty optional means the widget
  // must be left alone, which differs from a newGlyph of false: that one asks for the play glyph.
  struct Case {
    const char* name;
    bool playing;
    std::optional<QString> text;
    QString shown;
    bool showsPause;
    std::optional<QString> newText;
    std::optional<bool> newGlyph;
  };
  const Case cases[] = {
      {"nothing new", true, QString("00:01"), "00:01", true, std::nullopt, std::nullopt},
      {"a new time", true, QString("00:02"), "00:01", true, QString("00:02"), std::nullopt},
      {"no time leaves the label", false, std::nullopt, "00:01", false, std::nullopt, std::nullopt},
      {"playback starts", true, QString("00:01"), "00:01", false, std::nullopt, true},
      {"playback stops", false, QString("00:01"), "00:01", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const overlay::BarUpdate u = overlay::barUpdate(0.25, c.playing, c.text, c.shown, c.showsPause);
    // The proportion comes back in every case, even when nothing else is new. 0.25 has an exact
    // float value, so plain equality holds.
    EXPECT_EQ(u.proportion, 0.25f) << c.name;
    EXPECT_EQ(u.timeText, c.newText) << c.name;
    EXPECT_EQ(u.showsPauseGlyph, c.newGlyph) << c.name;
  }
}

TEST_F(OverlayControls, TheFullScreenButtonSitsInTheTopTrailingCornerAtEitherSize) {
  // The left edge is the overlay's width less inset and side: 800 - 20 - 28 = 752. In the exit
  // state it is 800 - 40 - 42 = 718.
  EXPECT_EQ(overlay_->fullScreenButton()->geometry(), QRect(752, 20, 28, 28));
  EXPECT_TRUE(overlay_->fullScreenButton()->toolTip().startsWith("Full screen viewer"));
  overlay_->setShowsExitState(true);
  EXPECT_EQ(overlay_->fullScreenButton()->geometry(), QRect(718, 40, 42, 42));
  EXPECT_TRUE(overlay_->fullScreenButton()->toolTip().startsWith("Exit full screen viewer"));
  EXPECT_EQ(overlay_->controlBar(), nullptr);  // the main window's overlay never builds a bar
}

TEST_F(OverlayControls, TheControlBarIsBuiltOnceLaidOutAndUpdatedOnlyWhereItChanged) {
  overlay_->updateControlBarWithProportion(0.5, true, "x");  // no bar yet: nothing
  overlay_->setShowsControlBar(true);
  QWidget* bar = overlay_->controlBar();
  ASSERT_NE(bar, nullptr);
  // The bar is centred and ends 40 above the bottom: x is (800 - 420) / 2 = 190 and y is 450 - 40
  // - 44 = 366.
  EXPECT_EQ(bar->geometry(), QRect(190, 366, 420, 44));
  overlay_->setShowsControlBar(false);
  EXPECT_TRUE(bar->isHidden());
  overlay_->setShowsControlBar(true);
  // Hiding keeps the widget, so pointers to the bar and its children stay valid when it is shown
  // again.
  EXPECT_EQ(overlay_->controlBar(), bar);
  EXPECT_FALSE(bar->isHidden());
  // The buttons are 28 wide with 8 between them, giving 16, 52 and 88. The scrub bar follows 16
  // after the last one: 88 + 28 + 16 = 132.
  EXPECT_EQ(overlay_->previousButton()->geometry(), QRect(16, 8, 28, 28));
  EXPECT_EQ(overlay_->playPauseButton()->geometry(), QRect(52, 8, 28, 28));
  EXPECT_EQ(overlay_->nextButton()->geometry(), QRect(88, 8, 28, 28));
  EXPECT_EQ(overlay_->scrubBar()->x(), 132);
  EXPECT_TRUE(overlay_->scrubBar()->isForFullScreenViewer());

  overlay_->updateControlBarWithProportion(0.4, true, "00:00:04:00");
  EXPECT_FLOAT_EQ(overlay_->scrubBar()->proportionValue(), 0.4f);
  EXPECT_EQ(overlay_->timeLabel()->text(), "00:00:04:00");
  EXPECT_TRUE(overlay_->showsPauseGlyph());
  // QRect::right() is one less than the true edge, hence the + 1. The label ends 16 before the
  // bar's end and the scrub bar 16 before the label, so the scrub bar gets the width that is left.
  EXPECT_EQ(overlay_->timeLabel()->geometry().right() + 1, 420 - 16);
  EXPECT_EQ(overlay_->scrubBar()->geometry().right() + 1 + 16, overlay_->timeLabel()->x());
  // The key identifies the icon's content, so comparing it later shows whether the button was
  // given a different icon.
  const qint64 glyph = overlay_->playPauseButton()->icon().cacheKey();
  overlay_->updateControlBarWithProportion(0.5, true, QString());
  EXPECT_EQ(overlay_->playPauseButton()->icon().cacheKey(), glyph);  // the same state touches nothing
  EXPECT_EQ(overlay_->timeLabel()->text(), "00:00:04:00");
  overlay_->updateControlBarWithProportion(0.5, false, "00:00:05:00");
  EXPECT_NE(overlay_->playPauseButton()->icon().cacheKey(), glyph);
  EXPECT_FALSE(overlay_->showsPauseGlyph());

  container_.resize(1920, 1080);
  // No layout ties the overlay to the container, so it has to be resized by hand. The bar then
  // follows by the same rule: (1920 - 960) / 2 = 480 and 1080 - 40 - 44 = 996.
  overlay_->setGeometry(container_.rect());
  EXPECT_EQ(bar->geometry(), QRect(480, 996, 960, 44));
}

TEST_F(OverlayControls, TheChromeFadesInOnEntryAndOutTwoIdleSecondsLaterUnlessTheMouseRestsOnAControl) {
  VirtualClock clock;
  clock.driveAnimations();
  QCursor::setPos(overlay_->mapToGlobal(QPoint(400, 200)));  // over the video, away from the controls
  EXPECT_EQ(overlay_->alpha(), 0.0);
  enter();
  clock.advance(250);
  EXPECT_EQ(overlay_->alpha(), 1.0);
  // The idle time counts from the entry, not from the end of the 250 ms fade: 250 + 1749 = 1999,
  // one millisecond short of 2000. The next step supplies that millisecond and the 250 ms fade
  // out.
  clock.advance(1749);
  EXPECT_EQ(overlay_->alpha(), 1.0);
  clock.advance(1 + 250);
  EXPECT_EQ(overlay_->alpha(), 0.0);
  EXPECT_FALSE(idlecursor::isHidden());  // the main window's overlay never hides the cursor

  // Resting on the full-screen button keeps the chrome, idle period after idle period.
  QCursor::setPos(overlay_->mapToGlobal(overlay_->fullScreenButton()->geometry().center()));
  enter();
  clock.advance(250 + 3 * 2000);
  EXPECT_EQ(overlay_->alpha(), 1.0);
  // A timer still running after three periods shows that an expiry over a control starts another
  // wait instead of ending the watch.
  EXPECT_TRUE(overlay_->idleTimerRunning());
  // Leaving fades at once.
  leave();
  EXPECT_FALSE(overlay_->idleTimerRunning());
  clock.advance(250);
  EXPECT_EQ(overlay_->alpha(), 0.0);
}

TEST_F(OverlayControls, InTheFullScreenWindowTheCursorHidesWithTheChromeUntilTheMouseMoves) {
  VirtualClock clock;
  clock.driveAnimations();
  overlay_->setShowsControlBar(true);
  overlay_->setHidesCursorWhenIdle(true);
  // Resting on the control bar keeps the chrome and the cursor.
  QCursor::setPos(overlay_->mapToGlobal(overlay_->controlBar()->geometry().center()));
  enter();
  clock.advance(2250);
  EXPECT_EQ(overlay_->alpha(), 1.0);
  EXPECT_FALSE(idlecursor::isHidden());

  QCursor::setPos(overlay_->mapToGlobal(QPoint(100, 100)));
  // An idle period starting now just fits, with its 2000 ms and the 250 ms fade; one already
  // running ends sooner.
  clock.advance(2000 + 250);
  EXPECT_EQ(overlay_->alpha(), 0.0);
  ASSERT_TRUE(idlecursor::isHidden());
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

  QMouseEvent move(QEvent::MouseMove, QPointF(120, 100), overlay_->mapToGlobal(QPointF(120, 100)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(overlay_, &move);
  EXPECT_FALSE(idlecursor::isHidden());
  // Null means the override stack is empty, so no cursor pushed by the hiding is left behind.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  clock.advance(250);
  EXPECT_EQ(overlay_->alpha(), 1.0);  // the move revealed the chrome again
}

TEST_F(OverlayControls, AClickBesideTheControlsReachesTheViewerAndOneOnAButtonDoesNot) {
  QSignalSpy fullScreen(overlay_, &QBViewerOverlayControlsView::fullScreenButtonPressed);
  // The click is sent to the overlay itself. Qt would pass an ignored press to the parent, not to
  // a sibling, so the viewer sees it only if the overlay hands it on.
  QTest::mouseClick(overlay_, Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_EQ(viewer_->presses, QList<QPoint>({QPoint(300, 200)}));
  QTest::mouseClick(overlay_->fullScreenButton(), Qt::LeftButton);
  EXPECT_EQ(fullScreen.count(), 1);
  // Still the one press from before: the button kept its click.
  EXPECT_EQ(viewer_->presses.size(), 1);
}

}  // namespace
