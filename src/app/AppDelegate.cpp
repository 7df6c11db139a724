#include "AppDelegate.h"

#include "ApplicationMenu.h"
#include "widgets/Appearance.h"
#include "MainWindow.h"
#include "widgets/PanelViews.h"
#include "app/shell/MeasuringTextSystem.h"
#include "app/shell/ViewingModeController.h"
#include "account/AccountController.h"
#include "account/ConsentPromptDialog.h"
#include "account/QBAuthViewController.h"
#include "account/QBLogoSceneView.h"
#include "app/areas/AccountArea.h"
#include "app/areas/EditingPanelArea.h"
#include "app/QBKeyboardShortcutsWC.h"
#include "app/QBSettingsWC.h"
#include "transcript/EditingPanelController.h"
#include "transcript/QBEditingViewController.h"
#include "app/areas/PresenceArea.h"
#include "app/areas/SaveFailureArea.h"
#include "app/areas/TerminationArea.h"
#include "app/shell/Termination.h"
#include "intake/OpenFilesChannel.h"
#include "app/WindowMenus.h"
#include "app/areas/CaptionDisplayWindow.h"
#include "app/areas/AddWordsWindow.h"
#include "app/areas/CaptionEditorWindow.h"
#include "captions/QBOverrideWordsControls.h"
#include "analysis/QBShotChangeDetector.h"
#include "analysis/ShotChangeSheets.h"
#include "exchange/ExportFrame.h"
#include "exchange/ExportSheets.h"
#include "exchange/print/PrintDialogs.h"
#include "exchange/PrintSettings.h"
#include "platform/media/MediaPlayer.h"
#include "analysis/ShotChangesController.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchRules.h"
#include "state/LaunchTables.h"
#include "state/StateResets.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionToolbarView.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/CloudController.h"
#include "cloud/FileLibraryInterfaces.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/OpenFileController.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBFilesViewController.h"
#include "cloud/SyncedTranscripts.h"
#include "opencaptions/OpenCaptionLayoutControls.h"
#include "opencaptions/OpenCaptionStyleController.h"
#include "opencaptions/OpenCaptionStyleHandlers.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "state/BeforeFileLeft.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/OpenCaptionTemplateActions.h"
#include "opencaptions/OpenCaptionTemplateBrowser.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "app/areas/OpenCaptionLayoutArea.h"
#include "app/areas/OpenCaptionTemplatesArea.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "exchange/ExchangeController.h"
#include "intake/IntakeController.h"
#include "intake/MediaRelinkController.h"
#include "intake/ui/MediaRelinkPanels.h"
#include "intake/QBFilesPendingViewController.h"
#include "intake/ui/PendingAudioPanel.h"
#include "cloud/AudioConfigurationCopy.h"
#include "platform/system/InternalPasteboard.h"
#include "intake/QBFileProcessor.h"
#include "opencaptions/OpenCaptionSide.h"
#include "platform/auth/IdToken.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/auth/RemoteAuthClient.h"
#include "platform/auth/LocalIdentityProvider.h"
#include "platform/auth/LocalProviderSessions.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/RemoteStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/service/NetworkServiceTransport.h"
#include "platform/service/ServiceLauncher.h"
#include "platform/service/ServiceStandIn.h"
#include "platform/system/AppPaths.h"
#include "platform/system/EditorLauncher.h"
#include "platform/system/MainQueue.h"
#include "platform/system/Notifier.h"
#include "platform/system/SystemId.h"
#include "platform/system/UndoManager.h"
#include "platform/system/Updater.h"
#include "platform/system/UserDefaults.h"
#include "app/areas/PlaybackArea.h"
#include "app/areas/SearchNeighboursArea.h"
#include "app/areas/TranscriptNeighboursArea.h"
#include "app/areas/TimelineNeighboursArea.h"
#include "app/areas/SpeakersArea.h"
#include "app/areas/CaptionEditingArea.h"
#include "transcript/QBAddOrInsertSpeakerRangeMenu.h"
#include "transcript/QBSpeakerRangeControls.h"
#include "transcript/QBSpeakersViewController.h"
#include "app/areas/KeyCommandsArea.h"
#include "transcript/QBKeyHandler.h"
#include "playback/PlaybackController.h"
#include "playback/QBWaveformManager.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelinePopoverWindows.h"
#include "transcript/SpeakersController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/TranscriptController.h"
#include "transcript/TranscriptSearchController.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/KeyHandler.h"
#include "transcript/TextViewEditing.h"
#include "transcript/WordEditingController.h"
#include "transcript/CustomWordsController.h"
#include "transcript/QBCustomWordsViewController.h"
#include "transcript/WordEditCommit.h"
#include "transcript/InPlaceWordEdit.h"
#include "transcript/WordEditsController.h"
#include "app/areas/WordEditingArea.h"

#include "Version.h"

#include <QPrinterInfo>
#include <QAbstractButton>
#include <QCursor>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The editor's documents are small; anything larger is not one.
constexpr qint64 kMaximumExchangeDocumentBytes = librarydrop::kMaximumLibraryBytes;
// How long a live endpoint may take to accept the probe connection.
constexpr int kLiveEndpointProbeMs = 1000;

// The accounts of this computer and their kept session; the session with a networked store's server.
QString accountsFolder(const QString& dataFolder) { return dataFolder + QStringLiteral("/Auth"); }
QString serverAccountsFolder(const QString& dataFolder) { return dataFolder + QStringLiteral("/Auth/Server"); }

// Whether an endpoint answers on `name` (a socket file nobody listens on does not).
bool localNameAnswers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  return probe.waitForConnected(kLiveEndpointProbeMs);
}

}  // namespace

AppDelegate::Options AppDelegate::defaultOptions() {
  return Options{QDir::homePath(), AppPaths::resourceFolder(), [](const QString& dataFolder, const QString& projectId) {
                   return std::make_unique<service::ServiceLauncher>(
                       service::ServiceLauncher::Options{dataFolder, {}, projectId});
                 }};
}

AppDelegate::AppDelegate(UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent), defaults_(defaults), options_(std::move(options)) {
  trace_.record(QStringLiteral("init.begin"));

  // Before anything is written into it: an older data folder, or one restored with looser modes,
  // becomes the user's alone again.
  const QString dataFolder = AppPaths::dataFolder();
  LaunchRules::makeDataFolderPrivate(dataFolder, {accountsFolder(dataFolder), serverAccountsFolder(dataFolder)});
  trace_.record(QStringLiteral("init.privateDataFolder"));

  defaults_.registerDefaults(LaunchTables::registeredDefaults());
  trace_.record(QStringLiteral("init.registerDefaults"));

  LaunchTables::migrateLegacySpeakerDetection(defaults_);
  trace_.record(QStringLiteral("init.migrateLegacySpeakerDetection"));

  state_.setAppVersionString(QString::fromLatin1(nivora::kVersionString));
  state_.setVersionOS(LaunchRules::currentOSVersion());
  trace_.record(QStringLiteral("init.versions"));

  state_.setTextSizeDisplay(defaults_.doubleForKey(DefaultsKeys::QBTextSizeDisplay));
  state_.setTextSizeExport(defaults_.doubleForKey(DefaultsKeys::QBTextSizeExport));
  trace_.record(QStringLiteral("init.textSizes"));

  // The controllers that need only the state and the settings exist from here on.
  transcript_ = std::make_unique<TranscriptController>(state_);
  search_ = std::make_unique<TranscriptSearchController>(state_);
  playback_ = std::make_unique<PlaybackController>(state_, defaults_);
  account_ = std::make_unique<AccountController>(state_, defaults_);
  intake_ = std::make_unique<IntakeController>(state_);
  intake_->setDefaults(&defaults_);
  cloud_ = std::make_unique<CloudController>(state_);
  shotChanges_ = std::make_unique<ShotChangesController>(state_);
  exchange_ = std::make_unique<ExchangeController>(state_);

  registerTextSizeObservers();
  trace_.record(QStringLiteral("init.observeTextSizes"));

  LaunchTables::applyTextColors(state_);
  trace_.record(QStringLiteral("init.textColors"));

  updaterController_ = new Updater(this);
  state_.setUpdaterController(updaterController_);
  connect(updaterController_, &Updater::report, this, [this](const QString& message, const QUrl& page) {
    QMessageBox* box = makeWindowAlert(QMessageBox::Information, QStringLiteral("updateCheckAlert"), message, QString());
    if (page.isValid() && !page.isEmpty()) {
      QPushButton* open = box->addButton(tr("Open Release Page"), QMessageBox::AcceptRole);
      connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    }
    box->open();
  });
  trace_.record(QStringLiteral("init.updaterController"));

  state_.setCaptionTemplatesBuiltIn(LaunchTables::makeBuiltInCaptionTemplates());
  trace_.record(QStringLiteral("init.builtInCaptionTemplates"));

  state_.setCaptionTemplatesUser({});
  state_.setCaptionAreasUser({});
  state_.setOpenCaptionTemplatesUser({});
  state_.setHasLoggedSessionStats(false);
  trace_.record(QStringLiteral("init.userCollections"));

  transcript_->updateTextSizeDisplay();
  exchange_->updateTextSizeExport();
  trace_.record(QStringLiteral("init.applyTextSizes"));

  state_.setAvailableLanguagesCodes(LaunchTables::availableLanguagesCodes());
  state_.setAvailableLanguagesLabels(LaunchTables::availableLanguagesLabels());
  state_.setAvailableLanguagesNewSpeakerNames(LaunchTables::availableLanguagesNewSpeakerNames());
  state_.setAvailableLanguagesLyricsNames(LaunchTables::availableLanguagesLyricsNames());
  trace_.record(QStringLiteral("init.languageTables"));

  state_.setStartWords(LaunchTables::startWords());
  state_.setStartWordsStrong(LaunchTables::startWordsStrong());
  state_.setStartWordsUnitOpeners(LaunchTables::startWordsUnitOpeners());
  trace_.record(QStringLiteral("init.startWords"));

  // Professional video formats need no registration: the media layer decodes them.
  trace_.record(QStringLiteral("init.professionalVideoFormats"));

  // The window and its menus, as the main interface file would make them.
  window_ = std::make_unique<MainWindow>(defaults_);
  // Sends checkForUpdates through the menus' validation, as every item.
  checkForUpdatesAction_ = new QAction(QStringLiteral("Check for Updates…"), window_.get());
  const ApplicationMenu applicationMenu = ApplicationMenu::build(window_->menuBar());
  settingsAction_ = applicationMenu.settingsAction;
  createMenusAndTermination();
  window_->installEventFilter(this);
  // The open-caption style panel reads the areas, the viewer's shape and the frame conversions from
  // the state, and sends its controls' actions to the open-caption style controller.
  openCaptionStyle_ = std::make_unique<OpenCaptionStyleController>();
  openCaptionStyle_->setShowOverlayTarget(&defaults_, [this] {
    if (captionEditing_) captionEditing_->refreshCaptionControlsPanelVisibility();
  });
  window_->openCaptionStyleControlsPanel()->setState(&state_);
  window_->openCaptionStyleControlsPanel()->setActionTarget(openCaptionStyle_.get());
  state_.setOpenCaptionStyleControls(window_->openCaptionStyleControlsPanel());
  if (qApp) {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState applicationState) {
      if (applicationState == Qt::ApplicationActive) {
        applicationDidBecomeActive();
      } else {
        applicationDidResignActive();
      }
    });
  }
}

AppDelegate::~AppDelegate() {
  // A shot-change detection still running ends here, its threads joined, while the state and the
  // controllers its blocks report to are all still there.
  if (const std::shared_ptr<QBShotChangeDetector> running = state_.shotChangeDetector()) running->cancel();
  state_.setShotChangeDetector(nullptr);
  if (exchangeServer_) exchangeServer_->close();
  // The transitions and the window go first: they may still refer to the controllers.
  if (playback_) playback_->setNeighbours({});
  playbackArea_.reset();
  if (transcript_) transcript_->setNeighbours(nullptr);
  transcriptNeighbours_.reset();
  if (timelineManager_) timelineManager_->setNeighbours(nullptr);
  timelineNeighbours_.reset();
  if (search_) search_->setNeighbours(nullptr);
  searchNeighbours_.reset();
  if (captionEditing_) {
    captionEditing_->setHost(nullptr);
    captionEditing_->setEditorPresenter(nullptr);
  }
  if (timelineManager_) timelineManager_->setCaptionEditorHost(nullptr);
  addWordsWindow_.reset();
  captionEditorWindow_.reset();
  captionEditingArea_.reset();
  if (cloud_) cloud_->setHost(nullptr);
  presenceArea_.reset();
  if (saveFailures_) saveFailures_->setHost(nullptr);
  state_.setSaveFailures(nullptr);
  saveFailureArea_.reset();
  if (editingPanel_) editingPanel_->setView(nullptr);
  textViewEditing_.reset();
  keyHandler_.reset();
  keyCommands_.reset();
  modes_.reset();
  areas_.reset();
  stopBackgroundWork();
  window_.reset();
}

void AppDelegate::stopBackgroundWork() {
  // One deadline for all of it, so quitting takes at most that long however much was under way.
  // Every part is told first (a wait of nothing), so they all wind down side by side; then each is
  // waited for. The frame pictures' and the waveform tiles' workers are stopped and joined by their
  // owners as the timeline goes.
  const QDeadlineTimer deadline(kBackgroundWorkStopMs);
  bool ended = true;
  for (const bool tell : {true, false}) {
    const auto waitMs = [&] { return tell ? 0 : int(qMax<qint64>(0, deadline.remainingTime())); };
    ended = true;
    if (videoThumbnailManager_) ended = videoThumbnailManager_->stopGrabs(waitMs()) && ended;
    if (waveformManager_) ended = waveformManager_->stopAllWork(waitMs()) && ended;
    if (intake_) ended = intake_->stopProbes(waitMs()) && ended;
    if (fileProcessor_) ended = fileProcessor_->stopConverting(waitMs()) && ended;
  }
  if (!ended) qCWarning(lcLaunch) << "background work was still running when the application quit";
}

void AppDelegate::registerTextSizeObservers() {
  defaults_.observe(QString::fromLatin1(DefaultsKeys::QBTextSizeDisplay), this, [this] {
    state_.setTextSizeDisplay(defaults_.doubleForKey(DefaultsKeys::QBTextSizeDisplay));
    transcript_->updateTextSizeDisplay();
  });
  defaults_.observe(QString::fromLatin1(DefaultsKeys::QBTextSizeExport), this, [this] {
    state_.setTextSizeExport(defaults_.doubleForKey(DefaultsKeys::QBTextSizeExport));
    exchange_->updateTextSizeExport();
  });
}

void AppDelegate::applicationWillFinishLaunching() {
  // Windows have no tabs to turn off here; the step is kept in the trace for its place.
  trace_.record(QStringLiteral("willFinish.windowTabbing"));
  defaults_.setBool(DefaultsKeys::NSTableViewCanEstimateRowHeights, false);
  trace_.record(QStringLiteral("willFinish.tableRowHeightsExact"));
  defaults_.setBool(DefaultsKeys::NSApplicationCrashOnExceptions, true);
  trace_.record(QStringLiteral("willFinish.crashOnExceptions"));
}

void AppDelegate::applicationDidFinishLaunching() {
  // 1. Backend configuration from the settings the application ships.
  QString settingsError;
  backendSettings_ = BackendSettings::load(options_.resourceFolder, &settingsError);
  if (!backendSettings_) {
    // A packaging fault: the embedded store still serves this computer.
    qCWarning(lcLaunch).noquote() << settingsError;
  }
  const QString projectId = backendSettings_ ? backendSettings_->projectId : QString();
  const QString clientName = backendSettings_ ? backendSettings_->clientName : QStringLiteral("default");
  // The accounts of this computer. The store acts for a user only on an ID token their public key
  // verifies; without the key (the account file cannot be opened) it acts for nobody.
  const QString dataFolder = AppPaths::dataFolder();
  authClient_ = std::make_unique<auth::LocalAuthClient>(auth::LocalAuthClient::Options{
      accountsFolder(dataFolder), dataFolder + QStringLiteral("/Outbox"), projectId, {}, options_.passwordHashCost});
  clouddb::IdTokenVerifier verifier = [](const QByteArray&) -> std::optional<QString> { return std::nullopt; };
  if (authClient_->accountStore().open())
    verifier = auth::makeIdTokenVerifier(authClient_->accountStore().signingKeys().publicKey, projectId);
  std::shared_ptr<clouddb::Store> store;
  if (backendSettings_ && backendSettings_->store == BackendSettings::StoreKind::Memory) {
    store = std::make_shared<clouddb::MemoryStore>(verifier);
  } else if (backendSettings_ && backendSettings_->store == BackendSettings::StoreKind::Server) {
    // The networked store: its gateway checks the ID tokens and applies the rules, and its server
    // keeps the accounts, so one account signs in from any computer.
    clouddb::RemoteStoreOptions remote;
    remote.url = backendSettings_->storeUrl;
    remoteAuthClient_ = std::make_unique<auth::RemoteAuthClient>(auth::RemoteAuthClient::Options{
        auth::RemoteAuthClient::accountsUrlFor(remote.url), serverAccountsFolder(dataFolder), {}, {}});
    store = std::make_shared<clouddb::RemoteStore>(std::move(remote));
  } else {
    clouddb::SqliteStoreOptions storeOptions;
    storeOptions.idTokenVerifier = verifier;
    store = std::make_shared<clouddb::SqliteStore>(dataFolder + QStringLiteral("/database.sqlite"), storeOptions);
  }
  store_ = store;
  database_ = std::make_unique<clouddb::Database>(std::move(store), clientName);
  trace_.record(QStringLiteral("didFinish.configureBackend"));

  // 2. The offline cache, before any database reference exists.
  offlinePersistenceEnabled_ = LaunchRules::offlinePersistenceEnabled(options_.homePath);
  if (offlinePersistenceEnabled_) {
    database_->setPersistenceEnabled(true);
    database_->setPersistenceCacheSizeBytes(LaunchRules::kOfflineCacheSizeBytes);
  }
  trace_.record(QStringLiteral("didFinish.offlinePersistence"));

  // 3. The root references.
  state_.setFbRef(database_->rootReference());
  state_.setFilesMetadataRef(state_.fbRef().child(QStringLiteral("files")));
  state_.setFilesOpenMirrorMetadataRef(state_.fbRef().child(QStringLiteral("files_open_mirror")));
  state_.setStatsMetadataRef(state_.fbRef().child(QStringLiteral("stats")));
  state_.setStatusMetadataRef(state_.fbRef().child(QStringLiteral("status")));
  state_.setTranscriptsMetadataRef(state_.fbRef().child(QStringLiteral("transcripts")));
  state_.setUsersMetadataRef(state_.fbRef().child(QStringLiteral("users")));
  state_.setUsersOnlineMetadataRef(state_.fbRef().child(QStringLiteral("users_online")));
  trace_.record(QStringLiteral("didFinish.rootReferences"));

  // 4. The endpoint through which the video editor hands over its documents.
  startExchangeEndpoint();
  trace_.record(QStringLiteral("didFinish.servicesProvider"));

  // 5. Notifications: the one category with its "Show" action; responses reveal exported files.
  Notifier::shared().setCategories(
      {NotificationCategory{QString::fromLatin1(Notifier::kExportCompleteCategory),
                            {NotificationAction{QString::fromLatin1(Notifier::kShowAction), tr("Show")}}}});
  connect(&Notifier::shared(), &Notifier::responded, exchange_.get(), &ExchangeController::userNotificationResponse);
  connect(exchange_.get(), &ExchangeController::revealFileRequested, this, [](const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  });
  trace_.record(QStringLiteral("didFinish.notifications"));

  // 6. Appearance of the application and the window.
  applyPlatformDefaults();
  trace_.record(QStringLiteral("didFinish.appearance"));

  // 7. The window frame stored at the last quit, if it still fits a screen.
  restoreWindowFrame();
  trace_.record(QStringLiteral("didFinish.windowFrame"));

  // 8. The verbatim-only title is struck through in the strike-through text colour.
  {
    const QBColor& c = state_.strikethroughTextColor();
    window_->setStrikethroughTextColor(QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                                                        static_cast<float>(c.blue), static_cast<float>(c.alpha)));
  }
  trace_.record(QStringLiteral("didFinish.buttonTitles"));
  trace_.record(QStringLiteral("didFinish.transcriptTableStyle"));

  // 10. This computer's identity in presence entries.
  state_.setSystemID(SystemId::systemId());
  trace_.record(QStringLiteral("didFinish.systemID"));

  trace_.record(QStringLiteral("didFinish.transcriptScrollView"));

  // 12. The caption engine and the timeline manager, bound to the timeline.
  captionsManager_ = std::make_unique<QBCaptionsManager>(state_, defaults_);
  openCaptionSide_ = std::make_unique<OpenCaptionSide>(*captionsManager_);
  captionsManager_->setOpenLayoutEngine(openCaptionSide_.get());
  timelineManager_ = std::make_unique<QBTimelineManager>();
  timelineManager_->setAd(&state_);
  state_.setCaptionsManager(captionsManager_.get());
  state_.setTimelineManager(timelineManager_.get());
  // The timeline view is the surface the manager slides; the timing panel is its container.
  window_->timeline()->setManager(timelineManager_.get());
  timelineManager_->bindTimeline(window_->timeline(), window_->timeline(), nullptr, window_->timelineView());
  // The popovers of a pressed shot-change line and of a dragged caption boundary float above the
  // window, following their content in the manager.
  new ShotChangePopoverWindow(timelineManager_->shotChangePopover(), window_->timeline());
  new BoundaryPopoverWindow(timelineManager_->boundaryPopover(), window_->timeline());
  captionsManager_->setTimelineViews(timelineManager_.get());
  exchange_->setCaptionsManager(captionsManager_.get());
  connectOpenCaptionTemplates();
  trace_.record(QStringLiteral("didFinish.captionsAndTimelineManagers"));

  // 13. The sign-in screen; the mode transitions act on the window and the controllers made so far.
  areas_ = std::make_unique<WindowAreas>(*window_, state_, modeControllers());
  modes_ = std::make_unique<ViewingModeController>(areas_->hosts());
  WindowAreas::connectWindow(*window_, *modes_, *areas_);
  setCurrentMode(QBViewingModeLogIn);
  trace_.record(QStringLiteral("didFinish.currentMode"));

  // 14. The editor keyword types.
  state_.setExportFCPXKeywordTypeCodes(LaunchTables::exportFCPXKeywordTypeCodes());
  state_.setExportFCPXKeywordTypeLabels(LaunchTables::exportFCPXKeywordTypeLabels());
  trace_.record(QStringLiteral("didFinish.keywordTypes"));

  // 15. The file processor.
  fileProcessor_ = std::make_unique<QBFileProcessor>(state_);
  state_.setFileProcessor(fileProcessor_.get());
  startTranscriptionService(dataFolder);
  trace_.record(QStringLiteral("didFinish.fileProcessor"));

  // 16. The padding of a new text container, then the transient state.
  state_.setLineFragmentPadding(QTextDocument().documentMargin());
  StateResets::setLaunchState(state_);
  trace_.record(QStringLiteral("didFinish.initialState"));

  // 17. The synced-transcript eviction timer. Qt timers fire in every event-loop mode, menus and
  // drags included.
  syncedTranscriptsTimer_ = new QTimer(this);
  syncedTranscriptsTimer_->setInterval(120 * 1000);
  connect(syncedTranscriptsTimer_, &QTimer::timeout, cloud_.get(), &CloudController::evictExpiredSyncedTranscripts);
  syncedTranscriptsTimer_->start();
  state_.setSyncedTranscriptsTimer(syncedTranscriptsTimer_);
  trace_.record(QStringLiteral("didFinish.syncedTranscriptsTimer"));

  // 18.
  state_.setLastMediaTimeSaved(-1);
  state_.setSelectionExtensionDirection(0);
  trace_.record(QStringLiteral("didFinish.playheadMarkers"));

  // 19. The undo managers.
  undoManager_ = std::make_unique<UndoManager>();
  undoManager_->setLevelsOfUndo(20);
  undoManagerEmpty_ = std::make_unique<UndoManager>();
  state_.setUndoManager(undoManager_.get());
  state_.setUndoManagerEmpty(undoManagerEmpty_.get());
  window_->setUndoManagers(undoManager_.get(), undoManagerEmpty_.get());
  window_->setUndoFactsProvider([this] {
    viewing::UndoFacts facts;
    facts.mode = static_cast<int>(state_.currentMode());
    facts.isEditing = state_.isEditing();
    facts.captionEditorPopoverOpen = state_.captionEditorPopoverOpen();
    facts.isViewingOnly = state_.isViewingOnly();
    facts.detachedViewerShowing = areas_->player().detachedViewerShowing();
    return facts;
  });
  trace_.record(QStringLiteral("didFinish.undoManagers"));

  // 20. The files list has not been read.
  state_.setUserFilesStillToLoad(std::numeric_limits<qint64>::max());
  trace_.record(QStringLiteral("didFinish.userFilesStillToLoad"));

  // 21. Thumbnails and waveforms.
  videoThumbnailManager_ = std::make_unique<QBVideoThumbnailManager>();
  waveformGenerationQueue_ = std::make_unique<QThreadPool>();
  waveformGenerationQueue_->setMaxThreadCount(8);
  waveformManager_ = std::make_unique<QBWaveformManager>(state_, waveformGenerationQueue_.get(), &defaults_);
  connect(waveformManager_.get(), &QBWaveformManager::waveformGenerationFailed, this, [this](const QString& message) {
    if (mediaFileHelpers_) mediaFileHelpers_->showWaveformGenerationErrorMessage(message);
  });
  connect(waveformManager_.get(), &QBWaveformManager::timelineAudioChannelChanged, playback_.get(),
          &PlaybackController::setTimelineAudioChannel);
  connect(waveformManager_.get(), &QBWaveformManager::pendingFilesBusyStatusRefreshRequested, intake_.get(),
          &IntakeController::refreshBusyErrorStatus);
  state_.setVideoThumbnailManager(videoThumbnailManager_.get());
  state_.setWaveformGenerationQueue(waveformGenerationQueue_.get());
  state_.setWaveformManager(waveformManager_.get());
  createSubsystemControllers();
  createEditingPanel();
  areas_->setControllers(modeControllers());
  connectPlayback();
  connectKeyboard();
  connectTranscript();
  connectSearch();
  connectCaptionEditing();
  connectSpeakersPanel();
  connectFileProcessor();
  trace_.record(QStringLiteral("didFinish.thumbnailsAndWaveforms"));

  trace_.record(QStringLiteral("didFinish.interfaceGreys"));

  // 23. The speaker palette.
  state_.setSpeakerColorPalette(LaunchTables::makeSpeakerColorPalette());
  state_.setSpeakerColorUsed({});
  trace_.record(QStringLiteral("didFinish.speakerPalette"));

  // 24. The sign-in screen and the account popover.
  resetLogIn();
  trace_.record(QStringLiteral("didFinish.signInControllers"));

  // 25. The files area.
  updateFilesLayout();
  trace_.record(QStringLiteral("didFinish.filesControllers"));

  trace_.record(QStringLiteral("didFinish.panels"));
  // The caption display: the layer over the video, the statistics panel and the dual preview.
  captionDisplayWindow_ = std::make_unique<CaptionDisplayWindow>(*window_, state_, *captionsManager_, *playback_);
  captionsManager_->setOpenCaptionLayer(&openCaptionSide_->openCaptionLayer());
  captionDisplayWindow_->showOpenCaptionLayer(openCaptionSide_->openCaptionLayer());
  trace_.record(QStringLiteral("didFinish.viewerLayers"));
  trace_.record(QStringLiteral("didFinish.containerBackgrounds"));

  // 29. The floating transcript controls and the toolbar's control groups.
  updateEditingControls(defaults_.boolForKey(DefaultsKeys::QBShowEditingControls));
  updateNavigationControls(defaults_.boolForKey(DefaultsKeys::QBShowNavigationControls));
  trace_.record(QStringLiteral("didFinish.transcriptControls"));

  // 30. The text system rows are measured in.
  measuringTextSystem_ = std::make_unique<MeasuringTextSystem>();
  QTextDocument& measuring = measuringTextSystem_->measureHeightTextStorage();
  state_.setMeasureHeightTextStorage(&measuring);
  state_.setMeasureHeightTextContainer(measuring.rootFrame());
  state_.setMeasureHeightLayoutManager(measuring.documentLayout());
  trace_.record(QStringLiteral("didFinish.measuringTextSystem"));

  // 31.
  state_.setUnverifiedAccountMessage(LaunchTables::unverifiedAccountMessage());
  trace_.record(QStringLiteral("didFinish.unverifiedAccountMessage"));

  // 32. Every control starts offline, with nothing open. Presence shows itself through the window.
  presenceArea_ = std::make_unique<PresenceArea>(
      *window_, state_, modeControllers(),
      windowAlertMaker(),
      [this](const QBFilePtr& file) { openFile_->loadFile(file); }, [this] { refreshEditingOptions(); });
  cloud_->setHost(presenceArea_.get());
  // A change the database refuses is told once per burst, over the window.
  saveFailures_ = std::make_unique<SaveFailures>();
  saveFailureArea_ = std::make_unique<SaveFailureArea>(
      windowAlertMaker());
  saveFailures_->setHost(saveFailureArea_.get());
  state_.setSaveFailures(saveFailures_.get());
  connect(window_.get(), &MainWindow::viewingOnlyButtonPressed, cloud_.get(), &CloudController::viewingOnlyPressed);
  state_.setIsConnected(false);
  cloud_->updateViewingOnlyStatus();
  refreshEditingOptions();
  speakersController_->refreshSpeakerRangeChangesAllowed();
  trace_.record(QStringLiteral("didFinish.offlineControls"));

  // 33. The observers, last of the state: connection, service status, sign-in.
  cloud_->setupConnectionObserver();
  cloud_->setupStatusObserver();
  accountArea_ = std::make_unique<AccountArea>(
      *window_, state_, *areas_, *modes_, modeControllers(),
      windowAlertMaker());
  accountArea_->setSettingsWindow([this]() -> QWidget* { return settingsWindow_.get(); });
  accountArea_->setOpenCaptionTemplates(openCaptionTemplates_.get());
  accountArea_->setCaptionAreas(openCaptionLayout_.get());
  AccountController::Services accountServices;
  accountServices.auth = activeAuthClient();
  accountServices.host = accountArea_.get();
  accountServices.database = database_.get();
  startProviderStandIn();
  startService();
  accountServices.transport = serviceTransport_.get();
  // The stand-in also answers the account site's token requests.
  accountServices.accountSiteTransport = serviceTransport_.get();
  accountServices.settings = accountSettings();
  if (identityProvider_) accountServices.makeWebAuthSession = [this] { return makeWebAuthSession(); };
  account_->setServices(std::move(accountServices));
  connect(window_.get(), &MainWindow::accountButtonPressed, this,
          [this] { accountArea_->showAccountPopover([this] { account_->logOut(); }); });
  configureSignInScreen();
  // The remembered session comes back before anyone listens, its token already with the database.
  if (remoteAuthClient_) remoteAuthClient_->start();
  else authClient_->start();
  // A server store's accounts are verified by its server, which holds the service role there.
  if (serviceStandIn_ && !remoteAuthClient_) serviceStandIn_->watchSignIns(*authClient_, *serviceDatabase_);
  account_->setupUserObservers();
  trace_.record(QStringLiteral("didFinish.observers"));

  // 34. Scrolling of the transcript and resizing of the viewer.
  connect(window_.get(), &MainWindow::transcriptScrolled, transcript_.get(), &TranscriptController::verticalScrollChanged);
  connect(window_.get(), &MainWindow::viewerFrameChanged, this, &AppDelegate::viewerFrameDidChange);
  trace_.record(QStringLiteral("didFinish.viewNotifications"));

  // 35.
  keyboardShortcutsWindow();
  trace_.record(QStringLiteral("didFinish.keyboardShortcutsWindow"));

  // 36.
  checkScreenSize();
  trace_.record(QStringLiteral("didFinish.screenCheck"));

  // 37.
  addUpdateMenuItem();
  trace_.record(QStringLiteral("didFinish.updateMenuItem"));

  // Quitting reaches the controllers made above.
  terminationArea_->setServices(
      {account_.get(), activeAuthClient(), localFileData_.get(), wordEditing_.get(), intake_.get(), &beforeFileLeft_});
  connect(account_.get(), &AccountController::terminationConfirmed, termination_.get(),
          &Termination::terminationConfirmed);
  menus_->setSupportSiteKnown(backendSettings_ && !backendSettings_->supportSite.isEmpty());
}

void AppDelegate::createFilesList() {
  localFileData_ = std::make_unique<LocalFileData>(defaults_);
  localFileData_->setAd(&state_);
  localFileData_->setThumbnailManager(videoThumbnailManager_.get());
  mediaFileHelpers_ = std::make_unique<MediaFileHelpers>(&state_);
  fileRecords_ = std::make_unique<FileRecordsController>(state_, *localFileData_, *videoThumbnailManager_,
                                                         *mediaFileHelpers_);
  fileRecords_->setSyncedTranscriptCache(&cloud_->syncedTranscripts());
  openCaptionTemplateNames_ = std::make_unique<BuiltInOpenCaptionTemplateNames>(state_, defaults_);
  fileRecords_->setOpenCaptionTemplateNames(openCaptionTemplateNames_.get());
  filesList_ = std::make_unique<FilesListController>(state_, defaults_, *fileRecords_, *localFileData_,
                                                     *videoThumbnailManager_, cloud_->syncedTranscripts());
  filesList_->setUndoManager(undoManager_.get());
  filesList_->setDatabase(database_.get());

  // The files list view fills its place in the files tab.
  filesViewController_ = new QBFilesViewController(state_, *filesList_);
  state_.setFilesVC(filesViewController_);
  window_->setFilesView(filesViewController_);
  const QBColor brand = state_.brandColor();
  filesViewController_->setBrandColor(QColor::fromRgbF(float(brand.red), float(brand.green), float(brand.blue)));

  connect(filesList_.get(), &FilesListController::returnToCurrentFileRequested, this,
          [this] { modes_->transitionToTranscriptIsInitial(false); });
  connect(filesList_.get(), &FilesListController::sendBackDroppedXMLRequested, exchange_.get(),
          &ExchangeController::sendBackDroppedXML);
  connect(cloud_.get(), &CloudController::refreshPendingViewRequested, intake_.get(), &IntakeController::refreshPendingView);
  connect(window_.get(), &MainWindow::windowResized, this, &AppDelegate::updateFilesLayout);
  connectFileLibrary();
  createOpenFile();
}

void AppDelegate::createOpenFile() {
  OpenFileController::Services services;
  services.defaults = &defaults_;
  services.localData = localFileData_.get();
  services.records = fileRecords_.get();
  services.cloud = cloud_.get();
  services.playback = playback_.get();
  services.undoManager = undoManager_.get();
  services.captionsManager = captionsManager_.get();
  services.speakers = speakersController_.get();
  services.captionEditing = captionEditing_.get();
  services.transcript = transcript_.get();
  services.wordEditing = wordEditing_.get();
  services.intake = intake_.get();
  services.timeline = timelineManager_.get();
  services.mediaHelpers = mediaFileHelpers_.get();
  services.beforeFileLeft = &beforeFileLeft_;
  openFile_ = std::make_unique<OpenFileController>(state_, services);
  // The position savers and the thumbnail grab read the main player.
  localFileData_->setPlayer(playback_.get());
  videoThumbnailManager_->setAd(&state_);
  videoThumbnailManager_->setPlayer(playback_.get());
  areas_->state().setLocalData(localFileData_.get());

  // A file chosen in the list, or reloaded after an external update, is opened here.
  connect(filesList_.get(), &FilesListController::loadFileRequested, openFile_.get(), &OpenFileController::loadFile);
  connect(openFile_.get(), &OpenFileController::loadFileAttemptTransitionRequested, modes_.get(),
          &ViewingModeController::loadFileAttemptTransition);
  connect(openFile_.get(), &OpenFileController::fileRowSpinnerRequested, this, [this] {
    filesList_->filesView().startOpeningSpinner(filesViewController_->selectedRow());
  });
  connect(openFile_.get(), &OpenFileController::transcriptToolbarHeightRequested, this, [this](double height) {
    updateEditingControls(height >= OpenFileController::kToolbarHeightWithEditingControls);
  });
  connect(openFile_.get(), &OpenFileController::timeDisplayTypeLabelVisibilityRequested, window_.get(),
          &MainWindow::setTimeDisplayTypeLabelVisible);
  connect(openFile_.get(), &OpenFileController::timelineItemsReloadRequested, timelineManager_.get(),
          &QBTimelineManager::reloadTimelineItems);
  connect(openFile_.get(), &OpenFileController::loadFailed, this, [this](const QBFilePtr& file, const QString& error) {
    // The row's spinner stops when the row is drawn again.
    if (file) filesList_->filesView().reloadFile(file);
    openWindowAlert(QMessageBox::Critical, QStringLiteral("fileLoadErrorAlert"), tr("The file could not be opened"),
                    error);
  });
}

void AppDelegate::connectFileLibrary() {
  // What to show is decided by the file records and the media helpers; here it is only presented.
  // A listed file's row redraw (fileRowReloadRequested) is connected by the files list itself, to
  // the table model that owns the rows.
  connect(fileRecords_.get(), &FileRecordsController::externalUpdateAlertRequested, this,
          [this](const QBFilePtr&, const QString& messageText, const QString& informativeText) {
            showExternalUpdateAlert(messageText, informativeText);
          });
  connect(mediaFileHelpers_.get(), &MediaFileHelpers::fileImportErrorAlertRequested, this,
          [this](const QString& messageText, const QString& informativeText) {
            openWindowAlert(QMessageBox::Critical, QStringLiteral("fileImportErrorAlert"), messageText,
                            informativeText);
          });
  // After an import batch: the files alert (the editor clips' alert, when there is one, follows
  // once it is closed).
  // The pending-files list shows and asks what the intake controller decides.
  window_->filesPendingPanel()->setIntake(*intake_);
  state_.setFilesPendingVC(window_->filesPendingPanel());
  // The open file's audio panel in the media tab: opening a file fills it, playback drives it.
  state_.setAudioConfigurationVC(window_->audioConfigurationPanel());
  intake_->setOpenFileAudioPanel(window_->audioConfigurationPanel());
  connect(intake_.get(), &IntakeController::fileImportAlertRequested, this,
          [this](const QString& messageText, const QString& informativeText) {
            openWindowAlert(QMessageBox::Information, QStringLiteral("pendingFilesImportAlert"), messageText,
                            informativeText);
          });
  connect(intake_.get(), &IntakeController::clipImportAlertRequested, this,
          [this](const QString& messageText, const QString& informativeText) {
            openWindowAlert(QMessageBox::Critical, QStringLiteral("pendingClipsImportAlert"), messageText, informativeText);
          });
  connect(mediaFileHelpers_.get(), &MediaFileHelpers::waveformErrorAlertRequested, this,
          [this](const QString& messageText, const QString& informativeText) {
            openWindowAlert(QMessageBox::Critical, QStringLiteral("waveformErrorAlert"), messageText, informativeText);
          });
  connect(mediaFileHelpers_.get(), &MediaFileHelpers::missingMediaButtonVisibilityRequested, this,
          [this](bool missing) { window_->setMissingMediaButtonVisible(missing); });
  connect(mediaFileHelpers_.get(), &MediaFileHelpers::firstRightPanelTabRequested, this,
          [this] { window_->selectRightPanelTab(0); });
}

QMessageBox* AppDelegate::makeWindowAlert(QMessageBox::Icon icon, const QString& objectName,
                                          const QString& messageText, const QString& informativeText) {
  auto* box = new QMessageBox(icon, QString(), messageText, QMessageBox::Ok, window_.get());
  box->setObjectName(objectName);
  // The texts may carry paths and error descriptions: never let them be read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(informativeText);
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    informative->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  return box;
}

std::function<QMessageBox*(QMessageBox::Icon, const QString&, const QString&, const QString&)>
AppDelegate::windowAlertMaker() {
  return [this](QMessageBox::Icon icon, const QString& objectName, const QString& message, const QString& informative) {
    return makeWindowAlert(icon, objectName, message, informative);
  };
}

QMessageBox* AppDelegate::openWindowAlert(QMessageBox::Icon icon, const QString& objectName,
                                          const QString& messageText, const QString& informativeText) {
  QMessageBox* box = makeWindowAlert(icon, objectName, messageText, informativeText);
  box->open();
  return box;
}

void AppDelegate::showExternalUpdateAlert(const QString& messageText, const QString& informativeText) {
  // One confirmation reloads the file with every change made so far: a second stamp arriving while
  // the alert is up adds no second alert.
  if (externalUpdateAlert_) return;
  QMessageBox* box = openWindowAlert(QMessageBox::Information, QStringLiteral("externalUpdateAlert"), messageText,
                                     informativeText);
  externalUpdateAlert_ = box;
  connect(box, &QMessageBox::finished, this, [this, box](int) {
    if (box->clickedButton() != box->button(QMessageBox::Ok)) return;
    // The file is loaded again through the same request that opens a file from the files list.
    if (const QBFilePtr current = state_.currentFile()) emit filesList_->loadFileRequested(current);
  });
}

void AppDelegate::startService() {
  const BackendSettings settings = backendSettings_.value_or(BackendSettings{});
  if (!settings.serviceBase.isEmpty()) {
    serviceTransport_ = std::make_unique<service::NetworkServiceTransport>(
        service::NetworkServiceTransport::Options{settings.serviceBase});
    return;
  }
  serviceDatabase_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("service"));
  serviceDatabase_->setPrincipal(clouddb::Principal::service());
  service::ServiceStandIn::Options options;
  options.accounts = &authClient_->accountStore();
  if (authClient_->accountStore().open()) {
    options.verifier = auth::makeIdTokenVerifier(authClient_->accountStore().signingKeys().publicKey,
                                                 authClient_->audience());
  }
  options.bannedDomains = settings.bannedDomains;
  options.verifyNewAccounts = settings.verifyNewAccounts;
  options.identityProvider = identityProvider_.get();
  options.callbackScheme = settings.callbackScheme;
  // A server store keeps the accounts on its server: the e-mail check asks there.
  if (remoteAuthClient_) {
    options.lookUpAccount = [client = remoteAuthClient_.get()](const QString& email, auto done) {
      client->lookUpAccount(email, std::move(done));
    };
  }
  serviceStandIn_ = std::make_unique<service::ServiceStandIn>(std::move(options));
  serviceTransport_ = std::make_unique<service::EmbeddedServiceTransport>(*serviceStandIn_);
}

void AppDelegate::startTranscriptionService(const QString& dataFolder) {
  const BackendSettings settings = backendSettings_.value_or(BackendSettings{});
  // Our own program works in the data folder's SQLite store; an in-memory store is out of its reach.
  if (settings.transcriptionServiceBase.isEmpty() && settings.store == BackendSettings::StoreKind::Sqlite &&
      options_.makeServiceLauncher)
    serviceLauncher_ = options_.makeServiceLauncher(dataFolder, settings.projectId);
  fileProcessor_->setTranscriptionService(serviceLauncher_.get(), settings.transcriptionServiceBase);
  if (!serviceLauncher_) return;
  // Started now, so the service has taken up the jobs left waiting by the time a file is sent.
  fileProcessor_->ensureTranscriptionService([](const service::TranscriptionServiceEndpoint& endpoint) {
    if (!endpoint.isValid()) qCWarning(lcLaunch) << "the transcription service is not available";
  });
}

void AppDelegate::openFiles(const QStringList& paths) {
  if (paths.isEmpty()) return raiseMainWindow();
  if (intake_) intake_->openFiles(paths);
}

auth::AuthClient* AppDelegate::activeAuthClient() const {
  if (remoteAuthClient_) return remoteAuthClient_.get();
  return authClient_.get();
}

void AppDelegate::raiseMainWindow() {
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void AppDelegate::connectFileProcessor() {
  QBFileProcessor* processor = fileProcessor_.get();
  processor->setLocalFileData(localFileData_.get());
  auth::AuthClient* auth = activeAuthClient();
  processor->setIdTokenSource([auth](QBFileProcessor::TokenDone done) {
    if (!auth) return done({});
    auth->getIdToken([done](const QByteArray& token, const auth::AuthError& error) { done(error.isNone() ? token : QByteArray()); });
  });
  // The processor's failures as critical sheets; closing one lets the run go on (or stop).
  connect(processor, &QBFileProcessor::alertRequested, this,
          [this, processor](int id, const QString& messageText, const QString& informativeText) {
            QMessageBox* box = openWindowAlert(QMessageBox::Critical, QStringLiteral("fileProcessorAlert"), messageText,
                                               informativeText);
            connect(box, &QMessageBox::finished, processor, [processor, id](int) { processor->alertDismissed(id); });
          });
  // The rows' reports and the list's refreshes at the run's start and stop.
  intake_->connectFileProcessor(processor);
  intake_->setResendWelcomeEmail([this] { return serviceTransport_.get(); }, [auth](auto done) {
    if (!auth) return done({});
    auth->getIdToken([done](const QByteArray& token, const auth::AuthError& error) { done(error.isNone() ? token : QByteArray()); });
  });
  // What a submission asks of the files list, and opened files bringing the window forward.
  connect(intake_.get(), &IntakeController::filesListScrollToTopRequested, this, [this] {
    if (filesViewController_) filesViewController_->scrollToTop();
  });
  connect(intake_.get(), &IntakeController::filesListSearchResetRequested, this, [this] {
    if (filesList_) filesList_->filesView().resetSearch();
    if (filesViewController_) filesViewController_->enableSearch(false);
  });
  connect(intake_.get(), &IntakeController::filesListTableShowRequested, this, [this] {
    if (filesViewController_ && filesViewController_->noFilesContainer() && filesViewController_->noFilesContainer()->isVisible())
      filesViewController_->showTableView();
  });
  connect(intake_.get(), &IntakeController::mainWindowRaiseRequested, this, [this] { raiseMainWindow(); });
}

AccountSettings AppDelegate::accountSettings() const {
  AccountSettings settings;
  if (backendSettings_) {
    settings.serviceBaseUrl = backendSettings_->serviceBase;
    settings.accountSiteBase = backendSettings_->accountSite;
    settings.appleAuthorizeEndpoint = backendSettings_->appleAuthorizeEndpoint;
    settings.appleServicesId = backendSettings_->appleServicesId;
    settings.callbackScheme = backendSettings_->callbackScheme;
    settings.appleProviderId = backendSettings_->appleProviderId;
  }
  return settings;
}

void AppDelegate::startProviderStandIn() {
  // Without the shipped settings there is no provider to play.
  if (!backendSettings_ || backendSettings_->appleServicesId.isEmpty() || backendSettings_->googleClientId.isEmpty() ||
      backendSettings_->callbackScheme.isEmpty())
    return;
  auth::LocalIdentityProvider::Settings settings;
  settings.appleProviderId = backendSettings_->appleProviderId;
  settings.googleProviderId = backendSettings_->googleProviderId;
  settings.appleServicesId = backendSettings_->appleServicesId;
  settings.googleClientId = backendSettings_->googleClientId;
  auto provider = std::make_unique<auth::LocalIdentityProvider>(authClient_->accountStore(), settings);
  if (!provider->open()) {
    qCWarning(lcLaunch) << "the provider sign-ins are not available: their keys cannot be kept";
    return;
  }
  identityProvider_ = std::move(provider);
  authClient_->setProviderTrusts(auth::providerTrusts(*identityProvider_));
  consentPrompt_ = std::make_unique<ConsentPromptDialog>(window_.get());
  googleClient_ = std::make_unique<auth::LocalGoogleSignInClient>(*identityProvider_, *consentPrompt_);
}

std::unique_ptr<auth::WebAuthSession> AppDelegate::makeWebAuthSession() {
  const AccountSettings settings = accountSettings();
  return std::make_unique<auth::LocalWebAuthSession>(
      *identityProvider_, *consentPrompt_, *serviceTransport_,
      auth::LocalWebAuthSession::Expected{settings.appleServicesId, accountrules::appleRedirectUri(settings),
                                          settings.callbackScheme});
}

void AppDelegate::configureSignInScreen() {
  QBAuthViewController* screen = accountArea_->signInScreen();
  state_.setAuthAccountVC(screen);
  const QBColor brand = state_.brandColor();
  accountArea_->logoScene()->setBrandColor(QColor::fromRgbF(float(brand.red), float(brand.green), float(brand.blue)));
  QBAuthViewController::Services services;
  services.ad = &state_;
  services.defaults = &defaults_;
  services.auth = activeAuthClient();
  services.transport = serviceTransport_.get();
  services.transitionToFiles = [this] { accountArea_->transitionToFiles(); };
  services.resetFocus = [this] { window_->resetFocus(); };
  services.logOut = [this] { account_->logOut(); };
  services.applyRememberMe = [this] { account_->applyRememberMe(); };
  services.makeAlert = windowAlertMaker();
  if (backendSettings_) {
    services.productSite = backendSettings_->productSite;
    services.appleProviderId = backendSettings_->appleProviderId;
    services.googleProviderId = backendSettings_->googleProviderId;
  }
  if (identityProvider_) {
    services.makeWebAuthSession = [this] { return makeWebAuthSession(); };
    services.accountSettings = accountSettings();
    services.google = googleClient_.get();
    services.googleErrorDomain = QString::fromLatin1(auth::LocalGoogleSignInClient::kErrorDomain);
    services.signInWithCredential = [this](const auth::ProviderCredential& credential, auth::AuthClient::UserCompletion done) {
      authClient_->signInWithCredential(credential, std::move(done));
    };
  }
  services.setAccountButtonShown = [this](bool shown) { accountArea_->setAccountButtonShown(shown); };
  services.loadFiles = [this] { accountArea_->loadFiles(); };
  screen->setServices(std::move(services));
  screen->emailTextField->setFocus(Qt::OtherFocusReason);
}

void AppDelegate::openSelectedFile() {
  if (filesList_ && filesViewController_) filesList_->openSelectedFile(filesViewController_->selectedRow());
}

// The editing panel: its buttons send the word commands through its controller.
void AppDelegate::createEditingPanel() {
  editingPanelArea_ = std::make_unique<EditingPanelArea>(modeControllers());
  editingPanel_ = std::make_unique<EditingPanelController>(state_, *editingPanelArea_);
  QBEditingViewController* panel = window_->editingPanel();
  state_.setEditingVC(panel);
  editingPanel_->setView(panel);
  connect(panel, &QBEditingViewController::buttonPressed, editingPanel_.get(), &EditingPanelController::buttonPressed);
  editingPanel_->configureUI();
}

void AppDelegate::createSubsystemControllers() {
  wordEditing_ = std::make_unique<WordEditingController>(state_, *undoManager_, *playback_);
  speakersController_ = std::make_unique<SpeakersController>(state_, *undoManager_, *captionsManager_);
  captionEditing_ = std::make_unique<CaptionEditingController>(state_, *captionsManager_);
  captionEditing_->setUndoManager(undoManager_.get());
  // The engine saves, reloads the timeline and refreshes the caption buttons through caption editing.
  captionsManager_->setCaptionEditing(captionEditing_.get());
  connect(captionEditing_.get(), &CaptionEditingController::timelineItemsReloadRequested, timelineManager_.get(),
          &QBTimelineManager::reloadTimelineItems);
  connect(captionEditing_.get(), &CaptionEditingController::currentFileTimestampUpdateRequested, this, [this] {
    if (fileRecords_) fileRecords_->updateCurrentFileTimestamp();
  });

  // The caption editor popover's refreshes, in the order the state asks for them.
  connect(&state_, &AppState::refreshCaptionButtonsRequested, captionEditing_.get(),
          &CaptionEditingController::refreshCaptionButtons);
  connect(&state_, &AppState::refreshNavigationControlsRequested, playback_.get(),
          &PlaybackController::refreshNavigationControls);
  connect(&state_, &AppState::refreshWordAttributeButtonsRequested, wordEditing_.get(),
          &WordEditingController::refreshWordAttributeButtons);
  connect(wordEditing_.get(), &WordEditingController::wordAttributeButtonsRefreshRequested, this,
          [this](const wordattributes::AttributeButtons& buttons) { areas_->toolbar().setWordAttributeButtons(buttons); });
  connect(&state_, &AppState::refreshEditingOptionsRequested, this, &AppDelegate::refreshEditingOptions);
  connect(&state_, &AppState::updateSpeakerPopupsEnabledStateRequested, speakersController_.get(),
          &SpeakersController::updateSpeakerPopupsEnabledState);
  connect(&state_, &AppState::transportControlsEnabledChanged, window_.get(), &MainWindow::setTransportControlsEnabled);

  // Queued: the alert opens after the event that refused the words (a paste over the limit).
  connect(
      wordEditing_.get(), &WordEditingController::alertRequested, this,
      [this](const QString& message, const QString& informativeText) {
        openWindowAlert(QMessageBox::Information, QStringLiteral("wordEditingAlert"), message, informativeText);
      },
      Qt::QueuedConnection);

  createFilesList();

  // The caption exports: the window's save panel and alerts, the files list for the status, the
  // defaults for their options, the website host for the cue list's header.
  exportSheets_ = std::make_unique<ExportSheets>(window_.get());
  ExportServices exportServices;
  exportServices.state = &state_;
  exportServices.changeFileStatus = [this](const QBFilePtr& file, qint64 status) {
    filesList_->changeFile(file, status, true);
  };
  exportServices.defaults = &defaults_;
  exportServices.panels = exportSheets_.get();
  if (backendSettings_) exportServices.websiteHost = backendSettings_->websiteHost;
  // The transcript exports: the media the editor's document points at, the paper of the default
  // printer for the Word export, and the editors the transcript can be sent to.
  exportServices.firstMediaFileURL = [this] { return intake_->getFirstMediaFileURLFromCurrentFile(); };
  printSettings_ = std::make_unique<PrintSettings>();
  printSettings_->setPaperSource([]() -> std::optional<ExportPaper> {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull() || !printer.defaultPageSize().isValid()) return std::nullopt;
    const QSizeF paper = printer.defaultPageSize().size(QPageSize::Millimeter) * (72 / 25.4);
    return ExportPaper{paper.width(), paper.height()};
  });
  exportServices.printSettings = printSettings_.get();
  printDialogs_ = std::make_unique<PrintDialogs>(window_.get());
  exportServices.printPanels = printDialogs_.get();
  editorLauncher_ = std::make_unique<ProcessEditorLauncher>(backendSettings_ ? backendSettings_->editors
                                                                             : QMap<QString, QString>{});
  exportServices.editorLauncher = editorLauncher_.get();
  exportServices.editorTempFolder = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("FCPX Temp Files"));
  exportServices.notifier = &Notifier::shared();
  exchange_->setExportServices(exportServices);
  // A library from the editor: its alerts on the window, its clips appended to the pending list.
  ExchangeController::LibraryDropServices dropServices;
  dropServices.panels = exportSheets_.get();
  exportSheets_->setRelinkSheetHolder([this](QBRelinkComplexClipsWC* sheet) { state_.setRelinkComplexClipsWC(sheet); });
  dropServices.raiseMainWindow = [this] { raiseMainWindow(); };
  dropServices.transitionToFiles = [this] { accountArea_->transitionToFiles(); };
  dropServices.importClips = [this](const std::vector<XmlElementPtr>& clips) {
    std::vector<QBFileDataItem> items;
    for (const XmlElementPtr& clip : clips) items.push_back(QBFileDataItem{std::nullopt, clip});
    intake_->addFilesData(items, -1);
  };
  dropServices.reloadFilesList = [this] {
    if (filesViewController_) filesViewController_->refreshUI();
  };
  exchange_->setLibraryDropServices(std::move(dropServices));
  connect(intake_.get(), &IntakeController::editorLibraryDropped, this, [this](const librarydrop::Pasteboard& pasteboard) {
    const QString refused = exchange_->dropFromFCPX(pasteboard);
    if (!refused.isEmpty()) qInfo().noquote() << "library drop:" << refused;
  });
  menus_->setShown(menus::Action::sendToFinalCutProX, editorLauncher_->isConfigured());

  // Shot changes: the window's sheet and alerts, the player and the timeline's container; each
  // change is written to the open file's shot-changes node.
  shotChangeSheets_ = std::make_unique<ShotChangeSheets>(
      window_.get(),
      [this](const MediaTime& time) { playback_->player()->seekToTime(time, MediaTime::zero(), MediaTime::zero()); },
      [this] { return playbackArea_ && playbackArea_->isTimelineHidden(); });
  shotChanges_->setServices(
      {undoManager_.get(), captionsManager_.get(), timelineManager_.get(), shotChangeSheets_.get()});
  connect(shotChanges_.get(), &ShotChangesController::saveShotChangesRequested, openFile_.get(),
          &OpenFileController::saveShotChangesToFirebase);
  connectMediaRelink();
}

void AppDelegate::connectMediaRelink() {
  // The audio panel's relink buttons: the open panel and the sheets on the window, the relink
  // itself over the open file's controllers.
  MediaRelinkController::Services services;
  services.localData = localFileData_.get();
  services.mediaHelpers = mediaFileHelpers_.get();
  services.records = fileRecords_.get();
  services.openFile = openFile_.get();
  services.intake = intake_.get();
  services.playback = playback_.get();
  services.shotChanges = shotChanges_.get();
  services.captionEditing = captionEditing_.get();
  mediaRelink_ = std::make_unique<MediaRelinkController>(state_, services);
  mediaRelinkPanels_ = std::make_unique<MediaRelinkPanels>(window_->audioConfigurationPanel());
  mediaRelink_->setView(mediaRelinkPanels_.get());
}

void AppDelegate::connectCustomWords() {
  // The custom-words panel writes the lists; the file's and the account's observers refresh it
  // through word editing's refresh signal.
  CustomWordsServices services;
  services.defaults = &defaults_;
  services.selectedWords = [this] { return wordEditingArea_->selectedWords(); };
  services.insertIntoOpenEdit = [this](const QString& word) { wordEditing_->insertStringIntoTextView(word); };
  services.replaceWordsWithCustomWord = [this](const QString& word) { wordEditing_->replaceWordsWithCustomWord(word); };
  services.resetFocus = [this] { wordEditingArea_->resetFocus(); };
  customWords_ = std::make_unique<CustomWordsController>(state_, std::move(services));
  wordEditing_->setCustomWords(customWords_.get());
  connect(wordEditing_.get(), &WordEditingController::customWordsDisplayRefreshRequested, customWords_.get(),
          &CustomWordsController::refreshCustomWordsDisplayWithAnimation);
  window_->customWordsPanel()->setController(customWords_.get(), &defaults_);
  state_.setWordsVC(window_->customWordsPanel());
}

void AppDelegate::connectTranscript() {
  areas_->transcript().connectTable(*transcript_, state_);
  QBTableViewTranscript* table = areas_->transcript().table();
  // Whenever the file's speaker ranges change as a whole (a file opened, closed or reloaded) the
  // table shows them anew.
  connect(openFile_.get(), &OpenFileController::transcriptRowCountChanged, table, &QBTableViewTranscript::reloadData);
  connect(transcript_.get(), &TranscriptController::textSizeDisplayApplied, table,
          &QBTableViewTranscript::lineGridChanged);
  // A cleared selection refreshes the override controls and caption buttons through the
  // controller's neighbours (TranscriptNeighboursArea), not here: once is enough.
  connect(transcript_.get(), &TranscriptController::deleteSpeakerRangeButtonStatesResetRequested,
          speakersController_.get(), &SpeakersController::resetAllDeleteSpeakerRangeButtonStates);
  connect(transcript_.get(), &TranscriptController::captionsDisplayReloadRequested, captionEditing_.get(),
          &CaptionEditingController::reloadCaptionsDisplay);
  connect(transcript_.get(), &TranscriptController::editFinishRequested, wordEditing_.get(),
          &WordEditingController::editWordsFinishWithResumePlayback);

  // The table's cells and the mouse in it.
  connect(table, &QBTableViewTranscript::wordsCellMade, transcript_.get(), &TranscriptController::wordsCellMade);
  connect(table, &QBTableViewTranscript::textViewPressed, transcript_.get(),
          &TranscriptController::textViewMousePressed);
  connect(table, &QBTableViewTranscript::textViewDragged, transcript_.get(),
          &TranscriptController::textViewMouseDragged);
  connect(table, &QBTableViewTranscript::mouseMovedInTable, transcript_.get(),
          &TranscriptController::mouseMovedInTable);
  connect(table, &QBTableViewTranscript::mouseExitedTable, transcript_.get(), &TranscriptController::mouseExitedTable);
  table->setWheelFilter([this] { return transcript_->acceptsWheelScroll(); });

  // Editing in a row: its changes go through the editing rules; a double click starts an edit.
  table->setTextViewEditing(textViewEditing());
  connect(table, &QBTableViewTranscript::textViewReleased, transcript_.get(),
          &TranscriptController::textViewMouseReleased);
  connect(transcript_.get(), &TranscriptController::editStartRequested, wordEditing_.get(),
          [this](qint64 mode) { wordEditing_->editWordsStartWithMode(mode); });
  // Word edits in a row: the window and the controllers around them, and the commit that writes
  // the edited words and registers their undo.
  wordEditingArea_ = std::make_unique<WordEditingArea>(
      *window_, state_, modeControllers(),
      windowAlertMaker(),
      [this] { refreshEditingOptions(); });
  wordEditingArea_->setTable(table);
  WordEditsController::Hooks commitHooks;
  commitHooks.editWordsCancel = [this] { wordEditing_->editWordsCancel(); };
  commitHooks.uploadDebugCharacterEditing = [this] {
    if (InPlaceWordEdit* edit = wordEditing_->inPlaceEdit()) edit->uploadDebugCharacterEditing();
  };
  commitHooks.updateCurrentFileTimestamp = [this] {
    if (fileRecords_) fileRecords_->updateCurrentFileTimestamp();
  };
  commitHooks.deleteWords = [this](const WordList& words) { wordEditing_->deleteWords(words); };
  wordEditCommit_ = std::make_unique<WordEditsController>(state_, *wordEditingArea_, *undoManager_, commitHooks);
  wordEditing_->setEditHost(*wordEditingArea_, *wordEditCommit_);
  wordEditing_->setUpdateCurrentFileTimestamp(commitHooks.updateCurrentFileTimestamp);
  connectCustomWords();
  // The keyboard outside editing: whatever gives the window's content the focus gives it the keys.
  auto* keys = new QBKeyHandler(*keyHandler(), window_.get());
  window_->centralWidget()->setFocusProxy(keys);

  // Speakers: the operations reach the table, the player and the file's stamp through their area.
  // The add button's menu pops up at the button's lower right corner; a file turning view-only
  // disables the rows' speaker pop-ups.
  speakersArea_ = std::make_unique<SpeakersArea>(
      *window_, state_, modeControllers(), table, fileRecords_.get(),
      windowAlertMaker());
  speakersController_->setHost(speakersArea_.get());
  connect(speakersController_.get(), &SpeakersController::addOrInsertSpeakerRangeMenuRequested, this,
          [this](const std::vector<speakermenus::AddOrInsertItem>& items) {
            QAbstractButton* button = state_.speakerRangeAddButton();
            auto* menu = new QBAddOrInsertSpeakerRangeMenu(
                items, [this](int tag) { speakersController_->selectedSpeakerRangeMenuItem(tag); }, window_.get());
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button ? button->mapToGlobal(button->rect().bottomRight()) : QCursor::pos());
          });
  connect(&state_, &AppState::isViewingOnlyChanged, transcript_.get(),
          [this] { transcript_->reloadRowsAllSpeakerNames(); });
  // The speaker-range controls beside the current word follow the controller's answer.
  if (QBSpeakerRangeControls* controls = window_->speakerRangeControlsView()) {
    state_.setSpeakerRangeCurrentButton(controls->currentButton());
    state_.setSpeakerRangeAddButton(controls->addButton());
    state_.setSpeakerRangeNextButton(controls->nextButton());
    SpeakersController* speakers = speakersController_.get();
    connect(speakers, &SpeakersController::speakerRangeChangesAllowedRefreshRequested, controls,
            [controls, speakers] { controls->setControls(speakers->speakerRangeControls()); });
    connect(controls, &QBSpeakerRangeControls::currentPressed, speakers,
            &SpeakersController::changeSpeakerRangeStartToCurrentWord);
    connect(controls, &QBSpeakerRangeControls::addPressed, speakers, &SpeakersController::buttonPressedAddSpeakerRange);
    connect(controls, &QBSpeakerRangeControls::nextPressed, speakers,
            &SpeakersController::changeNextSpeakerRangeStartToCurrentWord);
    speakers->refreshSpeakerRangeChangesAllowed();
  }
}

void AppDelegate::connectSearch() {
  searchNeighbours_ = std::make_unique<SearchNeighboursArea>(*window_, state_, modeControllers());
  search_->setNeighbours(searchNeighbours_.get());
  window_->searchPanel()->setController(search_.get());
  state_.setSearchVC(window_->searchPanel());
}

// The style panel's template browser and template actions: the panel draws thumbnails through
// the browser's cache, the template button slides the browser, the actions reach the window's
// sheets through their area.
void AppDelegate::connectOpenCaptionTemplates() {
  QBOpenCaptionStyleControls* panel = window_->openCaptionStyleControlsPanel();
  QBCaptionsManager* manager = captionsManager_.get();
  panel->setTemplateThumbnailProvider([manager](const QBOpenCaptionTemplatePtr& style, bool fresh) {
    return fresh ? openCaptionTemplateBrowser::thumbnailForTemplate(*manager, *style)
                 : QBOpenCaptionTemplateBrowserViewController::cachedThumbnailForTemplate(*manager, style);
  });
  openCaptionTemplates_ = std::make_unique<OpenCaptionTemplateActions>(state_, *captionsManager_);
  openCaptionTemplatesArea_ = std::make_unique<OpenCaptionTemplatesArea>(
      *window_, *panel,
      windowAlertMaker());
  openCaptionTemplates_->setHost(openCaptionTemplatesArea_.get());
  openCaptionStyle_->setTemplateActions(openCaptionTemplates_.get());
  // The style controls' handlers keep the panel's linked and timing fields in step during a drag,
  // and apply what waits for the open file before it is left.
  openCaptionStyleHandlers_ = std::make_unique<OpenCaptionStyleHandlers>(state_, *captionsManager_);
  openCaptionStyleHandlers_->setPanelHooks(
      {[panel] { panel->updateLinkedFieldValues(); },
       [panel](QObject* field) { panel->previewTimingDragOfField(qobject_cast<QBScrubbableValueField*>(field)); }});
  openCaptionStyle_->setStyleHandlers(openCaptionStyleHandlers_.get());
  beforeFileLeft_.add(openCaptionStyleHandlers_.get(),
                      [handlers = openCaptionStyleHandlers_.get()] { handlers->applyPendingChangesBeforeFileIsLeft(); });
  openCaptionStyle_->setTemplateButtonHandler([panel] {
    if (panel->templateBrowserVisible()) {
      panel->hideTemplateBrowser();
    } else {
      panel->showTemplateBrowser();
    }
  });
  openCaptionLayout_ = std::make_unique<OpenCaptionLayoutControls>(state_, *captionsManager_);
  openCaptionLayoutArea_ = std::make_unique<OpenCaptionLayoutArea>(
      *window_, *panel, *openCaptionLayout_,
      windowAlertMaker());
  openCaptionLayout_->setHost(openCaptionLayoutArea_.get());
  openCaptionStyle_->setLayoutControls(openCaptionLayout_.get());
}

// Caption editing: captions mode and the caption page store reach the window, the mode
// transitions, the toolbar, the player and the shot-change detection through its area.
void AppDelegate::connectCaptionEditing() {
  captionEditingArea_ = std::make_unique<CaptionEditingArea>(
      *window_, state_, modeControllers(),
      CaptionEditingArea::Services{modes_.get(), shotChanges_.get(), &areas_->toolbar(), &areas_->captions(),
                                    speakersArea_.get()},
      windowAlertMaker());
  captionEditing_->setHost(captionEditingArea_.get());
  // The caption page editor opens over the timeline.
  captionEditorWindow_ = std::make_unique<CaptionEditorWindow>(*window_, *timelineManager_);
  timelineManager_->setCaptionEditorHost(captionEditorWindow_.get());
  captionEditing_->setEditorPresenter(timelineManager_.get());
  // The add-words popover opens over a stretch selected in the add-words band.
  addWordsWindow_ = std::make_unique<AddWordsWindow>(
      *window_, *timelineManager_, state_, *speakersController_,
      windowAlertMaker());
  connect(timelineManager_.get(), &QBTimelineManager::addWordsPopoverRequested, addWordsWindow_.get(),
          &AddWordsWindow::present);
  connect(timelineManager_.get(), &QBTimelineManager::addWordsPopoverCloseRequested, addWordsWindow_.get(),
          &AddWordsWindow::close);
  // The words-override button: its form from caption editing, its place beside the first selected
  // word's line.
  connect(captionEditing_.get(), &CaptionEditingController::overrideControlsRefreshRequested, this,
          [this] { captionEditingArea_->placeOverrideWordsControls(); });
  connect(window_->overrideWordsControlsView(), &QBOverrideWordsControls::addPressed, captionEditing_.get(),
          &CaptionEditingController::overrideAdd);
  connect(window_->overrideWordsControlsView(), &QBOverrideWordsControls::editPressed, captionEditing_.get(),
          &CaptionEditingController::overrideEdit);

  // The caption toolbar follows caption editing's refreshes; its controls are the state's outlets,
  // which the key handler reads, so a key acts only while its button is enabled.
  QBCaptionToolbarView* toolbar = window_->captionToolbar();
  toolbar->setController(captionEditing_.get());
  state_.setMergePagePreviousButton(toolbar->mergePagePreviousButton());
  state_.setMergePageNextButton(toolbar->mergePageNextButton());
  state_.setMoveLineToPreviousPageButton(toolbar->moveLineToPreviousPageButton());
  state_.setMoveLineToNextPageButton(toolbar->moveLineToNextPageButton());
  state_.setMoveWordPreviousLineButton(toolbar->moveWordPreviousLineButton());
  state_.setMoveWordNextLineButton(toolbar->moveWordNextLineButton());
  state_.setSplitPageButton(toolbar->splitPageButton());
  state_.setMoveWordPreviousLineCountLabel(toolbar->moveWordPreviousLineCountLabel());
  state_.setMoveWordNextLineCountLabel(toolbar->moveWordNextLineCountLabel());
  state_.setCaptionIssuesButton(toolbar->captionIssuesButton());
  state_.setCaptionPositionButton(window_->captionPositionToolbarButton());
  // The position button opens the position popover; the offset controls follow the toolbar.
  connect(window_->captionPositionToolbarButton(), &QToolButton::clicked, openCaptionLayout_.get(),
          &OpenCaptionLayoutControls::buttonPressedCaptionPosition);
  openCaptionLayout_->followCaptionButtons(*captionEditing_);
  connect(window_.get(), &MainWindow::captionSettingsButtonPressed, captionEditing_.get(),
          &CaptionEditingController::buttonPressedCaptionSettings);
}

// The speakers panel: its rows rename and recolour through the speakers controller, its caption
// pop-ups go to caption editing.
void AppDelegate::connectSpeakersPanel() {
  QBSpeakersViewController* panel = window_->speakersPanel();
  if (!panel) return;
  QBSpeakersViewController::Services services;
  CaptionEditingController* captions = captionEditing_.get();
  services.changeCaptionsSpeakerMode = [captions](const QString& mode) { captions->changeCaptionsSpeakerMode(mode); };
  services.changeCaptionsLyricsFormat = [captions](const QString& format) { captions->changeCaptionsLyricsFormat(format); };
  services.showAllSpeakersInCaptions = [captions] { captions->showAllSpeakersInCaptions(); };
  services.changeSpeakerCaptionVisibility = [captions](const QBSpeakerPtr& speaker, bool hidden) {
    captions->changeSpeakerCaptionVisibility(speaker, hidden);
  };
  services.reloadRowsAllSpeakerNames = [this] { transcript_->reloadRowsAllSpeakerNames(); };
  services.rebuildSearchSpeakerMenu = [this] { speakersArea_->rebuildSearchSpeakerMenu(); };
  services.resetFocus = [this] { window_->resetFocus(); };
  services.beep = [] { QApplication::beep(); };
  services.isCaptionTypeOpen = [this] { return captionsManager_->isCaptionTypeOpen(); };
  services.playerRate = [this] { return state_.selectionPlayer() ? state_.selectionPlayer()->rate() : 0.0; };
  panel->setController(speakersController_.get(), &state_, std::move(services));
  state_.setSpeakersVC(panel);
  connect(speakersController_.get(), &SpeakersController::speakerPopupsEnabledStateRefreshRequested, panel,
          &QBSpeakersViewController::updateSpeakerPopupsEnabledState);
  // Once a file's speaker ranges are loaded (its speakers listed), the panel shows them and the
  // file's caption settings.
  connect(openFile_.get(), &OpenFileController::transcriptRowCountChanged, panel, [panel] {
    panel->reloadSpeakersTable();
    panel->refreshSpeakerModePopUpForCurrentFile();
  });
}

void AppDelegate::connectKeyboard() {
  KeyCommandControllers c;
  c.wordEditing = wordEditing_.get();
  c.playback = playback_.get();
  c.transcript = transcript_.get();
  c.speakers = speakersController_.get();
  c.captions = captionEditing_.get();
  c.captionsManager = captionsManager_.get();
  keyCommands_ = std::make_unique<KeyCommandsArea>(*window_, state_, areas_->player(), c);
  keyHandler_ = std::make_unique<KeyHandler>(state_, *keyCommands_);
  textViewEditing_ = std::make_unique<TextViewEditing>(state_, *keyCommands_);
}

void AppDelegate::connectPlayback() {
  playbackArea_ = std::make_unique<PlaybackArea>(*window_, state_, modeControllers(),
                                                 PlaybackArea::Services{modes_.get(), intake_.get(), localFileData_.get(), &areas_->player()});
  playback_->setNeighbours(playbackArea_->all());
  {
    QBAudioConfigurationViewController::Services services;
    services.ad = &state_;
    services.fileData = localFileData_.get();
    services.waveforms = &intake_->openFilePanelWaveforms();
    services.mainScrubOwner = playback_.get();
    services.relinkMediaFile = [this](int index) {
      if (mediaRelink_) mediaRelink_->pressedRelinkButton(index);
    };
    window_->audioConfigurationPanel()->setServices(std::move(services));
  }
  transcriptNeighbours_ = std::make_unique<TranscriptNeighboursArea>(*window_, state_, modeControllers(),
                                                                     [this] { refreshEditingOptions(); });
  transcript_->setNeighbours(transcriptNeighbours_.get());
  timelineNeighbours_ = std::make_unique<TimelineNeighboursArea>(state_, modeControllers(), [this] { refreshEditingOptions(); });
  timelineManager_->setNeighbours(timelineNeighbours_.get());
  timelineManager_->setShotChangesController(shotChanges_.get());
  connect(playback_.get(), &PlaybackController::playerRateChanged, timelineManager_.get(),
          [this] { timelineManager_->playerRateChanged(playback_->playerRate() != 0.0); });
  // The player's changes drive the mode transitions. (The open-file controller forwards the same
  // two reports from the first open; only this connection reaches the viewing modes, or every
  // transition would run twice.)
  connect(playback_.get(), &PlaybackController::playerItemStatusChanged, modes_.get(),
          &ViewingModeController::playerItemStatusChanged);
  connect(playback_.get(), &PlaybackController::playerRateChanged, modes_.get(),
          &ViewingModeController::playerRateChanged);
}

void AppDelegate::applyPlatformDefaults() {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application) return;
  // The selection colour of text views.
  if (const auto rgba = LaunchRules::parseHighlightColor(defaults_.stringForKey(DefaultsKeys::AppleHighlightColor))) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(float(rgba->red), float(rgba->green), float(rgba->blue),
                                                           float(rgba->alpha)));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    QApplication::setPalette(palette);
  }
  // The tool-tip delay, on the style installed before the window was built.
  Appearance::setToolTipDelay(defaults_.integerForKey(DefaultsKeys::NSInitialToolTipDelay));
}

void AppDelegate::startExchangeEndpoint() {
  const QString name = exchangeServerName();
  // A user-only socket is made under a temporary name and renamed over `name`, so listening would
  // silently take the name from an application already running on the same data folder. That one
  // keeps its endpoint; this one goes without.
  if (localNameAnswers(name)) {
    qCWarning(lcLaunch).noquote() << "exchange endpoint already served by a running instance";
    return;
  }
  exchangeServer_ = new QLocalServer(this);
  // Only this user may connect: the socket's permissions are the user's alone.
  exchangeServer_->setSocketOptions(QLocalServer::UserAccessOption);
  bool listening = exchangeServer_->listen(name);
  if (!listening && exchangeServer_->serverError() == QAbstractSocket::AddressInUseError) {
    // Nothing answered: the name is a socket file left behind by a run that ended abruptly.
    QLocalServer::removeServer(name);
    listening = exchangeServer_->listen(name);
  }
  if (!listening) {
    qCWarning(lcLaunch).noquote() << "exchange endpoint unavailable:" << exchangeServer_->errorString();
    return;
  }
  connect(exchangeServer_.data(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = exchangeServer_->nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaximumExchangeDocumentBytes) socket->abort();
      });
      connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
        if (!buffer->isEmpty() && buffer->size() <= kMaximumExchangeDocumentBytes) {
          const QString refused = exchange_->dropFromFCPX(*buffer);
          if (!refused.isEmpty()) qInfo().noquote() << "library drop:" << refused;
        }
        socket->deleteLater();
      });
    }
  });
}

QString AppDelegate::exchangeServerName() const {
  // One endpoint per data folder, so test runs and the user's application never meet.
  const QByteArray folder = AppPaths::dataFolder().toUtf8();
  return QStringLiteral("nivora-exchange-") +
         QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

void AppDelegate::restoreWindowFrame() {
  const QVariant stored = defaults_.objectForKey(DefaultsKeys::QBMainWindowFrame);
  std::optional<QString> text;
  if (stored.typeId() == QMetaType::QString) text = stored.toString();
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
  const QRect frame = LaunchRules::restoredWindowFrame(text, window_->geometry(), screens);
  if (frame != window_->geometry()) window_->setGeometry(frame);
}

void AppDelegate::checkScreenSize() {
  const QScreen* screen = window_->screen();
  std::optional<QSize> size;
  if (screen) size = screen->geometry().size();
  if (!LaunchRules::screenTooSmall(size)) return;
  MainQueue::after(LaunchRules::kResolutionWarningDelayMs, this, [this] { showResolutionWarning(); });
}

void AppDelegate::showResolutionWarning() {
  auto* box = new QMessageBox(window_.get());
  box->setIcon(QMessageBox::Warning);
  box->setText(tr("Display resolution error"));
  box->setInformativeText(
      tr("%1 requires a minimum display resolution of 1440x900.\n\nOn a Mac laptop, choose a larger resolution under "
         "Displays in System Settings. If you have multiple displays attached, move this window to a higher "
         "resolution display.")
          .arg(QStringLiteral("Nivora")));
  box->setStandardButtons(QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  resolutionWarning_ = box;
  box->open();
}

void AppDelegate::addUpdateMenuItem() {
  QMenu* applicationMenu = ApplicationMenu::first(window_->menuBar());
  if (!applicationMenu) return;
  const QList<QAction*> items = applicationMenu->actions();
  QAction* before = items.size() > 1 ? items.at(1) : nullptr;
  QAction* separator = new QAction(applicationMenu);
  separator->setSeparator(true);
  applicationMenu->insertAction(before, separator);
  applicationMenu->insertAction(before, checkForUpdatesAction_);
}

void AppDelegate::checkForUpdates() { updaterController_->checkForUpdates(); }

void AppDelegate::setCurrentMode(QBViewingMode mode) {
  // The mode is stored in the state, then the window is restyled for it.
  modes_->setCurrentMode(static_cast<int>(mode));
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  // A shortcut is matched after this event: validation decides first whether its item acts.
  if (event->type() == QEvent::ShortcutOverride && menus_) validateMenus();
  if (watched == window_.get() && event->type() == QEvent::WindowStateChange && window_->isMinimized()) {
    applicationWillHide();
  }
  return QObject::eventFilter(watched, event);
}

WindowAreas::Controllers AppDelegate::modeControllers() const {
  WindowAreas::Controllers c;
  c.wordEditing = wordEditing_.get();
  c.cloud = cloud_.get();
  c.playback = playback_.get();
  c.captions = captionEditing_.get();
  c.speakers = speakersController_.get();
  c.captionsManager = captionsManager_.get();
  c.filesList = filesList_.get();
  c.filesView = filesViewController_;
  c.intake = intake_.get();
  c.transcript = transcript_.get();
  c.editingPanel = editingPanel_.get();
  c.timeline = timelineManager_.get();
  return c;
}

void AppDelegate::applicationDidBecomeActive() { updateToolbarMiddle(); }

void AppDelegate::applicationDidResignActive() {
  updateToolbarMiddle();
  returnDetachedViewer();
}

void AppDelegate::applicationWillHide() { returnDetachedViewer(); }

void AppDelegate::resetLogIn() { modes_->resetLogIn(); }
// Which of the two files layouts suits the window is the files list's rule; the window lays the
// chosen one out.
void AppDelegate::updateFilesLayout() { areas_->files().updateFilesLayout(); }
void AppDelegate::updateEditingControls(bool show) { window_->updateEditingControls(show); }
void AppDelegate::updateNavigationControls(bool show) { window_->updateNavigationControls(show); }
// The viewer may move while the application closes (the full-screen viewer gives it back).
void AppDelegate::viewerFrameDidChange() {
  if (modes_) modes_->viewerFrameDidChange();
}
void AppDelegate::refreshEditingOptions() {
  if (editingPanel_) editingPanel_->refreshEditingOptions();
}
void AppDelegate::updateToolbarMiddle() { window_->update(); }
void AppDelegate::returnDetachedViewer() { areas_->player().returnViewerToMainWindow(); }
void AppDelegate::toggleFullScreenViewer() { areas_->player().toggleFullScreenViewer(); }

QBKeyboardShortcutsWC* AppDelegate::keyboardShortcutsWindow() {
  if (!keyboardShortcutsWindow_)
    keyboardShortcutsWindow_ = new QBKeyboardShortcutsWC(options_.resourceFolder, window_.get());
  return keyboardShortcutsWindow_;
}

QBSettingsWC* AppDelegate::settingsWindow() {
  if (settingsWindow_) return settingsWindow_.get();
  QBSettingsWC::Services services;
  services.defaults = &defaults_;
  services.languageCodes = state_.availableLanguagesCodes();
  services.languageLabels = state_.availableLanguagesLabels();
  services.keywordTypeCodes = state_.exportFCPXKeywordTypeCodes();
  services.keywordTypeLabels = state_.exportFCPXKeywordTypeLabels();
  services.providerIds = [this] {
    return state_.currentUser() ? state_.currentUser()->providerIds() : QStringList();
  };
  services.appleProviderId = accountSettings().appleProviderId;
  services.showManageAccount = [this] { account_->showManageAccount(); };
  services.closeAccount = [this] { account_->closeAccount(); };
  settingsWindow_ = std::make_unique<QBSettingsWC>(std::move(services));
  return settingsWindow_.get();
}

void AppDelegate::showSettingsWindow() {
  QBSettingsWC* settings = settingsWindow();
  settings->show();
  settings->raise();
  settings->activateWindow();
}

// ---- Menus and quitting ------------------------------------------------------------------------

void AppDelegate::createMenusAndTermination() {
  menus_ = new WindowMenus(window_->menuBar(), ApplicationMenu::first(window_->menuBar()), window_.get());
  menus_->adopt(settingsAction_, menus::Action::showPreferences);
  menus_->adopt(checkForUpdatesAction_, menus::Action::checkForUpdates);
  window_->setWindowMenus(menus_);
  connect(menus_, &WindowMenus::aboutToShow, this, &AppDelegate::validateMenus);
  connect(menus_, &WindowMenus::triggered, this, &AppDelegate::performMenuAction);
  if (qApp) qApp->installEventFilter(this);

  terminationArea_ = std::make_unique<TerminationArea>(
      *window_, windowAlertMaker());
  termination_ = std::make_unique<Termination>(state_, defaults_, *terminationArea_);
  connect(termination_.get(), &Termination::replyToApplicationShouldTerminate, this, [this](bool shouldTerminate) {
    if (shouldTerminate) terminateNow();
  });
  connect(termination_.get(), &Termination::terminateRequested, this, &AppDelegate::requestQuit);
  // The close button quits: the window stays until the process ends, so a refused quit leaves it
  // in place.
  window_->setCloseRequestHandler([this] {
    if (termination_->windowShouldClose()) termination_->windowWillClose();
  });
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    connect(application, &QGuiApplication::commitDataRequest, this, &AppDelegate::commitData);
  }
}

menus::MenuState AppDelegate::menuState() const {
  menus::MenuState s;
  s.detachedViewerShowing = areas_ && areas_->player().detachedViewerShowing();
  s.mode = static_cast<int>(state_.currentMode());
  s.isEditing = state_.isEditing();
  s.userSignedIn = state_.currentUser() != nullptr;
  s.userStatus = state_.userStatus();
  s.droppedXMLWaiting = state_.droppedXMLDoc() != nullptr;
  s.externalServiceStatus = state_.externalServiceStatus();
  if (const QBFilePtr& file = state_.currentFile()) {
    s.hasTranscript = file->hasTranscript();
    s.fileHasVideo = file->hasVideo();
    s.fileType = file->fileType();
  }
  s.hasCaptionPages = state_.captionPages() && !state_.captionPages()->empty();
  s.captionTypeOpen = captionsManager_ && captionsManager_->isCaptionTypeOpen();
  s.canExportOpenCaptionVideo = exchange_->canExportOpenCaptionVideo();
  if (state_.speakerRanges()) s.speakerRangeCount = static_cast<qint64>(state_.speakerRanges()->size());
  if (state_.words()) {
    for (const QBWordPtr& word : *state_.words()) {
      if (word->favorite()) {
        s.anyFavoriteWord = true;
        break;
      }
    }
  }
  s.hasSelectedWords = transcript_ && (s.mode == 2 || s.mode == 3) && !transcript_->getSelectedWords().empty();
  if (filesViewController_ && filesList_) {
    const int row = filesViewController_->selectedRow();
    s.filesRowSelected = row >= 0;
    const auto& results = filesList_->filesView().filesSearchResults();
    s.selectedRowInSearchResults = row >= 0 && row < static_cast<int>(results.size());
    s.selectedFileDeleted = s.selectedRowInSearchResults && results[static_cast<size_t>(row)]->deleted() > 0;
  }
  if (QBFilesPendingViewController* pending = window_->filesPendingPanel(); pending && pending->audioPanel()) {
    s.pendingListExists = true;
    s.selectedPendingRows = pending->selectedRows().size();
    s.audioPanelShowsPendingFile = pending->audioPanel()->currentFilePending() != nullptr;
    s.audioPanelHasMultipleChannels = pending->audioPanel()->hasMultipleChannels();
  }
  s.audioConfigurationOnPasteboard =
    InternalPasteboard::withName(audioconfiguration::kPasteboardName).hasType(audioconfiguration::kPasteboardType);
  s.showEditingControls = defaults_.boolForKey(DefaultsKeys::QBShowEditingControls);
  s.showNavigationControls = defaults_.boolForKey(DefaultsKeys::QBShowNavigationControls);
  if (const UndoManager* undo = window_->windowUndoManager()) {
    s.canUndo = undo->canUndo();
    s.canRedo = undo->canRedo();
    s.undoMenuItemTitle = undo->undoMenuItemTitle();
    s.redoMenuItemTitle = undo->redoMenuItemTitle();
  }
  return s;
}

void AppDelegate::validateMenus() { menus_->validate(menuState()); }

// Copy and Paste chosen from the menu go to a focused text field first, as their keys do; only
// without one do they act on the transcript's words.
static bool focusedTextFieldTakes(menus::Action action) {
  const bool paste = action == menus::Action::paste;
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    paste ? line->paste() : line->copy();
    return true;
  }
  if (auto* text = qobject_cast<QTextEdit*>(focus)) {
    paste ? text->paste() : text->copy();
    return true;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
    paste ? plain->paste() : plain->copy();
    return true;
  }
  return false;
}

void AppDelegate::performMenuAction(menus::Action action, int tag) {
  // The state may have changed since the menu showed: an item disabled now does nothing.
  const bool allowed = menus::validateUserInterfaceItem(action, tag, true, menuState()).enabled;
  // A check mark follows the screen shown, not the click.
  window_->setViewMenuChecks(window_->viewFilesMenuChecked(), window_->viewTranscriptMenuChecked());
  if (!allowed) return;
  using A = menus::Action;
  switch (action) {
    case A::showPreferences:
      showSettingsWindow();
      emit settingsRequested();
      break;
    case A::showKeyboardShortcuts:
      keyboardShortcutsWindow()->show();
      keyboardShortcutsWindow()->raise();
      break;
    case A::checkForUpdates:
      checkForUpdates();
      break;
    case A::showManageAccount:
      account_->showManageAccount();
      break;
    case A::terminate:
      requestQuit();
      break;
    case A::undo:
      if (UndoManager* undo = window_->windowUndoManager()) undo->undo();
      break;
    case A::redo:
      if (UndoManager* undo = window_->windowUndoManager()) undo->redo();
      break;
    case A::performFindPanelAction:
      performFindPanelAction();
      break;
    case A::copy:
      if (!focusedTextFieldTakes(action)) wordEditing_->copy();
      break;
    case A::copyWithMetadata:
      wordEditing_->copyWithMetadata();
      break;
    case A::paste:
      if (!focusedTextFieldTakes(action)) wordEditing_->paste();
      break;
    case A::showFiles:
      emit window_->viewFilesButtonPressed(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
      break;
    case A::showTranscript:
      openSelectedFile();
      break;
    case A::toggleEditingControls:
      window_->toggleEditingControls();
      break;
    case A::toggleNavigationControls:
      window_->toggleNavigationControls();
      break;
    case A::toggleFullScreenViewer:
      toggleFullScreenViewer();
      break;
    case A::showFontLicenses:
      showFontLicenses();
      break;
    case A::exportToSubRip:
      exchange_->exportToSubRip();
      break;
    case A::exportToWebVTT:
      exchange_->exportToWebVTT();
      break;
    case A::exportToiTunesTimedText:
      exchange_->exportToiTunesTimedText();
      break;
    case A::exportToAvidDS:
      exchange_->exportToAvidDS();
      break;
    case A::exportCaptionsWithVideoH264:
      exchange_->exportCaptionsWithVideoH264();
      break;
    case A::exportCaptionsProRes:
      exchange_->exportCaptionsProRes();
      break;
    case A::exportCaptionsPNGSequence:
      exchange_->exportCaptionsPNGSequence();
      break;
    case A::exportToAvidScript:
      exchange_->exportToAvidScript();
      break;
    case A::exportToPlainText:
      exchange_->exportToPlainText();
      break;
    case A::exportToWord:
      exchange_->exportToWord();
      break;
    case A::exportToPDF:
      exchange_->exportToPDF();
      break;
    case A::printTranscript:
      exchange_->printTranscript();
      break;
    case A::exportToFinalCutProXXML:
      exchange_->exportToFinalCutProXXML();
      break;
    case A::sendToFinalCutProX:
      exchange_->sendToFinalCutProX();
      break;
    case A::importMenuPressed:
      intake_->importMenuPressed();
      break;
    case A::removeFavoriteRanges:
      wordEditing_->removeFavoriteRanges();
      break;
    case A::removePunctuation:
      wordEditing_->removePunctuation();
      break;
    case A::removeSpeakerRanges:
      speakersController_->removeSpeakerRanges();
      break;
    case A::copyAudioConfiguration:
      audioconfiguration::copyAudioConfiguration(InternalPasteboard::withName(audioconfiguration::kPasteboardName),
                                                 *window_->filesPendingPanel()->audioPanel());
      break;
    case A::pasteAudioConfiguration:
      audioconfiguration::pasteAudioConfiguration(InternalPasteboard::withName(audioconfiguration::kPasteboardName),
                                                  state_.filesPending(), window_->filesPendingPanel()->selectedRows(),
                                                  window_->filesPendingPanel()->audioPanel());
      break;
    case A::showSupportArticles:
    case A::showVideoTutorials:
    case A::submitNewTicket:
      openSupportPage(action);
      break;
    default:
      // The other items are hidden until their subsystems act on them.
      break;
  }
}

void AppDelegate::performFindPanelAction() {
  // The tag makes no difference: Find Next and Find Previous never get here enabled.
  switch (state_.currentMode()) {
    case QBViewingModeFiles:
      if (filesViewController_ && filesViewController_->searchField()) {
        filesViewController_->searchField()->setFocus(Qt::ShortcutFocusReason);
        filesViewController_->searchField()->selectAll();
      }
      break;
    case QBViewingModeTranscript:
    case QBViewingModeCaptions:
      window_->selectRightPanelTab(2);
      window_->focusSearchField();
      break;
    default:
      break;
  }
}

void AppDelegate::showFontLicenses() {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QDir(options_.resourceFolder).filePath(QStringLiteral("Fonts/Font Licenses.txt"))));
}

void AppDelegate::openSupportPage(menus::Action page) {
  if (!backendSettings_ || backendSettings_->supportSite.isEmpty()) return;
  const QString site = backendSettings_->supportSite;
  QString address;
  if (page == menus::Action::showSupportArticles) {
    address = menus::supportArticlesAddress(site);
  } else if (page == menus::Action::showVideoTutorials) {
    address = menus::videoTutorialsAddress(site);
  } else {
    std::optional<menus::TicketUser> user;
    if (state_.currentUser())
      user = menus::TicketUser{state_.userFirstName(), state_.userLastName(), state_.userEmailAddress()};
    address = menus::ticketAddress(site, user);
  }
  QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

void AppDelegate::requestQuit() {
  if (termination_->applicationShouldTerminate() == Termination::Reply::Now) terminateNow();
  // Cancel: nothing more; later: the reply ends the process or leaves it running.
}

void AppDelegate::terminateNow() {
  if (options_.terminate) {
    options_.terminate();
    return;
  }
  QCoreApplication::exit(0);
}

void AppDelegate::applicationWillTerminate() { termination_->applicationWillTerminate(); }

bool AppDelegate::listenForFilesOfLaterLaunches(OpenFilesChannel& channel, const QString& name) {
  connect(&channel, &OpenFilesChannel::filesOpened, this, &AppDelegate::openFiles, Qt::UniqueConnection);
  return channel.listen(name);
}

void AppDelegate::commitData(QSessionManager& manager) {
  class Session : public SessionCommitRequest {
   public:
    explicit Session(QSessionManager& manager) : manager_(manager) {}
    bool allowsInteraction() override { return manager_.allowsInteraction(); }
    void release() override { manager_.release(); }
    void cancel() override { manager_.cancel(); }

   private:
    QSessionManager& manager_;
  } session(manager);
  commitSessionData(session);
}

void AppDelegate::commitSessionData(SessionCommitRequest& request) {
  if (!request.allowsInteraction()) return;
  // The reply may come before the request returns (nothing to wait for) or later.
  std::optional<bool> answer;
  QEventLoop wait;
  const QMetaObject::Connection answered =
      connect(termination_.get(), &Termination::replyToApplicationShouldTerminate, &wait, [&](bool yes) {
        answer = yes;
        wait.quit();
      });
  const Termination::Reply reply = termination_->applicationShouldTerminate();
  // The session waits for the answer; the main loop keeps delivering the presence removal and the
  // sheet meanwhile.
  if (reply == Termination::Reply::Later && !answer) wait.exec();
  disconnect(answered);
  request.release();
  if (reply == Termination::Reply::Now) {
    terminateNow();
  } else if (!answer.value_or(false)) {
    request.cancel();
  }
}

#include "moc_AppDelegate.cpp"
