#pragma once

#include "app/shell/NavigationButtons.h"
#include "state/ViewingModes.h"
#include "app/shell/hosts/WindowHost.h"
#include "widgets/WindowGeometry.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>

class CaptionsView;
class DualBackground;
class PanelSplitter;
class PanelView;
class QBAudioConfigurationViewController;
class QBAuthViewController;
class QBCaptionStatsViewController;
class QBCaptionToolbarView;
class QBCustomWordsViewController;
class QBEditingViewController;
class QBFilesPendingViewController;
class QBLogoSceneView;
class QBOpenCaptionAreaOverlayView;
class QBOpenCaptionStyleControls;
class QBTimeline;
class QBOverrideWordsControls;
class QBPlayerView;
class QBScrubBar;
class QBSearchViewController;
class QBSpeakerRangeControls;
class QBSpeakersViewController;
class QBTableViewTranscript;
class QBViewerOverlayControlsView;
class TimelineContainer;
class QAbstractButton;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QVariantAnimation;
class UndoManager;
class WindowMenus;
class WindowPopovers;
class UserDefaults;

// The application's one window: the toolbar, the tab view with the sign-in, files and transcript
// tabs, and in the transcript tab the split of speakers | transcript | (open-caption controls) |
// right panel over the timeline. Members are named as the rest of the application refers to them.
// Each area that another part of the application fills is its own widget class, in that part's
// folder; the window only builds and places them.
class MainWindow : public QMainWindow, public WindowHost {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  // The window's settings (right panel tab, shown control rows) are read from and written to
  // `defaults`.
  explicit MainWindow(UserDefaults& defaults, QWidget* parent = nullptr);
  ~MainWindow() override;

  UserDefaults& defaults() const { return defaults_; }

  // Platform differences that the rest of the window keys on; these builds take the branch for
  // systems without header covers or the newer toolbar spacing.
  static constexpr bool kHeaderCoversNeedBackground = false;
  static constexpr bool kToolbarAccountButtonTight = false;
  static constexpr double kTabViewMinimumHeight = 220;
  static constexpr double kSpeakersWidth = 200;
  static constexpr double kRightPanelWidth = 400;
  static constexpr double kTimelineHeight = 160;

  // The timeline's container, where the timeline view goes.
  QObject* timelineView() const;
  // The timeline view inside that container.
  QBTimeline* timeline() const;
  // The open-caption style panel, made with the window in its (hidden) pane.
  QBOpenCaptionStyleControls* openCaptionStyleControlsPanel() const { return openCaptionStyleControls; }
  // The search tab's panel, made with the window.
  QBSearchViewController* searchPanel() const { return searchView; }
  QBSpeakerRangeControls* speakerRangeControlsView() const { return speakerRangeControls; }
  QBSpeakersViewController* speakersPanel() const { return speakersView; }
  QBOverrideWordsControls* overrideWordsControlsView() const { return overrideWordsControls; }
  QBCustomWordsViewController* customWordsPanel() const { return wordsView; }
  QBFilesPendingViewController* filesPendingPanel() const { return filesPendingView; }
  QBAudioConfigurationViewController* audioConfigurationPanel() const { return audioConfigurationView; }
  // The editing panel of the transcript toolbar, made with the window.
  QBEditingViewController* editingPanel() const { return editingView; }
  // The caption toolbar over the right panel, and the caption position button beside the Captions
  // toggle (their outlets are registered with the state).
  QBCaptionToolbarView* captionToolbar() const { return toolbarCaptions; }
  QToolButton* captionPositionToolbarButton() const { return captionPositionButton; }
  // Puts the files list's view in its place in the files tab.
  void setFilesView(QWidget* view);
  // The toolbar's missing-media button shows while media files of the open file are offline.
  void setMissingMediaButtonVisible(bool visible);

  // Play/pause, the playback rate and the frame steps; off while a caption editor popover is open.
  bool transportControlsEnabled() const { return transportControlsEnabled_; }
  void setTransportControlsEnabled(bool enabled);
  // Play/pause also waits for the player item to be ready to play.
  void setPlayerReady(bool ready);

  // ---- Toolbar arithmetic ----
  void updateToolbarItems();
  window::ToolbarPositions toolbarPositions() const { return toolbarPositions_; }

  // ---- Editing and navigation rows ----
  void updateEditingControls(bool show);
  void updateNavigationControls(bool show);
  void toggleEditingControls();
  void toggleNavigationControls();
  double toolbarTranscriptHeight() const { return toolbarTranscriptHeight_; }
  double toolbarTranscriptBottomPosition() const { return toolbarTranscriptBottomPosition_; }

  // ---- Right panel ----
  void selectRightPanelTab(int index);
  void applyRightPanelTabSelection();
  void wordsSearchMediaTabSelected(int segment);
  void refreshWordsSearchMediaTabViewHeight();
  bool isTabViewHidden() const;
  int selectedSegment() const;
  window::TabViewHeight tabViewHeightRule() const { return tabViewHeight_; }
  void setViewerAspectRatio(double heightOverWidth);
  // The "TC" label beside the time display: shown only for a file with a start timecode.
  void setTimeDisplayTypeLabelVisible(bool visible);
  double viewerAspectRatio() const { return viewerAspectRatio_; }
  void setCaptionControlsHeight(double height);
  double captionControlsHeight() const { return captionControlsHeight_; }
  void setOpenCaptionControlsPaneShown(bool shown);
  // Closes the caption controls and the open-caption controls pane; the tab view's height follows.
  void hideCaptionPanels();
  // Layouts pending after panels were shown, hidden or resized run now, then the right panel and
  // the viewer place their children.
  void layoutContentNow();
  // The window and its content report mouse moves without a button held (hover), or stop.
  void setAcceptsMouseMovedEvents(bool accepts);
  // The media panel's height, from the open file's audio configuration.
  void setMediaPanelHeightProvider(std::function<double()> provider) { mediaPanelHeight_ = std::move(provider); }

  // ---- Split views ----
  window::SplitSnapInputs splitSnapInputs() const;
  int constrainSplitPosition(int proposed, int handleIndex) const;
  void snapRightPanelToFitVideoIfClose();
  int rightPanelDividerPosition() const;

  // ---- Files area ----
  void setFilesLayoutLarge(bool large);

  // ---- Sign-in screen ----
  void applyLogInPose(const window::LogInPose& pose);
  void animateLogInPose(const window::LogInPose& pose, int milliseconds);
  window::LogInPose logInPose() const { return logInPose_; }

  // ---- Mode presentation ----
  void selectTab(int index) override;
  void applyModeVisibility(const viewing::ModeVisibility& visibility) override;
  void setNavigationButtons(bool captionsMode);
  // A transport button shows the named image (a navigation button flashing).
  void setButtonImage(QToolButton* button, const QString& image);
  void setCurrentFileDisplay(const QString& name, const QString& versionToolTip);
  // The open file's caption type badge: hidden, or the drawn badge of that name with a tool tip.
  void setCurrentFileCaptionTypeBadge(bool hidden, const QString& image, const QString& toolTip);
  // Shows the Captions button with the brand colour as its bezel colour.
  void showCaptionsButton(const QString& toolTip, const QColor& brandColor = QColor());
  // The View menu's Files and Transcript items carry these check marks.
  void setViewMenuChecks(bool filesChecked, bool transcriptChecked) override;
  void setWindowMenus(WindowMenus* menus) { windowMenus_ = menus; }
  WindowMenus* windowMenus() const { return windowMenus_; }
  // The close button asks this instead of closing; without one the window closes.
  void setCloseRequestHandler(std::function<void()> handler) { closeRequest_ = std::move(handler); }
  // The search tab's field takes the keyboard (the find command).
  void focusSearchField();
  bool viewFilesMenuChecked() const { return viewFilesChecked_; }
  bool viewTranscriptMenuChecked() const { return viewTranscriptChecked_; }
  // The account, missing-media and viewing-only popovers while they show.
  WindowPopovers& popovers() const { return *popovers_; }
  // The missing-media button: opens its explanation on the media tab, or closes it when open.
  void missingMediaPressed();
  // A window-modal sheet saying media files are missing; ticking its box turns the warning off.
  void showMissingMediaAlert() override;
  QMessageBox* missingMediaAlert() const { return missingMediaAlert_; }

  // ---- Focus and undo ----
  void resetFocus() override;
  void setUndoManagers(UndoManager* fileUndoManager, UndoManager* emptyUndoManager);
  void setUndoFactsProvider(std::function<viewing::UndoFacts()> provider) { undoFacts_ = std::move(provider); }
  // windowWillReturnUndoManager: the file's undo manager only while the transcript can be edited.
  UndoManager* windowUndoManager() const;

  // The colour of the verbatim-only title's strike-through line.
  void setStrikethroughTextColor(const QColor& colour);

  // Builds the tool tip of a button from the window's tool tip table.
  static QString toolTipFor(const char* text, std::uint64_t modifiers, char16_t key);

 signals:
  void viewFilesButtonPressed(bool optionHeld);
  void captionsButtonPressed();
  void captionSettingsButtonPressed();
  void accountButtonPressed();
  void viewingOnlyButtonPressed();
  void previewPillClicked();
  void cancelOperationRequested();
  void windowResized();
  void keyWindowChanged(bool active);
  void fullScreenChanged(bool fullScreen);
  void viewerFrameChanged();
  void transcriptScrolled();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's widgets, named as the rest of the application refers to them. They are private:
  // the areas' hosts reach them, everything else goes through the window's own operations.
  // ---- Window and main areas ----
  QToolBar* toolbar = nullptr;
  QStackedWidget* tabView = nullptr;
  PanelView* containerLogIn = nullptr;
  PanelView* containerFiles = nullptr;
  PanelView* containerTranscript = nullptr;
  PanelView* containerRightPanel = nullptr;
  PanelView* speakersBackground = nullptr;
  QBTableViewTranscript* tableView = nullptr;
  PanelView* floatingHeaderCoverViewLeft = nullptr;
  PanelView* floatingHeaderCoverViewRight = nullptr;
  QBScrubBar* scrubBar = nullptr;
  PanelSplitter* transcriptSplit = nullptr;  // speakers | transcript | open-caption controls | right panel
  PanelSplitter* timelineSplit = nullptr;    // the above over the timeline; its divider is fixed

  // ---- Viewer ----
  PanelView* containerViewer = nullptr;
  QBPlayerView* viewerView = nullptr;
  CaptionsView* captionsView = nullptr;
  PanelView* containerCaptionControls = nullptr;
  PanelView* containerOpenCaptionControls = nullptr;
  TimelineContainer* containerTimeline = nullptr;
  QBViewerOverlayControlsView* viewerOverlayControls = nullptr;
  QWidget* openCaptionPreviewLabel = nullptr;  // the preview pill
  QBOpenCaptionAreaOverlayView* openCaptionAreaOverlay = nullptr;

  // ---- Right panel tabs ----
  QWidget* wordsSearchMediaButton = nullptr;  // three segments
  QStackedWidget* wordsSearchMediaTabView = nullptr;
  PanelView* containerMedia = nullptr;
  PanelView* containerWords = nullptr;
  PanelView* containerSearch = nullptr;

  // ---- Toolbar ----
  PanelView* toolbarContainerSingle = nullptr;
  DualBackground* toolbarMiddle = nullptr;
  QBCaptionToolbarView* toolbarCaptions = nullptr;
  PanelView* toolbarTranscript = nullptr;
  QToolButton* accountButton = nullptr;
  QToolButton* viewFilesButton = nullptr;
  QLabel* currentFileDisplay = nullptr;
  QLabel* currentFileVersionDisplay = nullptr;
  QLabel* currentFileCaptionTypeDisplay = nullptr;
  QToolButton* captionsButton = nullptr;
  QToolButton* captionSettingsButton = nullptr;
  QToolButton* captionPositionButton = nullptr;
  QToolButton* viewingOnlyButton = nullptr;
  QToolButton* missingMediaButton = nullptr;

  // ---- Transport and navigation ----
  QWidget* navigationButtonsContainer = nullptr;
  QToolButton* navigationButton1 = nullptr;
  QToolButton* navigationButton2 = nullptr;
  QToolButton* navigationButton8 = nullptr;
  QToolButton* navigationButton9 = nullptr;
  QToolButton* previousWordButton = nullptr;
  QToolButton* playPauseButton = nullptr;
  QToolButton* nextWordButton = nullptr;
  QToolButton* previousVideoFrameButton = nullptr;
  QToolButton* nextVideoFrameButton = nullptr;
  QComboBox* playbackRatePopUp = nullptr;
  QLabel* timeDisplay = nullptr;
  QLabel* timeDisplayTypeLabel = nullptr;

  // ---- Word attributes ----
  QToolButton* boldButton = nullptr;
  QToolButton* italicButton = nullptr;
  QToolButton* emphasisButton = nullptr;
  QToolButton* favoriteButton = nullptr;
  QToolButton* groupWordsButton = nullptr;
  QToolButton* verbatimOnlyButton = nullptr;

  // ---- Panels placed in the containers ----
  QBLogoSceneView* logoSceneView = nullptr;
  QBAuthViewController* authView = nullptr;
  QBFilesPendingViewController* filesPendingView = nullptr;
  PanelView* filesView = nullptr;
  QBSpeakersViewController* speakersView = nullptr;
  QBEditingViewController* editingView = nullptr;
  QBCaptionStatsViewController* captionControlsView = nullptr;
  QBOpenCaptionStyleControls* openCaptionStyleControls = nullptr;
  QBCustomWordsViewController* wordsView = nullptr;
  QBSearchViewController* searchView = nullptr;
  QBAudioConfigurationViewController* audioConfigurationView = nullptr;
  QBSpeakerRangeControls* speakerRangeControls = nullptr;
  QBOverrideWordsControls* overrideWordsControls = nullptr;
  // The override button's vertical place in table coordinates (the middle of its word's line).
  double overrideWordsControlsY = 10;


  // The areas' hosts reach the widgets of their areas.
  friend class ToolbarArea;
  friend class SignInArea;
  friend class FilesArea;
  friend class TranscriptArea;
  friend class PlayerArea;
  friend class CaptionsArea;
  friend class CaptionEditingArea;
  friend class CaptionDisplayWindow;
  friend class AccountArea;
  friend class PresenceArea;
  friend class PlaybackArea;
  friend class TranscriptNeighboursArea;
  friend class KeyCommandsArea;

  void buildToolbar();
  void buildLogIn();
  void buildFiles();
  QWidget* buildTranscriptTab();
  void buildTranscriptColumn();
  void buildRightPanel();
  void applyToolTips();
  void layoutToolbar(PanelView* container);
  void layoutTranscriptColumn(PanelView* container);
  void layoutTranscriptToolbar(PanelView* container);
  void layoutRightPanel(PanelView* container);
  void computeTabViewHeightRule();
  void layoutViewer(PanelView* container);
  void layoutLogIn(PanelView* container);
  void applyControlsProgress();
  QToolButton* makeButton(const QString& name, const QString& icon, QWidget* parent, int size = 28);

  UserDefaults& defaults_;
  window::ToolbarPositions toolbarPositions_;
  window::TabViewHeight tabViewHeight_;
  window::LogInPose logInPose_;
  double viewerAspectRatio_ = 9.0 / 16.0;
  double captionControlsHeight_ = 0;
  double toolbarTranscriptHeight_ = 150;
  double toolbarTranscriptBottomPosition_ = 0;
  double editingProgress_ = 1;     // 0 hidden .. 1 shown, animated
  double navigationProgress_ = 1;
  bool filesLayoutLarge_ = false;
  bool viewFilesChecked_ = false;
  bool viewTranscriptChecked_ = false;
  QGraphicsOpacityEffect* authOpacity_ = nullptr;
  QGraphicsOpacityEffect* editingOpacity_ = nullptr;
  QGraphicsOpacityEffect* navigationOpacity_ = nullptr;
  QVariantAnimation* editingAnimation_ = nullptr;
  QVariantAnimation* navigationAnimation_ = nullptr;
  QVariantAnimation* logInAnimation_ = nullptr;
  QList<QAbstractButton*> segments_;
  bool transportControlsEnabled_ = true;
  bool playerReady_ = false;
  std::function<double()> mediaPanelHeight_;
  std::function<viewing::UndoFacts()> undoFacts_;
  QPointer<UndoManager> fileUndoManager_;
  QPointer<UndoManager> emptyUndoManager_;
  QPointer<QMessageBox> missingMediaAlert_;
  WindowPopovers* popovers_ = nullptr;
  WindowMenus* windowMenus_ = nullptr;
  std::function<void()> closeRequest_;
};
