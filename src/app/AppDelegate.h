#pragma once

#include "platform/auth/AuthCrypto.h"
#include "account/AccountRules.h"
#include "state/AppState.h"
#include "state/BeforeFileLeft.h"
#include "state/BackendSettings.h"
#include "state/LaunchTrace.h"
#include "app/shell/MenuCommands.h"
#include "app/WindowAreas.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AccountArea;
class QBKeyboardShortcutsWC;
class QBSettingsWC;
class EditingPanelArea;
class EditingPanelController;
class PresenceArea;
class SaveFailureArea;
class SaveFailures;
class QSessionManager;
class SessionCommitRequest;
class OpenFilesChannel;
class Termination;
class TerminationArea;
class WindowMenus;
class AccountController;
class CaptionEditingController;
class CloudController;
class EditorLauncher;
class ExchangeController;
class PrintSettings;
class FileRecordsController;
class FilesListController;
class LocalFileData;
class OpenCaptionTemplateNames;
class MediaFileHelpers;
class OpenFileController;
class OpenCaptionStyleController;
class OpenCaptionLayoutControls;
class OpenCaptionLayoutArea;
class OpenCaptionStyleHandlers;
class OpenCaptionTemplateActions;
class OpenCaptionTemplatesArea;
class QBFilesViewController;
class IntakeController;
class MainWindow;
class PlaybackArea;
class PlaybackController;
class QAction;
class QLocalServer;
class QThreadPool;
class QTimer;
class QBCaptionsManager;
class OpenCaptionSide;
class CaptionDisplayWindow;
class CaptionEditorWindow;
class AddWordsWindow;
class QBFileProcessor;
class QBShotChangeDetector;
class QBTimelineManager;
class QBVideoThumbnailManager;
class QBWaveformManager;
class ShotChangeSheets;
class MediaRelinkController;
class MediaRelinkPanels;
class ExportSheets;
class PrintDialogs;
class ShotChangesController;
class SpeakersController;
class TranscriptController;
class TranscriptNeighboursArea;
class TimelineNeighboursArea;
class TranscriptSearchController;
class SearchNeighboursArea;
class SpeakersArea;
class CaptionEditingArea;
class KeyCommandsArea;
class KeyHandler;
class TextViewEditing;
class UndoManager;
class Updater;
class UserDefaults;
class CustomWordsController;
class WordEditingController;
class WordEditingArea;
class WordEditCommit;
namespace auth {
class LocalAuthClient;
class RemoteAuthClient;
class AuthClient;
class LocalGoogleSignInClient;
class LocalIdentityProvider;
class WebAuthSession;
}
class ConsentPromptDialog;
namespace service {
class ServiceStandIn;
class ServiceTransport;
class TranscriptionServiceLauncher;
}
class ViewingModeController;
class MeasuringTextSystem;

// The application controller. It owns the shared state, the subsystem controllers, the main window
// and its menus, and connects them: widgets call controllers, controllers report through signals.
//
// Construction is the start-up before the window's outlets exist (settings, tables, colours, the
// updater); applicationWillFinishLaunching and applicationDidFinishLaunching follow, in that order,
// before the event loop runs. Every step is recorded in launchTrace().
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  struct Options {
    using LauncherFactory = std::function<std::unique_ptr<service::TranscriptionServiceLauncher>(
        const QString& dataFolder, const QString& projectId)>;
    Options(QString home, QString resources, LauncherFactory launcherFactory = {})
        : homePath(std::move(home)), resourceFolder(std::move(resources)),
          makeServiceLauncher(std::move(launcherFactory)) {}

    // The user's home folder; it decides whether the database client keeps an offline cache.
    QString homePath;
    // Where the shipped settings (backend.json) are read from.
    QString resourceFolder;
    // Makes the launcher of this computer's transcription service program for a data folder and
    // the accounts' project id. Empty (as the tests leave it), no service program is ever started.
    LauncherFactory makeServiceLauncher;
    // Ends the process once quitting is agreed; empty leaves the event loop (the application's
    // aboutToQuit then runs the last work). Tests record it instead.
    std::function<void()> terminate;
    // What hashing a new local account's password costs; tests that make many accounts lower it.
    auth::crypto::PasswordHashCost passwordHashCost = auth::crypto::PasswordHashCost::interactive();
  };
  static Options defaultOptions();

  explicit AppDelegate(UserDefaults& defaults, Options options = defaultOptions(), QObject* parent = nullptr);
  ~AppDelegate() override;

  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  // Activation: the application came to the front, left it, or its main window was minimised.
  void applicationDidBecomeActive();
  void applicationDidResignActive();
  void applicationWillHide();
  // Files opened from the desktop, the command line or a second instance (none: the window only
  // comes forward).
  void openFiles(const QStringList& paths);
  // Files that a later launch names on its command line come to this instance over `channel`,
  // listening under `name`, and are opened as files from the desktop are. False when another
  // instance already listens there.
  bool listenForFilesOfLaterLaunches(OpenFilesChannel& channel, const QString& name);
  void raiseMainWindow();

  AppState& state() { return state_; }
  // The desktop session is ending: when it lets the user answer, the quit request runs as the Quit
  // item's does (its sheets shown, the session waiting); the session is released once the answer
  // is known and cancelled unless the answer was to quit, in which case the process ends.
  void commitSessionData(SessionCommitRequest& request);
  const LaunchTrace& launchTrace() const { return trace_; }
  UserDefaults& defaults() const { return defaults_; }
  MainWindow* mainWindow() const { return window_.get(); }
  const std::optional<BackendSettings>& backendSettings() const { return backendSettings_; }
  bool offlinePersistenceEnabled() const { return offlinePersistenceEnabled_; }
  // The database client, configured at launch.
  clouddb::Database* database() const { return database_.get(); }
  // The accounts of this computer (<data>/Auth), made at launch.
  auth::LocalAuthClient* authClient() const { return authClient_.get(); }
  // The accounts the user signs in with: the networked store's when the store is a server, else
  // this computer's.
  auth::AuthClient* activeAuthClient() const;
  // The service's HTTP API as the application reaches it, and the stand-in answering it in this
  // process (none when backend.json names a service address).
  service::ServiceTransport* serviceTransport() const { return serviceTransport_.get(); }
  service::ServiceStandIn* serviceStandIn() const { return serviceStandIn_.get(); }
  // Sign in with Apple and Google, played on this computer (none when its keys cannot be kept),
  // and the window in which the person at the computer answers them.
  auth::LocalIdentityProvider* identityProvider() const { return identityProvider_.get(); }
  ConsentPromptDialog* consentPrompt() const { return consentPrompt_.get(); }

  // The managers, the undo managers, the updater, the eviction timer and the waveform queue are
  // owned here and reached through the state by their catalogue names (state().captionsManager()).

  PlaybackController* playback() const { return playback_.get(); }
  WordEditingController* wordEditing() const { return wordEditing_.get(); }
  SpeakersController* speakersController() const { return speakersController_.get(); }
  TranscriptController* transcript() const { return transcript_.get(); }
  // The keyboard of the transcript and captions screens, and the rules of a row being edited.
  KeyHandler* keyHandler() const { return keyHandler_.get(); }
  TextViewEditing* textViewEditing() const { return textViewEditing_.get(); }
  CaptionEditingController* captionEditing() const { return captionEditing_.get(); }
  CaptionEditorWindow* captionEditorWindow() const { return captionEditorWindow_.get(); }
  AddWordsWindow* addWordsWindow() const { return addWordsWindow_.get(); }
  AccountController* account() const { return account_.get(); }
  IntakeController* intake() const { return intake_.get(); }
  ExchangeController* exchange() const { return exchange_.get(); }
  MediaRelinkController* mediaRelink() const { return mediaRelink_.get(); }
  ShotChangesController* shotChanges() const { return shotChanges_.get(); }
  CloudController* cloud() const { return cloud_.get(); }
  // The file library: per-file local data, media helpers, file records and the files list.
  LocalFileData* localFileData() const { return localFileData_.get(); }
  FileRecordsController* fileRecords() const { return fileRecords_.get(); }
  FilesListController* filesList() const { return filesList_.get(); }
  QBFilesViewController* filesViewController() const { return filesViewController_; }
  MediaFileHelpers* mediaFileHelpers() const { return mediaFileHelpers_.get(); }
  // Opening a file: the switch of the open file and its transcript load chain.
  OpenFileController* openFile() const { return openFile_.get(); }
  // Opens the files list's selected file (the show-transcript command).
  void openSelectedFile();

  // The viewing mode setter: stores the mode and restyles the window for it.
  void setCurrentMode(QBViewingMode mode);
  // The viewing modes and the transitions between the window's screens.
  ViewingModeController* viewingModes() const { return modes_.get(); }
  // The hosts through which the transitions reach the window's areas.
  WindowAreas* windowAreas() const { return areas_.get(); }
  // The text layout rows are measured in.
  MeasuringTextSystem* measuringTextSystem() const { return measuringTextSystem_.get(); }

  // Window operations the launch calls; the window and its panels fill them in.
  void resetLogIn();
  void updateFilesLayout();
  void updateEditingControls(bool show);
  void updateNavigationControls(bool show);
  void refreshEditingOptions();
  void viewerFrameDidChange();
  void updateToolbarMiddle();
  void returnDetachedViewer();
  // The full-screen viewer's menu command and buttons.
  void toggleFullScreenViewer();
  // The keyboard-shortcuts window, loaded once at launch and shown from the Help menu.
  QBKeyboardShortcutsWC* keyboardShortcutsWindow();
  // The settings window, made on its first showing and kept.
  QBSettingsWC* settingsWindow();
  void showSettingsWindow();

  // ---- Menus ----
  // The window's menus, built from the menu table.
  WindowMenus* windowMenus() const { return menus_; }
  // What validation reads, now.
  menus::MenuState menuState() const;
  // Every item's enabling and titles; runs before a menu shows and before a shortcut fires.
  void validateMenus();
  // An item chosen: its command, unless validation now disables it.
  void performMenuAction(menus::Action action, int tag);
  void performFindPanelAction();
  void showFontLicenses();
  void openSupportPage(menus::Action page);

  // ---- Quitting ----
  Termination* termination() const { return termination_.get(); }
  // The quit request (Quit item, close button, end of the desktop session): ends the process once
  // the answer is yes.
  void requestQuit();
  // The last work before the process ends; once.
  void applicationWillTerminate();

  // "Check for Updates…".
  void checkForUpdates();
  QAction* checkForUpdatesAction() const { return checkForUpdatesAction_; }
  QAction* settingsAction() const { return settingsAction_; }

  // The play/pause button, rate pop-up and frame-step buttons are enabled exactly while no caption
  // editor popover is open.
  bool transportControlsEnabled() const { return !state_.captionEditorPopoverOpen(); }

  // The display-resolution warning, once it has been opened.
  QMessageBox* resolutionWarning() const { return resolutionWarning_; }
  // Where the editor's documents arrive: a local socket that only this user can reach.
  QString exchangeServerName() const;

 signals:
  void settingsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void registerTextSizeObservers();
  void applyPlatformDefaults();
  void createSubsystemControllers();
  void createEditingPanel();
  void createFilesList();
  void startExchangeEndpoint();
  void restoreWindowFrame();
  void checkScreenSize();
  void addUpdateMenuItem();
  void showResolutionWarning();
  WindowAreas::Controllers modeControllers() const;
  void connectFileLibrary();
  void createOpenFile();
  void connectPlayback();
  // The transcript table and the transcript controller's requests to its neighbours.
  void connectTranscript();
  void connectMediaRelink();
  void connectCustomWords();
  void connectSearch();
  void connectCaptionEditing();
  void connectSpeakersPanel();
  void connectOpenCaptionTemplates();
  void connectKeyboard();
  // An alert as a sheet on the main window with one "OK" button; it deletes itself when dismissed.
  // Its texts are shown as plain text. makeWindowAlert leaves it closed so buttons can be added;
  // openWindowAlert opens it without blocking.
  QMessageBox* makeWindowAlert(QMessageBox::Icon icon, const QString& objectName, const QString& messageText,
                               const QString& informativeText);
  QMessageBox* openWindowAlert(QMessageBox::Icon icon, const QString& objectName, const QString& messageText,
                               const QString& informativeText);
  // makeWindowAlert as the alert maker the window's areas take.
  std::function<QMessageBox*(QMessageBox::Icon, const QString&, const QString&, const QString&)> windowAlertMaker();
  void showExternalUpdateAlert(const QString& messageText, const QString& informativeText);
  void createMenusAndTermination();
  void terminateNow();
  // Quitting: the thumbnail grabs, waveform runs, import probes and audio conversion are cancelled
  // and waited for, all within kBackgroundWorkStopMs, before the objects they report to go.
  void stopBackgroundWork();
  static constexpr int kBackgroundWorkStopMs = 10000;
  // At the desktop session's end the quit request runs when the session lets the user answer.
  void commitData(QSessionManager& manager);
  // The service transport and its stand-in, and the account's settings, from backend.json.
  void startService();
  AccountSettings accountSettings() const;
  // The provider stand-in, its prompt and Google client; before the service, which checks its codes.
  void startProviderStandIn();
  std::unique_ptr<auth::WebAuthSession> makeWebAuthSession();
  void configureSignInScreen();
  // The file processor's transcription service, from backend.json; our own program is checked
  // (and started when needed) now.
  void startTranscriptionService(const QString& dataFolder);
  // The file processor's ID tokens, local data and alerts.
  void connectFileProcessor();

  UserDefaults& defaults_;
  Options options_;
  AppState state_;
  LaunchTrace trace_;
  std::optional<BackendSettings> backendSettings_;
  bool offlinePersistenceEnabled_ = false;
  std::unique_ptr<auth::LocalAuthClient> authClient_;
  std::unique_ptr<auth::RemoteAuthClient> remoteAuthClient_;
  std::unique_ptr<clouddb::Database> database_;
  std::shared_ptr<clouddb::Store> store_;
  // Acts with the service role on the same store, for the stand-in.
  std::unique_ptr<clouddb::Database> serviceDatabase_;
  std::unique_ptr<service::ServiceStandIn> serviceStandIn_;
  std::unique_ptr<service::ServiceTransport> serviceTransport_;
  std::unique_ptr<auth::LocalIdentityProvider> identityProvider_;
  std::unique_ptr<ConsentPromptDialog> consentPrompt_;
  std::unique_ptr<auth::LocalGoogleSignInClient> googleClient_;

  Updater* updaterController_ = nullptr;
  std::unique_ptr<QBCaptionsManager> captionsManager_;
  // The open-caption half, set on the captions manager; goes before it.
  std::unique_ptr<OpenCaptionSide> openCaptionSide_;
  std::unique_ptr<CaptionDisplayWindow> captionDisplayWindow_;
  std::unique_ptr<CaptionEditorWindow> captionEditorWindow_;
  std::unique_ptr<AddWordsWindow> addWordsWindow_;
  std::unique_ptr<QBTimelineManager> timelineManager_;
  // Before the processor, which refers to it.
  std::unique_ptr<service::TranscriptionServiceLauncher> serviceLauncher_;
  std::unique_ptr<QBFileProcessor> fileProcessor_;
  // Before the manager, which waits for its runs on it as it goes.
  std::unique_ptr<QThreadPool> waveformGenerationQueue_;
  std::unique_ptr<QBWaveformManager> waveformManager_;
  std::unique_ptr<QBVideoThumbnailManager> videoThumbnailManager_;
  std::unique_ptr<UndoManager> undoManager_;
  std::unique_ptr<UndoManager> undoManagerEmpty_;
  QTimer* syncedTranscriptsTimer_ = nullptr;

  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<PlaybackArea> playbackArea_;  // playback's neighbours over the window and controllers
  // The application around an in-place word edit, and the steps its commit hands the words to.
  std::unique_ptr<WordEditingArea> wordEditingArea_;
  std::unique_ptr<WordEditCommit> wordEditCommit_;
  std::unique_ptr<WordEditingController> wordEditing_;
  // The editing panel's logic and the commands it sends.
  std::unique_ptr<EditingPanelArea> editingPanelArea_;
  std::unique_ptr<EditingPanelController> editingPanel_;
  // The custom-words panel's logic; the window's panel shows it.
  std::unique_ptr<CustomWordsController> customWords_;
  std::unique_ptr<SpeakersController> speakersController_;
  std::unique_ptr<TranscriptController> transcript_;
  std::unique_ptr<TranscriptNeighboursArea> transcriptNeighbours_;  // the transcript's, over the window and controllers
  std::unique_ptr<TimelineNeighboursArea> timelineNeighbours_;  // the timeline's under the mouse
  std::unique_ptr<TranscriptSearchController> search_;              // the search panel's logic
  std::unique_ptr<SearchNeighboursArea> searchNeighbours_;
  std::unique_ptr<SpeakersArea> speakersArea_;  // the speaker operations', over the window and controllers
  std::unique_ptr<CaptionEditingArea> captionEditingArea_;  // caption editing's, over the window and controllers
  std::unique_ptr<KeyCommandsArea> keyCommands_;  // the key commands, over the window and controllers
  std::unique_ptr<KeyHandler> keyHandler_;
  std::unique_ptr<TextViewEditing> textViewEditing_;
  std::unique_ptr<CaptionEditingController> captionEditing_;
  std::unique_ptr<AccountController> account_;
  std::unique_ptr<AccountArea> accountArea_;
  std::unique_ptr<PresenceArea> presenceArea_;  // presence's window; the cloud controller reports to it
  // Where refused writes are reported (through the shared state) and the window's alert for them.
  std::unique_ptr<SaveFailures> saveFailures_;
  std::unique_ptr<SaveFailureArea> saveFailureArea_;
  std::unique_ptr<IntakeController> intake_;
  std::unique_ptr<ExchangeController> exchange_;
  std::unique_ptr<ShotChangesController> shotChanges_;
  std::unique_ptr<MediaRelinkController> mediaRelink_;      // the audio panel's relink of media files
  std::unique_ptr<MediaRelinkPanels> mediaRelinkPanels_;   // its open panel and sheets on the window
  std::unique_ptr<ShotChangeSheets> shotChangeSheets_;  // the shot changes' host over the window
  std::unique_ptr<ExportSheets> exportSheets_;          // the exports' save panel and alerts
  std::unique_ptr<PrintDialogs> printDialogs_;          // printing's alert, print and progress dialogs
  std::unique_ptr<PrintSettings> printSettings_;        // the paper the Word export lays out on
  std::unique_ptr<EditorLauncher> editorLauncher_;      // sends the transcript to a video editor
  std::unique_ptr<CloudController> cloud_;
  std::unique_ptr<LocalFileData> localFileData_;
  std::unique_ptr<MediaFileHelpers> mediaFileHelpers_;
  std::unique_ptr<OpenCaptionTemplateNames> openCaptionTemplateNames_;
  // Receives the open-caption style panel's actions.
  // What must reach the open file before it is left (a file switch, quitting).
  BeforeFileLeft beforeFileLeft_;
  std::unique_ptr<OpenCaptionStyleHandlers> openCaptionStyleHandlers_;
  std::unique_ptr<OpenCaptionStyleController> openCaptionStyle_;
  std::unique_ptr<OpenCaptionTemplateActions> openCaptionTemplates_;
  std::unique_ptr<OpenCaptionTemplatesArea> openCaptionTemplatesArea_;
  // The position popover and the style panel's display, area, alignment, offset and snapshot
  // controls.
  std::unique_ptr<OpenCaptionLayoutControls> openCaptionLayout_;
  std::unique_ptr<OpenCaptionLayoutArea> openCaptionLayoutArea_;
  std::unique_ptr<FileRecordsController> fileRecords_;
  std::unique_ptr<FilesListController> filesList_;
  QBFilesViewController* filesViewController_ = nullptr;  // owned by the window
  std::unique_ptr<OpenFileController> openFile_;

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WindowAreas> areas_;
  std::unique_ptr<ViewingModeController> modes_;
  std::unique_ptr<MeasuringTextSystem> measuringTextSystem_;
  QPointer<QLocalServer> exchangeServer_;
  QPointer<QAction> checkForUpdatesAction_;
  WindowMenus* menus_ = nullptr;  // owned by the window
  std::unique_ptr<TerminationArea> terminationArea_;
  std::unique_ptr<Termination> termination_;
  QPointer<QAction> settingsAction_;
  std::unique_ptr<QBSettingsWC> settingsWindow_;
  QPointer<QBKeyboardShortcutsWC> keyboardShortcutsWindow_;  // owned by the main window
  QPointer<QMessageBox> resolutionWarning_;
  QPointer<QMessageBox> externalUpdateAlert_;
};
