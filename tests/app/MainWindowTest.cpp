/*
 * Drives the real main window as a user or the application would, with resizes, clicks, key
 * presses and mode transitions, then reads geometry, tool tips and state back from widgets found
 * by object name. Tests that need modes put an AppState, WindowAreas and a ViewingModeController
 * around the window by hand; the launched-window test lets AppDelegate build them. The fixture's
 * tests share the process-wide UserDefaults, so its SetUp writes the panel settings again before a
 * window reads them. A transition can show its result after the call that started it returns, so
 * tests wait on a condition first, and the animation tests move a virtual clock instead.
 */
#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "platform/system/AppPaths.h"
#include <QTemporaryDir>
#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "widgets/Popover.h"
#include "app/WindowAreas.h"
#include "app/WindowPopovers.h"
#include "app/shell/MeasuringTextSystem.h"
#include "app/shell/ViewingModeController.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "model/QBFile.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"

#include "WindowParts.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <limits>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QSet>
#include <algorithm>
#include <functional>

namespace {

// Gives each test the same look and the same stored panel settings. The window itself is built in
// the test body, because some tests must change a setting before the constructor reads it.
class MainWindowTest : public ::testing::Test {
 protected:
  // Runs before the test body, so everything written here is in place when a window is
  // constructed.
  void SetUp() override {
    Appearance::apply(*qApp);
    // What the launch registers before it builds the window.
    UserDefaults::standard().registerDefaults(LaunchTables::registeredDefaults());
    // Stored values outlive a test, and several tests leave other ones behind: tab -1 or 7, or
    // hidden editing rows. These three are therefore stored outright, as registering defaults does
    // not replace a value that is already stored.
    UserDefaults::standard().setInteger("QBRightPanelTabViewV4", 0);
    UserDefaults::standard().setBool("QBShowEditingControls", true);
    UserDefaults::standard().setBool("QBShowNavigationControls", true);
  }
  // The missing-media test ends with this setting stored as false. Removing it lets the registered
  // default apply again, so the alert is not suppressed for whichever test runs next.
  void TearDown() override { UserDefaults::standard().removeObject("QBShowMissingMediaWarning"); }

  // Opens a loaded type-1 video file in the state.
  static QBFilePtr openLoadedVideo(AppState& state) {
    // The loaded flags are set by hand, so the transition to the transcript finds a file that
    // counts as ready without anything being read from disk.
    auto f = std::make_shared<QBFile>();
    f->setHasVideo(true);
    f->setFileType(1);
    f->setHasTranscript(true);
    // The screenshot test relies on this number: with version 4 it expects the version label to
    // stay hidden.
    f->setAppVersion(4);
    f->setName("Interview with the harbour master – take 3.mov");
    f->setHasLoadedTranscript(true);
    f->setHasLoadedShotChanges(true);
    state.setCurrentFile(f);
    // Set after the file is made current, and part of what the callers need before they ask for
    // the transition to the transcript.
    state.setHasPreloadedRowsToLastMediaTime(true);
    // The state and the caller share the file, so a test can still change it before the
    // transition, as the missing-media test does.
    return f;
  }
};

// The plain case: a window with no state, areas or modes attached must still show and be drawn.
TEST_F(MainWindowTest, OpensOffscreenAndSavesAScreenshot) {
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "Nivora");
  const QString path = testsupport::saveScreenshot(&window, "main-window-empty");
  ASSERT_FALSE(path.isEmpty());
  // A path alone would not prove that an image was written, so the size of the file is checked
  // too.
  EXPECT_GT(QFileInfo(path).size(), 0);
  window.close();
}

// Walks one window through modes 0, 1, 2 and 3 in that order, at two sizes. Each mode starts from
// what the one before it left, so the blocks cannot be reordered freely.
TEST_F(MainWindowTest, ScreenshotsOfTheSignInAndFilesModes) {
  for (const QSize size : {QSize(1440, 900), QSize(1920, 1080)}) {
    // Window and state come before the areas and modes that refer to them. Locals are destroyed in
    // reverse order, so the referring objects go first.
    MainWindow window;
    AppState state;
    WindowAreas areas(window, state);
    ViewingModeController modes(areas.hosts());
    window.resize(size);
    window.show();
    QApplication::processEvents();

    modes.setCurrentMode(0);
    modes.transitionToLogIn();
    // The form's fade-in.
    EXPECT_TRUE(testsupport::waitUntil([&] { return window.logInPose().formAlpha == 1; }));
    EXPECT_EQ(part<QStackedWidget>(window, "tabView")->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(window.logInPose().authViewLeading, -20);
    // The logo's centre is offset by a quarter of the container's width to the negative side: -360
    // for a container 1440 wide.
    EXPECT_NEAR(window.logInPose().logoSceneCenterX, -part(window, "containerLogIn")->width() * 0.25, 0.01);
    EXPECT_TRUE(part<QToolButton>(window, "viewFilesButton")->isHidden());
    const QString suffix = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    EXPECT_FALSE(testsupport::saveScreenshot(&window, "main-window-mode0-" + suffix).isEmpty());

    modes.transitionToFiles();
    // Both conditions are awaited together, because the shown tab and the stored mode need not
    // change at the same moment.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return part<QStackedWidget>(window, "tabView")->currentIndex() == 1 && areas.state().currentMode() == 1; }));
    EXPECT_EQ(areas.state().currentMode(), 1);
    EXPECT_TRUE(window.viewFilesMenuChecked());
    // Pending files left of the centre, the files list right of it.
    const int centre = part(window, "containerFiles")->width() / 2;
    // QRect::right() is the last column inside the rectangle, hence the + 1 to get the edge. In a
    // container 1440 wide the centre is 720, so the pending files end at 710 and the list starts
    // at 730, a gap of 20.
    EXPECT_EQ(part(window, "filesPendingView")->geometry().right() + 1, centre - 10);
    EXPECT_EQ(part(window, "filesView")->x(), centre + 10);
    EXPECT_FALSE(testsupport::saveScreenshot(&window, "main-window-mode1-" + suffix).isEmpty());

    // The transcript of an open file, for review.
    openLoadedVideo(state);
    modes.loadFileAttemptTransition();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return part<QStackedWidget>(window, "tabView")->currentIndex() == 2 && areas.state().currentMode() == 2; }));
    EXPECT_EQ(areas.state().currentMode(), 2);
    EXPECT_FALSE(part<QToolButton>(window, "viewFilesButton")->isHidden());
    EXPECT_FALSE(part<QLabel>(window, "currentFileDisplay")->isHidden());
    EXPECT_TRUE(part<QLabel>(window, "currentFileVersionDisplay")->isHidden());  // version 4
    EXPECT_FALSE(part<QToolButton>(window, "captionsButton")->isHidden());
    EXPECT_TRUE(part<QToolButton>(window, "captionsButton")->toolTip().isEmpty());
    EXPECT_TRUE(part(window, "containerTimeline")->isHidden());
    EXPECT_FALSE(testsupport::saveScreenshot(&window, "main-window-mode2-" + suffix).isEmpty());

    // Captions mode as the caption editing enters it: the captions view over the video and the
    // timeline under the transcript.
    areas.toolbar().setCaptionsButtonOn(true);
    // Sets the mode directly instead of running a transition, so the button, the captions view and
    // the timeline have to be switched by hand around it.
    modes.setCurrentMode(3);
    areas.captions().setCaptionsViewHidden(false);
    areas.captions().setTimelineHidden(false);
    QApplication::processEvents();
    EXPECT_EQ(areas.state().currentMode(), 3);
    EXPECT_FALSE(testsupport::saveScreenshot(&window, "main-window-mode3-" + suffix).isEmpty());
    window.close();
  }
}

// Guards the names, classes and parents that other tests depend on when they look up a part by its
// object name.
TEST_F(MainWindowTest, EachAreaIsAnInstanceOfItsPanelClassInItsPlace) {
  struct Area {
    const char* objectName;
    const char* className;
    const char* container;  // the object name of the widget it sits in
  };
  // One row for each area: its object name, its exact class, and the object name of its direct
  // parent. An area that is renamed, moved or given another class needs its row changed here.
  const Area areas[] = {
      {"logoSceneView", "QBLogoSceneView", "containerLogIn"},
      {"authView", "QBAuthViewController", "containerLogIn"},
      {"filesPendingView", "QBFilesPendingViewController", "containerFiles"},
      {"speakersView", "QBSpeakersViewController", "speakersBackground"},
      {"openCaptionStyleControls", "QBOpenCaptionStyleControls", "containerOpenCaptionControls"},
      {"tableView", "QBTableViewTranscript", "containerTranscript"},
      {"speakerRangeControls", "QBSpeakerRangeControls", "tableView"},
      {"overrideWordsControls", "QBOverrideWordsControls", "tableView"},
      {"editingView", "QBEditingViewController", "toolbarTranscript"},
      {"scrubBar", "QBScrubBar", "toolbarTranscript"},
      {"viewerView", "QBPlayerView", "containerViewer"},
      {"captionsView", "CaptionsView", "containerViewer"},
      {"openCaptionAreaOverlay", "QBOpenCaptionAreaOverlayView", "captionsView"},
      {"viewerOverlayControls", "QBViewerOverlayControlsView", "containerViewer"},
      {"captionControlsView", "QBCaptionStatsViewController", "containerCaptionControls"},
      {"audioConfigurationView", "QBAudioConfigurationViewController", "containerMedia"},
      {"wordsView", "QBCustomWordsViewController", "containerWords"},
      {"searchView", "QBSearchViewController", "containerSearch"},
      {"containerTimeline", "TimelineContainer", "timelineSplit"},
  };
  MainWindow window;
  for (const Area& area : areas) {
    SCOPED_TRACE(area.objectName);
    const QList<QWidget*> named = window.findChildren<QWidget*>(QString::fromLatin1(area.objectName));
    // Exactly one: a missing area fails, and so does a second widget with the same name, which
    // would make a lookup by name ambiguous. The assertion also protects the first() calls below.
    ASSERT_EQ(named.size(), 1);
    // The class name comes from the meta-object, so it is the most derived class that carries
    // Q_OBJECT. EXPECT_STREQ compares the characters, not the two pointers.
    EXPECT_STREQ(named.first()->metaObject()->className(), area.className);
    ASSERT_NE(named.first()->parentWidget(), nullptr);
    EXPECT_EQ(named.first()->parentWidget()->objectName(), QString::fromLatin1(area.container));
  }
}

// Compares the laid-out widgets with the figures the window calculates for its toolbar, so the two
// cannot drift apart unnoticed.
TEST_F(MainWindowTest, PanelsArePlacedAsTheToolbarArithmeticSays) {
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  window.selectTab(2);
  QApplication::processEvents();
  // Called after the events are processed, so the toolbar is placed from the panels' settled
  // sizes.
  window.updateToolbarItems();
  // The speakers panel is left, the right panel right, the transcript between them.
  EXPECT_EQ(part(window, "speakersBackground")->x(), 0);
  EXPECT_EQ(part(window, "containerRightPanel")->geometry().right() + 1, part<PanelSplitter>(window, "transcriptSplit")->width());
  EXPECT_TRUE(part(window, "containerOpenCaptionControls")->isHidden());
  const window::ToolbarPositions p = window.toolbarPositions();
  EXPECT_DOUBLE_EQ(p.toolbarMiddleRightPanelWidth, part(window, "containerRightPanel")->width() + 1);
  // The Captions button starts 37 points into the right panel's column.
  EXPECT_EQ(part<QToolButton>(window, "captionsButton")->x(), part<QStackedWidget>(window, "tabView")->width() + static_cast<int>(p.captionsButtonPosition));
  // The same 37 points measured independently of the calculated positions. The panel's left edge
  // is the window's width less the panel's: with a panel 400 wide in a window of 1440 that is
  // 1040, and the button starts at 1077.
  EXPECT_EQ(part<QToolButton>(window, "captionsButton")->x() - (window.width() - part(window, "containerRightPanel")->width()), 37);
  // The editing panel: 480 by 90 at the top of the transcript toolbar, centred unless the
  // word-attribute row left of it would be cut; then it gives way and the row stays whole.
  QWidget* editing = part(window, "editingView");
  QWidget* attributes = part(window, "wordAttributes");
  EXPECT_EQ(editing->size(), QSize(480, 90));
  EXPECT_EQ(editing->y(), 0);
  // The expected places come from the same function for the measured widths, so the test holds
  // whatever width the fonts give the attribute row.
  const window::EditingRowPlaces places =
      window::editingRowPlaces(part(window, "toolbarTranscript")->width(), attributes->width());
  EXPECT_EQ(editing->x(), places.editingX);
  EXPECT_EQ(attributes->x(), places.attributesX);
  EXPECT_GE(editing->x(), attributes->geometry().right() + 1) << "the panel covers the attribute row";
  // Centring is expected only while the attribute row starts further right than 8. At 8 the row
  // has no more room on its left, and the editing panel may have been moved off the centre.
  if (places.attributesX > 8)
    EXPECT_NEAR(editing->geometry().center().x(), part(window, "toolbarTranscript")->width() / 2, 1);
  EXPECT_EQ(part(window, "toolbarTranscript")->height(), 150);
  EXPECT_EQ(part<QToolBar>(window, "toolbar")->actions().size(), 1);
  EXPECT_EQ(part<QToolBar>(window, "toolbar")->actions().first()->objectName(), "SingleContainer");
  EXPECT_EQ(part<QToolBar>(window, "toolbar")->actions().first()->text(), "Single Item");
}

// Also covers the navigation buttons' two sets of tool tips, which change with
// setNavigationButtons.
TEST_F(MainWindowTest, ToolTipsAndPreviewPill) {
  MainWindow window;
  EXPECT_EQ(part<QToolButton>(window, "boldButton")->toolTip(), "Bold   Ctrl+B");
  EXPECT_EQ(part<QToolButton>(window, "playPauseButton")->toolTip(), "Play/Pause   Space");
  EXPECT_EQ(part<QToolButton>(window, "captionSettingsButton")->toolTip(), "Captions settings");
  EXPECT_EQ(part<QToolButton>(window, "navigationButton1")->toolTip(), "Previous speaker range   Alt+Up");
  // The same buttons now step through captions instead of speaker ranges, so the text and the
  // shortcut of button 1 must both change.
  window.setNavigationButtons(true);
  EXPECT_EQ(part<QToolButton>(window, "navigationButton1")->toolTip(), "Previous caption   Ctrl+Left");
  EXPECT_EQ(part<QToolButton>(window, "navigationButton9")->property("image").toString(), "next_caption_page_off");

  QWidget* pill = part(window, "openCaptionPreviewLabel");
  auto* label = pill->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "PREVIEW");
  // The padding is 8 points left and right and 3 above and below, which adds 16 by 6 to the label
  // and puts it at (8, 3).
  EXPECT_EQ(pill->size(), label->size() + QSize(16, 6));
  EXPECT_EQ(label->pos(), QPoint(8, 3));
  EXPECT_TRUE(pill->isHidden());
  EXPECT_EQ(pill->toolTip(), "Stop preview   Esc");
}

TEST_F(MainWindowTest, TheOpenFilesNameAndItsToolTipShowAsPlainText) {
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  window.selectTab(2);
  // Holds both tags and an entity. Read as rich text, the tags would vanish and &amp; would turn
  // into a plain ampersand, so either mistake changes the text.
  const QString name = QStringLiteral("<b>Interview</b> &amp; <i>notes</i>.mov");
  window.setCurrentFileDisplay(name, QString());
  auto* display = part<QLabel>(window, "currentFileDisplay");
  EXPECT_EQ(display->textFormat(), Qt::PlainText);
  EXPECT_EQ(display->text(), name);
  // The tool tip as Qt shows it: markup-like text is read as rich text.
  const QString tip = display->toolTip();
  QTextDocument shown;
  if (Qt::mightBeRichText(tip))
    shown.setHtml(tip);
  else
    shown.setPlainText(tip);
  // Compares what the reader sees, not the raw tool tip, so the window may escape the name or
  // leave it plain as long as it reads the same.
  EXPECT_EQ(shown.toPlainText(), name);
}

// A click on the selected segment closes the tabs and a second click on it opens them again, while
// a click on another segment switches tabs.
TEST_F(MainWindowTest, RightPanelTabCollapsesAndReopens) {
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  window.selectTab(2);
  QApplication::processEvents();
  window.selectRightPanelTab(1);
  EXPECT_FALSE(window.isTabViewHidden());
  EXPECT_EQ(part<QStackedWidget>(window, "wordsSearchMediaTabView")->currentIndex(), 1);
  // Taken while the tabs are open, to show further down that the viewer grows into the space they
  // give up.
  const int viewerWithTabs = part(window, "containerViewer")->height();

  auto* words = part(window, "wordsSearchMediaButton")->findChild<QToolButton*>("segment1");
  QTest::mouseClick(words, Qt::LeftButton);
  // The closed state is kept in the same setting as the tab number, with -1 for no tab.
  EXPECT_EQ(UserDefaults::standard().integerForKey("QBRightPanelTabViewV4"), -1);
  EXPECT_TRUE(window.isTabViewHidden());
  EXPECT_EQ(window.selectedSegment(), -1);
  EXPECT_EQ(window.tabViewHeightRule().rule, window::TabViewHeightRule::Hidden);
  EXPECT_GT(part(window, "containerViewer")->height(), viewerWithTabs);

  QTest::mouseClick(words, Qt::LeftButton);
  EXPECT_EQ(UserDefaults::standard().integerForKey("QBRightPanelTabViewV4"), 1);
  EXPECT_FALSE(window.isTabViewHidden());
  EXPECT_EQ(window.selectedSegment(), 1);

  QTest::mouseClick(part(window, "wordsSearchMediaButton")->findChild<QToolButton*>("segment2"), Qt::LeftButton);
  EXPECT_EQ(part<QStackedWidget>(window, "wordsSearchMediaTabView")->currentIndex(), 2);
}

// The viewer's ratio is height over width, so 16:9 here means a portrait video.
TEST_F(MainWindowTest, PortraitVideoShrinksTheTabViewToTheMediaPanelWhenItDoesNotFit) {
  MainWindow window;
  // A fraction on purpose: the tab view is expected at 150, so the height is rounded up and the
  // panel is not cut.
  window.setMediaPanelHeightProvider([] { return 149.2; });
  window.resize(1440, 900);
  window.show();
  window.selectTab(2);
  window.selectRightPanelTab(0);
  window.setViewerAspectRatio(16.0 / 9.0);
  QApplication::processEvents();
  // 400 points wide, the video needs 711 points above a tab view of at least 220: it does not fit.
  EXPECT_EQ(window.tabViewHeightRule().rule, window::TabViewHeightRule::Autofit);
  EXPECT_EQ(part<QStackedWidget>(window, "wordsSearchMediaTabView")->height(), 150);
  // A taller window makes room: the minimum rule again, on the resize alone.
  window.resize(1440, 1300);
  QApplication::processEvents();
  EXPECT_EQ(window.tabViewHeightRule().rule, window::TabViewHeightRule::Minimum);
  EXPECT_GE(part<QStackedWidget>(window, "wordsSearchMediaTabView")->height(), 220);
  window.setViewerAspectRatio(9.0 / 16.0);
}

// The setting is stored before the window is built, because the constructor reads it. The tabs run
// from 0 to 2, so 7 must act like -1 and not select a page that does not exist.
TEST_F(MainWindowTest, StoredTabOutsideTheRangeHidesTheTabViewAtLaunch) {
  UserDefaults::standard().setInteger("QBRightPanelTabViewV4", 7);
  MainWindow window;
  EXPECT_TRUE(window.isTabViewHidden());
  EXPECT_EQ(window.selectedSegment(), -1);
}

// Checks the right panel's divider, which is pulled towards the position where the panel is
// exactly as wide as a portrait video shown at full height.
TEST_F(MainWindowTest, PortraitVideoDividerSnapsAndTimelineDividerIsFixed) {
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  window.selectTab(2);
  QApplication::processEvents();
  window.setViewerAspectRatio(16.0 / 9.0);
  QApplication::processEvents();
  const int handle = part<PanelSplitter>(window, "transcriptSplit")->indexOf(part(window, "containerRightPanel"));
  const window::SplitSnapInputs in = window.splitSnapInputs();
  // Width is height divided by the ratio, rounded down to a whole device pixel. A viewer 800 high
  // at 16:9 gives 450; at a scale of 2 the result could also end in a half point.
  const double videoWidth = std::floor(in.viewerHeight / in.aspectRatio * in.backingScaleFactor) / in.backingScaleFactor;
  // The divider stands left of the panel, so its own thickness is taken off as well: with a split
  // 1440 wide, a video 450 wide and a divider of 1, x is 989.
  const int x = static_cast<int>(std::lround(in.splitWidth - videoWidth - in.dividerThickness));
  // With x at 989, a divider dragged to 949 is within reach and jumps to 989, while one dragged to
  // 909 stays where it was put.
  EXPECT_EQ(window.constrainSplitPosition(x - 40, handle), x);
  EXPECT_EQ(window.constrainSplitPosition(x - 80, handle), x - 80);

  // Collapsing the tabs snaps a close divider onto the video width.
  part<PanelSplitter>(window, "transcriptSplit")->moveDivider(x - 30, handle);
  QApplication::processEvents();
  // Makes tab 0 the selected one, so that the click on its segment closes the tabs instead of
  // switching to them.
  window.selectRightPanelTab(0);
  QTest::mouseClick(part(window, "wordsSearchMediaButton")->findChild<QToolButton*>("segment0"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(window.isTabViewHidden());
  // The inputs are read again, because closing the tabs makes the viewer higher and so the
  // matching video width larger than the one worked out above.
  EXPECT_NEAR(window.rightPanelDividerPosition(), window.splitSnapInputs().splitWidth -
                                                      std::floor(window.splitSnapInputs().viewerHeight / (16.0 / 9.0) *
                                                                 in.backingScaleFactor) / in.backingScaleFactor - 1,
              1.0);

  // Landscape: free.
  window.setViewerAspectRatio(9.0 / 16.0);
  EXPECT_EQ(window.constrainSplitPosition(x - 40, handle), x - 40);
  EXPECT_TRUE(part<PanelSplitter>(window, "timelineSplit")->dividersFixed());
  window.selectRightPanelTab(0);
}

// The window offers one of two undo managers according to the mode and to whether text is being
// edited. With the empty one in charge, the undo shortcut must not reach a text field's own
// history.
TEST_F(MainWindowTest, EmptyUndoManagerTakesTextFieldUndoAway) {
  MainWindow window;
  UndoManager fileUndo;
  UndoManager emptyUndo;
  window.setUndoManagers(&fileUndo, &emptyUndo);
  viewing::UndoFacts facts;
  // Captures facts by reference, so each later assignment to it changes the window's next answer
  // without another call.
  window.setUndoFactsProvider([&] { return facts; });
  // The search view owns the field and deletes it with the window. Being inside the window also
  // matters, since its key presses have to be subject to the window's undo handling.
  auto* field = new QLineEdit(part(window, "searchView"));
  window.show();
  field->setFocus();
  QApplication::processEvents();

  facts.mode = 1;
  EXPECT_EQ(window.windowUndoManager(), &emptyUndo);
  QTest::keyClicks(field, "abc");
  QTest::keySequence(field, QKeySequence::Undo);
  // The shortcut was sent and had no effect: the typed text is still whole.
  EXPECT_EQ(field->text(), "abc");

  facts.mode = 2;
  EXPECT_EQ(window.windowUndoManager(), &fileUndo);
  QTest::keySequence(field, QKeySequence::Undo);
  // Only a difference is required, because how many characters one undo takes back is up to the
  // line edit.
  EXPECT_NE(field->text(), "abc");

  facts.isEditing = true;
  EXPECT_EQ(window.windowUndoManager(), &emptyUndo);
}

TEST_F(MainWindowTest, EditingAndNavigationRowsAnimate) {
  // The rows' animations run on the virtual clock, a frame at a time, so every step of the
  // animation is seen however busy the machine is.
  VirtualClock clock;
  // Has to come before any animation starts, so that the rows move only when the test advances the
  // clock.
  clock.driveAnimations();
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  window.selectTab(2);
  QApplication::processEvents();
  const auto height = [&window] { return part(window, "toolbarTranscript")->height(); };
  QSet<int> heights;
  // Moves the clock a frame at a time (at most 10 s) until `done` holds, noting each height.
  const auto advanceUntil = [&](const std::function<bool()>& done) {
    // 600 frames of 16 ms make 9.6 s. The condition is tested before each frame, so nothing is
    // advanced if it already holds, and a stuck animation ends the loop instead of hanging the
    // test.
    for (int frame = 0; frame < 600 && !done(); ++frame) {
      clock.advance(16);
      QApplication::processEvents();
      heights << height();
    }
    return done();
  };
  EXPECT_EQ(height(), 150);
  window.toggleEditingControls();
  EXPECT_FALSE(UserDefaults::standard().boolForKey("QBShowEditingControls"));
  // The target height is known as soon as the rows are toggled, while the widget itself gets there
  // frame by frame.
  EXPECT_EQ(window.toolbarTranscriptHeight(), 75);
  // The height passes through values between the two while the rows animate.
  EXPECT_TRUE(advanceUntil([&] { return height() == 75; }));
  // Strictly between 75 and 150, so a jump from one height to the other would fail even though it
  // ends in the right place.
  EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [](int h) { return h > 75 && h < 150; }));
  window.toggleNavigationControls();
  // The navigation row moves 35 points out of the bottom, which takes the toolbar from 75 to the
  // 40 awaited below.
  EXPECT_EQ(window.toolbarTranscriptBottomPosition(), -35);
  EXPECT_TRUE(advanceUntil([&] {
    // Both are awaited, since reaching the height does not by itself mean the buttons have been
    // hidden.
    return height() == 40 && part(window, "navigationButtonsContainer")->isHidden();
  }));
  window.updateEditingControls(true);
  window.updateNavigationControls(true);
  EXPECT_TRUE(advanceUntil([&] { return height() == 150; }));
}

// Covers two requests that must not move anything: one for rows already shown, and one that takes
// back a hide before its first frame.
TEST_F(MainWindowTest, RowsAlreadyInPlaceAreNotAnimated) {
  // The rows' animations run on the virtual clock, so "still in place later" is checked exactly.
  VirtualClock clock;
  clock.driveAnimations();
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  const int height = part(window, "toolbarTranscript")->height();
  // The launch asks for the rows the window was built with.
  const auto noneRunning = [&window] {
    // The search goes through all the window's descendants, so it also finds animations owned by
    // inner widgets.
    const QList<QVariantAnimation*> animations = window.findChildren<QVariantAnimation*>();
    return std::none_of(animations.begin(), animations.end(),
                        [](QVariantAnimation* a) { return a->state() == QAbstractAnimation::Running; });
  };
  window.updateEditingControls(true);
  window.updateNavigationControls(true);
  EXPECT_TRUE(noneRunning());
  EXPECT_EQ(part(window, "toolbarTranscript")->height(), height);

  // Asking back for the shown rows before they have moved stops their way out.
  window.updateEditingControls(false);
  // Shows that the hide really started an animation; otherwise the check after the next call would
  // prove nothing.
  EXPECT_FALSE(noneRunning());
  window.updateEditingControls(true);
  EXPECT_TRUE(noneRunning());
  // Lets a whole animation's time pass, so a hide that was only delayed and not stopped would show
  // up in the height.
  clock.advance(window::kControlsAnimationMs);
  EXPECT_EQ(part(window, "toolbarTranscript")->height(), height);
}

// Follows the alert from the transition that raises it to the stored setting that keeps it away.
TEST_F(MainWindowTest, MissingMediaAlertIsASheetThatCanBeSuppressed) {
  MainWindow window;
  AppState state;
  WindowAreas areas(window, state);
  ViewingModeController modes(areas.hosts());
  window.show();
  // The flag is set on the shared file after it was opened in the state and before the transition
  // that looks at it.
  openLoadedVideo(state)->setHasMissingMediaFiles(true);
  // Stores the files mode without a transition, so the window starts out as if the file were being
  // opened from the files list.
  areas.state().storeCurrentMode(1);
  modes.loadFileAttemptTransition();
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.missingMediaAlert() != nullptr; }));
  QMessageBox* box = window.missingMediaAlert();
  EXPECT_EQ(box->text(), "One or more media files are missing.");
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  // The transcript tab shows, but without captions mode: missing media and no frame duration.
  EXPECT_EQ(part<QToolButton>(window, "captionsButton")->toolTip(), "Captions mode requires a single video file imported from Finder");
  // The box must be ticked before OK is clicked, because the click ends the alert and the choice
  // is read from it then.
  box->checkBox()->setChecked(true);
  box->button(QMessageBox::Ok)->click();
  QApplication::processEvents();
  EXPECT_FALSE(UserDefaults::standard().boolForKey("QBShowMissingMediaWarning"));
}

TEST_F(MainWindowTest, BackButtonAndEscapeReachTheModes) {
  MainWindow window;
  AppState state;
  WindowAreas areas(window, state);
  ViewingModeController modes(areas.hosts());
  // Joins the window's controls to the modes and areas. The other tests call the modes themselves
  // and do without it; here the button and the Escape key have to get there on their own.
  WindowAreas::connectWindow(window, modes, areas);
  window.resize(1440, 900);
  window.show();
  openLoadedVideo(state);
  areas.state().storeCurrentMode(1);
  modes.loadFileAttemptTransition();
  ASSERT_TRUE(testsupport::waitUntil([&] { return part<QStackedWidget>(window, "tabView")->currentIndex() == 2; }));
  EXPECT_FALSE(part<QToolButton>(window, "viewFilesButton")->isHidden());

  // Escape in the transcript takes the focus out of a text field.
  auto* field = new QLineEdit(part(window, "searchView"));
  field->show();
  field->setFocus();
  QApplication::processEvents();
  // Sent to the window and not to the field, so it is the window's handling of Escape that has to
  // take the focus away.
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(field->hasFocus());

  QTest::mouseClick(part<QToolButton>(window, "viewFilesButton"), Qt::LeftButton);
  // The mode is expected at once, but the tab only after a wait: the state changes with the click,
  // and the shown page follows.
  EXPECT_EQ(state.currentMode(), QBViewingModeFiles);
  ASSERT_TRUE(testsupport::waitUntil([&] { return part<QStackedWidget>(window, "tabView")->currentIndex() == 1; }));
  EXPECT_TRUE(part<QToolButton>(window, "viewFilesButton")->isHidden());
  EXPECT_NE(state.currentFile(), nullptr);  // the file stays open
}

// The three popovers are held as one group. Each is closed in turn with all three held, and then
// the two ways that should and should not clear the group are tried.
TEST_F(MainWindowTest, AnyOfTheThreePopoversClosingForgetsAllThree) {
  MainWindow window;
  AppState state;
  WindowAreas areas(window, state);
  window.resize(1440, 900);
  window.show();
  WindowPopovers& popovers = window.popovers();
  const auto show = [&](const char* button) {
    // Shows a popover at the named widget. What it returns is only a pointer; the window's
    // popovers do not hold it until one of the setters is called.
    return Popover::showRelativeToRect(QRect(), part(window, button), Qt::BottomEdge, QStringLiteral("Why"), 300);
  };
  const auto holdAll = [&] {
    popovers.setAccountPopover(show("accountButton"));
    popovers.setMissingMediaPopover(show("missingMediaButton"));
    popovers.setViewingOnlyPopover(show("viewingOnlyButton"));
  };
  const auto heldCount = [&] {
    return int(popovers.accountPopover() != nullptr) + int(popovers.missingMediaPopover() != nullptr) +
           int(popovers.viewingOnlyPopover() != nullptr);
  };
  struct Case {
    const char* name;
    // A pointer to the getter, so one loop body can pick out a different popover for each case.
    Popover* (WindowPopovers::*popover)() const;
  };
  for (const Case& c : {Case{"account", &WindowPopovers::accountPopover},
                        Case{"missing media", &WindowPopovers::missingMediaPopover},
                        Case{"viewing only", &WindowPopovers::viewingOnlyPopover}}) {
    SCOPED_TRACE(c.name);
    holdAll();
    ASSERT_EQ(heldCount(), 3);
    // Copied before the close, since afterwards the getters return null and the two still open
    // could not be reached. QPointer turns null if its popover is deleted, which makes the
    // clean-up below possible.
    QPointer<Popover> others[] = {popovers.accountPopover(), popovers.missingMediaPopover(),
                                  popovers.viewingOnlyPopover()};
    (popovers.*c.popover)()->close();
    EXPECT_EQ(heldCount(), 0);
    for (const QPointer<Popover>& other : others)
      if (other) other->close();
  }

  // Another popover closing (custom words, say) leaves the three held.
  holdAll();
  Popover* words = show("searchView");
  words->close();
  EXPECT_EQ(heldCount(), 3);

  // Signing out closes the account popover through the sign-in area, and so forgets all three.
  QPointer<Popover> account = popovers.accountPopover();
  areas.signIn().closeAccountPopover();
  EXPECT_EQ(heldCount(), 0);
  EXPECT_TRUE(testsupport::waitUntil([&] { return account.isNull(); }));
}

// The same path as above, but with the application doing the wiring, to show that its own state,
// defaults and undo managers are the ones the window uses.
TEST(LaunchedWindow, TransitionsAndUndoGoThroughTheApplication) {
  QTemporaryDir dir;
  // The settings live in a temporary folder, so the user's are left alone. The folder is declared
  // first and is therefore removed last, after the defaults that use it.
  UserDefaults defaults(dir.filePath("settings.ini"));
  AppDelegate app(defaults, AppDelegate::Options{QStringLiteral("/root"), AppPaths::resourceFolder()});
  // The two launch steps run in this order, and the window is fetched only after both.
  app.applicationWillFinishLaunching();
  app.applicationDidFinishLaunching();
  MainWindow* window = app.mainWindow();
  window->resize(1440, 900);
  window->show();
  ASSERT_NE(app.viewingModes(), nullptr);
  ASSERT_NE(app.measuringTextSystem(), nullptr);
  EXPECT_DOUBLE_EQ(app.measuringTextSystem()->width(), 470);
  EXPECT_EQ(app.state().currentMode(), QBViewingModeLogIn);
  EXPECT_EQ(part<QStackedWidget>(*window, "tabView")->currentIndex(), 0);
  // At sign-in there is no file to undo in, so the empty manager is expected.
  EXPECT_EQ(window->windowUndoManager(), app.state().undoManagerEmpty());
  // The window reads its settings from the application's defaults.
  EXPECT_EQ(&window->defaults(), &defaults);

  app.viewingModes()->transitionToFiles();
  EXPECT_EQ(app.state().currentMode(), QBViewingModeFiles);
  ASSERT_TRUE(testsupport::waitUntil([&] { return part<QStackedWidget>(*window, "tabView")->currentIndex() == 1; }));

  auto file = std::make_shared<QBFile>();
  file->setName("Launch check");
  file->setHasLoadedTranscript(true);
  app.state().setCurrentFile(file);
  app.state().setHasPreloadedRowsToLastMediaTime(true);
  app.viewingModes()->loadFileAttemptTransition();
  ASSERT_TRUE(testsupport::waitUntil([&] { return part<QStackedWidget>(*window, "tabView")->currentIndex() == 2; }));
  EXPECT_EQ(app.state().currentMode(), QBViewingModeTranscript);
  // The transition itself stamps the file when it opens it; the test never sets this value.
  EXPECT_GT(file->lastOpened(), 0);
  EXPECT_TRUE(app.state().debugCharacterEditing().contains("self.isEditing set to NO in"));
  EXPECT_EQ(window->windowUndoManager(), app.state().undoManager());
  app.state().setIsEditing(true);
  // Editing text takes the file's undo away even in the transcript mode, as in the hand-wired
  // test, but here the fact comes from the application's state.
  EXPECT_EQ(window->windowUndoManager(), app.state().undoManagerEmpty());
  // The warning need not be there, hence the check. If the launch raised one, it is closed before
  // the application is destroyed.
  if (QMessageBox* warning = app.resolutionWarning()) warning->accept();
}

// As the ratio is height over width, a width of zero would make it infinite. Such a value is
// ignored, and the next finite one is taken as usual. 0.5 and 2.0 are exact in binary, so they can
// be compared with EXPECT_EQ.
TEST(MainWindowViewer, AnInfiniteAspectRatioLeavesTheLastOne) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("settings.ini"));
  MainWindow window(defaults);
  window.setViewerAspectRatio(0.5);
  window.setViewerAspectRatio(std::numeric_limits<double>::infinity());
  EXPECT_EQ(window.viewerAspectRatio(), 0.5);
  window.setViewerAspectRatio(2.0);
  EXPECT_EQ(window.viewerAspectRatio(), 2.0);
}

}  // namespace
