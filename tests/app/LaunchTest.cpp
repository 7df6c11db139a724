/*
 * Starts the whole application inside the test process and looks at the result through the
 * delegate, its state and its window. The launch helper runs the same phases each time, on a
 * settings file in a temporary folder, and the tests then check the order of the steps, the first
 * values, the window frame, the local socket, the sign-in entrance and the transcription service.
 * Results that arrive later through timers, sockets or callbacks are awaited with waitUntil; where
 * a test reads a value without waiting, the change has to happen within the call itself. Delegates
 * are locals of the tests, so they end before the settings they were given.
 */
#include "account/QBLogoSceneView.h"
#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "app/TrayNotificationPresenter.h"
#include "state/DefaultsKeys.h"
#include "captions/CaptionEditingController.h"
#include "playback/PlaybackController.h"
#include "transcript/SpeakersController.h"
#include "transcript/WordEditingController.h"
#include "state/LaunchRules.h"
#include "intake/QBFileProcessor.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/Updater.h"

#include "LibraryFixture.h"
#include "model/QBFile.h"
#include "WindowParts.h"
#include "support/FakeServiceLauncher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

namespace {

// Holds what a launch needs from outside: a folder and the settings in it. GoogleTest makes a new
// fixture for each test, so stored values do not pass from one test to the next, but several
// launches within one test share them, which the frame test uses.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the application's entry point does, before any window exists.
    Appearance::apply(*qApp);
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
  }

  // The defaults keep a launch small: "/root" is not a home folder that gets the offline cache,
  // and an empty factory means no transcription service is started. A test that wants either
  // passes its own.
  std::unique_ptr<AppDelegate> launch(const QString& home = QStringLiteral("/root"),
                                      AppDelegate::Options::LauncherFactory makeServiceLauncher = {}) {
    auto appDelegate = std::make_unique<AppDelegate>(
        *defaults_, AppDelegate::Options{home, AppPaths::resourceFolder(), std::move(makeServiceLauncher)});
    // The order matters: the second call builds on the first, as the trace in the next test shows,
    // and the window is shown only after both.
    appDelegate->applicationWillFinishLaunching();
    appDelegate->applicationDidFinishLaunching();
    appDelegate->mainWindow()->show();
    return appDelegate;
  }

  // Declared before the settings, so it is destroyed after them and the folder outlives the object
  // that uses a file in it.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(Launch, RunsEveryStepInOrderAndEndsInSignIn) {
  auto appDelegate = launch();

  // The whole list is compared, so a step that is added, dropped or moved in the launch has to be
  // changed here as well. The prefix of each name tells the phase it belongs to.
  const QStringList expected{
      "init.begin", "init.privateDataFolder", "init.registerDefaults", "init.migrateLegacySpeakerDetection",
      "init.versions", "init.textSizes", "init.observeTextSizes", "init.textColors", "init.updaterController",
      "init.builtInCaptionTemplates", "init.userCollections", "init.applyTextSizes", "init.languageTables",
      "init.startWords", "init.professionalVideoFormats",
      "willFinish.windowTabbing", "willFinish.tableRowHeightsExact", "willFinish.crashOnExceptions",
      "didFinish.configureBackend", "didFinish.offlinePersistence", "didFinish.rootReferences",
      "didFinish.servicesProvider", "didFinish.notifications", "didFinish.appearance", "didFinish.windowFrame",
      "didFinish.buttonTitles", "didFinish.transcriptTableStyle", "didFinish.systemID",
      "didFinish.transcriptScrollView", "didFinish.captionsAndTimelineManagers", "didFinish.currentMode",
      "didFinish.keywordTypes", "didFinish.fileProcessor", "didFinish.initialState",
      "didFinish.syncedTranscriptsTimer", "didFinish.playheadMarkers", "didFinish.undoManagers",
      "didFinish.userFilesStillToLoad", "didFinish.thumbnailsAndWaveforms", "didFinish.interfaceGreys",
      "didFinish.speakerPalette", "didFinish.signInControllers", "didFinish.filesControllers", "didFinish.panels",
      "didFinish.viewerLayers", "didFinish.containerBackgrounds", "didFinish.transcriptControls",
      "didFinish.measuringTextSystem", "didFinish.unverifiedAccountMessage", "didFinish.offlineControls",
      "didFinish.observers", "didFinish.viewNotifications", "didFinish.keyboardShortcutsWindow",
      "didFinish.screenCheck", "didFinish.updateMenuItem"};
  EXPECT_EQ(appDelegate->launchTrace().steps(), expected);

  // The test screen is large enough: no resolution warning is coming (the small display has its
  // own test program).
  ASSERT_TRUE(QGuiApplication::primaryScreen());
  EXPECT_FALSE(LaunchRules::screenTooSmall(QGuiApplication::primaryScreen()->geometry().size()));

  // Signed out: the sign-in screen.
  EXPECT_TRUE(testsupport::waitUntil([&] {
    // The sign-in mode alone is not enough: the account check finishes later, and only the flag
    // shows that its answer is in.
    return appDelegate->state().currentMode() == QBViewingModeLogIn && appDelegate->state().hasCheckedAuthOnLaunch();
  }));
  EXPECT_EQ(appDelegate->state().currentMode(), QBViewingModeLogIn);
  EXPECT_TRUE(appDelegate->state().hasCheckedAuthOnLaunch());

  // The application menu: its first item, a separator, "Check for Updates…".
  const QList<QAction*> items = appDelegate->mainWindow()->menuBar()->actions().first()->menu()->actions();
  // Stops the test here if the menu is too short, because the lines below index its first three
  // items.
  ASSERT_GE(items.size(), 3);
  EXPECT_EQ(items.at(0), appDelegate->settingsAction());
  EXPECT_EQ(appDelegate->mainWindow()->menuBar()->actions().first()->text(), "Nivora");
  EXPECT_TRUE(items.at(1)->isSeparator());
  EXPECT_EQ(items.at(2)->text(), QString::fromUtf8("Check for Updates…"));
  QSignalSpy reports(appDelegate->state().updaterController(), &Updater::report);
  items.at(2)->trigger();
  // Read straight after the trigger with no wait, so the updater has to report before trigger
  // returns.
  EXPECT_EQ(reports.count(), 1);
}

TEST_F(Launch, SetsTheInitialStateValues) {
  auto appDelegate = launch();
  const AppState& state = appDelegate->state();
  EXPECT_FALSE(state.systemID().isEmpty());
  EXPECT_EQ(state.exportFCPXKeywordTypeCodes(), (QStringList{"auto", "sentence", "speakerRange"}));
  EXPECT_EQ(state.exportFCPXKeywordTypeLabels(), (QStringList{"Auto", "Sentence", "Speaker Range"}));
  EXPECT_GE(state.lineFragmentPadding(), 0.0);
  EXPECT_FALSE(state.autoScrollOnNextHighlightWord());
  EXPECT_TRUE(state.debugCharacterEditing().isEmpty());
  EXPECT_TRUE(state.filesPending().empty());
  // Minus one and not 0, since 0 is a valid index.
  EXPECT_EQ(state.mouseDownPendingSpeakerRangeIndex(), -1);
  EXPECT_EQ(state.relativePositionOfNextHighlightWord(), -1);
  EXPECT_EQ(state.lastMediaTimeSaved(), -1);
  EXPECT_EQ(state.selectionExtensionDirection(), 0);
  // The largest qint64 and not 0, so right after the launch the count cannot be read as nothing
  // left to load.
  EXPECT_EQ(state.userFilesStillToLoad(), std::numeric_limits<qint64>::max());
  EXPECT_EQ(state.speakerColorPalette().size(), 9u);
  EXPECT_TRUE(state.speakerColorUsed().isEmpty());
  EXPECT_TRUE(state.unverifiedAccountMessage().startsWith("The email address on this account\n"));
  EXPECT_FALSE(state.isConnected());
  EXPECT_FALSE(state.isViewingOnly());
  EXPECT_EQ(state.captionTemplatesBuiltIn().size(), 7u);
  EXPECT_EQ(state.availableLanguagesCodes().size(), 11);
  EXPECT_EQ(state.textSizeDisplay(), 14.0);
  EXPECT_EQ(state.textSizeExport(), 12.0);
  EXPECT_EQ(state.paragraphSpacingDisplay(), 8.0);  // round(14 x 4/7)
  EXPECT_GT(state.lineHeightDisplay(), 8.0);
  EXPECT_EQ(state.paragraphSpacingExport(), 7.0);   // round(12 x 4/7)
  EXPECT_GE(state.versionOS().majorVersion, 1);
  // Only the part before the first dot is compared, so later minor versions do not break the test.
  EXPECT_EQ(state.appVersionString().section('.', 0, 0).toInt() >= 4, true);

  EXPECT_EQ(state.undoManager()->levelsOfUndo(), 20);
  EXPECT_EQ(state.undoManagerEmpty()->levelsOfUndo(), 0);
  EXPECT_EQ(state.waveformGenerationQueue()->maxThreadCount(), 8);
  ASSERT_TRUE(state.syncedTranscriptsTimer());
  // In milliseconds: two minutes, repeating, and already running when the launch returns.
  EXPECT_EQ(state.syncedTranscriptsTimer()->interval(), 120000);
  EXPECT_TRUE(state.syncedTranscriptsTimer()->isActive());
  EXPECT_FALSE(state.syncedTranscriptsTimer()->isSingleShot());
  // Every object the launch makes is reachable through the state by its name.
  const std::pair<const char*, bool> registered[] = {
      {"updaterController", state.updaterController() != nullptr},
      {"captionsManager", state.captionsManager() != nullptr},
      {"timelineManager", state.timelineManager() != nullptr},
      {"fileProcessor", state.fileProcessor() != nullptr},
      {"waveformManager", state.waveformManager() != nullptr},
      {"videoThumbnailManager", state.videoThumbnailManager() != nullptr},
      {"filesVC", state.filesVC() != nullptr},
      {"measureHeightTextStorage", state.measureHeightTextStorage() != nullptr},
      {"measureHeightTextContainer", state.measureHeightTextContainer() != nullptr},
      {"measureHeightLayoutManager", state.measureHeightLayoutManager() != nullptr},
  };
  // The checks were evaluated into the table beforehand, so one missing object is reported by its
  // name and the others are still looked at.
  for (const auto& [name, isSet] : registered) EXPECT_TRUE(isSet) << name;
  ASSERT_TRUE(appDelegate->backendSettings());
  EXPECT_EQ(appDelegate->backendSettings()->projectId, "nivora-local");
  EXPECT_FALSE(appDelegate->offlinePersistenceEnabled());  // home /root
  ASSERT_TRUE(appDelegate->database());
  // The decision and its effect are checked apart: the delegate says no, and the database was
  // really opened without its cache.
  EXPECT_FALSE(appDelegate->database()->persistenceEnabled());
  EXPECT_TRUE(state.fbRef().isValid());
  // The table keeps addresses, so these getters have to return references to what the state holds,
  // not values.
  const std::vector<std::pair<const clouddb::Reference*, const char*>> roots = {
      {&state.filesMetadataRef(), "files"}, {&state.filesOpenMirrorMetadataRef(), "files_open_mirror"},
      {&state.statsMetadataRef(), "stats"}, {&state.statusMetadataRef(), "status"},
      {&state.transcriptsMetadataRef(), "transcripts"}, {&state.usersMetadataRef(), "users"},
      {&state.usersOnlineMetadataRef(), "users_online"}};
  for (const auto& [reference, path] : roots) {
    EXPECT_TRUE(reference->isValid()) << path;
    EXPECT_EQ(reference->pathText(), path);
  }

  EXPECT_FALSE(defaults_->boolForKey(DefaultsKeys::NSTableViewCanEstimateRowHeights));
  // False alone would not show that the launch wrote anything, so this asks whether the settings
  // hold a value of their own.
  EXPECT_TRUE(defaults_->hasOwnValue(DefaultsKeys::NSTableViewCanEstimateRowHeights));
  EXPECT_TRUE(defaults_->boolForKey(DefaultsKeys::NSApplicationCrashOnExceptions));
  // Half a second before a tooltip appears, in milliseconds, asked of the style the whole
  // application uses.
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

TEST_F(Launch, HomeFolderDecidesTheOfflineCache) {
  auto atHome = launch(QStringLiteral("/home/editor"));
  EXPECT_TRUE(atHome->offlinePersistenceEnabled());
  EXPECT_TRUE(atHome->database()->persistenceEnabled());
  EXPECT_EQ(atHome->database()->persistenceCacheSizeBytes(), 100'000'000);
  // Ends the first application before the next one starts, so the two do not meet on the same data
  // folder.
  atHome.reset();
  // The temporary delegate lives until the end of this statement, long enough to be asked.
  EXPECT_FALSE(launch(QStringLiteral("/"))->offlinePersistenceEnabled());
}

TEST_F(Launch, RestoresAStoredFrameOnlyWhenItMeetsAScreen) {
  // Stored before the launch, because the frame is restored while the application starts.
  defaults_->setString(DefaultsKeys::QBMainWindowFrame, QStringLiteral("{{10, 20}, {700, 500}}"));
  {
    auto appDelegate = launch();
    // The window's minimum size still applies.
    EXPECT_EQ(appDelegate->mainWindow()->geometry().topLeft(), QPoint(10, 20));
  }
  defaults_->setString(DefaultsKeys::QBMainWindowFrame, QStringLiteral("{{9000, 9000}, {700, 500}}"));
  {
    auto appDelegate = launch();
    // Where the window lands instead depends on the default frame, so the test claims only that
    // the unreachable corner was not used.
    EXPECT_NE(appDelegate->mainWindow()->geometry().topLeft(), QPoint(9000, 9000));
  }
}

TEST_F(Launch, CaptionEditorPopoverReachesTheControllersInOrderAndDisablesTransport) {
  auto appDelegate = launch();
  QStringList calls;
  // Connected after the launch, so refreshes requested during it are not in the list.
  QObject::connect(appDelegate->captionEditing(), &CaptionEditingController::captionButtonsRefreshRequested,
                   [&] { calls << "captionButtons"; });
  QObject::connect(appDelegate->playback(), &PlaybackController::navigationControlsRefreshRequested,
                   [&] { calls << "navigation"; });
  QObject::connect(appDelegate->wordEditing(), &WordEditingController::wordAttributeButtonsRefreshRequested,
                   [&] { calls << "wordAttributes"; });
  QObject::connect(appDelegate->speakersController(), &SpeakersController::speakerPopupsEnabledStateRefreshRequested,
                   [&] { calls << "speakerPopups"; });
  appDelegate->state().setCaptionEditorPopoverOpen(true);
  // Compared as a whole and without a wait: each controller is asked once, in this order, before
  // the setter returns. The list is not looked at again after closing, where it may have grown.
  EXPECT_EQ(calls, (QStringList{"captionButtons", "navigation", "wordAttributes", "speakerPopups"}));
  EXPECT_FALSE(appDelegate->transportControlsEnabled());
  appDelegate->state().setCaptionEditorPopoverOpen(false);
  EXPECT_TRUE(appDelegate->transportControlsEnabled());
}

TEST_F(Launch, ListensForTheEditorOnAUserOnlyLocalSocket) {
  auto appDelegate = launch();
  // The server is a child of the delegate, and finding none would mean that the launch went
  // without an endpoint.
  auto* server = appDelegate->findChild<QLocalServer*>();
  ASSERT_TRUE(server);
  // Has to exist before the client connects, or the connection could be missed.
  QSignalSpy accepted(server, &QLocalServer::newConnection);
  QLocalSocket socket;
  socket.connectToServer(appDelegate->exchangeServerName());
  EXPECT_TRUE(socket.waitForConnected(2000));
  socket.write("<fcpxml/>");
  // Data still waiting is written before the socket closes, so the document is not cut short; the
  // closing is what tells the other side that it has ended.
  socket.disconnectFromServer();
  // The application took the document and closed its end.
  EXPECT_TRUE(testsupport::waitUntil([&] {
    // Accepted sockets are children of the server. all_of is true for an empty list, which lets
    // sockets that were already deleted count as closed, but the same would hold before anything
    // had connected; the accepted count rules that out.
    const QList<QLocalSocket*> open = server->findChildren<QLocalSocket*>();
    return accepted.count() == 1 && std::all_of(open.begin(), open.end(), [](QLocalSocket* s) {
             return s->state() == QLocalSocket::UnconnectedState;
           });
  }));
}

TEST_F(Launch, ALibraryOnTheEndpointIsSummedUpOnTheWindow) {
  auto appDelegate = launch();
  QTemporaryDir media;
  // A failed ASSERT in here leaves only the lambda and not the test. The wait for the message box
  // that follows each send then fails as well.
  const auto send = [&](const QByteArray& xml) {
    QLocalSocket socket;
    socket.connectToServer(appDelegate->exchangeServerName());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(xml);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    socket.disconnectFromServer();
  };
  // Waits for a visible box of the given name. When the time runs out it records the failure and
  // returns null, so callers have to check the pointer before they use it.
  const auto shown = [&](const char* name) {
    QMessageBox* found = nullptr;
    EXPECT_TRUE(testsupport::waitUntil([&] {
      for (auto* box : appDelegate->mainWindow()->findChildren<QMessageBox*>(name))
        if (box->isVisible()) found = box;
      return found != nullptr;
    })) << name;
    return found;
  };
  // Five clips to import: the summary, whose Cancel ends the drop.
  libraryfixture::LibraryFixture five(media.path());
  five.beginEvent("Day 1");
  // Each clip gets an asset of its own and the pending keyword, which makes the five that the
  // summary counts.
  for (int i = 1; i <= 5; ++i) {
    const QString asset = five.addAsset(QString("clip%1").arg(i));
    five.addClip(libraryfixture::assetClip(QString("Clip %1").arg(i), asset, "0s", "10s", {libraryfixture::keyword("QB Pending")}));
  }
  send(five.xml());
  QMessageBox* summary = shown("libraryDropSummary");
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->informativeText().startsWith("5 clips are pending and can be imported:"));
  // The dropped document is kept while the question is open, and the state lets go of it once a
  // button has ended the drop.
  EXPECT_TRUE(appDelegate->state().droppedXMLDoc());
  summary->findChild<QPushButton*>("libraryAlertButton1")->click();
  EXPECT_FALSE(appDelegate->state().droppedXMLDoc());

  // A clip with both keywords whose transcribed file is in the list: the conflict.
  auto verified = std::make_shared<QBFile>();
  verified->setName("Both");
  verified->setStatus(40);
  // The match is made through this UID, which the asset below carries too; the file has to be in
  // the list before the document is sent.
  verified->setFcpxUID("UID-BOTH");
  appDelegate->state().setFiles({verified});
  libraryfixture::LibraryFixture both(media.path());
  both.beginEvent("Day 1");
  const QString asset = both.addAsset("both", libraryfixture::options([](libraryfixture::AssetOptions& o) { o.uid = "UID-BOTH"; }));
  // Both keywords stand in one comma-separated value, as a single keyword entry on the clip.
  both.addClip(libraryfixture::assetClip("Both", asset, "0s", "10s", {libraryfixture::keyword("QB Pending, QB Processing")}));
  send(both.xml());
  QMessageBox* conflict = shown("libraryDropConflict");
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(conflict->informativeText().contains("\n• Both\n"));
  conflict->findChild<QPushButton*>("libraryAlertButton0")->click();
  EXPECT_FALSE(appDelegate->state().droppedXMLDoc());
}

TEST_F(Launch, ASecondInstanceLeavesTheRunningEndpointAloneButAStaleOneIsTakenOver) {
  // Stays alive across the second launch, so the name is really in use when the other instance
  // tries it.
  auto first = launch();
  const QString name = first->exchangeServerName();
  // A second application on the same data folder finds the name answered and goes without.
  launch().reset();
  {
    QLocalSocket socket;
    // Asked after the second instance has come and gone, so neither its start nor its end may
    // remove the socket of the first.
    socket.connectToServer(name);
    EXPECT_TRUE(socket.waitForConnected(2000)) << "the running instance lost its endpoint";
  }
  // Has to end before the leftover is put in place, or the name would still be answered.
  first.reset();

  // A socket file that nothing answers on (a crashed run's) is replaced.
  const QString stalePath = QDir(QDir::tempPath()).filePath(name);
  // On Unix, Qt places a local server with a plain name in the temporary folder, so this ordinary
  // file occupies the very path the next launch wants. Listening fails while a file is there, so
  // the launch has to remove it first.
  QFile stale(stalePath);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  // Kept in a variable, because the endpoint has to be up while the socket below connects.
  auto next = launch();
  QLocalSocket socket;
  socket.connectToServer(name);
  EXPECT_TRUE(socket.waitForConnected(2000));
}

TEST_F(Launch, NobodySignedInBringsTheSignInFormIn) {
  auto appDelegate = launch();
  MainWindow* window = appDelegate->mainWindow();
  // The account's first report, and nothing else, starts the entrance.
  ASSERT_TRUE(testsupport::waitUntil([&] { return window->logInPose().formAlpha == 1.0; }));
  EXPECT_TRUE(part(*window, "authView")->isVisible());
  // Measured at the width the shown window has, not the one it was built with.
  const double width = part(*window, "containerLogIn")->width();
  // Guards the two comparisons below, which would say little about the layout if the container had
  // no width yet.
  EXPECT_GT(width, 0);
  // The expected pose is computed again from the current width. A pose kept from the width before
  // the window was shown would differ.
  EXPECT_DOUBLE_EQ(window->logInPose().logoSceneCenterX, window::logInFinalPose(width).logoSceneCenterX);
  EXPECT_DOUBLE_EQ(window->logInPose().authViewLeading, window::logInFinalPose(width).authViewLeading);
  // The form came in once the logo had landed, and the logo shows.
  auto* logoView = qobject_cast<QBLogoSceneView*>(part(*window, "logoSceneView"));
  ASSERT_TRUE(logoView);
  // The logo is looked at last, through its own scene, since the window's pose tells where it
  // stands but not whether it has landed.
  EXPECT_EQ(logoView->scene().state(), logo::StateLanded);
  EXPECT_DOUBLE_EQ(logoView->scene().alpha(), 1);
  testsupport::saveScreenshot(window, "launch-sign-in");
  // On a display of the supported size there is no warning, hence the check; if there is one, it
  // is closed before the window goes.
  if (QMessageBox* warning = appDelegate->resolutionWarning()) warning->accept();
}

TEST_F(Launch, AlertsShowTheirTextsAsPlainText) {
  auto appDelegate = launch();
  // Any alert of this controller would do; this one needs no transcript or selection to appear.
  appDelegate->wordEditing()->showPasteLimitErrorMessage();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    box = appDelegate->mainWindow()->findChild<QMessageBox*>(QStringLiteral("wordEditingAlert"));
    return box != nullptr;
  }));
  EXPECT_EQ(box->text(), "Paste limit exceeded");
  EXPECT_NE(box->windowTitle(), box->text());
  // Left to itself, a QMessageBox guesses whether its text is rich text, so a name containing tags
  // would be rendered instead of shown.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  // Blocks only its own window and leaves the event loop running.
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  box->accept();
}

TEST_F(Launch, ChecksTheTranscriptionServiceAtLaunchAndBeforeEachRun) {
  const service::TranscriptionServiceEndpoint endpoint{QUrl(QStringLiteral("http://127.0.0.1:4100/api")),
                                                       QUrl(QStringLiteral("http://127.0.0.1:4100/bucket"))};
  // Declared before the delegate, because the factory writes to these three by reference and they
  // have to outlive it.
  FakeServiceLauncher* launcher = nullptr;
  QString dataFolder;
  QString projectId;
  auto appDelegate = launch(QStringLiteral("/root"), [&](const QString& folder, const QString& project) {
    auto fake = std::make_unique<FakeServiceLauncher>(endpoint);
    // The delegate becomes the owner of the launcher; this plain pointer is only for counting
    // checks and must not be used after the delegate is reset.
    launcher = fake.get();
    dataFolder = folder;
    projectId = project;
    return fake;
  });
  // The shipped settings name this computer's own service, on the application's data folder.
  ASSERT_TRUE(launcher);
  EXPECT_EQ(dataFolder, AppPaths::dataFolder());
  EXPECT_EQ(projectId, appDelegate->backendSettings()->projectId);
  // One check so far, made by the launch itself. The run below brings it to two.
  EXPECT_EQ(launcher->checks(), 1);
  QBFileProcessor* processor = appDelegate->state().fileProcessor();
  ASSERT_TRUE(processor);
  // The endpoint reaches the processor later through the event loop, so it is awaited and not read
  // at once.
  EXPECT_TRUE(testsupport::waitUntil([&] { return processor->transcriptionService() == endpoint; }));

  // Each run checks again: a service that ended since is started anew.
  std::optional<service::TranscriptionServiceEndpoint> beforeRun;
  processor->ensureTranscriptionService([&](const service::TranscriptionServiceEndpoint& found) { beforeRun = found; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return beforeRun.has_value(); }));
  EXPECT_EQ(*beforeRun, endpoint);
  EXPECT_EQ(launcher->checks(), 2);

  // Without a launcher (every other application test) nothing is started and there is no service.
  appDelegate.reset();
  auto withoutService = launch();
  // The callback is still called when there is no service, with an endpoint that is not valid. A
  // caller waiting for the answer is therefore not left hanging.
  std::optional<service::TranscriptionServiceEndpoint> none;
  withoutService->state().fileProcessor()->ensureTranscriptionService(
      [&](const service::TranscriptionServiceEndpoint& found) { none = found; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return none.has_value(); }));
  EXPECT_FALSE(none->isValid());
}

TEST(TrayNotifications, TheTrayEntryAlwaysHasAnIcon) {
  // No application icon is set in tests, as on a system without one.
  ASSERT_TRUE(QApplication::windowIcon().isNull());
  EXPECT_FALSE(TrayNotificationPresenter::icon().isNull());
}

TEST_F(Launch, TextSizeChangesReachTheMetrics) {
  auto appDelegate = launch();
  // Written to the settings and not to the state: the running application observes them and has
  // updated its metrics by the time the call returns.
  defaults_->setInteger(DefaultsKeys::QBTextSizeDisplay, 21);
  EXPECT_EQ(appDelegate->state().textSizeDisplay(), 21.0);
  // Spacing is 4/7 of the text size: 21 gives 12 here and 7 gives 4 below, both without rounding.
  EXPECT_EQ(appDelegate->state().paragraphSpacingDisplay(), 12.0);
  defaults_->setInteger(DefaultsKeys::QBTextSizeExport, 7);
  EXPECT_EQ(appDelegate->state().paragraphSpacingExport(), 4.0);
}

}  // namespace
